/*
 * Owns the View menu's log windows. Each window is created on its first request as a child of the
 * owner, and later requests only raise it. The last read tube is kept, so the tube history gets it
 * whether it exists now or is created later. The register and runs windows are built from a source
 * made for the current code page, and their open-history callback brings up the tube history on a
 * given tag.
 */
#include "quendrix/app/LogWindows.h"

#include "quendrix/config/PreferenceValues.h"
#include "quendrix/qtsupport/ErrorBox.h"
#include "quendrix/qtsupport/WindowControls.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace qx {

namespace {

// Shows the window before raising and activating it, so a hidden or closed window comes back to
// the front with focus.
void Raise(QWidget* window) {
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace

LogWindows::LogWindows(QWidget& owner, const PreferenceValues& preferences, std::string programDir,
                       RegionalFormats formats)
    : owner_(owner), preferences_(preferences), programDir_(std::move(programDir)),
      formats_(std::move(formats)) {}

void LogWindows::AddMenu(QMenuBar& menuBar) {
    QMenu* view1 = Named(menuBar.addMenu(tr("&View")), "View1");
    // Reading the logs never touches the unit, so the items stay available
    // while an operation runs.
    ConnectGuarded(Named(view1->addAction(tr("Tube &History...")), "TubeHistory1"),
                   &QAction::triggered, &owner_, [this] { ShowTubeHistory(); });
    ConnectGuarded(Named(view1->addAction(tr("Tube &Register...")), "TubeRegister1"),
                   &QAction::triggered, &owner_,
                   [this] { ShowRecordWindow(tubeRegister_, &MakeRegisterSource); });
    ConnectGuarded(Named(view1->addAction(tr("&Sample Runs...")), "SampleRuns1"),
                   &QAction::triggered, &owner_,
                   [this] { ShowRecordWindow(sampleRuns_, &MakeRunsSource); });
}

void LogWindows::SetReadTube(const ReadTube& tube) {
    // Stored even when no history window exists, so ShowTubeHistory can pass it to a window
    // created later.
    readTube_ = tube;
    if (tubeHistory_)
        tubeHistory_->SetReadTube(readTube_);
}

void LogWindows::ShowTubeHistory() {
    if (!tubeHistory_) {
        tubeHistory_ = new TTubeHistory(preferences_, programDir_, formats_, &owner_);
        tubeHistory_->SetReadTube(readTube_);
    }
    Raise(tubeHistory_);
}

// The member pointer is passed by reference, so it is set once here and reused by later calls.
void LogWindows::ShowRecordWindow(TRecordWindow*& window,
                                  std::unique_ptr<RecordSource> (*source)(const CodePage&)) {
    if (!window) {
        window = new TRecordWindow(source(preferences_.GetCodePage()), preferences_, programDir_,
                                   formats_, &owner_);
        window->SetOpenHistory([this](const std::string& tagId) {
            // ShowTubeHistory guarantees tubeHistory_ is non-null before ShowTag uses it.
            ShowTubeHistory();
            tubeHistory_->ShowTag(tagId);
        });
    }
    Raise(window);
}

} // namespace qx
