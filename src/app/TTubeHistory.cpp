#include "quendrix/app/TTubeHistory.h"

#include "quendrix/app/ControlBinding.h"
#include "quendrix/app/LogListNames.h"
#include "quendrix/base/Text.h"
#include "quendrix/config/PreferenceValues.h"
#include "quendrix/qtsupport/ErrorBox.h"
#include "quendrix/qtsupport/ProgramName.h"
#include "quendrix/qtsupport/QtText.h"
#include "quendrix/qtsupport/WindowControls.h"
#include "quendrix/tag/TagFields.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QShowEvent>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qx {

namespace {

QString ColumnCaption(CsvColumn column) {
    const std::string_view name = CsvColumnName(column);
    return QString::fromLatin1(name.data(), static_cast<qsizetype>(name.size()));
}

} // namespace

TTubeHistory::TTubeHistory(const PreferenceValues& preferences, std::string programDir,
                           RegionalFormats formats, QWidget* parent)
    : QDialog(parent), preferences_(preferences), programDir_(std::move(programDir)),
      formats_(std::move(formats)), parts_(this),
      // Called on the scan's thread, and only while the scan is this
      // window's: the task is queued to the window, on the GUI thread.
      runner_([this](ScanRunner::Task task) {
          QMetaObject::invokeMethod(
              this, [this, task = std::move(task)] { RunGuarded(this, task); },
              Qt::QueuedConnection);
      }) {
    setObjectName(QStringLiteral("TubeHistory"));
    setWindowTitle(QStringLiteral("Tube History"));
    setAccessibleName(windowTitle());
    setSizeGripEnabled(true);

    auto* tubeGroup = Named(new QGroupBox(QStringLiteral(" Tube "), this), "TubeChoiceGroup");
    rbReadTube = Named(new QRadioButton(tubeGroup), "rbReadTube");
    rbTagId = Named(new QRadioButton(QStringLiteral("&TAG ID"), tubeGroup), "rbTagId");
    edTagId = Edit(tubeGroup, preferences_.GetCodePage(), "edTagId");
    edTagId->setAccessibleName(QStringLiteral("TAG ID"));
    rbTube = Named(new QRadioButton(QStringLiteral("Tube Letter/&Number"), tubeGroup), "rbTube");
    edTubeLetter = Edit(tubeGroup, preferences_.GetCodePage(), "edTubeLetter", 1, 34);
    edTubeLetter->setAccessibleName(QStringLiteral("Tube Letter"));
    edTubeNumber = Edit(tubeGroup, preferences_.GetCodePage(), "edTubeNumber", kTypedNumberLength);
    edTubeNumber->setAccessibleName(FromProgramText(TagFieldInfoOf(TagField::TubeNumber).label));
    SetReadTube({});
    rbTagId->setChecked(true);

    auto* choice = new QGridLayout(tubeGroup);
    choice->addWidget(rbReadTube, 0, 0, 1, 3);
    choice->addWidget(rbTagId, 1, 0);
    choice->addWidget(edTagId, 1, 1, 1, 2);
    choice->addWidget(rbTube, 2, 0);
    choice->addWidget(edTubeLetter, 2, 1);
    choice->addWidget(edTubeNumber, 2, 2);
    choice->setColumnStretch(2, 1);

    bnShow = Button(this, "bnShow", QStringLiteral("&Show History"));
    bnShow->setDefault(true);
    bnCancel = parts_.cancel;
    pbScan = parts_.progress;
    auto* actions = new QHBoxLayout;
    actions->addWidget(bnShow);
    actions->addWidget(bnCancel);
    actions->addWidget(pbScan, 1);
    actions->addStretch();

    tbHistory =
        Named(new QTableWidget(0, static_cast<int>(std::size(kShownColumns)), this), "tbHistory");
    tbHistory->setAccessibleName(QStringLiteral("Tube History Rows"));
    QStringList captions;
    for (const CsvColumn column : kShownColumns)
        captions << ColumnCaption(column);
    tbHistory->setHorizontalHeaderLabels(captions);
    tbHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tbHistory->setSelectionBehavior(QAbstractItemView::SelectRows);
    tbHistory->setTabKeyNavigation(false);
    tbHistory->setWordWrap(false);
    tbHistory->horizontalHeader()->setStretchLastSection(true);
    tbHistory->verticalHeader()->setVisible(false);
    // Before any row: each column as wide as its header.
    tbHistory->resizeColumnsToContents();

    lbSummary = parts_.summary;
    bnExport = parts_.exportButton;
    bnClose = parts_.close;

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tubeGroup);
    layout->addLayout(actions);
    layout->addWidget(tbHistory, 1);
    layout->addWidget(lbSummary);
    layout->addLayout(parts_.BottomRow());
    resize(1100, 560);

    ConnectGuarded(edTagId, &QLineEdit::textEdited, this, [this] { rbTagId->setChecked(true); });
    ConnectGuarded(edTubeLetter, &QLineEdit::textEdited, this,
                   [this] { rbTube->setChecked(true); });
    ConnectGuarded(edTubeNumber, &QLineEdit::textEdited, this,
                   [this] { rbTube->setChecked(true); });
    ConnectGuarded(bnShow, &QPushButton::clicked, this, [this] { ShowHistory(); });
    ConnectGuarded(bnCancel, &QPushButton::clicked, this, [this] { CancelScan(); });
    ConnectGuarded(bnExport, &QPushButton::clicked, this, [this] { ExportClick(); });
    ConnectGuarded(bnClose, &QPushButton::clicked, this, [this] { close(); });

    QWidget* const order[] = {rbReadTube,   rbTagId,      edTagId,  rbTube,
                              edTubeLetter, edTubeNumber, bnShow,   bnCancel,
                              tbHistory,    lbSummary,    bnExport, bnClose};
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    SetScanning(false);
    SetSummary(QStringLiteral("Choose a tube and press Show History."));
}

