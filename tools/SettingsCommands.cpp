// quendrix-tool settings: reads and writes the settings file, for deploying
// the same settings to many lab PCs.
//
//   settings --file PATH list
//   settings --file PATH get SECTION KEY (--int | --string) [DEFAULT]
//   settings --file PATH set SECTION KEY (--int N | --string S)
//   settings --file PATH delete SECTION KEY
//
// Names and values are 8-bit text in the code page in the file and UTF-8 on
// the command line and the terminal. Exit codes: 0 done, 2 an error of the file or of a
// value (message on standard error), 64 a malformed command line.
#include "Commands.h"
#include "quendrix/base/Text.h"
#include "quendrix/base/Utf8Path.h"
#include "quendrix/config/DataFile.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace qx::tool {

namespace {

constexpr int kUsageError = 64;

int Usage() {
    std::fprintf(
        stderr,
        "usage: quendrix-tool settings --file PATH (list | get SECTION KEY (--int|--string) "
        "[DEFAULT] | set SECTION KEY (--int N|--string S) | delete SECTION KEY)\n");
    return kUsageError;
}

// A command-line word in the code page, refused when it has a character that
// the code page lacks (it would not read back as given).
std::string ToFileText(const std::string& utf8, const char* what, const CodePage& codePage) {
    auto bytes = codePage.FromUtf8(utf8);
    if (!bytes)
        throw std::runtime_error(std::string("The ") + what + " \"" + utf8 +
                                 "\" has a character that the settings file cannot hold.");
    return *std::move(bytes);
}

// One field of a `list` line: the bytes as they are, except that a tab, a
// line feed or a carriage return is written as \t, \n or \r, so that every
// record stays on one line of tab-separated fields whatever its bytes.
std::string ListField(std::string_view bytes, const CodePage& codePage) {
    std::string escaped;
    for (const char c : bytes) {
        if (c == '\t')
            escaped += "\\t";
        else if (c == '\n')
            escaped += "\\n";
        else if (c == '\r')
            escaped += "\\r";
        else
            escaped += c;
    }
    return codePage.ToUtf8(escaped);
}

void PrintRecord(const TDataFile::Record& record, const CodePage& codePage) {
    const auto* bytes = reinterpret_cast<const char*>(record.data.data());
    const std::string_view data(bytes, record.data.size());
    std::string line = ListField(record.section, codePage) + "\t" +
                       ListField(record.key, codePage) + "\t" + std::to_string(record.data.size()) +
                       "\t" + ListField(data.substr(0, data.find('\0')), codePage);
    if (record.data.size() == 4) {
        const std::uint32_t v =
            std::uint32_t(record.data[0]) | (std::uint32_t(record.data[1]) << 8) |
            (std::uint32_t(record.data[2]) << 16) | (std::uint32_t(record.data[3]) << 24);
        line += "\t" + std::to_string(static_cast<std::int32_t>(v));
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

} // namespace

int RunSettings(const Args& args, const CodePage& codePage) {
    if (args.size() < 3 || args[0] != "--file")
        return Usage();
    const std::string& path = args[1];
    const std::string& verb = args[2];
    const Args rest(args.begin() + 3, args.end());
    // Looking at a file that is not there must not create it.
    const bool exists = std::filesystem::exists(std::filesystem::symlink_status(Utf8Path(path)));

    if (verb == "list") {
        if (!rest.empty())
            return Usage();
        if (!exists)
            return 0;
        TDataFile file(path, codePage);
        file.EnumerateRecords(
            [&codePage](const TDataFile::Record& record) { PrintRecord(record, codePage); });
        return 0;
    }

    if (rest.size() < 2)
        return Usage();
    const std::string section = ToFileText(rest[0], "section name", codePage);
    const std::string key = ToFileText(rest[1], "key name", codePage);

    if (verb == "get") {
        if (rest.size() < 3 || rest.size() > 4)
            return Usage();
        const std::string& type = rest[2];
        if (type == "--int") {
            const std::int32_t fallback = rest.size() == 4 ? StrToInt(rest[3]) : 0;
            const std::int32_t value =
                exists ? TDataFile(path, codePage).ReadInteger(section, key, fallback) : fallback;
            std::printf("%d\n", value);
        } else if (type == "--string") {
            const std::string fallback =
                rest.size() == 4 ? ToFileText(rest[3], "default", codePage) : "";
            const std::string value =
                exists ? TDataFile(path, codePage).ReadString(section, key, fallback) : fallback;
            std::printf("%s\n", codePage.ToUtf8(value).c_str());
        } else {
            return Usage();
        }
        return 0;
    }

    if (verb == "set") {
        if (rest.size() != 4)
            return Usage();
        if (rest[2] == "--int") {
            const std::int32_t value = StrToInt(rest[3]);
            TDataFile(path, codePage).WriteInteger(section, key, value);
        } else if (rest[2] == "--string") {
            const std::string value = ToFileText(rest[3], "value", codePage);
            TDataFile(path, codePage).WriteString(section, key, value);
        } else {
            return Usage();
        }
        return 0;
    }

    if (verb == "delete") {
        if (rest.size() != 2)
            return Usage();
        if (exists)
            TDataFile(path, codePage).DeleteRecord(section, key);
        return 0;
    }

    return Usage();
}

} // namespace qx::tool
