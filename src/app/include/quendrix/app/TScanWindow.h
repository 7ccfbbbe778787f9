// What the windows that read the logs back (the Tube History, the Tube
// Register, the Sample Runs) are alike: a table over the rows a scan finds
// (ScanTable.h: one model, one proxy that filters and sorts), Cancel and the
// progress bar beside the button that starts a scan, the summary line under
// the table (its text exposed as the label's value), Export and Close at the
// bottom, and the busy state of a scan that runs on a thread of its own
// (ScanRunner), so that neither the window nor the main window ever waits
// for a read, even of a stalled share.
#pragma once

#include "quendrix/app/ScanTable.h"
#include "quendrix/records/ScanRunner.h"

#include <QDialog>
#include <QString>
#include <functional>
#include <memory>
#include <string>

class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class QTimer;

namespace qx {

class TScanWindow : public QDialog {
    Q_OBJECT
public:
    // A scan that takes longer than this shows its progress.
    static constexpr int kProgressDelayMs = 300;
    // Rows that arrive while a scan runs are shown at most this often.
    static constexpr int kRefreshMs = 200;

    ~TScanWindow() override;

    bool Scanning() const { return scanning_; }
    // Abandons the scan under way at once: it ends on its own, and nothing
    // more of it is shown; the rows found so far stay.
    void CancelScan();
    // The rows shown, in the order shown: indexes into the window's rows.
    std::vector<std::size_t> ShownRows() const { return proxy_->ShownRows(); }

signals:
    // The scan has ended (finished, cancelled or failed).
    void ScanEnded();

protected:
    // The table over `rows`, named `tableName`, and the shared controls,
    // children of the window.
    TScanWindow(std::unique_ptr<ScanRows> rows, const char* tableName, QWidget* parent);

    // Export on the left, Close on the right.
    QHBoxLayout* BottomRow() const;
    QPushButton* CancelButton() const { return bnCancel; }
    QProgressBar* ProgressBar() const { return pbScan; }
    QTableView* Table() const { return table_; }
    QLabel* SummaryLabel() const { return lbSummary; }
    QPushButton* ExportButton() const { return bnExport; }
    QPushButton* CloseButton() const { return bnClose; }
    ScanTableProxy& Proxy() const { return *proxy_; }
    ScanRows& Rows() const { return *rows_; }

    // Starts `job` on the scan thread, the scan under way abandoned first;
    // the window is busy until ScanFinished.
    void StartScan(ScanRunner::Job job);
    // Lets the scan under way go; a derived window calls it first in its
    // destructor, before the rows the scan's tasks fill go.
    void AbandonScan() { runner_.Abandon(); }
    // On the GUI thread: rows a scan found, added to the rows (or replacing
    // some) by `add` with the others that came within kRefreshMs.
    void RowsArrived(ScanRunner::Task add);
    // The rows were dropped (a new scan).
    void RowsDropped();
    // A file of the scan begun.
    void ShowProgress(int done, int total);
    // The scan's end: the rows that came are shown, the window is idle.
    void ScanFinished();

    void SetSummary(const QString& text);
    // Export enabled: idle, with rows shown.
    void UpdateExport();

    // What the summary says while the scan reads and when it is cancelled.
    virtual void ShowRowsSoFar() = 0;
    virtual void ShowCancelled() = 0;

    // Hiding the window (Close, Escape) abandons a scan under way;
    // minimising it does not.
    void hideEvent(QHideEvent* event) override;

private:
    QPushButton* bnCancel;
    QProgressBar* pbScan;
    QTableView* table_;
    QLabel* lbSummary;
    QPushButton* bnExport;
    QPushButton* bnClose;

    void SetScanning(bool scanning);
    void ShowArrived();

    std::unique_ptr<ScanRows> rows_;
    ScanTableModel* model_;
    ScanTableProxy* proxy_;
    QTimer* progressDelay_;
    QTimer* refresh_;
    std::vector<ScanRunner::Task> arrived_;
    bool scanning_ = false;
    // Last, so that it lets its scan go before anything else of the window
    // goes.
    ScanRunner runner_;
};

// The width at which a window `windowWidth` wide shows every column of
// `table` (filled, its columns sized to their contents) without scrolling
// sideways: never narrower than it is, nor wider than `availableWidth`.
int WidthShowingColumns(const QTableView& table, int windowWidth, int availableWidth);
// Widens `window` so, as far as its screen's free area allows, and keeps it
// on that screen.
void WidenToShowColumns(QWidget& window, const QTableView& table);

// Writes an export's bytes whole or not at all. False with `error` set when
// it cannot.
bool WriteExport(const QString& path, const std::string& bytes, QString* error);
// An Export button's click, over `window`: asks for a file (offering
// `fileName`) and writes it with `exportTo`, saying why when it cannot
// ("`what` could not be exported to ...").
void ExportThroughDialog(QWidget& window, const QString& title, const QString& fileName,
                         const QString& what,
                         const std::function<bool(const QString& path, QString* error)>& exportTo);

} // namespace qx