TTubeHistory::~TTubeHistory() = default;

void TTubeHistory::SetReadTube(const ReadTube& tube) {
    readTube_ = tube;
    haveReadTube_ = !TrimText(tube.tagId).empty() || !TrimText(tube.number).empty();
    // A tag that carries no tube description reads as letter "" and number
    // "0": then only its TAG ID names it.
    const std::string letter = TrimText(tube.letter);
    const std::string number = TrimText(tube.number);
    const bool described = !letter.empty() || (!number.empty() && number != "0");
    QStringList parts;
    if (described)
        parts << FromCodePage(preferences_.GetCodePage(), letter + number);
    if (!TrimText(tube.tagId).empty())
        parts << QStringLiteral("TAG ID %1")
                     .arg(FromCodePage(preferences_.GetCodePage(), TrimText(tube.tagId)));
    if (!haveReadTube_)
        parts = QStringList{QStringLiteral("none read yet")};
    const QString text = QStringLiteral("&Last read tube: ") + parts.join(QStringLiteral(", "));
    rbReadTube->setText(text);
    rbReadTube->setAccessibleName(QString(text).remove(QLatin1Char('&')));
    rbReadTube->setEnabled(haveReadTube_);
    const bool nothingTyped = edTagId->text().isEmpty() && edTubeNumber->text().isEmpty();
    if (haveReadTube_ && (nothingTyped || rbReadTube->isChecked()))
        rbReadTube->setChecked(true);
    else if (!haveReadTube_ && rbReadTube->isChecked())
        rbTagId->setChecked(true);
}

TubeKey TTubeHistory::ChosenTube() const {
    if (rbReadTube->isChecked() && haveReadTube_) {
        // The TAG ID names the tag itself; letter and number only what was
        // last written on it.
        if (!TrimText(readTube_.tagId).empty())
            return TubeKey::ForTag(readTube_.tagId);
        return TubeKey::ForTube(readTube_.letter, readTube_.number, preferences_.GetCodePage());
    }
    // A text the code page cannot hold matches no row: said, not searched.
    const CodePage& codePage = preferences_.GetCodePage();
    if (rbTube->isChecked())
        return TubeKey::ForTube(
            ToCodePage(codePage, edTubeLetter->text(), "The tube letter", TextPlace::CsvLog),
            ToCodePage(codePage, edTubeNumber->text(), "The tube number", TextPlace::CsvLog),
            codePage);
    return TubeKey::ForTag(ToCodePage(codePage, edTagId->text(), "The TAG ID", TextPlace::CsvLog));
}

void TTubeHistory::ShowTag(const std::string& tagId) {
    edTagId->setText(QString::fromStdString(preferences_.GetCodePage().ToUtf8(tagId)));
    rbTagId->setChecked(true);
    show();
    raise();
    activateWindow();
    ShowHistory();
}

