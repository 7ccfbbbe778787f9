// The tool's standard output: the platform's part in StandardOutput*.cpp.
#pragma once

#include <string>
#include <string_view>

namespace qx::tool {

// Standard output takes the bytes as they are written. The Windows C runtime
// otherwise puts a CR before every LF, so that a row's own CR LF would come
// out as CR CR LF; POSIX never changes them.
void UseBinaryStandardOutput();

// Whether standard output is a terminal (or console).
bool StandardOutputIsTerminal();

// `utf8` with every control character (U+0000 to U+001F, DEL, U+0080 to
// U+009F) written as a \u escape, as the JSON output writes them; the rest as
// it is. Inside a JSON string the escape means the same character.
std::string EscapeControls(std::string_view utf8);

// Where the log commands print their lines, in binary. A terminal takes some
// characters as commands (ESC starts a sequence that may move the cursor,
// retitle the window or recolour what follows), and the log's texts are
// anyone's to type: on a terminal a line's controls are escaped. A pipe or a
// file gets the bytes as they are.
class TextOutput {
public:
    TextOutput();
    // `text`, then `lineEnd` as it is.
    void Line(std::string_view text, std::string_view lineEnd) const;

private:
    bool terminal_;
};

} // namespace qx::tool
