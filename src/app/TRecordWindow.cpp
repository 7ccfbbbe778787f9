/*
 * Shows log records in a table filled by a background scan, built on TScanWindow. It lays out the
 * source's filter widgets, a sort chooser and the shared table and summary, then reads the log
 * files afresh each time the window is opened. Scan takes the filter settings from the source,
 * drops the old rows and hands a job to StartScan; the job posts row batches and progress back as
 * tasks and ends with Finished, which keeps the summary text and widens the window once. The sort
 * combo and check box mirror the header's sort indicator, and export writes the shown rows as CSV.
 */
#include "quendrix/app/TRecordWindow.h"

#include "quendrix/app/LogListNames.h"
#include "quendrix/base/LocalClock.h"
#include "quendrix/base/Text.h"
#include "quendrix/config/ListFile.h"
#include "quendrix/config/ListKinds.h"
#include "quendrix/config/PreferenceValues.h"
#include "quendrix/log/CsvFormat.h"
#include "quendrix/qtsupport/ErrorBox.h"
#include "quendrix/qtsupport/QtText.h"
#include "quendrix/qtsupport/WindowControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace qx {

namespace {

// Reads the statuses list file on every call, so an edit to the file counts from the next scan on.
std::vector<std::string> StatusNamesIn(const std::string& programDir) {
    return ListNames(ReadListFile(ListFilePath(programDir, ListKind::Statuses)).entries);
}

} // namespace

// The source is moved into the base, and source_ is the same object reached back through Rows() as
// its own type, so it lives as long as the base holds it. clock_ starts as LocalNow, which gives
// each scan its "now".
TRecordWindow::TRecordWindow(std::unique_ptr<RecordSource> source,
                             const PreferenceValues& preferences, std::string programDir,
                             RegionalFormats formats, QWidget* parent)
    : TScanWindow(std::move(source), "tbRecords", parent),
      source_(static_cast<RecordSource*>(&Rows())), preferences_(preferences),
      programDir_(std::move(programDir)), formats_(std::move(formats)), clock_(&LocalNow) {
    const RecordCaptions& captions = source_->Captions();
    setObjectName(QString::fromLatin1(captions.objectName));
    setWindowTitle(captions.title);
    setAccessibleName(windowTitle());
    // A window of its own beside the main window, which can be minimised.
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);

    gbFilters = Named(new QGroupBox(this), "gbFilters");
    // The filters call this on each change: the proxy is refiltered and the summary line rebuilt
    // from the rows already read, with no new scan.
    const QList<QWidget*> filters = source_->BuildFilters(gbFilters, locale(), [this] {
        RunGuarded(this, [this] {
            Proxy().Refilter();
            ShowSummary();
        });
    });
    // Set here so the source has names before any scan; Scan reads the file and sets them again
    // each time.
    source_->SetStatusNames(StatusNamesIn(programDir_));

    bnScan = Button(this, "bnScan", captions.scanButton);
    bnScan->setDefault(true);

    QTableView* table = Table();
    QStringList headers;
    // The combo lists the model's column headers in order, so combo index c is table column c,
    // which SortChosen and SortClicked both rely on.
    for (int c = 0; c < table->model()->columnCount(); ++c)
        headers << table->model()->headerData(c, Qt::Horizontal).toString();
    cbSortBy = Combo(this, "cbSortBy", headers, 0);
    auto* sortLabel = LabelFor(tr("Sort &by"), cbSortBy, this);
    chDescending = Check(this, "chDescending", tr("&Descending"));

    auto* actions = new QHBoxLayout;
    actions->addWidget(bnScan);
    actions->addWidget(CancelButton());
    actions->addWidget(ProgressBar(), 1);
    actions->addStretch();
    actions->addWidget(sortLabel);
    actions->addWidget(cbSortBy);
    actions->addWidget(chDescending);

    table->setAccessibleName(captions.tableName);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->horizontalHeader()->setSortIndicatorShown(true);
    table->setSortingEnabled(true);
    // Matches the combo's starting index 0 and the unticked Descending box, so the controls and
    // the header agree from the start.
    table->sortByColumn(0, Qt::AscendingOrder);
    // Lets eventFilter turn Return or Enter on the table into opening the current row.
    table->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbFilters);
    layout->addLayout(actions);
    layout->addWidget(table, 1);
    layout->addWidget(SummaryLabel());
    layout->addLayout(BottomRow());
    resize(1180, 600);

    ConnectGuarded(bnScan, &QPushButton::clicked, this, [this] { Scan(); });
    ConnectGuarded(ExportButton(), &QPushButton::clicked, this, [this] { ExportClick(); });
    ConnectGuarded(cbSortBy, &QComboBox::currentIndexChanged, this, [this] { SortChosen(); });
    ConnectGuarded(chDescending, &QCheckBox::toggled, this, [this] { SortChosen(); });
    ConnectGuarded(table->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
                   [this] { SortClicked(); });
    ConnectGuarded(table, &QTableView::doubleClicked, this,
                   [this](const QModelIndex& index) { OpenRow(index); });

    // The filters come first, then the controls in layout order; each widget is chained to the
    // next.
    QList<QWidget*> order = filters;
    order << bnScan << CancelButton() << cbSortBy << chDescending << table << SummaryLabel()
          << ExportButton() << CloseButton();
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    SetSummary(captions.firstSummary);
}

