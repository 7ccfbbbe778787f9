/*
 * Tags a run of new tubes from a template of field values, a first number, a count and a
 * clear-sample option. The bound controls are paired with their fields in fields_; Batch builds a
 * TubeBatch from them on first use, and any change to them drops batch_ so the next step starts a
 * new batch. Steps come from the Next Tube button or, with hands-free ticked, from poll_; RunStep
 * runs each through context_.run and Show turns the BatchStep into list rows and status text. A
 * close asked for during a step waits for it, and the tubes done are kept in done_ for CSV export.
 */
#include "quendrix/app/TTagNewTubes.h"

#include "quendrix/app/ControlBinding.h"
#include "quendrix/app/TScanWindow.h"
#include "quendrix/base/LocalClock.h"
#include "quendrix/log/CsvFormat.h"
#include "quendrix/qtsupport/ErrorBox.h"
#include "quendrix/qtsupport/ProgramName.h"
#include "quendrix/qtsupport/QtText.h"
#include "quendrix/qtsupport/WindowControls.h"
#include "quendrix/records/RecordTable.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <array>

namespace qx {

namespace {

// The list of tubes done, as shown and exported.
constexpr std::array<RecordColumn, 6> kDoneColumns = {{
    {kCsvColumns[CsvTubeLetter].name, RecordColumn::Kind::Text, false},
    {kCsvColumns[CsvTubeNumber].name, RecordColumn::Kind::Number, false},
    {"TAG ID", RecordColumn::Kind::Text, false},
    {"Outcome", RecordColumn::Kind::Text, false},
    {"Reason", RecordColumn::Kind::Text, false},
    {"Time", RecordColumn::Kind::Time, false},
}};

// The highest number a tag's tube number holds.
constexpr int kMaxTubeNumber = 0xFFFFFF;

} // namespace

TTagNewTubes::TTagNewTubes(TagNewTubesContext context, QWidget* parent)
    : QDialog(parent), context_(std::move(context)) {
    setObjectName(QStringLiteral("TagNewTubes"));
    setWindowTitle(QString::fromLatin1(kCaption));
    Build();
    // Created after Build but not started; cbHandsFreeClick starts and stops it.
    poll_ = new QTimer(this);
    poll_->setObjectName(QStringLiteral("PollTimer"));
    // The batch keeps its reads at least this far apart; the timer asks no
    // more often.
    poll_->setInterval(TubeBatch::kPollIntervalMs);
    // Never early: a tick before the interval is over would find the batch
    // not due and leave a whole interval without a look.
    poll_->setTimerType(Qt::PreciseTimer);
    ConnectGuarded(poll_, &QTimer::timeout, this, [this] { PollTimer(); });
}

TTagNewTubes::~TTagNewTubes() = default;

void TTagNewTubes::Build() {
    const CodePage& cp = context_.codePage;
    auto* templateGroup =
        Named(new QGroupBox(QStringLiteral(" Tube Template "), this), "TemplateGroup");
    auto* grid = new QGridLayout(templateGroup);
    int row = 0;
    // Only controls added this way go into fields_; first number, count and the clear box are read
    // apart in Batch.
    const auto add = [&](const QString& label, QWidget* control, TagField field) {
        fields_.emplace_back(control, field);
        AddRow(grid, row, label, control);
    };
    const auto list = [&](const char* name, TagField field) {
        // -1 leaves the combo with no choice until Open shows the template's value.
        return FixedWidth(Combo(templateGroup, name, context_.listItems(field), -1));
    };
    auto* letter = Edit(templateGroup, cp, "TubeLetter", 1, 34);
    add(QStringLiteral("Tube L&etter"), letter, TagField::TubeLetter);
    edFirstNumber_ = Spin(templateGroup, "FirstNumber", 1, kMaxTubeNumber, 90);
    AddRow(grid, row, QStringLiteral("&First Number"), edFirstNumber_);
    // 0 is shown as "No limit", and Batch then leaves settings.count unset.
    edCount_ = Spin(templateGroup, "TubeCount", 0, 9999, 90);
    edCount_->setSpecialValueText(QStringLiteral("No limit"));
    AddRow(grid, row, QStringLiteral("How man&y"), edCount_);
    add(QStringLiteral("&Tube Type"), list("TubeType", TagField::TubeType), TagField::TubeType);
    add(QStringLiteral("&Adsorbent Packing"), list("Adsorbent", TagField::Adsorbent),
        TagField::Adsorbent);
    add(QStringLiteral("&Packing Date"),
        DatePicker(templateGroup, "PackingDate", context_.locale, QDate(2000, 1, 1)),
        TagField::PackingDate);
    add(QStringLiteral("T&hermal Cycles"), Spin(templateGroup, "ThermalCycles", 0, 0xFFFF, 90),
        TagField::ThermalCycles);
    add(QStringLiteral("TD &Method"), list("TDMethod", TagField::TDMethod), TagField::TDMethod);
    auto* ratio = Named(new QLineEdit(templateGroup), "PressureRatio");
    // Qt's mask of one digit, a point and three digits, with blanks drawn as "_".
    ratio->setInputMask(QStringLiteral("#.###;_"));
    ratio->setFixedWidth(70);
    add(QStringLiteral("Pressure &Ratio"), ratio, TagField::PressureRatio);
    add(QStringLiteral("Tube &Status"), list("TubeStatus", TagField::TubeStatus),
        TagField::TubeStatus);
    cbClearSample_ =
        Check(templateGroup, "cbClearSampleWrite", QStringLiteral("C&lear Sample Info on Write?"));
    grid->addWidget(cbClearSample_, row++, 0, 1, 2);

    cbHandsFree_ = Check(this, "cbHandsFree", QStringLiteral("&Write when a new tag is placed"));
    bnNextTube_ = Button(this, "bnNextTube", QStringLiteral("&Next Tube"));
    bnNextTube_->setDefault(true);
    lbStatus_ = Named(new QLabel(this), "lbStatus");
    lbStatus_->setAccessibleName(QStringLiteral("Status"));
    lbStatus_->setWordWrap(true);

    lvTubes_ = Named(new QTableWidget(0, static_cast<int>(kDoneColumns.size()), this), "lvTubes");
    QStringList headers;
    for (const RecordColumn& column : kDoneColumns)
        headers << QString::fromLatin1(column.header.data(),
                                       static_cast<qsizetype>(column.header.size()));
    lvTubes_->setHorizontalHeaderLabels(headers);
    lvTubes_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvTubes_->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvTubes_->horizontalHeader()->setStretchLastSection(true);
    lvTubes_->verticalHeader()->hide();
    auto* listLabel = LabelFor(QStringLiteral("Tubes &done"), lvTubes_, this);

    bnExport_ = Button(this, "bnExport", QStringLiteral("E&xport..."));
    bnExport_->setAutoDefault(false);
    bnClose_ = Button(this, "bnClose", QStringLiteral("&Close"));
    bnClose_->setAutoDefault(false);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(templateGroup);
    layout->addWidget(cbHandsFree_);
    layout->addLayout(HBox({bnNextTube_, lbStatus_}));
    layout->addWidget(listLabel);
    layout->addWidget(lvTubes_, 1);
    layout->addLayout(HBox({bnExport_, nullptr, bnClose_}));

    // Tab goes down the template, then to the box, the key, the list and
    // the buttons at the foot.
    QList<QWidget*> order;
    // The letter, the first control in fields_, is followed by first number and count, then the
    // rest of fields_ in order.
    order << letter << edFirstNumber_ << edCount_;
    for (const auto& [control, field] : fields_)
        if (control != letter)
            order << control;
    order << cbClearSample_ << cbHandsFree_ << bnNextTube_ << lvTubes_ << bnExport_ << bnClose_;
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);

