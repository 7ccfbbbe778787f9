// Tells the benchmark driver the moment the first window is on screen: one
// byte on file descriptor 3 when the first top-level window is exposed with
// no modal box in front. Then the program ends, or, with QX_PROBE_STAY set,
// goes on idling so that its CPU use can be measured.
#pragma once

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <unistd.h>

class ShownProbe : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (done_ || event->type() != QEvent::Expose)
            return false;
        auto* window = qobject_cast<QWindow*>(watched);
        if (!window || !window->isExposed() || QApplication::activeModalWidget())
            return false;
        done_ = true;
        const char shown = 'S';
        if (::write(3, &shown, 1) != 1)
            std::_Exit(3);
        if (!std::getenv("QX_PROBE_STAY"))
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        return false;
    }

private:
    bool done_ = false;
};
