// The View menu and the windows it opens over the CSV logs: "Tube History",
// "Tube Register" and "Sample Runs". They only read the logs, never the
// unit, so they need nothing of the session but the tube last read. Each
// window is made the first time its item is chosen, then kept.
#pragma once

#include "quendrix/app/TRecordWindow.h"
#include "quendrix/app/TTubeHistory.h"

#include <QCoreApplication>
#include <string>

class QMenuBar;
class QWidget;

namespace qx {

class PreferenceValues;

class LogWindows {
    Q_DECLARE_TR_FUNCTIONS(qx::LogWindows)

public:
    // The windows belong to `owner`. The log folder and the list files come
    // from `preferences` and `programDir`; the logs' times are read in
    // `formats`, as this PC writes them.
    LogWindows(QWidget& owner, const PreferenceValues& preferences, std::string programDir,
               RegionalFormats formats);

    // Adds the View menu with its three items to `menuBar`.
    void AddMenu(QMenuBar& menuBar);

    // The tube just read, for the history window to offer.
    void SetReadTube(const ReadTube& tube);

    // The windows, once their items have opened them.
    TTubeHistory* TubeHistory() const { return tubeHistory_; }
    TRecordWindow* TubeRegister() const { return tubeRegister_; }
    TRecordWindow* SampleRuns() const { return sampleRuns_; }

private:
    void ShowTubeHistory();
    // Shows the record window in `window`, made over `source` the first time.
    void ShowRecordWindow(TRecordWindow*& window,
                          std::unique_ptr<RecordSource> (*source)(const CodePage&));

    QWidget& owner_;
    const PreferenceValues& preferences_;
    std::string programDir_;
    RegionalFormats formats_;
    ReadTube readTube_;
    TTubeHistory* tubeHistory_ = nullptr;
    TRecordWindow* tubeRegister_ = nullptr;
    TRecordWindow* sampleRuns_ = nullptr;
};

} // namespace qx