    // Any change to what the batch is made of starts a new batch (the list
    // stays).
    for (const auto& [control, field] : fields_)
        OnControlChange(control, this, [this] { batch_.reset(); });
    // Show sets the first number with signals blocked, so its own update after a step does not
    // start a new batch.
    for (QSpinBox* spin : {edFirstNumber_, edCount_})
        connect(spin, &QSpinBox::valueChanged, this, [this] { batch_.reset(); });
    connect(cbClearSample_, &QCheckBox::toggled, this, [this] { batch_.reset(); });
    ConnectGuarded(bnNextTube_, &QPushButton::clicked, this, [this] { bnNextTubeClick(); });
    ConnectGuarded(cbHandsFree_, &QCheckBox::toggled, this,
                   [this] { cbHandsFreeClick(cbHandsFree_->isChecked()); });
    ConnectGuarded(bnExport_, &QPushButton::clicked, this, [this] { bnExportClick(); });
    ConnectGuarded(bnClose_, &QPushButton::clicked, this, [this] { close(); });
    // Off until the first tube reaches the list.
    bnExport_->setEnabled(false);
    resize(520, 640);
}

void TTagNewTubes::Open(const FormState& form) {
    // Each Open takes a fresh template and starts a new batch, but the list of tubes done stays.
    template_ = form;
    // A form that never held a tube shows the tag's first day as its packing
    // date; new tubes are packed now, not in 2000.
    if (template_.record.PackingDate.Date() == CivilDateTime{})
        template_.record.PackingDate = LocalNow().Date();
    for (const auto& [control, field] : fields_)
        ShowControl(control, BindField(field), template_, context_.codePage);
    const QSignalBlocker blockClear(cbClearSample_);
    cbClearSample_->setChecked(form.clearSampleOnWrite);
    // Opening always starts in manual mode; unticking stops any polling left running.
    cbHandsFree_->setChecked(false);
    batch_.reset();
    SetStatus(QStringLiteral("Place a tube on the unit and press Next Tube."));
    show();
    raise();
    activateWindow();
    bnNextTube_->setFocus();
}

