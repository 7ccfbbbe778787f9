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

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace qx {

// The rows of the source that the filters show, in the order chosen.
class RecordModel : public QAbstractTableModel {
public:
    RecordModel(const RecordSource& source, QObject* parent)
        : QAbstractTableModel(parent), source_(source) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(shown_.size());
    }
    int columnCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(source_.Columns().size());
    }
    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid())
            return {};
        const auto column = static_cast<std::size_t>(index.column());
        if (role == Qt::DisplayRole)
            return source_.ShownTexts(shown_[static_cast<std::size_t>(index.row())])
                .at(index.column());
        if (role == Qt::TextAlignmentRole &&
            source_.Columns()[column].kind == RecordColumn::Kind::Number)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        const std::string_view header = source_.Columns()[static_cast<std::size_t>(section)].header;
        return QString::fromLatin1(header.data(), static_cast<qsizetype>(header.size()));
    }
    void sort(int column, Qt::SortOrder order) override {
        column_ = static_cast<std::size_t>(std::max(column, 0));
        order_ = order;
        Rebuild();
    }

    void SetNow(const LocalDateTime& now) { now_ = now; }
    // Filters and sorts the source's rows again.
    void Rebuild() {
        beginResetModel();
        shown_.clear();
        for (std::size_t i = 0; i < source_.Size(); ++i)
            if (source_.Shown(i, now_))
                shown_.push_back(i);
        // Stable, so that rows of one value keep the order they were read in.
        std::stable_sort(shown_.begin(), shown_.end(), [this](std::size_t a, std::size_t b) {
            return order_ == Qt::AscendingOrder ? source_.Compare(a, b, column_) < 0
                                                : source_.Compare(b, a, column_) < 0;
        });
        endResetModel();
    }
    const std::vector<std::size_t>& Shown() const { return shown_; }

private:
    const RecordSource& source_;
    std::vector<std::size_t> shown_;
    std::size_t column_ = 0;
    Qt::SortOrder order_ = Qt::AscendingOrder;
    LocalDateTime now_;
};

namespace {

std::vector<std::string> StatusNamesIn(const std::string& programDir) {
    return ListNames(ReadListFile(ListFilePath(programDir, ListKind::Statuses)).entries);
}

} // namespace

TRecordWindow::TRecordWindow(std::unique_ptr<RecordSource> source,
                             const PreferenceValues& preferences, std::string programDir,
                             RegionalFormats formats, QWidget* parent)
    : QDialog(parent), source_(std::move(source)), preferences_(preferences),
      programDir_(std::move(programDir)), formats_(std::move(formats)), clock_(&LocalNow),
      parts_(this),
      // Called on the scan's thread, and only while the scan is this
      // window's: the task is queued to the window, on the GUI thread.
      runner_([this](ScanRunner::Task task) {
          QMetaObject::invokeMethod(
              this, [this, task = std::move(task)] { RunGuarded(this, task); },
              Qt::QueuedConnection);
      }) {
    const RecordCaptions& captions = source_->Captions();
    setObjectName(QString::fromLatin1(captions.objectName));
    setWindowTitle(captions.title);
    setAccessibleName(windowTitle());
    setSizeGripEnabled(true);
    // A window of its own beside the main window, which can be minimised.
    setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);

    gbFilters = Named(new QGroupBox(this), "gbFilters");
    const QList<QWidget*> filters = source_->BuildFilters(gbFilters, locale(), [this] {
        RunGuarded(this, [this] {
            model_->Rebuild();
            ShowSummary();
        });
    });
    source_->SetStatusNames(StatusNamesIn(programDir_));

    bnScan = Button(this, "bnScan", captions.scanButton);
    bnScan->setDefault(true);
    bnCancel = parts_.cancel;
    pbScan = parts_.progress;

    QStringList headers;
    for (const RecordColumn& column : source_->Columns())
        headers << QString::fromLatin1(column.header.data(),
                                       static_cast<qsizetype>(column.header.size()));
    cbSortBy = Combo(this, "cbSortBy", headers, 0);
    auto* sortLabel = LabelFor(QStringLiteral("Sort &by"), cbSortBy, this);
    chDescending = Check(this, "chDescending", QStringLiteral("&Descending"));

    auto* actions = new QHBoxLayout;
    actions->addWidget(bnScan);
    actions->addWidget(bnCancel);
    actions->addWidget(pbScan, 1);
    actions->addStretch();
    actions->addWidget(sortLabel);
    actions->addWidget(cbSortBy);
    actions->addWidget(chDescending);

    model_ = new RecordModel(*source_, this);
    tbRecords = Named(new QTableView(this), "tbRecords");
    tbRecords->setModel(model_);
    tbRecords->setAccessibleName(captions.tableName);
    tbRecords->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbRecords->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbRecords->setSelectionMode(QAbstractItemView::SingleSelection);
    tbRecords->setTabKeyNavigation(false);
    tbRecords->setWordWrap(false);
    tbRecords->horizontalHeader()->setStretchLastSection(true);
    tbRecords->horizontalHeader()->setSortIndicatorShown(true);
    tbRecords->verticalHeader()->setVisible(false);
    tbRecords->setSortingEnabled(true);
    tbRecords->sortByColumn(0, Qt::AscendingOrder);
    tbRecords->installEventFilter(this);
    // Before any row: each column as wide as its header.
    tbRecords->resizeColumnsToContents();

    lbSummary = parts_.summary;
    bnExport = parts_.exportButton;
    bnClose = parts_.close;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(gbFilters);
    layout->addLayout(actions);
    layout->addWidget(tbRecords, 1);
    layout->addWidget(lbSummary);
    layout->addLayout(parts_.BottomRow());
    resize(1180, 600);

    refresh_ = new QTimer(this);
    refresh_->setSingleShot(true);
    refresh_->setInterval(kRefreshMs);
    ConnectGuarded(refresh_, &QTimer::timeout, this, [this] { model_->Rebuild(); });

    ConnectGuarded(bnScan, &QPushButton::clicked, this, [this] { Scan(); });
    ConnectGuarded(bnCancel, &QPushButton::clicked, this, [this] { CancelScan(); });
    ConnectGuarded(bnExport, &QPushButton::clicked, this, [this] { ExportClick(); });
    ConnectGuarded(bnClose, &QPushButton::clicked, this, [this] { close(); });
    ConnectGuarded(cbSortBy, &QComboBox::currentIndexChanged, this, [this] { SortChosen(); });
    ConnectGuarded(chDescending, &QCheckBox::toggled, this, [this] { SortChosen(); });
    ConnectGuarded(tbRecords->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this,
                   [this] { SortClicked(); });
    connect(tbRecords, &QTableView::doubleClicked, this,
            [this](const QModelIndex& index) { RunGuarded(this, [&] { OpenRow(index); }); });

    QList<QWidget*> order = filters;
    order << bnScan << bnCancel << cbSortBy << chDescending << tbRecords << lbSummary << bnExport
          << bnClose;
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    SetScanning(false);
    SetSummary(captions.firstSummary);
}

