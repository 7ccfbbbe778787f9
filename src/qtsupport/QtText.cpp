#include "quendrix/qtsupport/QtText.h"

#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace qx {

namespace {

// The property of a top-level window that holds its code page's number.
constexpr const char* kCodePageProperty = "quendrixCodePage";

} // namespace

QString FromCodePage(const CodePage& codePage, const std::string& bytes) {
    return QString::fromStdString(codePage.ToUtf8(bytes));
}

QString ShownFromCodePage(const CodePage& codePage, const std::string& bytes) {
    // The defined stretches convert whole, for the code pages that compose a
    // letter and its mark into one character.
    QString text;
    std::size_t from = 0;
    for (std::size_t i = 0; i <= bytes.size(); ++i) {
        if (i < bytes.size() && codePage.Defines(static_cast<unsigned char>(bytes[i])))
            continue;
        text += FromCodePage(codePage, bytes.substr(from, i - from));
        if (i < bytes.size())
            text += QChar(kUndefinedByteShown);
        from = i + 1;
    }
    return text;
}

namespace {

// For each kUndefinedByteShown of `shown`, in order, the byte of `held` it
// stands for, or nothing (FromShownText).
std::vector<std::optional<char>> MarkBytes(const CodePage& codePage, const QString& shown,
                                           const std::string& held) {
    std::string undefined;
    for (char byte : held)
        if (!codePage.Defines(static_cast<unsigned char>(byte)))
            undefined += byte;
    const QChar mark(kUndefinedByteShown);
    const auto marks = static_cast<std::size_t>(shown.count(mark));
    // As many marks as bytes: the i-th mark stands for the i-th byte,
    // however much of the rest was changed.
    if (marks == undefined.size())
        return {undefined.begin(), undefined.end()};
    // Marks deleted or added: those the edit left alone are found by the
    // text that did not change before and after it.
    const QString before = ShownFromCodePage(codePage, held);
    const qsizetype common = std::min(before.size(), shown.size());
    qsizetype prefix = 0;
    while (prefix < common && before[prefix] == shown[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (suffix < common - prefix &&
           before[before.size() - 1 - suffix] == shown[shown.size() - 1 - suffix])
        ++suffix;
    const auto marksBefore = static_cast<std::size_t>(shown.left(prefix).count(mark));
    const auto marksAfter = static_cast<std::size_t>(shown.right(suffix).count(mark));
    std::vector<std::optional<char>> bytes;
    for (std::size_t i = 0; i < marks; ++i) {
        if (i < marksBefore)
            bytes.emplace_back(undefined[i]);
        else if (i >= marks - marksAfter)
            bytes.emplace_back(undefined[undefined.size() - (marks - i)]);
        else
            bytes.emplace_back(std::nullopt);
    }
    return bytes;
}

} // namespace

std::optional<std::string> FromShownText(const CodePage& codePage, const QString& shown,
                                         const std::string& held) {
    // The stretches between the marks convert whole, as ShownFromCodePage
    // made them.
    const auto marks = MarkBytes(codePage, shown, held);
    const QStringList parts = shown.split(QChar(kUndefinedByteShown));
    std::string bytes;
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0) {
            const auto& byte = marks[static_cast<std::size_t>(i - 1)];
            if (!byte)
                return std::nullopt;
            bytes += *byte;
        }
        auto part = ToCodePage(codePage, parts[i]);
        if (!part)
            return std::nullopt;
        bytes += *part;
    }
    return bytes;
}

std::string FirstUnheldShown(const CodePage& codePage, const QString& shown,
                             const std::string& held) {
    const auto marks = MarkBytes(codePage, shown, held);
    const QStringList parts = shown.split(QChar(kUndefinedByteShown));
    for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0 && !marks[static_cast<std::size_t>(i - 1)])
            return QString(QChar(kUndefinedByteShown)).toStdString();
        if (std::string unheld = FirstUnheld(codePage, parts[i]); !unheld.empty())
            return unheld;
    }
    return {};
}

bool HoldsShown(const CodePage& codePage, const QString& text, qsizetype marks) {
    const QStringList parts = text.split(QChar(kUndefinedByteShown));
    return parts.size() - 1 <= marks &&
           std::all_of(parts.begin(), parts.end(),
                       [&](const QString& part) { return Holds(codePage, part); });
}

std::optional<std::string> ToCodePage(const CodePage& codePage, const QString& text) {
    // No code page holds a character beyond the 16-bit range, and a lone
    // surrogate would come out of the UTF-8 conversion as a stand-in.
    for (QChar c : text)
        if (c.isSurrogate())
            return std::nullopt;
    return codePage.FromUtf8(text.toStdString());
}

std::string ToCodePage(const CodePage& codePage, const QString& text, const std::string& subject,
                       TextPlace place) {
    if (auto bytes = ToCodePage(codePage, text))
        return *std::move(bytes);
    throw EUnstorableText(subject, FirstUnheld(codePage, text), place);
}

std::string FirstUnheld(const CodePage& codePage, const QString& text) {
    // No code page holds a character beyond the 16-bit range (a surrogate
    // pair); a lone surrogate is no character at all and shows as U+FFFD.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text[i].isSurrogate())
            continue;
        if (std::string before = codePage.FirstUnheld(text.left(i).toStdString()); !before.empty())
            return before;
        const bool pair =
            text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate();
        return (pair ? text.mid(i, 2) : QString(QChar::ReplacementCharacter)).toStdString();
    }
    return codePage.FirstUnheld(text.toStdString());
}

bool Holds(const CodePage& codePage, const QString& text) {
    return ToCodePage(codePage, text).has_value();
}

QString FromProgramText(const std::string& text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString FromSystemText(const std::string& bytes) {
    // UTF-8 on every platform: on Windows the platform layer turns the
    // system's wide texts into UTF-8, and the local 8-bit encoding there (the
    // ANSI code page) would garble every character beyond it.
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

void SetWindowCodePage(QWidget* window, const CodePage& codePage) {
    window->setProperty(kCodePageProperty, codePage.Number());
}

CodePage WindowCodePage(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget()) {
        const QVariant number = w->property(kCodePageProperty);
        if (number.isValid())
            return CodePage(number.toInt());
    }
    return CodePage(CodePage::kWestern);
}

} // namespace qx
