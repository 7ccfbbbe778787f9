// The program's name as the user sees it: the title of the main window and of
// every message box, the logo's caption and the application's name.
#pragma once

#include <QString>

namespace qx {

inline QString ProgramName() {
    return QStringLiteral("Quendrix");
}

} // namespace qx
