// The edge between the program's 8-bit text (bytes in the code page in
// force) and Qt's Unicode strings.
#pragma once

#include "quendrix/base/CodePage.h"

#include <QString>
#include <optional>
#include <string>

class QWidget;

namespace qx {

QString FromCodePage(const CodePage& codePage, const std::string& bytes);
// The bytes for a text; nothing when the code page has no byte for one of
// its characters: a character is never replaced.
std::optional<std::string> ToCodePage(const CodePage& codePage, const QString& text);
// As above, but throws EUnstorableText naming `subject` instead.
std::string ToCodePage(const CodePage& codePage, const QString& text, const std::string& subject);
// True when the code page holds every character of the text.
bool Holds(const CodePage& codePage, const QString& text);

// The program's own texts (captions, messages, progress texts): plain
// ASCII, the same in every code page.
QString FromProgramText(const std::string& text);

// The system's texts (paths, the system's error texts), which the program
// holds as UTF-8 on every platform, as the screen shows them.
QString FromSystemText(const std::string& bytes);

// The code page a window's error box reads 8-bit messages in: set on a
// top-level window, found from any of its controls; Western European where
// none was set.
void SetWindowCodePage(QWidget* window, const CodePage& codePage);
CodePage WindowCodePage(const QWidget* widget);

} // namespace qx
