// The one place where an error that a handler did not catch is shown: every
// handler of a window runs through RunGuarded, so no exception ever crosses
// Qt's event loop; GuardedApplication catches, as a last line, one that a
// handler let through all the same.
#pragma once

#include "quendrix/base/Text.h"

#include <QObject>
#include <QWidget>
#include <exception>
#include <string>
#include <system_error>
#include <type_traits>

namespace qx {

// The top-level error box's text: a full stop is added when the last
// character's code is above that of ".".
std::string WithFullStop(const std::string& message);

// The top-level error box: title "Quendrix", error icon, OK button; the
// message (8-bit, in the window's code page: WindowCodePage) with
// WithFullStop applied.
void ShowErrorBox(QWidget* parent, const std::string& message);
// The same for a message in the system's encoding (UTF-8).
void ShowSystemErrorBox(QWidget* parent, const std::string& message);

// Shows the exception being handled (called inside a catch block) in the
// error box. Its type says its text's encoding: the system's for
// ESystemText and std::system_error (a system or file system error), the
// window's code page for every other.
void ShowCaughtError(QWidget* parent) noexcept;

// Runs a handler; an exception it lets through is shown in the error box and
// ends only that handler.
template <class Handler> void RunGuarded(QWidget* parent, Handler&& handler) noexcept {
    try {
        handler();
    } catch (...) {
        ShowCaughtError(parent);
    }
}

// Connects `signal` of `sender` to `handler`, run through RunGuarded over
// `window`: how every handler of every window is connected. The handler
// takes the signal's arguments, or none.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection ConnectGuarded(Sender* sender, Signal signal, QWidget* window,
                                       Handler handler) {
    return QObject::connect(sender, signal, window, [window, handler](const auto&... arguments) {
        RunGuarded(window, [&] {
            if constexpr (std::is_invocable_v<const Handler&, decltype(arguments)...>)
                handler(arguments...);
            else
                handler();
        });
    });
}

} // namespace qx