TRecordWindow::~TRecordWindow() {
    runner_.Abandon();
    // The table and the filters read the source, which goes before the
    // dialog's own children would.
    delete tbRecords;
    delete model_;
    delete gbFilters;
}

const std::vector<std::size_t>& TRecordWindow::ShownRows() const {
    return model_->Shown();
}

void TRecordWindow::Scan() {
    runner_.Abandon();
    source_->SetStatusNames(StatusNamesIn(programDir_));
    RecordSource::ScanBody body = source_->PrepareScan();
    now_ = clock_();
    model_->SetNow(now_);
    model_->Rebuild();
    summary_.clear();

    RecordScanOptions options;
    // The same folder and names as the CSV log writes to.
    options.folder = preferences_.GetCodePage().ToUtf8(preferences_.GetLogPath());
    options.baseName = preferences_.GetCodePage().ToUtf8(preferences_.GetBasename());
    options.formats = formats_;
    options.now = now_;
    options.zone = SystemZoneMoment;
    SetScanning(true);
    SetSummary(QStringLiteral("Reading the log files..."));
    // The scan holds copies of all it reads and never touches the window:
    // `this` only goes into the tasks it posts, which run on the GUI thread
    // and only while the scan is still this window's.
    runner_.Start([this, body = std::move(body), options = std::move(options),
                   programDir = programDir_,
                   probe = probe_](ScanRunner::Scan& scan) mutable -> ScanRunner::Task {
        options.lists = ListNamesIn(programDir);
        int shownPercent = -1;
        RecordScanHooks hooks;
        hooks.deliver = [&](ScanRunner::Task add) {
            scan.Post([this, add = std::move(add)] {
                add();
                RowsArrived();
            });
        };
        hooks.progress = [&](int done, int total) {
            if (probe)
                probe(done);
            const int percent = total > 0 ? done * 100 / total : 100;
            if (percent == shownPercent)
                return;
            shownPercent = percent;
            scan.Post([this, done, total] { ShowProgress(done, total); });
        };
        hooks.cancel = scan.AbandonedFlag();
        RecordScanEnd end = body(options, hooks);
        return [this, end = std::move(end)] { ScanFinished(end); };
    });
}

