// The simulated unit's tags: any number of them, keyed by their TAG ID
// (block 2, which the unit never lets a write change), each with its 14
// blocks, plus which tag lies in the field. With a file path the store loads
// that file and saves it after every change, writing a new file and renaming
// it over the old one so that a crash never leaves half a store behind.
//
// File format (text, one item per line; blank lines and lines starting with
// "#" are ignored):
//   quendrix-unit-tags 1         first line: format name and version
//   field 0A92002A               the tag in the field, or "field -" for none
//   serial 43                    the serial number the next new tag gets
//   tag 0A92002A 20070530-0042   a tag: its TAG ID, then (ignored) the ID as shown
//   00 0000019A                  then its 14 blocks, "NN" then 8 hexadecimal
//   ...                          characters, blocks 00 to 13 in order
//   13 20000000
#pragma once

#include "quendrix/tag/TagCodec.h"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qx::sim {

using TagBlocks = std::array<std::string, kTagBlockCount>;

// A store file that cannot be read, parsed or written, or a request that names
// an unknown tag or an invalid block; the message says which.
class ETagStore : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TagStore {
public:
    // Memory only.
    TagStore() = default;
    // Loads `path` when the file exists (throws ETagStore on a bad file);
    // otherwise starts empty and creates the file at the first change.
    explicit TagStore(std::string path);

    const std::string& Path() const { return path_; }

    std::vector<std::string> Ids() const; // in order of TAG ID
    bool Contains(std::string_view id) const;
    const TagBlocks& Blocks(std::string_view id) const;
    std::size_t Size() const { return tags_.size(); }

    const std::optional<std::string>& InField() const { return field_; }
    // The block texts of blocks 1 to 13 of the tag in the field (104 characters).
    std::optional<std::string> FieldReadAll() const;
    void PutInField(std::string_view id);
    void TakeOut();

    // A blank tag: block 2 = production day (days after TagEpoch) + serial,
    // blocks 0 and 1 the fixed texts, the rest "00000000". Without a serial the
    // store's next free one is used. Returns the TAG ID.
    std::string Create(std::uint16_t productionDay, std::optional<std::uint16_t> serial = {});
    // A tag with the given blocks; its TAG ID is block 2. Returns the TAG ID.
    std::string Add(const TagBlocks& blocks);
    void Remove(std::string_view id);
    // Replaces all 14 blocks; block 2 must stay the TAG ID.
    void SetBlocks(std::string_view id, const TagBlocks& blocks);
    // Stores one block (not block 2). Returns false when it already held that text.
    bool SetBlock(std::string_view id, int block, std::string_view data);

    // The file text (also what Save writes).
    std::string Serialize() const;
    // Replaces the contents with a parsed file text; `name` is used in messages.
    void Parse(std::string_view text, const std::string& name);

    // "0A92002A" (any case) or "20070530-0042" to the TAG ID "0A92002A".
    static std::string NormaliseId(std::string_view text);
    // Block 2 as the program shows it: "20070530-0042".
    static std::string IdText(std::string_view id);
    // 8 hexadecimal characters, upper-cased; throws ETagStore otherwise.
    static std::string BlockText(std::string_view data);

private:
    std::map<std::string, TagBlocks, std::less<>>::const_iterator Find(std::string_view id) const;
    void Changed();
    void Save() const;

    std::string path_;
    std::map<std::string, TagBlocks, std::less<>> tags_;
    std::optional<std::string> field_;
    std::uint32_t nextSerial_ = 1;
};

// Today's production day for a new tag: whole days from TagEpoch to now, in
// local time.
std::uint16_t TodayTagDay();

} // namespace qx::sim
