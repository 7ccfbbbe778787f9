// A window of the lab's tube records: the "Tube Register" or the "Sample
// Runs", as its RecordSource says, in the scan-window shell (TScanWindow). It
// reads every log file of the folder on a thread of its own and shows rows as
// they come. The table sorts by a click on a column's header or, from the
// keyboard, by the "Sort by" list and the "Descending" box, which follow each
// other.
#pragma once

#include "quendrix/app/RecordSource.h"
#include "quendrix/app/TScanWindow.h"

#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QPushButton;

namespace qx {

class PreferenceValues;

class TRecordWindow : public TScanWindow {
    Q_OBJECT
public:
    // The log folder and base name are taken from `preferences` at every
    // scan, so that changes made in Preferences count at once; so are the
    // names in the list files of `programDir`. `formats` are the regional
    // formats the program writes its times in.
    TRecordWindow(std::unique_ptr<RecordSource> source, const PreferenceValues& preferences,
                  std::string programDir, RegionalFormats formats, QWidget* parent = nullptr);
    ~TRecordWindow() override;

    // Reads the logs again with the filters as they are; a scan under way
    // is abandoned first.
    void Scan();
    // Writes the rows shown, in the order shown, as CSV in the log's own
    // form. False with `error` set when it cannot.
    bool ExportTo(const QString& path, QString* error);

    // What a double-click or Enter on a row with a TAG ID asks for.
    void SetOpenHistory(std::function<void(const std::string& tagId)> open) {
        openHistory_ = std::move(open);
    }
    // The moment ages are counted to (the local time by default).
    void SetClock(std::function<CivilDateTime()> now) { clock_ = std::move(now); }
    // Runs on the scan's thread as each file is begun (filesDone of the
    // scan's progress). Tests hold a scan here, as a stalled read would.
    void SetScanProbe(std::function<void(int filesDone)> probe) { probe_ = std::move(probe); }

    const RecordSource& Source() const { return *source_; }

protected:
    // Opening the window reads the logs.
    void showEvent(QShowEvent* event) override;
    // Enter on a row opens its tube's history instead of pressing the
    // default button.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void ShowRowsSoFar() override;
    void ShowCancelled() override;

private:
    QGroupBox* gbFilters;
    QPushButton* bnScan;
    QComboBox* cbSortBy;
    QCheckBox* chDescending;

    void Finished(const RecordScanEnd& end);
    void ShowSummary();
    void SortChosen();
    void SortClicked();
    void OpenRow(const QModelIndex& index);
    void ExportClick();

    RecordSource* source_; // the shell's rows
    const PreferenceValues& preferences_;
    std::string programDir_;
    RegionalFormats formats_;
    std::function<void(const std::string&)> openHistory_;
    std::function<CivilDateTime()> clock_;
    std::function<void(int)> probe_;
    std::string summary_; // the last finished scan's (8-bit)
    // The first rows shown widen the window; after that its width is the user's.
    bool widened_ = false;
};

} // namespace qx
