// The register's index of TAG IDs against the standard library's map, with
// the keys that trip a hand-made table: one a prefix of another, the empty
// one, bytes past ASCII and NULs, and a hash that sends every key to one
// place, so that every look-up walks past other keys.
#include "quendrix/records/KeyIndex.h"

#include <gtest/gtest.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace qx {
namespace {

// Every key to one of two places: look-ups must tell keys apart by their
// bytes alone.
struct TwoPlaceHash {
    std::size_t operator()(std::string_view key) const { return key.size() % 2; }
};

std::vector<std::string> TrickyKeys() {
    std::vector<std::string> keys = {"20190101-10800",
                                     "20190101-1080",
                                     "20190101-108000",
                                     "",
                                     " ",
                                     std::string("A\0B", 3),
                                     std::string("A\0C", 3),
                                     std::string(1, '\0'),
                                     "\xDD\xFD\xFF",
                                     "T-1",
                                     "t-1"};
    // Enough keys for the table to grow several times over.
    for (int i = 0; i < 3000; ++i)
        keys.push_back("T-" + std::to_string(i * 7919 % 3001));
    return keys;
}

template <class Hash> void MatchesTheStandardMap() {
    KeyIndex<Hash> index;
    std::unordered_map<std::string, std::uint32_t> plain;
    const std::vector<std::string> keys = TrickyKeys();
    for (int round = 0; round < 2; ++round) {
        for (const std::string& key : keys) {
            const auto [at, added] =
                plain.try_emplace(key, static_cast<std::uint32_t>(plain.size()));
            const auto found = index.Add(key);
            ASSERT_EQ(found.number, at->second) << key;
            ASSERT_EQ(found.added, added) << key;
        }
    }
    ASSERT_EQ(index.Size(), plain.size());
    for (const auto& [key, number] : plain) {
        EXPECT_EQ(index.Key(number), key);
        EXPECT_EQ(index.Find(key), number) << key;
    }
    for (const std::string& absent : {std::string("T-3001"), std::string("20190101-108"),
                                      std::string("A"), std::string("A\0", 2)})
        EXPECT_EQ(index.Find(absent), std::nullopt) << absent;
    EXPECT_EQ(KeyIndex<Hash>().Find(""), std::nullopt);
}

TEST(KeyIndex, NumbersKeysAsAMapWouldWhateverTheirHashes) {
    MatchesTheStandardMap<std::hash<std::string_view>>();
    MatchesTheStandardMap<TwoPlaceHash>();
}

} // namespace
} // namespace qx
