#include "quendrix/qtsupport/QtText.h"

#include "quendrix/tag/Text.h"

namespace qx {

QString FromCp1252(const std::string& bytes) {
    QString out;
    out.reserve(static_cast<qsizetype>(bytes.size()));
    for (char c : bytes)
        out += QChar(static_cast<char16_t>(Cp1252ToCodePoint(static_cast<unsigned char>(c))));
    return out;
}

std::string ToCp1252(const QString& text) {
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (QChar c : text) {
        const auto byte = CodePointToCp1252(c.unicode());
        out += byte ? static_cast<char>(*byte) : '?';
    }
    return out;
}

QString FromSystemText(const std::string& bytes) {
    // UTF-8 on every platform: on Windows the platform layer turns the
    // system's wide texts into UTF-8, and the local 8-bit encoding there (the
    // ANSI code page) would garble every character beyond it.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

bool FitsCp1252(const QString& text) {
    for (QChar c : text)
        if (c.isSurrogate() || !CodePointToCp1252(c.unicode()))
            return false;
    return true;
}

} // namespace qx
