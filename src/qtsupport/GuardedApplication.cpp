#include "quendrix/qtsupport/GuardedApplication.h"

#include "quendrix/qtsupport/ErrorBox.h"

#include <QPointer>
#include <QWidget>

namespace qx {

GuardedApplication::GuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool GuardedApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        if (reporting_) {
            qWarning("An error was raised while another was being shown.");
            return false;
        }
        // The box belongs to the window of the widget the event was for,
        // else to the window in front.
        auto* widget = qobject_cast<QWidget*>(receiver);
        const QPointer<QWidget> parent = widget ? widget->window() : activeWindow();
        reporting_ = true;
        ShowCaughtError(parent);
        reporting_ = false;
        return false;
    }
}

} // namespace qx
