// A reader reads a text of a shape it has learnt by where its numbers stand.
// Every text must read as a reader that has read nothing before reads it:
// the same way for the row, the same outcome and the same time, whatever the
// digits (a shape learnt from "09/03/2026" also holds "39/19/0000").
#include "quendrix/records/LogTime.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace qx {
namespace {

// The text with digits put in: each digit by each of a few, then a run of
// whole substitutions from a fixed sequence.
std::vector<std::string> SameShapes(const std::string& text) {
    std::vector<std::string> shapes{text};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            continue;
        for (const char d : {'0', '1', '2', '9'}) {
            std::string other = text;
            other[i] = d;
            shapes.push_back(other);
        }
    }
    std::uint32_t seed = 20261214;
    for (int n = 0; n < 16; ++n) {
        std::string other = text;
        for (char& c : other) {
            if (c < '0' || c > '9')
                continue;
            seed = seed * 1664525u + 1013904223u;
            // Mostly small digits, so that many are dates and times.
            const std::uint32_t pick = (seed >> 24) % 16;
            c = static_cast<char>('0' + (pick < 10 ? pick % 4 : pick - 6));
        }
        shapes.push_back(other);
    }
    return shapes;
}

std::string Shown(const RowTimes& row) {
    std::ostringstream out;
    out << "way " << static_cast<int>(row.way) << " order " << static_cast<int>(row.order)
        << " orders " << row.orders;
    return out.str();
}

std::string Shown(const TimeReading& reading) {
    return "outcome " + std::to_string(static_cast<int>(reading.outcome)) + " " +
           (reading.outcome == TimeReading::Outcome::Read ? reading.value.IsoText() : "");
}

TEST(LogTimeReader, ATextOfALearntShapeReadsAsAReaderThatReadNothingBefore) {
    RegionalFormats usa{"M/d/yyyy", "h:mm:ss AP", {}, {}, {}, {}};
    // Greek in 1253: "π.μ.", "μ.μ." as the PC writes them.
    RegionalFormats greek{"d/M/yyyy", "h:mm:ss AP", {}, {}, "\xF0.\xEC.", "\xEC.\xEC."};
    // Month names with digits, as Chinese short names are ("3月" in GBK):
    // their comparisons see the digits, so no shape decides them.
    RegionalFormats chinese{"yyyy/M/d", "AP h:mm:ss",       {},
                            {},         "\xC9\xCF\xCE\xE7", "\xCF\xC2\xCE\xE7"};
    RegionalFormats monthNumbers{"d MMM yyyy", "HH:mm:ss", {}, {}, {}, {}};
    for (int m = 1; m <= 12; ++m)
        monthNumbers.shortMonthNames.push_back(std::to_string(m) + "\xD4\xC2");
    const RegionalFormats formats[] = {
        {},
        {"dd/MM/yyyy", "HH:mm:ss", {}, {}, {}, {}},
        usa,
        greek,
        chinese,
        monthNumbers,
        {"d.M.yy", "H:mm", {}, {}, {}, {}},
        {"yyyy-MM-dd", "HH:mm:ss.zzz", {}, {}, {}, {}},
        {"dddd, d MMMM yyyy", "HH:mm:ss", {}, {}, {}, {}},
        {"d MMM yyyy", "h:mm:ss ap", {}, {}, {}, {}},
        // A digit among a format's literals.
        {"dd/MM/yyyy'-0'", "HH:mm", {}, {}, {}, {}},
    };
    const std::string texts[] = {
        "09/03/2026 14:05:07",
        "9/3/2026 2:05:07 PM",
        "3/9/2026 12:05:07 AM",
        "3/9/2026 12:05:07 am",
        "12/12/2026 12:12:12",
        "09/03/2026",
        "9/3/26",
        "9.3.26 14:05",
        "09.03.2026 14.05.07",
        "2026-03-09 14:05:07",
        "2026-03-09T14:05:07",
        "2026-03-09 14:05:07.123",
        "2026-03-09",
        "2026. 03. 09. 14:05:07",
        "6. 12. 2026",
        "09-03-2026 14:05:07",
        "9 Mar 2026 08:00:00",
        "9 mar 2026 8:00:00 pm",
        "Monday, 9 March 2026 08:00:00",
        "9/3/2026 2:05:07 \xF0.\xEC.",
        "9/3/2026 2:05:07 \xEC.\xEC.",
        "9/3/2026 2:05:07 \xCC.\xCC.",
        "2026/3/9 \xCF\xC2\xCE\xE7 2:05:07",
        "9 3\xD4\xC2 2026 08:00:00",
        "09/03/2026-0 14:05",
        "  09/03/2026 14:05:07  ",
        "09/03/2026  14:05:07",
        "09/03/2026 14:05:07 PM",
        "09/03/2026 14:05:07 XM",
        "9/3/2026 2:05:07 PM3",
        "09/03/2026 14:05",
        "0/3/2026",
        "99999/3/2026",
        "soon",
        "",
        " ",
    };
    const CivilDateTime days[] = {{2026, 3, 9}, {2026, 9, 3}, {2026, 3, 3}, {2026, 12, 12}};
    const auto order = [](DateOrder o) {
        RowTimes row;
        row.way = RowTimes::Way::Order;
        row.order = o;
        return row;
    };
    RowTimes inForce, unsure, unknown;
    inForce.way = RowTimes::Way::InForce;
    unsure.way = RowTimes::Way::Unsure;
    unsure.orders = 0b11; // day or month first
    const RowTimes rows[] = {inForce,
                             order(DateOrder::DayMonthYear),
                             order(DateOrder::MonthDayYear),
                             order(DateOrder::YearMonthDay),
                             unsure,
                             unknown};

    std::vector<std::string> differences;
    for (const RegionalFormats& f : formats) {
        // One reader learns from every text of the formats' turn.
        LogTimeReader learning(f);
        for (const std::string& text : texts) {
            for (const std::string& same : SameShapes(text)) {
                for (const CivilDateTime& day : days) {
                    const std::string learnt = Shown(learning.Row(same, day));
                    const std::string fresh = Shown(LogTimeReader(f).Row(same, day));
                    if (learnt != fresh)
                        differences.push_back(f.date + " | Row \"" + same + "\" on " +
                                              day.IsoDate() + ": " + learnt + " for " + fresh);
                }
                for (const RowTimes& row : rows) {
                    const std::string learnt = Shown(learning.Read(same, row));
                    const std::string fresh = Shown(LogTimeReader(f).Read(same, row));
                    if (learnt != fresh)
                        differences.push_back(f.date + " | Read \"" + same + "\" " + Shown(row) +
                                              ": " + learnt + " for " + fresh);
                }
            }
        }
    }
    differences.resize(std::min<std::size_t>(differences.size(), 20));
    EXPECT_EQ(differences, std::vector<std::string>{});
}

} // namespace
} // namespace qx
