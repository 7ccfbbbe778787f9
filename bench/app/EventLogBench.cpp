// The cost of one event line as the event log grows: the time to append
// 1,000 lines when the log already holds 1,000, 10,000 and 100,000 lines.
#include "quendrix/app/Program.h"
#include "quendrix/app/TMainForm.h"
#include "quendrix/config/PreferenceValues.h"
#include "quendrix/link/ComPortMap.h"
#include "quendrix/link/WriterLink.h"
#include "quendrix/testing/FakeComPort.h"

#include <QApplication>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>

// Builds the real main form offscreen over a fake serial port, a virtual clock and a temporary
// settings folder, then times event-line appends as the log grows. Each round first tops the log
// up to its target, then times 1,000 more appends together with the event processing they cause.
int main(int, char* argv[]) {
    // The final 0 keeps any platform already set in the environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    int argc = 1;
    char* args[] = {argv[0], nullptr};
    QApplication app(argc, args);
    QTemporaryDir dir;
    qx::VirtualClock clock;
    qx::FakeComPort port(clock);
    qx::TWriterLink link(port, clock);
    qx::ComPortMap map(dir.path().toStdString());
    qx::PreferenceValues prefs(dir.path().toStdString(),
                               (dir.path() + "/Quendrix.ini").toStdString(), qx::CodePage(1252));
    qx::CsvFileLog csvLog = qx::PreferredCsvLog(prefs);
    qx::TMainForm form(qx::MainFormContext{dir.path().toStdString(), link, clock, prefs, csvLog,
                                           map, QLocale(QLocale::English, QLocale::UnitedKingdom)});
    form.show();
    const qx::CivilDateTime at = form.Time().Now();
    // Warm-up: the first lines also lay out and cache the font.
    int lines = 0;
    for (; lines < 200; ++lines)
        form.AddEventLine(at, ": TAG Read OK");
    app.processEvents();
    for (int target : {1000, 10000, 100000}) {
        while (lines < target) {
            form.AddEventLine(at, ": TAG Read OK");
            ++lines;
        }
        // Pending work from the top-up is handled here so that it falls outside the timed span.
        app.processEvents();
        const auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 1000; ++i)
            form.AddEventLine(at, ": Tube Information written successfully");
        // Layout and painting caused by the timed lines are counted in the time.
        app.processEvents();
        const double ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count();
        // Keeps lines equal to the log's real size, so the next top-up adds only the difference:
        // 2,000 after the first round, then 8,000 more to reach 10,000.
        lines += 1000;
        // Because 1,000 lines are timed, the total in ms equals the time per line in microseconds
        // (50.0 ms is 50.0 us per line), so ms fills both fields.
        std::printf("1,000 event lines after %6d lines: %7.1f ms (%.1f us per line)\n", target, ms,
                    ms);
    }
    return 0;
}
