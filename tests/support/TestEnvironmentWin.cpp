#include "TestEnvironment.h"

#include <clocale>
#include <windows.h>

namespace qx::test {

bool FixTestEnvironment() {
    // A crash shows as a failed test, never as a dialog waiting for a click.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    std::setlocale(LC_ALL, "C");
    return true;
}

} // namespace qx::test
