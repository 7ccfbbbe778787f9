/*
 * Shows a chosen tube's rows from the CSV logs, in the order they were logged. The user names the
 * tube by the last tube read, by a TAG ID or by a tube letter and number; ChosenTube turns that
 * choice into a TubeKey. ShowHistory starts a scan on another thread, which posts each batch of
 * rows and each progress step back to the GUI thread. HistoryRows holds the rows with their shown
 * texts for the table. Finished stores the counts and writes the summary, and the export writes
 * the rows held as CSV.
 */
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
#include <QTableView>
#include <QVBoxLayout>
#include <array>

namespace qx {

namespace {

// The columns shown, under the log's own titles. The history keeps the order
// the rows were logged in: it is not sorted.
constexpr auto kHistoryColumns = [] {
    // Built at compile time: one column per entry of kShownColumns, titled with that log column's
    // name and shown as text.
    std::array<RecordColumn, std::size(TTubeHistory::kShownColumns)> columns{};
    for (std::size_t c = 0; c < columns.size(); ++c)
        columns[c] = {kCsvColumns[TTubeHistory::kShownColumns[c]].name, RecordColumn::Kind::Text,
                      false};
    return columns;
}();

} // namespace

// The rows found, each with its texts as shown, kept when the row comes so
// that painting need not make them.
class HistoryRows final : public ScanRows {
public:
    explicit HistoryRows(const CodePage& codePage) : codePage_(codePage) {}

    std::span<const RecordColumn> Columns() const override { return kHistoryColumns; }
    std::size_t Size() const override { return rows_.size(); }
    const QStringList& ShownTexts(std::size_t i) const override { return shown_[i]; }
    // The column is ignored and rows compare by index, so any sort the table asks for keeps the
    // logged order.
    int Compare(std::size_t a, std::size_t b, std::size_t) const override {
        return a < b ? -1 : a > b ? 1 : 0;
    }
    // No filter applies to the rows held: every row found is shown.
    bool Shown(std::size_t) const override { return true; }

