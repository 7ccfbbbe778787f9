// Dense numbers for texts: the first text added is 0, the next new one 1,
// and so on, so that what a reader keeps per key (a tube per TAG ID) can sit
// in a vector. A look-up of a key that a scan meets in every row reads one
// slot of a table of hashes and, only where the hashes agree, the key's
// bytes, which lie one after another in one text: no node per key, no
// allocation per look-up. Memory: the keys' bytes and a few words per key.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

template <class Hash = std::hash<std::string_view>> class KeyIndex {
public:
    struct Found {
        std::uint32_t number;
        bool added; // the key was new
    };

    // The number of `key`; a new key gets the next number.
    Found Add(std::string_view key) {
        if (2 * (ends_.size() + 1) > slots_.size())
            Grow();
        const std::uint64_t hash = Hash{}(key);
        for (std::size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[at];
            if (slot.numberPlusOne == 0) {
                const auto number = static_cast<std::uint32_t>(ends_.size());
                keys_.append(key);
                ends_.push_back(keys_.size());
                slot = {number + 1, Check(hash)};
                return {number, true};
            }
            if (slot.check == Check(hash) && Key(slot.numberPlusOne - 1) == key)
                return {slot.numberPlusOne - 1, false};
        }
    }

    // The number of `key`, if it was added.
    std::optional<std::uint32_t> Find(std::string_view key) const {
        if (slots_.empty())
            return std::nullopt;
        const std::uint64_t hash = Hash{}(key);
        for (std::size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            const Slot& slot = slots_[at];
            if (slot.numberPlusOne == 0)
                return std::nullopt;
            if (slot.check == Check(hash) && Key(slot.numberPlusOne - 1) == key)
                return slot.numberPlusOne - 1;
        }
    }

    // The key of a number given out; valid until the next Add.
    std::string_view Key(std::uint32_t number) const {
        const std::size_t begin = number == 0 ? 0 : ends_[number - 1];
        return std::string_view(keys_).substr(begin, ends_[number] - begin);
    }

    std::size_t Size() const { return ends_.size(); }

private:
    struct Slot {
        std::uint32_t numberPlusOne = 0; // 0: empty
        std::uint32_t check = 0;         // bits of the key's hash the slot's place does not give
    };

    static std::uint32_t Check(std::uint64_t hash) {
        return static_cast<std::uint32_t>(hash >> 32) ^ static_cast<std::uint32_t>(hash);
    }

    // At most half the slots are taken: linear probing stays short.
    void Grow() {
        slots_.assign(slots_.empty() ? 64 : 2 * slots_.size(), Slot{});
        for (std::uint32_t number = 0; number < ends_.size(); ++number) {
            const std::uint64_t hash = Hash{}(Key(number));
            std::size_t at = hash & (slots_.size() - 1);
            while (slots_[at].numberPlusOne != 0)
                at = (at + 1) & (slots_.size() - 1);
            slots_[at] = {number + 1, Check(hash)};
        }
    }

    std::vector<Slot> slots_; // a power of two of them
    std::string keys_;        // every key's bytes, in the order of their numbers
    std::vector<std::size_t> ends_;
};

} // namespace qx