bool TTagNewTubes::Polling() const {
    return poll_->isActive();
}

TubeBatch& TTagNewTubes::Batch() {
    // The controls are written into template_ only when a batch is built, so the batch uses the
    // values as they stand at its first step.
    if (!batch_) {
        for (const auto& [control, field] : fields_)
            StoreControl(control, BindField(field), template_, context_.codePage);
        // The mask holds a bit for each bound field, all of which RefuseUnstorableText checks.
        TagFieldMask fields = 0;
        for (const auto& [control, field] : fields_)
            fields |= FieldBit(field);
        // A text the code page cannot hold is refused before anything is sent.
        RefuseUnstorableText(template_, {.onTag = fields, .csvRow = true});
        BatchSettings settings;
        settings.tube = template_.record;
        settings.listText = template_.listText;
        settings.clearSample = cbClearSample_->isChecked();
        settings.firstNumber = edFirstNumber_->value();
        if (edCount_->value() > 0)
            settings.count = edCount_->value();
        batch_ = std::make_unique<TubeBatch>(context_.session, context_.dialogs, context_.time,
                                             context_.clock, context_.lookup, std::move(settings));
    }
    return *batch_;
}

void TTagNewTubes::bnNextTubeClick() {
    RunStep(false);
}

void TTagNewTubes::PollTimer() {
    if (!stepping_ && isVisible() && cbHandsFree_->isChecked())
        RunStep(true);
}

void TTagNewTubes::RunStep(bool polling) {
    // stepping_ keeps a second step from starting while one runs, whether from the button, a tick
    // or the tick box.
    if (stepping_)
        return;
    stepping_ = true;
    bnNextTube_->setEnabled(false);
    BatchStep step;
    step.kind = BatchStep::Kind::Busy; // unless the main window lets it run
    // The main window's busy guard holds the other operations meanwhile; an
    // error ends the step and is shown there.
    context_.run([this, polling, &step] {
        TubeBatch& batch = Batch();
        step = polling ? batch.Poll() : batch.Next();
    });
    stepping_ = false;
    bnNextTube_->setEnabled(true);
    Show(step);
    // A close asked for during the step is done now, after the step's result is shown.
    if (closePending_) {
        closePending_ = false;
        close();
    }
}

void TTagNewTubes::Show(const BatchStep& step) {
    const CodePage& cp = context_.codePage;
    if (step.entry)
        AddToList(*step.entry);
    QStringList notes;
    // Notes that begin with ": " lose those two characters.
    for (const std::string& note : step.notes)
        notes << FromCodePage(cp, note.rfind(": ", 0) == 0 ? note.substr(2) : note);
    switch (step.kind) {
    case BatchStep::Kind::Tube: {
        const BatchEntry& e = *step.entry;
        // Example: letter "B", number "7", tag ID "X1" and an empty reason give "B 7 X1: "
        // followed by the outcome text; a non-empty reason is appended in parentheses.
        notes << FromCodePage(cp, e.letter + " " + e.number + " " + e.tagId + ": " +
                                      OutcomeText(e.outcome) +
                                      (e.reason.empty() ? std::string() : " (" + e.reason + ")"));
        break;
    }
    case BatchStep::Kind::NoTag:
        // Hands-free reports no message for an empty unit, so the waiting text stays.
        if (!cbHandsFree_->isChecked())
            notes << QStringLiteral("No TAG on the unit.");
        break;
    case BatchStep::Kind::Complete:
        notes << QStringLiteral("All the tubes of the batch are done.");
        break;
    case BatchStep::Kind::UnitFailed:
        // The unit is gone: polling stops until the box is ticked again.
        cbHandsFree_->setChecked(false);
        // Any earlier notes are replaced by this message with the last note of the step, or by the
        // message alone when there is none.
        notes =
            QStringList{QStringLiteral("The unit did not answer: ") +
                        FromCodePage(cp, step.notes.empty() ? std::string() : step.notes.back())};
        break;
    case BatchStep::Kind::SameTag:
    case BatchStep::Kind::NotDue:
    case BatchStep::Kind::Busy:
        break;
    }
    if (batch_) {
        const QSignalBlocker block(edFirstNumber_);
        // The spin box follows the batch's next number, blocked so the change does not reset the
        // batch.
        edFirstNumber_->setValue(static_cast<int>(batch_->NextNumber()));
    }
    // A step with no notes leaves the last status text in place.
    if (!notes.isEmpty())
        SetStatus(notes.join(QLatin1Char('\n')));
    if (step.entry && !cbHandsFree_->isChecked())
        bnNextTube_->setFocus();
}

