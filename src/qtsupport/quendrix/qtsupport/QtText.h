// The edge between the program's 8-bit text (Windows-1252 bytes) and Qt's
// Unicode strings.
#pragma once

#include <QString>
#include <string>

namespace qx {

QString FromCp1252(const std::string& bytes);
// Characters that Windows-1252 cannot hold become '?'; the window's text
// fields never let such a character in.
std::string ToCp1252(const QString& text);
// True when every character of the text exists in Windows-1252.
bool FitsCp1252(const QString& text);
// The system's texts (paths, the system's error texts), which the program
// holds as UTF-8 on every platform, as the screen shows them.
QString FromSystemText(const std::string& bytes);

} // namespace qx
