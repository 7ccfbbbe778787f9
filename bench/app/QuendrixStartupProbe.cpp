// The program's own start-up, with the probe watching for the main window.
#include "ShownProbe.h"
#include "quendrix/app/Program.h"

int main(int, char* argv[]) {
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    QApplication app(toolkitArgc, toolkitArgv);
    ShownProbe probe;
    app.installEventFilter(&probe);
    return qx::RunQuendrix(app);
}
