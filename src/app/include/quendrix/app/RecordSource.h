// What a record window (TRecordWindow) shows: one table of the lab's tube
// records (the tube register or the sampling runs), its filters and the scan
// that fills it. The window is the same for every table; a source says what
// differs: the rows it holds (ScanRows: the columns, the texts shown, the
// order, the filters that apply to the rows held), its captions, its filter
// controls and its scan. Every member is called on the GUI thread; only the
// body that PrepareScan returns runs on the scan's thread.
#pragma once

#include "quendrix/app/ScanTable.h"
#include "quendrix/base/CodePage.h"
#include "quendrix/records/RecordTable.h"
#include "quendrix/records/ScanRunner.h"
#include "quendrix/records/TubeRecords.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

class QGroupBox;
class QLocale;
class QWidget;

namespace qx {

// The captions of one record window.
struct RecordCaptions {
    QString title; // the window's title
    const char* objectName;
    QString tableName;    // the table's accessible name
    QString scanButton;   // the button that reads the logs, with its mnemonic
    QString rowsNoun;     // "tubes", "sampling runs"
    QString exportTitle;  // the export dialog's title
    QString exportFile;   // the file name the export dialog offers
    QString firstSummary; // before the first scan
};

// What the scan's body is given, on the scan's thread.
struct RecordScanHooks {
    // Hands on a task that adds rows to the source; it runs on the GUI
    // thread, and only while the scan is still the window's.
    std::function<void(ScanRunner::Task)> deliver;
    std::function<void(int filesDone, int filesTotal)> progress;
    const std::atomic<bool>* cancel = nullptr;
};

struct RecordScanEnd {
    LogScanResult scan;
    std::string summary; // the summary of all rows the scan found (8-bit)
};

class RecordSource : public ScanRows {
    Q_DECLARE_TR_FUNCTIONS(qx::RecordSource)

public:
    // Runs on the scan's thread: it must use only what it was given and
    // what it holds, never the source or the window, except inside the
    // tasks it delivers.
    using ScanBody = std::function<RecordScanEnd(const RecordScanOptions&, const RecordScanHooks&)>;

    virtual const RecordCaptions& Captions() const = 0;

    // Fills `group` with the filter controls and returns them in Tab order.
    // `refilter` is to be called when a filter that applies to the rows held
    // changes; a filter that applies while the logs are read counts from the
    // next scan.
    virtual QList<QWidget*> BuildFilters(QGroupBox* group, const QLocale& locale,
                                         std::function<void()> refilter) = 0;
    // Offers the status names of the lab's list (8-bit), where a
    // filter offers them.
    virtual void SetStatusNames(const std::vector<std::string>& names) { (void)names; }
    // Why the filters as they are show no row whatever the rows (a text the
    // code page cannot hold), for the summary; empty when they can show one.
    virtual QString FilterProblem() const { return {}; }

    // Drops all rows and starts over with the filters as they are now: the
    // body reads the logs with them. A filter that cannot be read throws
    // before any row is dropped.
    virtual ScanBody PrepareScan() = 0;

    // The moment the filters count ages to: the last scan's.
    virtual void SetNow(const CivilDateTime& now) { (void)now; }
    // The row's texts in the columns' order, 8-bit as the log holds them
    // (for the export).
    virtual std::vector<std::string> Texts(std::size_t i) const = 0;
    // The TAG ID of the tube a row is of, when it has one (8-bit).
    virtual std::optional<std::string> TagIdOf(std::size_t i) const = 0;
};

// The tube register: one row per tube, with filters a lab needs applied to
// the rows held.
std::unique_ptr<RecordSource> MakeRegisterSource(const CodePage& codePage);
// The sampling runs: one row per ended sample, with filters by day, tube and
// sample reference applied while the logs are read.
std::unique_ptr<RecordSource> MakeRunsSource(const CodePage& codePage);

} // namespace qx
