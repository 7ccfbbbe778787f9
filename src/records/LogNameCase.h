// How the names of log files compare, one rule per platform (LogNameCase*.cpp):
// as the file system compares them. Windows takes "tag_read_20260309.CSV" for
// the file that the program with base name "Tag" appends to, so the history
// must read it as that file; POSIX file systems hold both as two files.
#pragma once

#include <string>
#include <string_view>

namespace qx::detail {

// `name` (UTF-8) in a form in which two names that the file system takes for
// one file are equal.
std::string LogNameKey(std::string_view name);

} // namespace qx::detail
