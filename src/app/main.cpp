#include "quendrix/app/Program.h"
#include "quendrix/config/SharedFiles.h"
#include "quendrix/qtsupport/GuardedApplication.h"

int main(int, char* argv[]) {
    qx::ShareNewFilesWithGroup();
    // The program reads no command line: the toolkit is given only the
    // program's name, so no argument can change how it runs.
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    // An exception that a handler lets through is shown, and the program
    // goes on.
    qx::GuardedApplication app(toolkitArgc, toolkitArgv);
    return qx::RunQuendrix(app);
}
