// The subcommands of quendrix-tool. Each returns the process exit code.
// `args` holds the words after the subcommand's name; `codePage` is the one
// the 8-bit texts of tags and files are in (the system's, or --code-page N).
#pragma once

#include "quendrix/base/CodePage.h"

#include <string>
#include <vector>

namespace qx::tool {

using Args = std::vector<std::string>;

// decode [--sections LIST] HEX
int RunDecode(const Args& args, const CodePage& codePage);
// encode [--blocks LIST] < JSON
int RunEncode(const Args& args, const CodePage& codePage);
int RunPorts(const Args& args); // ports
int RunUnit(const Args& args);  // unit (--port N | --device PATH) [--trace] COMMAND
// settings --file PATH (list|get|set|delete) ...
int RunSettings(const Args& args, const CodePage& codePage);
// history (--logs DIR [--base NAME] | --settings FILE) ...
int RunHistory(const Args& args, const CodePage& codePage);
// tubes (--logs DIR [--base NAME] | --settings FILE) ...
int RunTubes(const Args& args, const CodePage& codePage);
// samples (--logs DIR [--base NAME] | --settings FILE) ...
int RunSamples(const Args& args, const CodePage& codePage);

} // namespace qx::tool
