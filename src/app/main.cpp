#include "quendrix/app/Program.h"
#include "quendrix/config/SharedFiles.h"

#include <QApplication>

int main(int, char* argv[]) {
    qx::ShareNewFilesWithGroup();
    // The program reads no command line: the toolkit is given only the
    // program's name, so no argument can change how it runs.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    QApplication app(toolkitArgc, toolkitArgv);
    return qx::RunQuendrix(app);
}