// gbFilters is deleted here, while the base and its source still exist. Left as a Qt child it
// would be deleted only in the QObject destructor, after the base's members, the source among
// them, are gone.
TRecordWindow::~TRecordWindow() {
    AbandonScan();
    // The filters read the source, which the shell holds.
    delete gbFilters;
}

void TRecordWindow::Scan() {
    source_->SetStatusNames(StatusNamesIn(programDir_));
    // Reading the filters may refuse one: then nothing has changed.
    RecordSource::ScanBody body = source_->PrepareScan();
    // The time is read once and given to both the source and the scan options, so the rows and the
    // scan use the same "now".
    const CivilDateTime now = clock_();
    source_->SetNow(now);
    // The old rows and summary go only after PrepareScan has accepted the filters, so a refused
    // filter leaves the last results showing.
    RowsDropped();
    summary_.clear();

    RecordScanOptions options;
    // The same folder and names as the CSV log writes to.
    options.folder = preferences_.GetCodePage().ToUtf8(preferences_.GetLogPath());
    options.baseName = preferences_.GetCodePage().ToUtf8(preferences_.GetBasename());
    options.formats = formats_;
    options.now = now;
    options.zone = SystemZoneMoment;
    SetSummary(tr("Reading the log files..."));
    // The scan holds copies of all it reads and never touches the window:
    // `this` only goes into the tasks it posts, which run on the GUI thread
    // and only while the scan is still this window's.
    StartScan([this, body = std::move(body), options = std::move(options), programDir = programDir_,
               probe = probe_](ScanRunner::Scan& scan) mutable -> ScanRunner::Task {
        // The list names are read inside the job, on the scan's thread, rather than in Scan.
        options.lists = ListNamesIn(programDir);
        // -1 matches no percentage, so the first progress report is always posted.
        int shownPercent = -1;
        RecordScanHooks hooks;
        // The hooks capture scan and shownPercent by reference; they are used only while body
        // runs, inside this job call.
        hooks.deliver = [&](ScanRunner::Task add) {
            scan.Post([this, add = std::move(add)] { RowsArrived(add); });
        };
        hooks.progress = [&](int done, int total) {
            if (probe)
                probe(done);
            // The probe sees every report, but a post happens only when the whole percentage
            // changes: done 37 of total 200 gives 18, and further reports at 18 are skipped. A
            // total of 0 counts as 100 rather than dividing by zero.
            const int percent = total > 0 ? done * 100 / total : 100;
            if (percent == shownPercent)
                return;
            shownPercent = percent;
            scan.Post([this, done, total] { ShowProgress(done, total); });
        };
        // body can check this flag and stop early once the scan is abandoned.
        hooks.cancel = scan.AbandonedFlag();
        RecordScanEnd end = body(options, hooks);
        // The job's return value is its last task, and Finished runs in it with the scan's result.
        return [this, end = std::move(end)] { Finished(end); };
    });
}

// The base calls this while rows are still arriving, after each batch is applied.
void TRecordWindow::ShowRowsSoFar() {
    SetSummary(tr("Reading the log files... %1 %2 so far")
                   .arg(source_->Size())
                   .arg(source_->Captions().rowsNoun));
}

// Called by CancelScan after the rows already delivered have been applied, so the count includes
// them.
void TRecordWindow::ShowCancelled() {
    SetSummary(tr("Cancelled: %1 %2 found before the scan was stopped.")
                   .arg(source_->Size())
                   .arg(source_->Captions().rowsNoun));
}

