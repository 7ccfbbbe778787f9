// A window of the lab's tube records: the "Tube Register" or the "Sample
// Runs", as its RecordSource says. It reads every log file of the folder on a
// thread of its own (ScanRunner) and shows rows as they come, so that neither
// it nor the main window ever waits for a read, even of a stalled share. The
// table sorts by a click on a column's header or, from the keyboard, by the
// "Sort by" list and the "Descending" box, which follow each other.
#pragma once

#include "quendrix/app/RecordSource.h"
#include "quendrix/app/ScanWindowParts.h"
#include "quendrix/records/ScanRunner.h"

#include <QDialog>
#include <functional>
#include <memory>
#include <string>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace qx {

class PreferenceValues;
class RecordModel;

class TRecordWindow : public QDialog {
    Q_OBJECT
public:
    // Rows that arrive while a scan runs are shown at most this often.
    static constexpr int kRefreshMs = 200;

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
    // Abandons the scan under way at once; the rows found so far stay.
    void CancelScan();
    bool Scanning() const { return scanning_; }
    // Writes the rows shown, in the order shown, as CSV in the log's own
    // form. False with `error` set when it cannot.
    bool ExportTo(const QString& path, QString* error);

    // What a double-click or Enter on a row with a TAG ID asks for.
    void SetOpenHistory(std::function<void(const std::string& tagId)> open) {
        openHistory_ = std::move(open);
    }
    // The moment ages are counted to (the local time by default).
    void SetClock(std::function<LocalDateTime()> now) { clock_ = std::move(now); }
    // Runs on the scan's thread as each file is begun (filesDone of the
    // scan's progress). Tests hold a scan here, as a stalled read would.
    void SetScanProbe(std::function<void(int filesDone)> probe) { probe_ = std::move(probe); }

    const RecordSource& Source() const { return *source_; }
    // The rows shown, in the order shown: indexes into Source().
    const std::vector<std::size_t>& ShownRows() const;

signals:
    // The scan has ended (finished, cancelled or failed).
    void ScanEnded();

protected:
    // Opening the window reads the logs.
    void showEvent(QShowEvent* event) override;
    // Hiding the window (Close, Escape) abandons a scan under way;
    // minimising it does not.
    void hideEvent(QHideEvent* event) override;
    // Enter on a row opens its tube's history instead of pressing the
    // default button.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QGroupBox* gbFilters;
    QPushButton* bnScan;
    QPushButton* bnCancel;
    QProgressBar* pbScan;
    QComboBox* cbSortBy;
    QCheckBox* chDescending;
    QTableView* tbRecords;
    QLabel* lbSummary;
    QPushButton* bnExport;
    QPushButton* bnClose;

    void RowsArrived();
    void ShowProgress(int done, int total);
    void ScanFinished(const RecordScanEnd& end);
    void SetScanning(bool scanning);
    void ShowSummary();
    void SetSummary(const QString& text);
    void SortChosen();
    void SortClicked();
    void OpenRow(const QModelIndex& index);
    void ExportClick();

    std::unique_ptr<RecordSource> source_;
    const PreferenceValues& preferences_;
    std::string programDir_;
    RegionalFormats formats_;
    std::function<void(const std::string&)> openHistory_;
    std::function<LocalDateTime()> clock_;
    std::function<void(int)> probe_;
    ScanWindowParts parts_;
    RecordModel* model_;
    QTimer* refresh_;
    LocalDateTime now_;
    std::string summary_; // the last finished scan's (8-bit)
    bool scanning_ = false;
    // The first rows shown widen the window; after that its width is the user's.
    bool widened_ = false;
    // Last, so that it lets its scan go before anything else of the window
    // goes.
    ScanRunner runner_;
};

} // namespace qx