void TRecordWindow::RowsArrived() {
    if (!refresh_->isActive())
        refresh_->start();
    if (scanning_)
        SetSummary(QStringLiteral("Reading the log files... %1 %2 so far")
                       .arg(source_->Size())
                       .arg(source_->Captions().rowsNoun));
}

void TRecordWindow::ShowProgress(int done, int total) {
    pbScan->setRange(0, std::max(total, 1));
    pbScan->setValue(done);
}

void TRecordWindow::ScanFinished(const RecordScanEnd& end) {
    SetScanning(false);
    refresh_->stop();
    model_->Rebuild();
    if (end.scan.status == LogScanResult::Status::FolderUnreadable) {
        SetSummary(QStringLiteral("The log folder \"%1\" could not be read: %2")
                       .arg(FromCodePage(preferences_.GetCodePage(), preferences_.GetLogPath()),
                            QString::fromStdString(end.scan.reason)));
    } else {
        summary_ = end.summary;
        tbRecords->resizeColumnsToContents();
        if (!widened_ && model_->rowCount({}) > 0) {
            widened_ = true;
            WidenToShowColumns(*this, *tbRecords);
        }
        ShowSummary();
    }
    emit ScanEnded();
}

void TRecordWindow::CancelScan() {
    if (!scanning_)
        return;
    runner_.Abandon();
    SetScanning(false);
    refresh_->stop();
    model_->Rebuild();
    SetSummary(QStringLiteral("Cancelled: %1 %2 found before the scan was stopped.")
                   .arg(source_->Size())
                   .arg(source_->Captions().rowsNoun));
    emit ScanEnded();
}

void TRecordWindow::SetScanning(bool scanning) {
    scanning_ = scanning;
    parts_.SetScanning(scanning, !ShownRows().empty());
}

void TRecordWindow::ShowSummary() {
    if (scanning_ || summary_.empty()) {
        bnExport->setEnabled(!scanning_ && !ShownRows().empty());
        return;
    }
    QString text = ShownFromCodePage(preferences_.GetCodePage(), summary_);
    const std::size_t shown = ShownRows().size();
    if (shown != source_->Size())
        text += QStringLiteral("; %1 shown").arg(shown);
    SetSummary(text);
    bnExport->setEnabled(shown > 0);
}

void TRecordWindow::SetSummary(const QString& text) {
    parts_.SetSummary(text);
}

void TRecordWindow::SortChosen() {
    tbRecords->sortByColumn(cbSortBy->currentIndex(),
                            chDescending->isChecked() ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TRecordWindow::SortClicked() {
    const QHeaderView* header = tbRecords->horizontalHeader();
    const QSignalBlocker sortBy(cbSortBy);
    const QSignalBlocker descending(chDescending);
    cbSortBy->setCurrentIndex(header->sortIndicatorSection());
    chDescending->setChecked(header->sortIndicatorOrder() == Qt::DescendingOrder);
}

void TRecordWindow::OpenRow(const QModelIndex& index) {
    if (!index.isValid() || !openHistory_)
        return;
    const std::optional<std::string> tagId =
        source_->TagIdOf(ShownRows()[static_cast<std::size_t>(index.row())]);
    if (tagId && !TrimText(*tagId).empty())
        openHistory_(TrimText(*tagId));
}

bool TRecordWindow::ExportTo(const QString& path, QString* error) {
    const std::span<const RecordColumn> columns = source_->Columns();
    std::string bytes = RecordCsvHeader(columns);
    bytes += kCsvLineEnd;
    for (const std::size_t i : ShownRows()) {
        const std::vector<std::string> texts = source_->Texts(i);
        bytes += RecordCsvLine(columns, texts);
        bytes += kCsvLineEnd;
    }
    return WriteExport(path, bytes, error);
}

void TRecordWindow::ExportClick() {
    const RecordCaptions& captions = source_->Captions();
    parts_.ExportThroughDialog(
        captions.exportTitle, captions.exportFile, QStringLiteral("The rows"),
        [this](const QString& path, QString* error) { return ExportTo(path, error); });
}

void TRecordWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Each opening reads the logs afresh; a window that comes back from
    // being minimised keeps what it has.
    if (!event->spontaneous()) {
        tbRecords->setFocus();
        Scan();
    }
}

void TRecordWindow::hideEvent(QHideEvent* event) {
    // The window system's own hide is a minimising (the window still counts
    // as visible): the scan goes on, as it would behind another window.
    if (!event->spontaneous())
        CancelScan();
    QDialog::hideEvent(event);
}

bool TRecordWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == tbRecords && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            tbRecords->currentIndex().isValid()) {
            RunGuarded(this, [this] { OpenRow(tbRecords->currentIndex()); });
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace qx
