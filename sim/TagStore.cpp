/*
 * Keeps the simulated unit's tags in memory as a map from TAG ID to 14 block strings, together
 * with the tag currently in the field, if any, and the next serial that Create uses. With a
 * non-empty path, the constructor loads the text file through Parse, and every changing method
 * calls Changed, which rewrites the whole file through Save. Parse builds all state in locals and
 * assigns the members only at the end, so a rejected file leaves the store unchanged. Create, Add,
 * SetBlocks, SetBlock and Parse each keep block 2 equal to the map key.
 */
#include "quendrix/sim/TagStore.h"

#include "quendrix/base/LocalClock.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace qx::sim {

namespace {

// Parse requires this exact text as the first line that is neither blank nor a comment, and
// Serialize writes it first.
constexpr const char* kFormatLine = "quendrix-unit-tags 1";

// Writes the low 16 bits as 4 hex digits; a TAG ID is the day followed by the serial, so day
// 0x1234 and serial 7 give 12340007.
std::string Hex4(std::uint32_t v) {
    return IntToHex(v & 0xFFFF, 4);
}

// Either letter case passes; callers uppercase the text afterwards.
bool IsHex8(std::string_view s) {
    if (s.size() != 8)
        return false;
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Two digits for block numbers 0 to 99, so 7 becomes "07".
std::string BlockNumber(int block) {
    return std::string(1, static_cast<char>('0' + block / 10)) +
           static_cast<char>('0' + block % 10);
}

std::string AlreadyExists(const std::string& id) {
    return "tag " + id + " already exists";
}

// Block 2 holds the TAG ID; no write may change it.
std::string TagIdFixed(std::string_view id) {
    return "block 2 is the TAG ID " + std::string(id) + " and cannot change";
}

std::string CannotWrite(const std::string& path, int err) {
    return "cannot write tag store " + path + ": " + std::strerror(err);
}

} // namespace

// An empty path keeps the store in memory only. A missing file starts an empty store that the
// first change creates; any other read failure throws.
TagStore::TagStore(std::string path) : path_(std::move(path)) {
    if (path_.empty())
        return;
    std::ifstream in(path_, std::ios::binary);
    if (!in) {
        if (errno == ENOENT)
            return;
        throw ETagStore("cannot read tag store " + path_ + ": " + std::strerror(errno));
    }
    std::ostringstream text;
    text << in.rdbuf();
    Parse(text.str(), path_);
}

std::vector<std::string> TagStore::Ids() const {
    std::vector<std::string> ids;
    for (const auto& [id, blocks] : tags_)
        ids.push_back(id);
    return ids;
}

bool TagStore::Contains(std::string_view id) const {
    return tags_.find(id) != tags_.end();
}

// Throws for an unknown ID, so callers use it to check the ID before changing anything.
std::map<std::string, TagBlocks, std::less<>>::const_iterator
TagStore::Find(std::string_view id) const {
    const auto it = tags_.find(id);
    if (it == tags_.end())
        throw ETagStore("no tag " + std::string(id));
    return it;
}

const TagBlocks& TagStore::Blocks(std::string_view id) const {
    return Find(id)->second;
}

// Joins blocks 1 to 13 and leaves out block 0; for 8-character blocks, that is 104 characters.
// Returns nullopt when no tag is in the field.
std::optional<std::string> TagStore::FieldReadAll() const {
    if (!field_)
        return std::nullopt;
    const TagBlocks& b = Blocks(*field_);
    std::string out;
    for (int i = 1; i < kTagBlockCount; ++i)
        out += b[i];
    return out;
}

// Putting the same tag in again causes no save.
void TagStore::PutInField(std::string_view id) {
    Find(id);
    if (field_ == id)
        return;
    field_ = std::string(id);
    Changed();
}

void TagStore::TakeOut() {
    if (!field_)
        return;
    field_.reset();
    Changed();
}

// With an explicit serial, the exact ID must be free or the call throws. Without one, the search
// starts at nextSerial_ and steps up with wraparound at 0xFFFF: with nextSerial_ 5 and serials 5
// and 6 taken, it picks 7 and sets nextSerial_ to 8.
std::string TagStore::Create(std::uint16_t productionDay, std::optional<std::uint16_t> serial) {
    std::uint32_t s = serial ? *serial : nextSerial_;
    std::string id = Hex4(productionDay) + Hex4(s);
    if (serial) {
        if (Contains(id))
            throw ETagStore(AlreadyExists(id));
    } else {
        // The next free serial of that day; 65536 tries cover every serial.
        for (int tries = 0; Contains(id); ++tries) {
            if (tries > 0xFFFF)
                throw ETagStore("no free serial number left for that day");
            s = (s + 1) & 0xFFFF;
            id = Hex4(productionDay) + Hex4(s);
        }
    }
    TagBlocks blocks;
    blocks.fill(kClearedBlock);
    blocks[0] = kBlock0Text;
    blocks[1] = kBlock1Text;
    blocks[2] = id;
    tags_.emplace(id, blocks);
    // An explicit serial below nextSerial_ leaves the counter where it is.
    if (!serial || s >= nextSerial_)
        nextSerial_ = (s + 1) & 0xFFFF;
    Changed();
    return id;
}

// Normalises every block, and the key is taken from block 2, so a duplicate ID throws before
// anything is stored.
std::string TagStore::Add(const TagBlocks& blocks) {
    TagBlocks b;
    for (int i = 0; i < kTagBlockCount; ++i)
        b[i] = BlockText(blocks[i]);
    if (Contains(b[2]))
        throw ETagStore(AlreadyExists(b[2]));
    const std::string id = b[2];
    tags_.emplace(id, std::move(b));
    Changed();
    return id;
}

// Removing the tag that is in the field also empties the field.
void TagStore::Remove(std::string_view id) {
    tags_.erase(Find(id));
    if (field_ == id)
        field_.reset();
    Changed();
}

// Keys are stored in uppercase, so Find succeeds only for an uppercase id, and the new block 2
// must equal it after normalising. An unchanged set of blocks causes no save.
void TagStore::SetBlocks(std::string_view id, const TagBlocks& blocks) {
    Find(id);
    TagBlocks b;
    for (int i = 0; i < kTagBlockCount; ++i)
        b[i] = BlockText(blocks[i]);
    if (b[2] != id)
        throw ETagStore(TagIdFixed(id));
    auto it = tags_.find(id);
    if (it->second == b)
        return;
    it->second = std::move(b);
    Changed();
}

// Returns true only when the stored block changed. Block 2 may be written only with its current
// value, which returns false.
bool TagStore::SetBlock(std::string_view id, int block, std::string_view data) {
    if (block < 0 || block >= kTagBlockCount) {
        throw ETagStore("block " + std::to_string(block) + " is not 0 to 13");
    }
    Find(id);
    std::string text = BlockText(data);
    auto it = tags_.find(id);
    if (block == 2 && text != it->second[2]) {
        throw ETagStore(TagIdFixed(id));
    }
    if (it->second[block] == text)
        return false;
    it->second[block] = std::move(text);
    Changed();
    return true;
}

// The map is ordered by ID, so the same contents always give the same text; each tag line also
// carries the readable form from IdText.
std::string TagStore::Serialize() const {
    std::string out;
    out += kFormatLine;
    out += "\n# Tag store of the simulated writer unit, saved after every change.\n";
    out += "# Edit only while the unit is not running. Blocks are NN then 8 hexadecimal\n";
    out += "# characters; block 02 is the TAG ID and must match the tag line.\n";
    out += "field " + (field_ ? *field_ : std::string("-")) + "\n";
    out += "serial " + std::to_string(nextSerial_) + "\n";
    for (const auto& [id, blocks] : tags_) {
        out += "\ntag " + id + " " + IdText(id) + "\n";
        for (int i = 0; i < kTagBlockCount; ++i)
            out += BlockNumber(i) + " " + blocks[i] + "\n";
    }
    return out;
}

void TagStore::Parse(std::string_view text, const std::string& name) {
    std::map<std::string, TagBlocks, std::less<>> tags;
    std::optional<std::string> field;
    std::uint32_t nextSerial = 1;
    bool sawFormat = false;
    std::string current; // the tag whose blocks follow
    // Starting at the full count means no tag is open yet, so endTag has nothing to complete.
    int nextBlock = kTagBlockCount;
    int lineNo = 0;

    auto fail = [&](const std::string& why) {
        throw ETagStore(name + ":" + std::to_string(lineNo) + ": " + why);
    };
    auto endTag = [&]() {
        if (!current.empty() && nextBlock != kTagBlockCount) {
            fail("tag " + current + " has " + std::to_string(nextBlock) + " blocks, not 14");
        }
    };

    std::istringstream in{std::string(text)};
    std::string line;
    while (std::getline(in, line)) {
        ++lineNo;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string key, value;
        // Only two words are read, so the readable ID after a tag line's TAG ID is ignored.
        words >> key >> value;
        if (!sawFormat) {
            if (line != kFormatLine)
                fail("not a tag store (first line must be '" + std::string(kFormatLine) + "')");
            sawFormat = true;
            continue;
        }
        if (key == "field") {
            if (value.empty())
                fail("field needs a TAG ID or -");
            if (value != "-")
                field = UpperAscii(value);
        } else if (key == "serial") {
            try {
                const long v = std::stol(value);
                if (v < 0 || v > 0xFFFF)
                    fail("serial must be 0 to 65535");
                nextSerial = static_cast<std::uint32_t>(v);
            } catch (const std::logic_error&) {
                fail("serial must be a number");
            }
        } else if (key == "tag") {
            endTag();
            if (!IsHex8(value))
                fail("TAG ID '" + value + "' is not 8 hexadecimal characters");
            current = UpperAscii(value);
            if (tags.count(current))
                fail("tag " + current + " appears twice");
            // Creates the entry at once, so a later repeat of the same ID is caught as appearing
            // twice.
            tags[current];
            nextBlock = 0;
        } else if (key.size() == 2 && key[0] >= '0' && key[0] <= '9' && key[1] >= '0' &&
                   key[1] <= '9') {
            if (current.empty())
                fail("block line before any tag line");
            const int block = (key[0] - '0') * 10 + (key[1] - '0');
            if (block != nextBlock) {
                fail("expected block " + BlockNumber(std::min(nextBlock, 13)) + " of tag " +
                     current);
            }
            std::string rest;
            words >> rest;
            if (!IsHex8(value) || !rest.empty()) {
                fail("block " + key + " of tag " + current + " is not 8 hexadecimal characters");
            }
            value = UpperAscii(value);
            if (block == 2 && value != current)
                fail("block 02 differs from the TAG ID " + current);
            tags[current][block] = value;
            ++nextBlock;
        } else {
            fail("unknown line '" + line + "'");
        }
    }
    if (!sawFormat)
        fail("empty file, not a tag store");
    // Checks that the final tag also got all 14 blocks.
    endTag();
    if (field && !tags.count(*field)) {
        ++lineNo;
        throw ETagStore(name + ": the tag in the field, " + *field + ", is not in the store");
    }
    // Members change only here, after the whole text has passed.
    tags_ = std::move(tags);
    field_ = std::move(field);
    nextSerial_ = nextSerial;
}

void TagStore::Changed() {
    if (!path_.empty())
        Save();
}

// Writes to path.new and then renames it over the store, so a failed write leaves the old file
// intact; on POSIX systems the rename replaces the file in one step.
void TagStore::Save() const {
    const std::string tmp = path_ + ".new";
    {
        std::FILE* f = std::fopen(tmp.c_str(), "wb");
        if (!f)
            throw ETagStore(CannotWrite(tmp, errno));
        const std::string text = Serialize();
        const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        const bool closed = std::fclose(f) == 0;
        if (!ok || !closed) {
            // errno is saved first because unlink may overwrite it.
            const int err = errno;
            ::unlink(tmp.c_str());
            throw ETagStore(CannotWrite(tmp, err));
        }
    }
    if (std::rename(tmp.c_str(), path_.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        throw ETagStore("cannot replace tag store " + path_ + ": " + std::strerror(err));
    }
}

// Accepts 8 hex characters, or YYYYMMDD-SSSS with 1 to 5 serial digits, since lengths 10 to 14
// leave that many after the dash. The date must be valid, not before TagEpoch, and must encode
// into 16 bits, and the serial must be at most 65535.
std::string TagStore::NormaliseId(std::string_view text) {
    if (IsHex8(text))
        return UpperAscii(text);
    // YYYYMMDD-SSSS: the production date and the serial as the program shows them.
    if (text.size() >= 10 && text.size() <= 14 && text[8] == '-') {
        bool digits = true;
        for (size_t i = 0; i < text.size(); ++i) {
            if (i != 8 && !(text[i] >= '0' && text[i] <= '9'))
                digits = false;
        }
        if (digits) {
            const int y = std::stoi(std::string(text.substr(0, 4)));
            const int m = std::stoi(std::string(text.substr(4, 2)));
            const int d = std::stoi(std::string(text.substr(6, 2)));
            // At most 5 digits, so stol cannot overflow before the 0xFFFF check.
            const long serial = std::stol(std::string(text.substr(9)));
            const CivilDateTime date{y, m, d, 0, 0, 1}; // a day as the tag holds it
            if (date.Valid() && date >= TagEpoch() && EncodeTagDate(date) <= 0xFFFF &&
                serial <= 0xFFFF) {
                return Hex4(EncodeTagDate(date)) + Hex4(static_cast<std::uint32_t>(serial));
            }
        }
    }
    throw ETagStore("'" + std::string(text) +
                    "' is not a TAG ID (8 hexadecimal characters, or YYYYMMDD-SSSS)");
}

// Decodes the ID by placing a cleared block in front of it and returns the decoded TagId text.
std::string TagStore::IdText(std::string_view id) {
    TagRecord r;
    DecodeTagBlocks(r, std::string(kClearedBlock) + std::string(id), true, false, false);
    return r.TagId;
}

std::string TagStore::BlockText(std::string_view data) {
    if (!IsHex8(data)) {
        throw ETagStore("'" + std::string(data) + "' is not 8 hexadecimal characters");
    }
    return UpperAscii(data);
}

// Today's local date, encoded and cut to 16 bits, in the form Create takes as productionDay.
std::uint16_t TodayTagDay() {
    return static_cast<std::uint16_t>(EncodeTagDate(LocalNow()) & 0xFFFF);
}

} // namespace qx::sim
