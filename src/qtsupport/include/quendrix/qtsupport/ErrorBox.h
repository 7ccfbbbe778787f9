// The one place where an error that a handler did not catch is shown: every
// handler of a window runs through RunGuarded, so no exception ever crosses
// Qt's event loop.
#pragma once

#include "quendrix/base/Text.h"

#include <QObject>
#include <QWidget>
#include <exception>
#include <string>
#include <system_error>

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

// Runs a handler; an exception it lets through is shown in the error box and
// ends only that handler. The exception's type says its text's encoding: the
// system's for ESystemText and std::system_error (a system or file system
// error), the window's code page for every other.
template <class Handler> void RunGuarded(QWidget* parent, Handler&& handler) noexcept {
    try {
        handler();
    } catch (const ESystemText& e) {
        ShowSystemErrorBox(parent, e.what());
    } catch (const std::system_error& e) {
        ShowSystemErrorBox(parent, e.what());
    } catch (const std::exception& e) {
        ShowErrorBox(parent, e.what());
    } catch (...) {
        ShowErrorBox(parent, "Unexpected error");
    }
}

// Connects `signal` of `sender` to `handler`, run through RunGuarded over
// `window`: how every handler of every window is connected.
template <class Sender, class Signal, class Handler>
QMetaObject::Connection ConnectGuarded(Sender* sender, Signal signal, QWidget* window,
                                       Handler handler) {
    return QObject::connect(sender, signal, window,
                            [window, handler] { RunGuarded(window, handler); });
}

} // namespace qx
