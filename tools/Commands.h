// The subcommands of quendrix-tool. Each returns the process exit code.
// `args` holds the words after the subcommand's name.
#pragma once

#include <string>
#include <vector>

namespace qx::tool {

using Args = std::vector<std::string>;

int RunDecode(const Args& args);   // decode [--sections LIST] HEX
int RunEncode(const Args& args);   // encode [--blocks LIST] < JSON
int RunPorts(const Args& args);    // ports
int RunUnit(const Args& args);     // unit (--port N | --device PATH) [--trace] COMMAND
int RunSettings(const Args& args); // settings --file PATH (list|get|set|delete) ...
int RunHistory(const Args& args);  // history (--logs DIR [--base NAME] | --settings FILE) ...

} // namespace qx::tool
