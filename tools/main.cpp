// quendrix-tool: the command-line companion for lab IT and support. It links
// only the layers without widgets.
#include "CommandLine.h"
#include "Commands.h"
#include "quendrix/config/SharedFiles.h"

#include <cstdio>
#include <exception>

namespace {

struct Subcommand {
    const char* name;
    int (*run)(const qx::tool::Args&);
    const char* usage;
};

const Subcommand kSubcommands[] = {
    {"decode", qx::tool::RunDecode, "decode [--sections tube,start,end] HEX"},
    {"encode", qx::tool::RunEncode, "encode [--blocks 0,1,...,13] < record.json"},
    {"ports", qx::tool::RunPorts, "ports"},
    {"unit", qx::tool::RunUnit,
     "unit (--port N | --device PATH) [--trace] (read [ACK_WAIT_MS] | reset | config1 | config2 | "
     "write BLOCK DATA)"},
    {"settings", qx::tool::RunSettings,
     "settings --file PATH (list | get SECTION KEY (--int|--string) [DEFAULT] | set SECTION KEY "
     "(--int N|--string S) | delete SECTION KEY)"},
    {"history", qx::tool::RunHistory,
     "history (--logs DIR [--base NAME] | --settings FILE) [--lists DIR] (--tag ID | --tube "
     "LETTER NUMBER) [--json]"},
};

void PrintUsage(std::FILE* to) {
    std::fprintf(to, "usage:\n");
    for (const auto& s : kSubcommands)
        std::fprintf(to, "  quendrix-tool %s\n", s.usage);
}

} // namespace

int main(int argc, char** argv) {
    qx::ShareNewFilesWithGroup();
    const qx::tool::Args words = qx::tool::CommandLineWords(argc, argv);
    if (words.empty() || words[0] == "--help" || words[0] == "-h") {
        PrintUsage(words.empty() ? stderr : stdout);
        return words.empty() ? 64 : 0;
    }
    for (const auto& s : kSubcommands) {
        if (words[0] == s.name) {
            const qx::tool::Args args(words.begin() + 1, words.end());
            try {
                return s.run(args);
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
