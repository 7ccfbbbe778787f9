/*
 * Writes the commands' lines to standard output byte for byte. TextOutput decides once, at
 * construction, whether output is a terminal, and switches the stream to binary. Line escapes
 * control characters only when the output is a terminal.
 */
#include "StandardOutput.h"

#include <cstdio>

namespace qx::tool {

namespace {

void Write(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
}

} // namespace

std::string EscapeControls(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        // 0x100 lies above any byte value, so it cannot clash with a real control.
        unsigned control = 0x100; // none
        if (byte < 0x20 || byte == 0x7f) {
            control = byte;
        } else if (byte == 0xc2 && i + 1 < utf8.size()) {
            // U+0080 to U+009F: C2 80 to C2 9F.
            const auto next = static_cast<unsigned char>(utf8[i + 1]);
            if (next >= 0x80 && next <= 0x9f) {
                control = next;
                ++i;
            }
        }
        if (control == 0x100) {
            out += utf8[i];
            continue;
        }
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\u%04x", control);
        out += escape;
    }
    return out;
}

TextOutput::TextOutput() : terminal_(StandardOutputIsTerminal()) {
    UseBinaryStandardOutput();
}

void TextOutput::Line(std::string_view text, std::string_view lineEnd) const {
    if (terminal_)
        Write(EscapeControls(text));
    else
        Write(text);
    Write(lineEnd);
}

} // namespace qx::tool
