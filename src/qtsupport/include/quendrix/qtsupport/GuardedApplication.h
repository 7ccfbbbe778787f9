// The program's application object: the last line of defence behind
// RunGuarded. An exception that any handler lets through (one written
// without the guard, or a toolkit call in between) is caught where Qt hands
// the event on, shown in the error box as RunGuarded shows it, and the
// program goes on with the next event, instead of ending.
#pragma once

#include <QApplication>

namespace qx {

class GuardedApplication : public QApplication {
    Q_OBJECT
public:
    GuardedApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

private:
    // While an error box of this object is open: an error that showing it
    // raises again (a paint that throws) is written out, not boxed anew.
    bool reporting_ = false;
};

} // namespace qx