void TTubeHistory::ShowHistory() {
    runner_.Abandon();
    const TubeKey key = ChosenTube();
    rows_.clear();
    counts_ = {};
    tbHistory->setRowCount(0);
    if (!key.Valid()) {
        SetScanning(false);
        SetSummary(QStringLiteral("Type a TAG ID, or a tube letter and number."));
        return;
    }
    // The same folder and names as the CSV log writes to.
    const std::string folder = preferences_.GetCodePage().ToUtf8(preferences_.GetLogPath());
    const std::string base = preferences_.GetCodePage().ToUtf8(preferences_.GetBasename());
    SetScanning(true);
    SetSummary(QStringLiteral("Reading the log files..."));
    // The scan holds copies of all it reads and never touches the window:
    // `this` only goes into the tasks it posts, which run on the GUI thread
    // and only while the scan is still this window's.
    runner_.Start([this, folder, base, key, programDir = programDir_,
                   readFile = readFile_](ScanRunner::Scan& scan) -> ScanRunner::Task {
        int shownPercent = -1;
        HistoryScanCallbacks callbacks;
        callbacks.readFile = readFile;
        callbacks.rows = [&](std::vector<HistoryRow>& day) {
            auto batch = std::make_shared<std::vector<HistoryRow>>(std::move(day));
            scan.Post([this, batch] { AddRows(std::move(*batch)); });
        };
        callbacks.progress = [&](int done, int total) {
            const int percent = total > 0 ? done * 100 / total : 100;
            if (percent == shownPercent)
                return;
            shownPercent = percent;
            scan.Post([this, done, total] { ShowProgress(done, total); });
        };
        HistoryScanResult result = ScanTubeHistory(folder, base, key, ListNamesIn(programDir),
                                                   callbacks, scan.AbandonedFlag());
        return [this, result = std::move(result)] { ScanFinished(result); };
    });
}

void TTubeHistory::AddRows(std::vector<HistoryRow> rows) {
    int at = tbHistory->rowCount();
    tbHistory->setRowCount(at + static_cast<int>(rows.size()));
    for (HistoryRow& row : rows) {
        for (int c = 0; c < static_cast<int>(std::size(kShownColumns)); ++c) {
            // A comment may hold line breaks; the table shows one line per row.
            QString text =
                ShownFromCodePage(preferences_.GetCodePage(), row.fields[kShownColumns[c]]);
            text.replace(QLatin1String("\r\n"), QLatin1String(" "));
            text.replace(QLatin1Char('\n'), QLatin1Char(' '));
            text.replace(QLatin1Char('\r'), QLatin1Char(' '));
            tbHistory->setItem(at, c, new QTableWidgetItem(text));
        }
        ++at;
        rows_.push_back(std::move(row));
    }
    if (scanning_)
        SetSummary(QStringLiteral("Reading the log files... %1 rows so far").arg(rows_.size()));
}

void TTubeHistory::ShowProgress(int done, int total) {
    pbScan->setRange(0, std::max(total, 1));
    pbScan->setValue(done);
}

void TTubeHistory::ScanFinished(const HistoryScanResult& result) {
    counts_ = result.counts;
    SetScanning(false);
    if (result.status == HistoryScanResult::Status::FolderUnreadable) {
        SetSummary(QStringLiteral("The log folder \"%1\" could not be read: %2")
                       .arg(FromCodePage(preferences_.GetCodePage(), preferences_.GetLogPath()),
                            QString::fromStdString(result.reason)));
    } else {
        tbHistory->resizeColumnsToContents();
        SetSummary(
            ShownFromCodePage(preferences_.GetCodePage(),
                              HistorySummaryText(SummarizeHistory(rows_, formats_), counts_)));
    }
    emit ScanEnded();
}

void TTubeHistory::CancelScan() {
    if (!scanning_)
        return;
    runner_.Abandon();
    SetScanning(false);
    SetSummary(
        QStringLiteral("Cancelled: %1 rows found before the scan was stopped.").arg(rows_.size()));
    emit ScanEnded();
}

void TTubeHistory::SetScanning(bool scanning) {
    scanning_ = scanning;
    parts_.SetScanning(scanning, !rows_.empty());
}

void TTubeHistory::SetSummary(const QString& text) {
    parts_.SetSummary(text);
}

bool TTubeHistory::ExportTo(const QString& path, QString* error) {
    std::string bytes(kCsvHeader);
    bytes += kCsvLineEnd;
    for (const HistoryRow& row : rows_) {
        bytes += CsvRowText(row.fields);
        bytes += kCsvLineEnd;
    }
    return WriteExport(path, bytes, error);
}

void TTubeHistory::ExportClick() {
    parts_.ExportThroughDialog(
        QStringLiteral("Export Tube History"), QStringLiteral("TubeHistory.csv"),
        QStringLiteral("The history"),
        [this](const QString& path, QString* error) { return ExportTo(path, error); });
}

void TTubeHistory::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (rbReadTube->isChecked())
        rbReadTube->setFocus();
    else if (rbTube->isChecked())
        edTubeNumber->setFocus();
    else
        edTagId->setFocus();
}

void TTubeHistory::hideEvent(QHideEvent* event) {
    // The window system's own hide is a minimising (the window still counts
    // as visible): the scan goes on, as it would behind another window.
    if (!event->spontaneous())
        CancelScan();
    QDialog::hideEvent(event);
}

} // namespace qx
