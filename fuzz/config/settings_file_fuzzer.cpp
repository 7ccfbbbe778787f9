// Fuzzes the settings file: arbitrary file contents, then a short sequence of
// reads, writes, deletes and listings. Beyond memory errors and hangs it
// checks that a written key always reads back with the bytes written, that a
// file the object has written is never reported damaged afterwards, and that
// the file never grows by more than the record written.
//
// Input: 2 bytes (little-endian) file length L, L bytes of file contents, then
// operations: an operation byte, a section byte and a key byte (a byte below
// the number of stock names picks one, any other takes that many input bytes
// modulo 41 as the name), then for a string write a length byte and the bytes,
// for an integer write 4 bytes.
#include "FuzzInput.h"
#include "quendrix/config/DataFile.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

class Input {
public:
    Input(const std::uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return pos_ >= size_; }
    std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::string Bytes(size_t count) {
        count = std::min(count, size_ - std::min(pos_, size_));
        std::string out(reinterpret_cast<const char*>(data_ + pos_), count);
        pos_ += count;
        return out;
    }

private:
    const std::uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

const char* const kStockNames[] = {"Communications",
                                   "QXComPort",
                                   "Logs",
                                   "LOGS",
                                   "Basename",
                                   "basename",
                                   "LogPath",
                                   "$test",
                                   "$TEST",
                                   "\xC9t\xE9",
                                   "\xE9T\xC9",
                                   "",
                                   "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk",
                                   "kkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkkk"};
constexpr size_t kStockCount = sizeof kStockNames / sizeof kStockNames[0];

std::string Name(Input& in) {
    const std::uint8_t pick = in.Byte();
    if (pick < kStockCount)
        return kStockNames[pick];
    return in.Bytes(pick % 41);
}

// A scratch folder for the whole run, removed at exit.
class ScratchFolder {
public:
    ScratchFolder() {
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
            const auto folder = base / ("quendrix-fuzz-" + std::to_string(random()));
            if (std::filesystem::create_directory(folder))
                path_ = folder.string();
        }
        if (path_.empty())
            std::abort();
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string File() const { return path_ + "/Quendrix.ini"; }

private:
    std::string path_;
};

std::int64_t FileSize(const std::string& path) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    return ec ? -1 : static_cast<std::int64_t>(size);
}

using qx::fuzz::Check;

struct Written {
    std::string section;
    std::string key;
    std::vector<std::uint8_t> data;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    static ScratchFolder folder;
    static const qx::CodePage codePage(qx::CodePage::kWestern);
    const std::string path = folder.File();
    Input in(data, size);
    const size_t fileLength = in.Byte() | (size_t(in.Byte()) << 8);
    const std::string contents = in.Bytes(fileLength);
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(contents.data(), static_cast<std::streamsize>(contents.size()));
        if (!out.flush())
            std::abort();
    }

    qx::TDataFile file(path, codePage, qx::DataFileSync::NoFlush);
    std::vector<Written> model;
    bool written = false;
    for (int step = 0; step < 16 && !in.Empty(); ++step) {
        const int op = in.Byte() % 6;
        const std::string section = Name(in);
        const std::string key = Name(in);
        const std::int64_t before = FileSize(path);
        std::int64_t allowedGrowth = 0;
        try {
            switch (op) {
            case 0: {
                std::vector<std::uint8_t> stream;
                file.ReadStream(section, key, stream);
                file.ReadString(section, key, "default");
                break;
            }
            case 1:
                file.ReadInteger(section, key, -1);
                break;
            case 2:
            case 3: {
                std::vector<std::uint8_t> value;
                if (op == 2) {
                    const std::string text = in.Bytes(in.Byte() % 64);
                    value.assign(text.begin(), text.end());
                    allowedGrowth = 80 + static_cast<std::int64_t>(text.size()) + 1;
                    file.WriteString(section, key, text);
                    value.push_back(0);
                } else {
                    const std::string bytes = in.Bytes(4);
                    value.assign(bytes.begin(), bytes.end());
                    value.resize(4);
                    allowedGrowth = 84;
                    std::int32_t v = 0;
                    for (int i = 3; i >= 0; --i)
                        v = static_cast<std::int32_t>((std::uint32_t(v) << 8) | value[i]);
                    file.WriteInteger(section, key, v);
                    Check(file.ReadInteger(section, key, v ^ 1) == v);
                }
                std::vector<std::uint8_t> back;
                Check(file.ReadStream(section, key, back) == static_cast<int>(value.size()));
                Check(back == value);
                std::erase_if(model, [&](const Written& w) {
                    return codePage.SameIgnoringCase(w.section, section) &&
                           codePage.SameIgnoringCase(w.key, key);
                });
                model.push_back({section, key, value});
                written = true;
                break;
            }
            case 4:
                file.DeleteRecord(section, key);
                std::erase_if(model, [&](const Written& w) {
                    return codePage.SameIgnoringCase(w.section, section) &&
                           (key == qx::TDataFile::kAnyKey || codePage.SameIgnoringCase(w.key, key));
                });
                break;
            case 5:
                file.EnumerateRecords([](const qx::TDataFile::Record&) {});
                break;
            }
        } catch (const qx::EInvalidFileFormat&) {
            Check(!written); // a file this object wrote is a sound one
        } catch (const qx::EInvalidSettingName&) {
            Check(op == 2 || op == 3);
        }
        Check(FileSize(path) <= before + allowedGrowth);
    }
    for (const Written& w : model) {
        std::vector<std::uint8_t> back;
        file.ReadStream(w.section, w.key, back);
        Check(back == w.data);
    }
    return 0;
}
