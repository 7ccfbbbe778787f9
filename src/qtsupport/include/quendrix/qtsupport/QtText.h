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
// A text for reading only (a table's cell, a summary): as FromCodePage, but a
// byte that the code page leaves undefined shows as kUndefinedByteShown
// instead of an invisible control character, so that the user sees that
// something is there. Whatever is written back or exported is taken from the
// bytes, never from this text.
QString ShownFromCodePage(const CodePage& codePage, const std::string& bytes);
// Unicode's replacement character: every font the program uses draws it,
// and it is the usual sign of a byte that an encoding cannot show.
inline constexpr char16_t kUndefinedByteShown = u'\uFFFD';
// The bytes for a text that a box was given by ShownFromCodePage from
// `held` and that the user may have edited since, each kUndefinedByteShown
// taking back its byte of `held`. With as many marks as `held` has undefined
// bytes, the i-th mark takes the i-th byte, so editing other characters
// keeps them. With fewer or more, the marks that the edit left alone
// keep theirs: those before the edited stretch (from where the text and
// ShownFromCodePage(held) first differ to where they differ last) take the
// bytes from the first on, those after it from the last back. Nothing when a
// character has no byte, a mark in the edited stretch (typed or pasted in)
// among them.
std::optional<std::string> FromShownText(const CodePage& codePage, const QString& shown,
                                         const std::string& held);
// The first character of such a text that has no byte, as UTF-8; empty when
// every one has.
std::string FirstUnheldShown(const CodePage& codePage, const QString& shown,
                             const std::string& held);
// Whether a box that shows `marks` kUndefinedByteShown may take `text`: the
// code page holds its other characters and it has no more marks.
bool HoldsShown(const CodePage& codePage, const QString& text, qsizetype marks);
// The bytes for a text; nothing when the code page has no byte for one of
// its characters: a character is never replaced.
std::optional<std::string> ToCodePage(const CodePage& codePage, const QString& text);
// As above, but throws EUnstorableText naming `subject`, the character and
// `place` instead.
std::string ToCodePage(const CodePage& codePage, const QString& text, const std::string& subject,
                       TextPlace place = TextPlace::Tag);
// The first character of the text that the code page has no byte for, as
// UTF-8; empty when it holds them all.
std::string FirstUnheld(const CodePage& codePage, const QString& text);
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
