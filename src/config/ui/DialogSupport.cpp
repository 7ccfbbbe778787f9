#include "DialogSupport.h"

#include "quendrix/ops/QtText.h"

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

StorableTextValidator::StorableTextValidator(bool allowComma, QObject* parent)
    : QValidator(parent), allowComma_(allowComma) {}

QValidator::State StorableTextValidator::validate(QString& input, int&) const {
    if (!FitsCp1252(input))
        return Invalid;
    for (QChar c : input) {
        if (c.unicode() < 32 || c.unicode() == 127)
            return Invalid;
        if (!allowComma_ && c == QLatin1Char(','))
            return Invalid;
    }
    return Acceptable;
}

} // namespace qx
