// quendrix-tool: the command-line companion for lab IT and support. It links
// only the layers without widgets.
#include "CommandLine.h"
#include "Commands.h"
#include "quendrix/config/SharedFiles.h"

#include <cstdio>
#include <exception>
#include <optional>

namespace {

using qx::CodePage;
using qx::tool::Args;

// One row of the dispatch table: the word that selects the subcommand, its runner, and the usage
// text. Runners that take no code page (ports, unit) are wrapped in capture-free lambdas so that
// they fit the shared function-pointer type.
struct Subcommand {
    const char* name;
    int (*run)(const Args&, const CodePage&);
    const char* usage;
};

// main runs the first row whose name matches the first word, and PrintUsage lists the usage lines
// in this same order.
const Subcommand kSubcommands[] = {
    {"decode", qx::tool::RunDecode, "decode [--sections tube,start,end] HEX"},
    {"encode", qx::tool::RunEncode, "encode [--blocks 0,1,...,13] < record.json"},
    {"ports", [](const Args& args, const CodePage&) { return qx::tool::RunPorts(args); }, "ports"},
    {"unit", [](const Args& args, const CodePage&) { return qx::tool::RunUnit(args); },
     "unit (--port N | --device PATH) [--trace] (read [ACK_WAIT_MS] | reset | config1 | config2 | "
     "write BLOCK DATA)"},
    {"settings", qx::tool::RunSettings,
     "settings --file PATH (list | get SECTION KEY (--int|--string) [DEFAULT] | set SECTION KEY "
     "(--int N|--string S) | delete SECTION KEY)"},
    {"history", qx::tool::RunHistory,
     "history (--logs DIR [--base NAME] | --settings FILE) [--lists DIR] (--tag ID | --tube "
     "LETTER NUMBER) [--json]"},
    {"tubes", qx::tool::RunTubes,
     "tubes (--logs DIR [--base NAME] | --settings FILE) [--lists DIR] [--open-older-than DAYS] "
     "[--cycles-at-least N] [--json]"},
    {"samples", qx::tool::RunSamples,
     "samples (--logs DIR [--base NAME] | --settings FILE) [--lists DIR] [--from YYYY-MM-DD] "
     "[--to YYYY-MM-DD] [--tag ID | --tube LETTER NUMBER] [--json]"},
};

// main passes stderr for usage errors and stdout only for an explicit --help or -h.
void PrintUsage(std::FILE* to) {
    std::fprintf(to, "usage:\n");
    for (const auto& s : kSubcommands)
        std::fprintf(to, "  quendrix-tool %s\n", s.usage);
    std::fprintf(to, "Tags and files hold 8-bit text in the system's code page; --code-page N "
                     "before the subcommand\ntakes code page N (874, 1250 to 1258) instead.\n");
}

// The number after --code-page, when it is one of the code pages.
std::optional<int> CodePageNumber(const std::string& word) {
    // Allowing only digits and at most five characters keeps std::stoi from throwing or
    // overflowing. "1252" gets through, while "-874", "+874" and "123456" are rejected here.
    if (word.empty() || word.find_first_not_of("0123456789") != std::string::npos ||
        word.size() > 5)
        return std::nullopt;
    const int number = std::stoi(word);
    if (!CodePage::IsSupported(number))
        return std::nullopt;
    return number;
}

} // namespace

int main(int argc, char** argv) {
    qx::ShareNewFilesWithGroup();
    Args words = qx::tool::CommandLineWords(argc, argv);
    std::optional<int> codePageNumber;
    if (!words.empty() && words[0] == "--code-page") {
        // A trailing --code-page with nothing after it is reported the same way as an unsupported
        // number.
        codePageNumber = words.size() > 1 ? CodePageNumber(words[1]) : std::nullopt;
        if (!codePageNumber) {
            std::fprintf(stderr, "--code-page takes one of 874, 1250 to 1258\n");
            PrintUsage(stderr);
            // Exit 64 marks a command-line usage error, and exit 2 marks a failure inside a
            // subcommand.
            return 64;
        }
        // This drops the option and its number so that words[0] is the subcommand again.
        words.erase(words.begin(), words.begin() + 2);
    }
    if (words.empty() || words[0] == "--help" || words[0] == "-h") {
        PrintUsage(words.empty() ? stderr : stdout);
        // With no words at all, usage goes to stderr with exit 64. An explicit help request prints
        // to stdout and exits 0.
        return words.empty() ? 64 : 0;
    }
    for (const auto& s : kSubcommands) {
        if (words[0] == s.name) {
            const Args args(words.begin() + 1, words.end());
            try {
                // The code page is built inside the try, so a std::exception thrown while choosing
                // it is printed and exits 2, the same as a failure inside the subcommand.
                const CodePage codePage =
                    codePageNumber ? CodePage(*codePageNumber) : qx::SystemCodePage();
                return s.run(args, codePage);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                return 2;
            }
        }
    }
    std::fprintf(stderr, "unknown subcommand '%s'\n", words[0].c_str());
    PrintUsage(stderr);
    return 64;
}
