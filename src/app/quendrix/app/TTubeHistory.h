// The "Tube History" window: every logged read and write of one tube, found
// in the CSV operation log. It only reads the log files; the scan runs on a
// thread of its own, so the main window and its operations never wait for it.
#pragma once

#include "quendrix/app/ScanWindowParts.h"
#include "quendrix/log/CsvHistory.h"

#include <QDialog>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;

namespace qx {

class PreferenceValues;

// The tube whose tag was read last (Windows-1252 texts).
struct ReadTube {
    std::string tagId;
    std::string letter;
    std::string number;
};

class TTubeHistory : public QDialog {
    Q_OBJECT
public:
    // Columns of the table, as log columns.
    static constexpr CsvColumn kShownColumns[] = {
        CsvTime,        CsvOperation,       CsvTubeStatus,    CsvSampleRef,
        CsvPumpRef,     CsvSampleStartTime, CsvStartFlowRate, CsvSampleEndTime,
        CsvEndFlowRate, CsvSampleComments};

    // The log folder and base name are taken from `preferences` at every
    // scan, so that changes made in Preferences count at once; so are the
    // names in the list files of `programDir`, which tell where the earlier
    // version's rows put a list name with a comma.
    TTubeHistory(const PreferenceValues& preferences, std::string programDir,
                 QWidget* parent = nullptr);
    ~TTubeHistory() override;

    // Offers the tube just read (and selects it when nothing was typed yet).
    void SetReadTube(const ReadTube& tube);

    // Chooses the tube with this TAG ID (Windows-1252), shows the window and
    // its history.
    void ShowTag(const std::string& tagId);

    // Starts a scan for the chosen tube; a scan under way is cancelled first.
    void ShowHistory();
    void CancelScan();
    bool Scanning() const { return scanning_; }
    // Writes the shown rows as a CSV log file (header, then the rows as the
    // program writes them). False with `error` set when it cannot.
    bool ExportTo(const QString& path, QString* error);

    const std::vector<HistoryRow>& Rows() const { return rows_; }

    QRadioButton* rbReadTube;
    QRadioButton* rbTagId;
    QLineEdit* edTagId;
    QRadioButton* rbTube;
    QLineEdit* edTubeLetter;
    QLineEdit* edTubeNumber;
    QPushButton* bnShow;
    QPushButton* bnCancel;
    QProgressBar* pbScan;
    QTableWidget* tbHistory;
    QLabel* lbSummary;
    QPushButton* bnExport;
    QPushButton* bnClose;

signals:
    // The scan has ended (finished, cancelled or failed).
    void ScanEnded();

protected:
    // Showing the window puts the focus on the chosen way of naming the
    // tube, so that a TAG ID can be typed at once.
    void showEvent(QShowEvent* event) override;
    // Hiding the window (Close, Escape) stops a scan under way.
    void hideEvent(QHideEvent* event) override;

private:
    TubeKey ChosenTube() const;
    void AddRows(std::vector<HistoryRow> rows, unsigned generation);
    void ShowProgress(int done, int total, unsigned generation);
    void ScanFinished(const HistoryScanResult& result, unsigned generation);
    void SetScanning(bool scanning);
    void SetSummary(const QString& text);
    void ExportClick();
    void StopWorker();

    const PreferenceValues& preferences_;
    std::string programDir_;
    ScanWindowParts parts_;
    ReadTube readTube_;
    bool haveReadTube_ = false;
    std::vector<HistoryRow> rows_;
    HistoryCounts counts_;
    std::thread worker_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    unsigned generation_ = 0;
    bool scanning_ = false;
};

} // namespace qx