void TTagNewTubes::AddToList(const BatchEntry& entry) {
    done_.push_back(entry);
    const CodePage& cp = context_.codePage;
    const int r = lvTubes_->rowCount();
    lvTubes_->insertRow(r);
    // The texts follow kDoneColumns' order, as ExportText does from done_.
    const QStringList texts = {
        FromCodePage(cp, entry.letter), FromCodePage(cp, entry.number),
        FromCodePage(cp, entry.tagId),  QString::fromLatin1(OutcomeText(entry.outcome)),
        FromCodePage(cp, entry.reason), FromCodePage(cp, context_.time.DateTimeText(entry.at))};
    for (int c = 0; c < texts.size(); ++c)
        lvTubes_->setItem(r, c, new QTableWidgetItem(texts[c]));
    // Every column whole (a TAG ID, the time), the window widened for them
    // as far as the screen allows.
    lvTubes_->resizeColumnsToContents();
    WidenToShowColumns(*this, *lvTubes_);
    lvTubes_->scrollToBottom();
    bnExport_->setEnabled(true);
}

void TTagNewTubes::SetStatus(const QString& text) {
    lbStatus_->setText(text);
    // A screen reader reads the label's name and, as its value, the text.
    lbStatus_->setAccessibleDescription(text);
}

void TTagNewTubes::cbHandsFreeClick(bool ticked) {
    // Ticking while the window is hidden does nothing; unticking, including by Show after a unit
    // failure, stops the timer.
    if (ticked && isVisible()) {
        SetStatus(QStringLiteral("Waiting for a new tag..."));
        poll_->start();
        // The first look at once, then one each interval.
        RunStep(true);
    } else {
        poll_->stop();
    }
}

bool TTagNewTubes::ExportTo(const QString& path, QString* error) const {
    return WriteExport(path, ExportText(), error);
}

std::string TTagNewTubes::ExportText() const {
    // The rows come from done_ in the order they were done, with the same texts as the list shows.
    std::string text = RecordCsvHeader(kDoneColumns);
    text += kCsvLineEnd;
    for (const BatchEntry& e : done_) {
        const std::vector<std::string> texts = {e.letter, e.number,
                                                e.tagId,  OutcomeText(e.outcome),
                                                e.reason, context_.time.DateTimeText(e.at)};
        text += RecordCsvLine(kDoneColumns, texts);
        text += kCsvLineEnd;
    }
    return text;
}

void TTagNewTubes::bnExportClick() {
    ExportThroughDialog(
        *this, QStringLiteral("Export the tubes done"), QStringLiteral("New tubes.csv"),
        QStringLiteral("The tubes"),
        [this](const QString& path, QString* error) { return ExportTo(path, error); });
}

// While a step runs the close is refused and marked, and RunStep closes after the step. Otherwise
// polling stops and the box is unticked, so a reopened window starts in manual mode.
void TTagNewTubes::closeEvent(QCloseEvent* event) {
    // A tube's write is never cut: the window closes once it has ended.
    if (stepping_) {
        closePending_ = true;
        event->ignore();
        return;
    }
    poll_->stop();
    cbHandsFree_->setChecked(false);
    QDialog::closeEvent(event);
}

void TTagNewTubes::reject() {
    // Escape closes as the close box does, and waits for a tube as it does.
    if (stepping_) {
        closePending_ = true;
        return;
    }
    cbHandsFree_->setChecked(false);
    QDialog::reject();
}

void TTagNewTubes::hideEvent(QHideEvent* event) {
    // Minimising is not closing: polling goes on while the window is open.
    if (!event->spontaneous())
        poll_->stop();
    QDialog::hideEvent(event);
}

} // namespace qx