void TRecordWindow::Finished(const RecordScanEnd& end) {
    // Clears the scanning state and applies the last buffered rows first, so ShowSummary below is
    // not held back by Scanning() and counts every row.
    ScanFinished();
    // With an unreadable folder summary_ stays empty, as Scan cleared it, so later filter changes
    // leave this message in place until the next scan.
    if (end.scan.status == LogScanResult::Status::FolderUnreadable) {
        SetSummary(tr("The log folder \"%1\" could not be read: %2")
                       .arg(FromCodePage(preferences_.GetCodePage(), preferences_.GetLogPath()),
                            QString::fromStdString(end.scan.reason)));
    } else {
        summary_ = end.summary;
        Table()->resizeColumnsToContents();
        // widened_ makes the window widen once in its life, at the first scan that leaves at least
        // one row shown.
        if (!widened_ && Proxy().rowCount() > 0) {
            widened_ = true;
            WidenToShowColumns(*this, *Table());
        }
        ShowSummary();
    }
    emit ScanEnded();
}

// Example: a summary from the scan, 120 rows in the source and 45 passing the filters gives the
// summary plus "; 45 shown". During a scan only the export button is updated, so filter changes do
// not overwrite the progress text.
void TRecordWindow::ShowSummary() {
    UpdateExport();
    if (Scanning() || summary_.empty())
        return;
    QString text = ShownFromCodePage(preferences_.GetCodePage(), summary_);
    const std::size_t shown = static_cast<std::size_t>(Proxy().rowCount());
    if (shown != source_->Size())
        text += tr("; %1 shown").arg(shown);
    if (const QString problem = source_->FilterProblem(); !problem.isEmpty())
        text += QStringLiteral(". ") + problem + QLatin1Char('.');
    SetSummary(text);
}

// The table's sort fires sortIndicatorChanged, and SortClicked then sets these same controls with
// their signals blocked, so the two never call each other in a loop.
void TRecordWindow::SortChosen() {
    Table()->sortByColumn(cbSortBy->currentIndex(),
                          chDescending->isChecked() ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TRecordWindow::SortClicked() {
    const QHeaderView* header = Table()->horizontalHeader();
    // Without the blockers, setting the combo and box would call SortChosen and sort a second
    // time.
    const QSignalBlocker sortBy(cbSortBy);
    const QSignalBlocker descending(chDescending);
    cbSortBy->setCurrentIndex(header->sortIndicatorSection());
    chDescending->setChecked(header->sortIndicatorOrder() == Qt::DescendingOrder);
}

void TRecordWindow::OpenRow(const QModelIndex& index) {
    if (!index.isValid() || !openHistory_)
        return;
    // The view's index is a proxy row; it is mapped to the source row because sorting and
    // filtering change the order.
    const auto row = static_cast<std::size_t>(Proxy().mapToSource(index).row());
    const std::optional<std::string> tagId = source_->TagIdOf(row);
    // A missing, empty or all-blank tag ID opens nothing; otherwise the trimmed ID is passed on.
    if (tagId && !TrimText(*tagId).empty())
        openHistory_(TrimText(*tagId));
}

bool TRecordWindow::ExportTo(const QString& path, QString* error) {
    // The stored headers, whatever language the window shows them in.
    const std::span<const RecordColumn> columns = source_->Columns();
    std::string bytes = RecordCsvHeader(columns);
    bytes += kCsvLineEnd;
    // ShownRows gives the rows that pass the filters, in the table's order.
    for (const std::size_t i : ShownRows()) {
        const std::vector<std::string> texts = source_->Texts(i);
        bytes += RecordCsvLine(columns, texts);
        bytes += kCsvLineEnd;
    }
    return WriteExport(path, bytes, error);
}

void TRecordWindow::ExportClick() {
    const RecordCaptions& captions = source_->Captions();
    ExportThroughDialog(
        *this, captions.exportTitle, captions.exportFile, tr("The rows"),
        [this](const QString& path, QString* error) { return ExportTo(path, error); });
}

void TRecordWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each opening reads the logs afresh; a window that comes back from
    // being minimised keeps what it has.
    if (!event->spontaneous()) {
        // The table gets focus first, so it keeps the focus even if Scan refuses a filter.
        RunGuarded(this, [this] {
            Table()->setFocus();
            Scan();
        });
    }
}

bool TRecordWindow::eventFilter(QObject* watched, QEvent* event) {
    QTableView* table = Table();
    if (watched == table && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Return or Enter on a valid current cell opens that row and is consumed; any other key
        // goes on to the default handling.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && table->currentIndex().isValid()) {
            RunGuarded(this, [this] { OpenRow(Table()->currentIndex()); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace qx
