/*
 * Supplies the two record sources behind the log table windows: the tube register and the sampling
 * runs. TableSource keeps the rows together with their one-line shown texts, and it records which
 * rows were overwritten until TakeReplaced collects them. Each PrepareScan clears the rows and
 * returns a scan body. The body hands batches back through hooks.deliver, and the delivered tasks
 * store the rows. Register filters act on rows already read, through Shown. Run filters are read
 * when the scan is prepared, so they decide which rows are read.
 */
#include "quendrix/app/RecordSource.h"
#include "quendrix/base/Text.h"
#include "quendrix/qtsupport/ErrorBox.h"
#include "quendrix/qtsupport/QtText.h"
#include "quendrix/qtsupport/WindowControls.h"
#include "quendrix/records/SampleRuns.h"
#include "quendrix/records/TubeRegister.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSpinBox>
#include <unordered_map>
#include <utility>

namespace qx {

namespace {

// A text as a table cell shows it: one line.
QString CellText(const CodePage& codePage, const std::string& bytes) {
    // Converts the bytes from the log's code page before the line breaks are flattened.
    QString text = ShownFromCodePage(codePage, bytes);
    // CRLF is replaced first, so "a\r\nb" becomes "a b" and not "a  b" with two spaces.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

// What both tables share: their rows, each with its texts as shown, kept
// when the row is stored so that painting and sorting need not make them.
template <class Entry, class Column> class TableSource : public RecordSource {
public:
    using TextsOf = std::vector<std::string> (*)(const Entry&);
    using CompareOf = int (*)(const Entry&, const Entry&, Column);

    // Only a view of the column table is kept, so the table must outlive the source; both callers
    // pass a named column table.
    TableSource(const CodePage& codePage, RecordCaptions captions,
                std::span<const RecordColumn> columns, TextsOf texts, CompareOf compare)
        : codePage_(codePage), captions_(std::move(captions)), columns_(columns), texts_(texts),
          compare_(compare) {}

    const RecordCaptions& Captions() const override { return captions_; }
    std::span<const RecordColumn> Columns() const override { return columns_; }
    std::size_t Size() const override { return entries_.size(); }
    // Texts rebuilds the texts from the entry on every call, while ShownTexts returns the cached
    // one-line form made in Put.
    std::vector<std::string> Texts(std::size_t i) const override { return texts_(entries_[i]); }
    const QStringList& ShownTexts(std::size_t i) const override { return shown_[i]; }
    // The column index is cast straight to the table's column enum, so it must name one of this
    // table's columns.
    int Compare(std::size_t a, std::size_t b, std::size_t column) const override {
        return compare_(entries_[a], entries_[b], static_cast<Column>(column));
    }
    // std::exchange hands over the list and leaves it empty, so each replacement is reported only
    // once.
    std::vector<std::size_t> TakeReplaced() override { return std::exchange(replaced_, {}); }

protected:
    // Stores `entry` at `at`, or after the others when `at` is Size().
    void Put(std::size_t at, Entry entry) {
        QStringList shown;
        for (const std::string& text : texts_(entry))
            shown << CellText(codePage_, text);
        // at must not exceed Size(). An appended row is not listed as replaced, because the model
        // learns of new rows from the size growing.
        if (at == entries_.size()) {
            entries_.push_back(std::move(entry));
            shown_.push_back(std::move(shown));
        } else {
            entries_[at] = std::move(entry);
            shown_[at] = std::move(shown);
            // A row overwritten twice before TakeReplaced is listed twice.
            replaced_.push_back(at);
        }
    }
    void ClearRows() {
        entries_.clear();
        shown_.clear();
        // Cleared with the rows so no old index points past the new, shorter table.
        replaced_.clear();
    }
    const Entry& At(std::size_t i) const { return entries_[i]; }

    // The code page of the log's texts, and of what the filters type.
    const CodePage codePage_;

private:
    RecordCaptions captions_;
    std::span<const RecordColumn> columns_;
    TextsOf texts_;
    CompareOf compare_;
    std::vector<Entry> entries_;
    std::vector<QStringList> shown_;
    std::vector<std::size_t> replaced_; // since TakeReplaced
};

// A filter that is on or off, with a count: a check box and a spin box whose
// name says what the count is.
struct CountFilter {
    QCheckBox* check;
    QSpinBox* count;

    // The count stays disabled until the check box is ticked. Its accessible name and suffix
    // repeat the unit, for example "days".
    CountFilter(QWidget* group, const char* checkName, const char* countName, const QString& text,
                const QString& unit, int value, int maximum)
        : check(Check(group, checkName, text)), count(Spin(group, countName, value, maximum, 60)) {
        count->setAccessibleName(check->accessibleName() + QStringLiteral(", ") + unit);
        count->setSuffix(QLatin1Char(' ') + unit);
        count->setEnabled(false);
        QObject::connect(check, &QCheckBox::toggled, count, &QSpinBox::setEnabled);
    }
    // An unticked box gives nullopt, whatever number the spin box still holds.
    std::optional<int> Value() const {
        return check->isChecked() ? std::optional<int>(count->value()) : std::nullopt;
    }
    // Both the tick and the count fire changed.
    void OnChange(QWidget* window, const std::function<void()>& changed) const {
        ConnectGuarded(check, &QCheckBox::toggled, window, changed);
        ConnectGuarded(count, &QSpinBox::valueChanged, window, changed);
    }
};

// --- the tube register --------------------------------------------------------

class RegisterSource final : public TableSource<TubeEntry, RegisterColumn> {
public:
    explicit RegisterSource(const CodePage& codePage)
        : TableSource(codePage,
                      {tr("Tube Register"), "TubeRegister", tr("Tube Register Rows"),
                       tr("&Refresh"), tr("tubes"), tr("Export Tube Register"),
                       QStringLiteral("TubeRegister.csv"), tr("Reading the log files...")},
                      kRegisterColumns, &RegisterTexts, &CompareEntries) {}

    // The status combo and the search edit take codePage_, the same code page the filters convert
    // their text into.
    QList<QWidget*> BuildFilters(QGroupBox* group, const QLocale&,
                                 std::function<void()> refilter) override {
        group->setTitle(tr(" Show Tubes "));
        openOlder_.emplace(group, "cbOpenOlder", "seOpenOlder", tr("O&pen sample older than"),
                           tr("days"), 7, 9999);
        cycles_.emplace(group, "cbCyclesAtLeast", "seCyclesAtLeast", tr("&Thermal cycles at least"),
                        tr("cycles"), 100, 99999);
        notSeen_.emplace(group, "cbNotSeenFor", "seNotSeenFor", tr("&Not seen for"), tr("days"), 30,
                         9999);
        status_ = TypingCombo(group, codePage_, "cbStatus", {}, -1);
        // Must come after status_ exists, because SetStatusNames returns early on null. It leaves
        // only the blank item until the names arrive.
        SetStatusNames({});
        search_ = Edit(group, codePage_, "edSearch");
        search_->setPlaceholderText(tr("TAG ID, tube or sample ref"));

        auto* grid = new QGridLayout(group);
        grid->addWidget(openOlder_->check, 0, 0);
        grid->addWidget(openOlder_->count, 0, 1);
        grid->addWidget(cycles_->check, 1, 0);
        grid->addWidget(cycles_->count, 1, 1);
        grid->addWidget(notSeen_->check, 2, 0);
        grid->addWidget(notSeen_->count, 2, 1);
        grid->addWidget(LabelFor(tr("Stat&us"), status_, group), 0, 3);
        grid->addWidget(status_, 0, 4);
        grid->addWidget(LabelFor(tr("&Search"), search_, group), 1, 3);
        grid->addWidget(search_, 1, 4);
        grid->setColumnMinimumWidth(2, 24);
        grid->setColumnStretch(4, 1);

        // The widgets are read into filter_ before refilter runs, so the proxy asks Shown with the
        // new filter.
        auto changed = [this, refilter] {
            ReadFilter();
            refilter();
        };
        // The three optionals were just engaged above, so dereferencing them here is sound.
        for (const CountFilter* filter : {&*openOlder_, &*cycles_, &*notSeen_})
            filter->OnChange(group, changed);
        ConnectGuarded(status_, &QComboBox::currentTextChanged, group, changed);
        ConnectGuarded(search_, &QLineEdit::textChanged, group, changed);
        return {openOlder_->check, openOlder_->count, cycles_->check, cycles_->count,
                notSeen_->check,   notSeen_->count,   status_,        search_};
    }

    void SetStatusNames(const std::vector<std::string>& names) override {
        if (!status_)
            return;
        // The shown text is saved and put back after the refill, so a typed status survives even
        // when the new list does not contain it.
        const QString typed = status_->currentText();
        status_->clear();
        status_->addItem(QString());
        for (const std::string& name : names)
            status_->addItem(FromCodePage(codePage_, name));
        status_->setCurrentText(typed);
    }

    // Rows and byTag_ are cleared together, so every index in byTag_ stays a valid row.
    ScanBody PrepareScan() override {
        ClearRows();
        byTag_.clear();
        // `this` goes only into the tasks delivered, which run on the GUI
        // thread while the scan is the window's.
        return [this](const RecordScanOptions& options, const RecordScanHooks& hooks) {
            RegisterScanCallbacks callbacks;
            // The batch is moved into a shared pointer because the delivered task must be
            // copyable. The scan side keeps nothing that Store later touches.
            callbacks.tubes = [&](std::vector<TubeEntry>& changed) {
                auto batch = std::make_shared<std::vector<TubeEntry>>(std::move(changed));
                hooks.deliver([this, batch] {
                    for (TubeEntry& entry : *batch)
                        Store(std::move(entry));
                });
            };
            callbacks.progress = hooks.progress;
            const RegisterScanResult result =
                ScanTubeRegister(FolderStoreOf(options), options, callbacks, hooks.cancel);
            // Pairs the scan's outcome with the summary text built from its counts.
            return RecordScanEnd{result.scan,
                                 RegisterSummaryText(result.summary, result.scan.counts)};
        };
    }

    void SetNow(const CivilDateTime& now) override { now_ = now; }
    // A filter text that the code page cannot hold hides every row. Otherwise the entry is matched
    // against now_, as last set by SetNow.
    bool Shown(std::size_t i) const override {
        return problem_.isEmpty() && filter_.Matches(At(i), now_);
    }
    QString FilterProblem() const override { return problem_; }
    std::optional<std::string> TagIdOf(std::size_t i) const override { return At(i).tagId; }

private:
    // An entry replaces the one of its tube: the scan hands on a tube again
    // whenever it had rows since.
    void Store(TubeEntry entry) {
        // A new tag maps to Size(), so Put appends the entry; a known tag keeps its index, so Put
        // overwrites it. For example, tags X and Y are stored as rows 0 and 1, and a later X
        // overwrites row 0 and lists 0 as replaced.
        const auto [found, added] = byTag_.try_emplace(entry.tagId, Size());
        Put(found->second, std::move(entry));
    }

    void ReadFilter() {
        filter_.openOlderThanDays = openOlder_->Value();
        filter_.thermalCyclesAtLeast = cycles_->Value();
        filter_.notSeenForDays = notSeen_->Value();
        // Cleared before both texts are converted, so only the first unstorable text, status
        // before search, gives the reason.
        problem_.clear();
        filter_.status = FilterText(status_->currentText(), "The status");
        filter_.search = FilterText(search_->text(), "The search");
        filter_.codePage = codePage_;
    }

    // A filter's text as the log would hold it. A character the code page
    // cannot hold is in no row of the log: the text matches no tube, and the
    // window says why (a box is given such a text by other means than typing,
    // which refuses it).
    std::string FilterText(const QString& text, const std::string& subject) {
        // Text the code page can hold becomes its trimmed bytes. Anything else becomes empty, and
        // problem_ makes Shown reject every row.
        if (const std::optional<std::string> bytes = ToCodePage(codePage_, text))
            return TrimText(*bytes);
        if (problem_.isEmpty())
            problem_ = FromSystemText(
                EUnstorableText(subject, FirstUnheld(codePage_, text), TextPlace::CsvLog).what());
        return {};
    }

    std::optional<CountFilter> openOlder_, cycles_, notSeen_;
    QComboBox* status_ = nullptr;
    QLineEdit* search_ = nullptr;
    RegisterFilter filter_;
    QString problem_; // why the filters match no tube
    CivilDateTime now_;
    std::unordered_map<std::string, std::size_t> byTag_;
};

// --- the sampling runs ----------------------------------------------------------

// The tube a typed text names: a letter and a number ("A42", "A 42", "42"),
// else a TAG ID; nothing for a blank text.
std::optional<TubeKey> TypedTube(const QString& typed, const CodePage& codePage) {
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    static const QRegularExpression letterNumber(QStringLiteral("^(\\p{L}?)\\s*([0-9]+)$"));
    const QRegularExpressionMatch match = letterNumber.match(text);
    if (match.hasMatch())
        return TubeKey::ForTube(
            ToCodePage(codePage, match.captured(1), "The tube letter", TextPlace::CsvLog),
            match.captured(2).toStdString(), codePage);
    return TubeKey::ForTag(ToCodePage(codePage, text, "The tube", TextPlace::CsvLog));
}

class RunsSource final : public TableSource<SampleRun, RunColumn> {
public:
    explicit RunsSource(const CodePage& codePage)
        : TableSource(codePage,
                      {tr("Sample Runs"), "SampleRuns", tr("Sample Runs Rows"), tr("&Show Runs"),
                       tr("sampling runs"), tr("Export Sample Runs"),
                       QStringLiteral("SampleRuns.csv"), tr("Reading the log files...")},
                      kRunColumns, &RunTexts, &CompareRuns) {}

    // The refilter callback is not used, because these filters only take effect at the next scan.
    QList<QWidget*> BuildFilters(QGroupBox* group, const QLocale& locale,
                                 std::function<void()>) override {
        // These choose which rows are read: they count from the next Show Runs.
        group->setTitle(tr(" Runs to Show "));
        // The dates default to the last 30 days up to today, and both pickers stay disabled until
        // their box is ticked.
        const QDate today = QDate::currentDate();
        fromCheck_ = Check(group, "cbFrom", tr("&From"));
        from_ = DatePicker(group, "dpFrom", locale, today.addDays(-30));
        from_->setAccessibleName(tr("From date"));
        toCheck_ = Check(group, "cbTo", tr("&To"));
        to_ = DatePicker(group, "dpTo", locale, today);
        to_->setAccessibleName(tr("To date"));
        for (auto [check, picker] : {std::pair{fromCheck_, from_}, std::pair{toCheck_, to_}}) {
            picker->setEnabled(false);
            QObject::connect(check, &QCheckBox::toggled, picker, &QDateEdit::setEnabled);
        }
        tube_ = Edit(group, codePage_, "edTube");
        tube_->setPlaceholderText(tr("A42 or a TAG ID"));
        sampleRef_ = Edit(group, codePage_, "edSampleRef");

        auto* grid = new QGridLayout(group);
        grid->addWidget(fromCheck_, 0, 0);
        grid->addWidget(from_, 0, 1);
        grid->addWidget(toCheck_, 1, 0);
        grid->addWidget(to_, 1, 1);
        grid->addWidget(
            LabelFor(tr("T&ube"), tube_, group, tr("Tube (letter and number, or TAG ID)")), 0, 3);
        grid->addWidget(tube_, 0, 4);
        grid->addWidget(LabelFor(tr("Sample &Ref"), sampleRef_, group), 1, 3);
        grid->addWidget(sampleRef_, 1, 4);
        grid->setColumnMinimumWidth(2, 24);
        grid->setColumnStretch(4, 1);
        return {fromCheck_, from_, toCheck_, to_, tube_, sampleRef_};
    }

    // The filter is read from the widgets now and copied into the body, so edits made during a
    // scan wait for the next Show Runs.
    ScanBody PrepareScan() override {
        RunFilter filter;
        auto day = [](const QDate& date) {
            // Only the date parts are filled; the remaining fields keep their defaults.
            return CivilDateTime{date.year(), date.month(), date.day()};
        };
        if (fromCheck_->isChecked())
            filter.from = day(from_->date());
        if (toCheck_->isChecked())
            filter.to = day(to_->date());
        filter.tube = TypedTube(tube_->text(), codePage_);
        filter.sampleRef = TrimText(
            ToCodePage(codePage_, sampleRef_->text(), "The sample ref", TextPlace::CsvLog));
        filter.codePage = codePage_;
        ClearRows();
        // `this` goes only into the tasks delivered, which run on the GUI
        // thread while the scan is the window's.
        return [this, filter](const RecordScanOptions& options, const RecordScanHooks& hooks) {
            RunsScanCallbacks callbacks;
            // Runs are appended in the order they arrive and never replace each other, so no run
            // is ever reported as replaced.
            callbacks.runs = [&](std::vector<SampleRun>& runs) {
                auto batch = std::make_shared<std::vector<SampleRun>>(std::move(runs));
                hooks.deliver([this, batch] {
                    for (SampleRun& run : *batch)
                        Put(Size(), std::move(run));
                });
            };
            callbacks.progress = hooks.progress;
            const RunsScanResult result =
                ScanSampleRuns(FolderStoreOf(options), options, filter, callbacks, hooks.cancel);
            return RecordScanEnd{result.scan, RunsSummaryText(result.summary, result.scan.counts)};
        };
    }

    // Every row read is shown, because the filtering was done during the scan.
    bool Shown(std::size_t) const override { return true; }
    std::optional<std::string> TagIdOf(std::size_t i) const override {
        // A run with no TAG ID has no tube history to open.
        if (At(i).tagId.empty())
            return std::nullopt;
        return At(i).tagId;
    }

private:
    QCheckBox* fromCheck_ = nullptr;
    QDateEdit* from_ = nullptr;
    QCheckBox* toCheck_ = nullptr;
    QDateEdit* to_ = nullptr;
    QLineEdit* tube_ = nullptr;
    QLineEdit* sampleRef_ = nullptr;
};

} // namespace

// Both factories fit the function-pointer parameter that LogWindows passes to ShowRecordWindow.
std::unique_ptr<RecordSource> MakeRegisterSource(const CodePage& codePage) {
    return std::make_unique<RegisterSource>(codePage);
}

std::unique_ptr<RecordSource> MakeRunsSource(const CodePage& codePage) {
    return std::make_unique<RunsSource>(codePage);
}

} // namespace qx
