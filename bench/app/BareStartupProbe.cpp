// The yardstick: an empty main window, built and started the same way.
// With QX_PROBE_TEXT set it shows one line of text as well, which is what it
// costs to start the toolkit's font handling (a cost any window with text has).
#include "ShownProbe.h"

#include <QLabel>
#include <QMainWindow>

int main(int, char* argv[]) {
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    QApplication app(toolkitArgc, toolkitArgv);
    ShownProbe probe;
    app.installEventFilter(&probe);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.resize(857, 669);
    if (std::getenv("QX_PROBE_TEXT"))
        window.setCentralWidget(new QLabel(QStringLiteral("Quendrix")));
    window.show();
    return app.exec();
}
