// The "Tube History" window: every logged read and write of one tube, found
// in the CSV operation log, in the order they were logged. It only reads the
// log files, in the scan-window shell (TScanWindow): the scan runs on a
// thread of its own, so neither this window nor the main window and its
// operations ever wait for it, even when a read of the log folder stalls.
#pragma once

#include "quendrix/app/TScanWindow.h"
#include "quendrix/records/CsvHistory.h"

#include <string>
#include <vector>

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qx {

class PreferenceValues;

// The tube whose tag was read last (8-bit texts).
struct ReadTube {
    std::string tagId;
    std::string letter;
    std::string number;
};

class HistoryRows;

class TTubeHistory : public TScanWindow {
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
    // version's rows put a list name with a comma. `formats`: the regional
    // formats in force, for the summary's times.
    TTubeHistory(const PreferenceValues& preferences, std::string programDir,
                 RegionalFormats formats = {}, QWidget* parent = nullptr);
    ~TTubeHistory() override;

    // Offers the tube just read (and selects it when nothing was typed yet).
    void SetReadTube(const ReadTube& tube);

    // Chooses the tube with this TAG ID (8-bit, as the log holds it), shows
    // the window and its history.
    void ShowTag(const std::string& tagId);

    // Starts a scan for the chosen tube; a scan under way is abandoned first.
    void ShowHistory();
    // Writes the shown rows as a CSV log file (header, then the rows as the
    // program writes them). False with `error` set when it cannot.
    bool ExportTo(const QString& path, QString* error);

    // The rows found, in the order they were logged.
    const std::vector<HistoryRow>& Rows() const;

    // How the scans read a log file (empty: from the disk). Tests hold a read
    // here, as a stalled network share would.
    void UseFileReader(FileStreamer readFile) { readFile_ = std::move(readFile); }

protected:
    // Showing the window puts the focus on the chosen way of naming the
    // tube, so that a TAG ID can be typed at once.
    void showEvent(QShowEvent* event) override;
    void ShowRowsSoFar() override;
    void ShowCancelled() override;

private:
    QRadioButton* rbReadTube;
    QRadioButton* rbTagId;
    QLineEdit* edTagId;
    QRadioButton* rbTube;
    QLineEdit* edTubeLetter;
    QLineEdit* edTubeNumber;
    QPushButton* bnShow;

    TubeKey ChosenTube() const;
    void Finished(const HistoryScanResult& result);
    void ExportClick();

    const PreferenceValues& preferences_;
    std::string programDir_;
    RegionalFormats formats_;
    HistoryRows* rows_; // the shell's rows
    ReadTube readTube_;
    bool haveReadTube_ = false;
    HistoryCounts counts_;
    FileStreamer readFile_;
};

} // namespace qx