    const std::vector<HistoryRow>& Rows() const { return rows_; }
    // shown_ and rows_ grow together, so index i names the same row in both; Clear keeps them in
    // step the same way.
    void Add(std::vector<HistoryRow> rows) {
        for (HistoryRow& row : rows) {
            QStringList shown;
            for (const CsvColumn column : TTubeHistory::kShownColumns) {
                // A comment may hold line breaks; the table shows one line per row.
                QString text = ShownFromCodePage(codePage_, row.fields[column]);
                // "\r\n" is replaced before the lone characters, so "a\r\nb" becomes "a b" with
                // one space, not two.
                text.replace(QLatin1String("\r\n"), QLatin1String(" "));
                text.replace(QLatin1Char('\n'), QLatin1Char(' '));
                text.replace(QLatin1Char('\r'), QLatin1Char(' '));
                shown << text;
            }
            shown_.push_back(std::move(shown));
            rows_.push_back(std::move(row));
        }
    }
    void Clear() {
        rows_.clear();
        shown_.clear();
    }

private:
    // A copy held by value, so the texts of rows added later still use the code page this window
    // was made with.
    const CodePage codePage_;
    std::vector<HistoryRow> rows_;
    std::vector<QStringList> shown_;
};

// The base owns the HistoryRows; rows_ casts the base's Rows() back to that type, which holds
// because this constructor is what passes it in.
TTubeHistory::TTubeHistory(const PreferenceValues& preferences, std::string programDir,
                           RegionalFormats formats, QWidget* parent)
    : TScanWindow(std::make_unique<HistoryRows>(preferences.GetCodePage()), "tbHistory", parent),
      preferences_(preferences), programDir_(std::move(programDir)), formats_(std::move(formats)),
      rows_(static_cast<HistoryRows*>(&TScanWindow::Rows())) {
    setObjectName(QStringLiteral("TubeHistory"));
    setWindowTitle(tr("Tube History"));
    setAccessibleName(windowTitle());

    auto* tubeGroup = Named(new QGroupBox(tr(" Tube "), this), "TubeChoiceGroup");
    rbReadTube = Named(new QRadioButton(tubeGroup), "rbReadTube");
    rbTagId = Named(new QRadioButton(tr("&TAG ID"), tubeGroup), "rbTagId");
    edTagId = Edit(tubeGroup, preferences_.GetCodePage(), "edTagId");
    edTagId->setAccessibleName(tr("TAG ID"));
    rbTube = Named(new QRadioButton(tr("Tube Letter/&Number"), tubeGroup), "rbTube");
    edTubeLetter = Edit(tubeGroup, preferences_.GetCodePage(), "edTubeLetter", 1, 34);
    edTubeLetter->setAccessibleName(tr("Tube Letter"));
    edTubeNumber = Edit(tubeGroup, preferences_.GetCodePage(), "edTubeNumber", kTypedNumberLength);
    edTubeNumber->setAccessibleName(FromProgramText(TagFieldInfoOf(TagField::TubeNumber).label));
    // Runs after the edit boxes exist, because it reads them; with an empty tube it disables the
    // read-tube button and labels it "none read yet".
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

    bnShow = Button(this, "bnShow", tr("&Show History"));
    bnShow->setDefault(true);
    auto* actions = new QHBoxLayout;
    actions->addWidget(bnShow);
    actions->addWidget(CancelButton());
    actions->addWidget(ProgressBar(), 1);
    actions->addStretch();

    QTableView* table = Table();
    table->setAccessibleName(tr("Tube History Rows"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tubeGroup);
    layout->addLayout(actions);
    layout->addWidget(table, 1);
    layout->addWidget(SummaryLabel());
    layout->addLayout(BottomRow());
    resize(1100, 560);

    // Typing in a box selects its radio button, so the typed text is what ChosenTube goes on to
    // use.
    ConnectGuarded(edTagId, &QLineEdit::textEdited, this, [this] { rbTagId->setChecked(true); });
    ConnectGuarded(edTubeLetter, &QLineEdit::textEdited, this,
                   [this] { rbTube->setChecked(true); });
    ConnectGuarded(edTubeNumber, &QLineEdit::textEdited, this,
                   [this] { rbTube->setChecked(true); });
    ConnectGuarded(bnShow, &QPushButton::clicked, this, [this] { ShowHistory(); });
    ConnectGuarded(ExportButton(), &QPushButton::clicked, this, [this] { ExportClick(); });

    QWidget* const order[] = {rbReadTube,   rbTagId,        edTagId,        rbTube,
                              edTubeLetter, edTubeNumber,   bnShow,         CancelButton(),
                              table,        SummaryLabel(), ExportButton(), CloseButton()};
    // Chains each control to the next in the array, fixing the Tab order from the tube choice down
    // to Close.
    for (std::size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);

    SetSummary(tr("Choose a tube and press Show History."));
}

TTubeHistory::~TTubeHistory() {
    AbandonScan();
}

const std::vector<HistoryRow>& TTubeHistory::Rows() const {
    return rows_->Rows();
}

void TTubeHistory::SetReadTube(const ReadTube& tube) {
    readTube_ = tube;
    // Only a TAG ID or a number counts as a read tube, so a tube with just a letter disables the
    // choice.
    haveReadTube_ = !TrimText(tube.tagId).empty() || !TrimText(tube.number).empty();
    // A tag that carries no tube description reads as letter "" and number
    // "0": then only its TAG ID names it.
    const std::string letter = TrimText(tube.letter);
    const std::string number = TrimText(tube.number);
    // Letter "" with number "0" is not described; with TAG ID "X1" the label then reads only "TAG
    // ID X1".
    const bool described = !letter.empty() || (!number.empty() && number != "0");
    QStringList parts;
    if (described)
        parts << FromCodePage(preferences_.GetCodePage(), letter + number);
    if (!TrimText(tube.tagId).empty())
        parts
            << tr("TAG ID %1").arg(FromCodePage(preferences_.GetCodePage(), TrimText(tube.tagId)));
    if (!haveReadTube_)
        parts = QStringList{tr("none read yet")};
    const QString text = tr("&Last read tube: %1").arg(parts.join(QStringLiteral(", ")));
    rbReadTube->setText(text);
    rbReadTube->setAccessibleName(QString(text).remove(QLatin1Char('&')));
    rbReadTube->setEnabled(haveReadTube_);
    const bool nothingTyped = edTagId->text().isEmpty() && edTubeNumber->text().isEmpty();
    // The read tube is chosen when both the TAG ID and tube number boxes are empty or it was
    // already chosen; if no tube was read, a stale read-tube choice falls back to TAG ID.
    if (haveReadTube_ && (nothingTyped || rbReadTube->isChecked()))
        rbReadTube->setChecked(true);
    else if (!haveReadTube_ && rbReadTube->isChecked())
        rbTagId->setChecked(true);
}

TubeKey TTubeHistory::ChosenTube() const {
    // The stored tube is used only while one was read, even if the button is still checked.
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
    // The TAG ID arrives in the code page and is converted to UTF-8 for the box, then searched at
    // once.
    edTagId->setText(QString::fromStdString(preferences_.GetCodePage().ToUtf8(tagId)));
    rbTagId->setChecked(true);
    show();
    raise();
    activateWindow();
    ShowHistory();
}

void TTubeHistory::ShowHistory() {
    // A tube that cannot be named stops here, with nothing changed.
    const TubeKey key = ChosenTube();
    // The rows, the dropped-rows state and the counts are reset before the key is checked, so an
    // invalid key leaves an empty table.
    rows_->Clear();
    RowsDropped();
    counts_ = {};
    if (!key.Valid()) {
        // Stops a scan that may still be running, so it posts no more rows into the cleared table.
        CancelScan();
        SetSummary(tr("Type a TAG ID, or a tube letter and number."));
        return;
    }
    // The same folder and names as the CSV log writes to.
    const std::string folder = preferences_.GetCodePage().ToUtf8(preferences_.GetLogPath());
    const std::string base = preferences_.GetCodePage().ToUtf8(preferences_.GetBasename());
    SetSummary(tr("Reading the log files..."));
    // The scan holds copies of all it reads and never touches the window:
    // `this` only goes into the tasks it posts, which run on the GUI thread
    // and only while the scan is still this window's.
    StartScan([this, folder, base, key, programDir = programDir_,
               readFile = readFile_](ScanRunner::Scan& scan) -> ScanRunner::Task {
        // Local to each scan and captured by reference; the callbacks run only inside
        // ScanTubeHistory below, while it still exists.
        int shownPercent = -1;
        HistoryScanCallbacks callbacks;
        callbacks.readFile = readFile;
        callbacks.rows = [&](std::vector<HistoryRow>& day) {
            // Moved into a shared_ptr so the posted task can be copied yet still hand the whole
            // batch to Add, which moves it into the table.
            auto batch = std::make_shared<std::vector<HistoryRow>>(std::move(day));
            scan.Post(
                [this, batch] { RowsArrived([this, batch] { rows_->Add(std::move(*batch)); }); });
        };
        callbacks.progress = [&](int done, int total) {
            // An integer percent, e.g. 3 of 8 files gives 37; a total of 0 counts as done, and a
            // repeated percent posts nothing.
            const int percent = total > 0 ? done * 100 / total : 100;
            if (percent == shownPercent)
                return;
            shownPercent = percent;
            scan.Post([this, done, total] { ShowProgress(done, total); });
        };
        HistoryScanResult result = ScanTubeHistory(folder, base, key, ListNamesIn(programDir),
                                                   callbacks, scan.AbandonedFlag());
        // The returned task runs on the GUI thread and hands the whole result to Finished.
        return [this, result = std::move(result)] { Finished(result); };
    });
}

void TTubeHistory::ShowRowsSoFar() {
    SetSummary(tr("Reading the log files... %1 rows so far").arg(rows_->Size()));
}

void TTubeHistory::Finished(const HistoryScanResult& result) {
    // ScanFinished runs first, before the counts and summary are stored and ScanEnded is emitted.
    ScanFinished();
    counts_ = result.counts;
    // An unreadable folder shows the folder and the reason and leaves the columns as they were.
    if (result.status == HistoryScanResult::Status::FolderUnreadable) {
        SetSummary(tr("The log folder \"%1\" could not be read: %2")
                       .arg(FromCodePage(preferences_.GetCodePage(), preferences_.GetLogPath()),
                            QString::fromStdString(result.reason)));
    } else {
        Table()->resizeColumnsToContents();
        // The summary is built from every row held and the scan's counts, then converted from the
        // code page for display.
        SetSummary(ShownFromCodePage(
            preferences_.GetCodePage(),
            HistorySummaryText(SummarizeHistory(rows_->Rows(), formats_), counts_)));
    }
    emit ScanEnded();
}

void TTubeHistory::ShowCancelled() {
    SetSummary(tr("Cancelled: %1 rows found before the scan was stopped.").arg(rows_->Size()));
}

bool TTubeHistory::ExportTo(const QString& path, QString* error) {
    // A header line, then one line per row held, each ending in kCsvLineEnd; with no rows the file
    // holds only the header.
    std::string bytes(kCsvHeader);
    bytes += kCsvLineEnd;
    for (const HistoryRow& row : rows_->Rows()) {
        bytes += CsvRowText(row.fields);
        bytes += kCsvLineEnd;
    }
    return WriteExport(path, bytes, error);
}

void TTubeHistory::ExportClick() {
    ExportThroughDialog(
        *this, tr("Export Tube History"), QStringLiteral("TubeHistory.csv"), tr("The history"),
        [this](const QString& path, QString* error) { return ExportTo(path, error); });
}

void TTubeHistory::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Focus goes to the box that belongs to the checked choice; for letter and number it is the
    // number box.
    RunGuarded(this, [this] {
        if (rbReadTube->isChecked())
            rbReadTube->setFocus();
        else if (rbTube->isChecked())
            edTubeNumber->setFocus();
        else
            edTagId->setFocus();
    });
}

} // namespace qx
