// Finds a window's controls by the object names the window gives them, as a
// user's tools do, so that a window keeps its controls private. Header only,
// for the tests of any window.
#pragma once

#include <QDialog>
#include <QList>
#include <QString>
#include <QWidget>
#include <stdexcept>
#include <string>
#include <type_traits>

namespace qx::test {

// The one control named `name` of kind W that belongs to `window` itself: one
// inside a dialog the window owns (a list editor lent to Preferences, the
// progress window of the main window) is another window's. A control that is
// missing, of another kind or named twice throws, which fails the test at once.
template <class W> W* FindControl(const QWidget& window, const char* name) {
    W* found = nullptr;
    for (W* candidate : window.findChildren<W*>(QString::fromLatin1(name))) {
        bool own = true;
        for (QObject* up = candidate->parent(); up && up != &window; up = up->parent()) {
            if (qobject_cast<QDialog*>(up))
                own = false;
        }
        if (!own)
            continue;
        if (found)
            throw std::runtime_error(std::string("the window has two controls named ") + name);
        found = candidate;
    }
    if (!found)
        throw std::runtime_error(std::string("the window ") + window.objectName().toStdString() +
                                 " has no control " + name);
    return found;
}

} // namespace qx::test

// Initialises the member `name` of a controls struct with the control of
// that name in `window`, of the member's own kind.
#define QX_FIND_CONTROL(window, name)                                                              \
    name(::qx::test::FindControl<std::remove_pointer_t<decltype(name)>>(window, #name))
