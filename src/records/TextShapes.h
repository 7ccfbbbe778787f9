// What a reader of the log's date-time texts learns of their shapes. A scan
// reads hundreds of thousands of texts in a handful of shapes: "09/03/2026
// 14:05:07" and "10/03/2026 08:00:00" differ only in their digits. Where
// every step of a reading but the digits' own values is decided by the
// text's shape (where the digits stand, and every other byte), a plan of
// where each number stands and what it fills, learnt from one text of a
// shape, reads every other text of that shape as the full reading would,
// checking each number as the full reading checks it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qx::detail {

// One number of a text: its digits text[at, at + count).
struct NumberAt {
    std::uint8_t at = 0;
    std::uint8_t count = 0;

    NumberAt() = default;
    // For a text no longer than ShapePlans' kLongest.
    NumberAt(std::size_t from, std::size_t digits)
        : at(static_cast<std::uint8_t>(from)), count(static_cast<std::uint8_t>(digits)) {}
};

// The plans learnt for the shapes of one reading, a few at a time: a folder
// holds few shapes, and a text of a shape not held is read in full.
template <class Plan> class ShapePlans {
public:
    // The plan of a text of `text`'s shape; nullptr when none was learnt.
    const Plan* Find(std::string_view text) const {
        if (text.size() > kLongest)
            return nullptr;
        std::array<char, kLongest> shape;
        Shape(text, shape.data());
        const std::string_view shaped(shape.data(), text.size());
        for (const Entry& e : entries_)
            if (e.shape == shaped)
                return &e.plan;
        return nullptr;
    }

    // Learns the plan of `text`'s shape, replacing the oldest learnt when
    // full. Texts longer than a plan can point into are not learnt.
    void Learn(std::string_view text, Plan plan) {
        if (text.size() > kLongest)
            return;
        Entry entry{std::string(text.size(), '\0'), std::move(plan)};
        Shape(text, entry.shape.data());
        if (entries_.size() < kMost) {
            entries_.push_back(std::move(entry));
            return;
        }
        entries_[next_] = std::move(entry);
        next_ = (next_ + 1) % kMost;
    }

    static constexpr std::size_t kLongest = 255;

private:
    // A text's shape: each digit as '0', every other byte as it is (so two
    // texts have one shape when they have the same length, digits in the same
    // places and the same bytes everywhere else).
    static void Shape(std::string_view text, char* out) {
        for (std::size_t i = 0; i < text.size(); ++i)
            out[i] = text[i] >= '0' && text[i] <= '9' ? '0' : text[i];
    }

    static constexpr std::size_t kMost = 32;
    struct Entry {
        std::string shape;
        Plan plan;
    };
    std::vector<Entry> entries_;
    std::size_t next_ = 0;
};

// How a date-time text of any locale is taken apart (LogTime.cpp): where its
// date's three numbers stand, and its time of day's, with the day period
// that ends it.
struct PartsPlan {
    std::array<NumberAt, 3> date{};
    bool iso = false;
    bool timed = false; // else the text ends after its date
    std::array<NumberAt, 3> time{};
    int period = 0;
};

// One step of reading a text by the regional formats in force
// (LogTimeInForce.cpp): a number read into a field, or a field that a name
// gave (a month's name: `constant`).
struct InForceStep {
    enum class Field : std::uint8_t { Day, Month, Year, Hour, Hour12, Minute, Second, None };
    Field field = Field::None;
    NumberAt number;            // count 0: the field is `constant`
    bool noLeadingZero = false; // two digits may not begin with 0 ("d" reads "9", not "09")
    bool twoDigitYear = false;  // a year "26": 2026
    int constant = 0;
};

struct InForcePlan {
    std::vector<InForceStep> steps;
    bool timed = false; // a time of day follows the date
    int period = 0;     // the day period read
};

// What one reader learnt of its texts' shapes.
struct TimeShapes {
    // Whether a shape decides every step but the numbers: true where no text
    // the reading compares bytes with (a day period, a month's name, a
    // format's literal) holds a digit, so that comparing it with a digit of
    // one text of a shape or another gives the same.
    bool partsByShape = false;
    bool inForceByShape = false;
    ShapePlans<PartsPlan> parts;
    ShapePlans<InForcePlan> inForce;
    std::vector<InForceStep> steps; // the steps of the reading in progress

    // The same rules, nothing learnt.
    TimeShapes Fresh() const {
        TimeShapes fresh;
        fresh.partsByShape = partsByShape;
        fresh.inForceByShape = inForceByShape;
        return fresh;
    }
};

} // namespace qx::detail
