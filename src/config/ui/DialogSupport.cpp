/*
 * Centres a window on the available area of its own screen, falling back to the primary screen,
 * and does nothing without one.
 */
#include "DialogSupport.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace qx {

void CentreOnScreen(QWidget* window) {
    QScreen* screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

} // namespace qx
