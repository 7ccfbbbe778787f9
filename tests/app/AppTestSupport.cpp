/*
 * Shared test helpers: a field-by-field printer for TagRecord, control lookups by name, event-loop
 * waiting and typing, list-file writers, a driver that answers modal boxes, and a rig that builds
 * the main window. ModalDriver polls on a timer from the event loop, so it keeps answering boxes
 * while a test step sits in a nested modal loop. Scripted answers and dialog actions sit in queues
 * that are consumed in order. WindowRig builds the port map, preferences and CSV log first; Create
 * then makes the form, loads the settings and attaches the progress and password dialogs. Login
 * queues its dialog action before it triggers the menu item.
 */
#include "AppTestSupport.h"

#include "FindControl.h"

#include <QAbstractButton>
#include <QAction>
#include <QDeadlineTimer>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <stdexcept>

namespace qx {

// Walks kTagFields in TagField order, so a field added to the table prints without any change
// here. The output reads like {TagId=' ' TubeLetter='' TubeNumber='0' ...}: the first gap opens
// the brace and every later one is a space.
void PrintTo(const TagRecord& r, std::ostream* os) {
    const char* gap = "{";
    for (const TagFieldInfo& f : kTagFields) {
        *os << gap << f.name << '=';
        gap = " ";
        switch (f.kind) {
        case TagFieldKind::Text:
        case TagFieldKind::Number:
            *os << '\'' << r.*f.text << '\'';
            break;
        case TagFieldKind::Index:
            *os << r.*f.index;
            break;
        case TagFieldKind::Date:
        case TagFieldKind::Time:
            *os << (r.*f.moment).IsoTText();
            break;
        }
    }
    *os << '}';
}

} // namespace qx

namespace qx::test {

// A shorthand for lookups on the main form only; it is undefined again right after MainControls.
#define QX_FIND(name) QX_FIND_CONTROL(form, name)

MainControls::MainControls(const TMainForm& form)
    : QX_FIND(MainMenu1), QX_FIND(File1), QX_FIND(Preferences1), QX_FIND(AdminMode1),
      QX_FIND(Exit1), QX_FIND(View1), QX_FIND(TubeHistory1), QX_FIND(TubeRegister1),
      QX_FIND(SampleRuns1), QX_FIND(TubeGroup), QX_FIND(TubeLetter), QX_FIND(TubeNumber),
      QX_FIND(lbTagNo), QX_FIND(TubeType), QX_FIND(Adsorbent), QX_FIND(PackingDate),
      QX_FIND(ThermalCycles), QX_FIND(TDMethod), QX_FIND(PressureRatio), QX_FIND(TubeStatus),
      QX_FIND(lbRecollected), QX_FIND(RecollLetter), QX_FIND(RecollNumber),
      QX_FIND(cbClearSampleWrite), QX_FIND(bnReadTube), QX_FIND(bnWriteTube), QX_FIND(ClearTube),
      QX_FIND(LogoGroup), QX_FIND(ClearTagGroup), QX_FIND(bnClearSample),
      QX_FIND(cbClearSampStatus), QX_FIND(ClearSampStatus), QX_FIND(SampleStartGroup),
      QX_FIND(SampleRef), QX_FIND(SampleComment), QX_FIND(PumpRef), QX_FIND(SampMode),
      QX_FIND(SampStartDate), QX_FIND(SampStartTime), QX_FIND(bnSampStartNow),
      QX_FIND(cbUseCurrentTimeStart), QX_FIND(bnStartSample), QX_FIND(StartFlowRate),
      QX_FIND(SampleEndGroup), QX_FIND(SampEndDate), QX_FIND(SampEndTime), QX_FIND(bnSampEndNow),
      QX_FIND(cbUseCurrentTimeEnd), QX_FIND(cbSetTubeStatus), QX_FIND(SampEndStatus),
      QX_FIND(bnEndSample), QX_FIND(EndFlowRate), QX_FIND(bnReadTag), QX_FIND(LogGroup),
      QX_FIND(Memo) {}

#undef QX_FIND

HistoryControls::HistoryControls(const TTubeHistory& window)
    : QX_FIND_CONTROL(window, rbReadTube), QX_FIND_CONTROL(window, rbTagId),
      QX_FIND_CONTROL(window, edTagId), QX_FIND_CONTROL(window, rbTube),
      QX_FIND_CONTROL(window, edTubeLetter), QX_FIND_CONTROL(window, edTubeNumber),
      QX_FIND_CONTROL(window, bnShow), QX_FIND_CONTROL(window, bnCancel),
      QX_FIND_CONTROL(window, pbScan), QX_FIND_CONTROL(window, tbHistory),
      QX_FIND_CONTROL(window, lbSummary), QX_FIND_CONTROL(window, bnExport),
      QX_FIND_CONTROL(window, bnClose) {}

RecordControls::RecordControls(const TRecordWindow& window)
    : QX_FIND_CONTROL(window, gbFilters), QX_FIND_CONTROL(window, bnScan),
      QX_FIND_CONTROL(window, bnCancel), QX_FIND_CONTROL(window, pbScan),
      QX_FIND_CONTROL(window, cbSortBy), QX_FIND_CONTROL(window, chDescending),
      QX_FIND_CONTROL(window, tbRecords), QX_FIND_CONTROL(window, lbSummary),
      QX_FIND_CONTROL(window, bnExport), QX_FIND_CONTROL(window, bnClose) {}

// The condition is checked before any waiting, so one that already holds returns true without
// running the event loop. Otherwise events are processed in 5 ms steps until the condition holds
// or the deadline passes.
bool WaitFor(const std::function<bool()>& condition, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QTest::qWait(5);
    }
    return true;
}

void TypeText(QWidget* widget, const QString& text) {
    for (QChar c : text) {
        // The key code is 0 and the character travels as the event's text, so any character
        // reaches the widget. Press and release are delivered at once through sendEvent.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(widget, &release);
    }
}

void WriteListFile(const QString& programDir, ListKind kind,
                   const std::vector<std::string>& lines) {
    // Truncate replaces any earlier list. The bytes of each std::string are written unconverted,
    // and QFile closes the file when it goes out of scope.
    QFile file(QString::fromStdString(ListFilePath(programDir.toStdString(), kind)));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write the list file");
    for (const std::string& line : lines) {
        file.write(line.data(), static_cast<qint64>(line.size()));
        file.write("\r\n");
    }
}

void WriteDesignLists(const QString& programDir) {
    // Numbers entries from 0, e.g. {"ZQ","PE"} gives "0,ZQ,N" and "1,PE,N".
    auto numbered = [](const std::vector<std::string>& names) {
        std::vector<std::string> lines;
        for (size_t i = 0; i < names.size(); ++i)
            lines.push_back(std::to_string(i) + "," + names[i] + ",N");
        return lines;
    };
    WriteListFile(
        programDir, ListKind::Methods,
        numbered({"Method 1", "Method 2", "Method 3", "Method 4", "Method 5", "Method 6",
                  "Method 7", "Method 8", "Method 9", "Single split Tenax tube desorption.mth"}));
    WriteListFile(programDir, ListKind::TubeTypes, numbered({"ZQ", "PE", "CAMSCO"}));
    WriteListFile(programDir, ListKind::Adsorbents,
                  numbered({"Tenax TA", "Tenax GR", "Porapak N", "Chromosorb 102", "Chromosorb 106",
                            "Porapak Q", "Hayesep D", "Silica Gel"}));
    WriteListFile(programDir, ListKind::Statuses, numbered({"Clear", "Sampled"}));
}

ModalDriver::ModalDriver(QWidget* mainWindow) : mainWindow_(mainWindow) {
    // Polling runs from the event loop, so a box opened with exec() is answered while its own
    // nested loop runs.
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
    timer_.start();
    // The same dialog shown again counts as a new box.
    QApplication::instance()->installEventFilter(this);
}

ModalDriver::~ModalDriver() {
    QApplication::instance()->removeEventFilter(this);
}

bool ModalDriver::eventFilter(QObject* watched, QEvent* event) {
    // Forgetting the handled widget when it hides lets a later showing of the same widget be
    // answered again. Returning false lets the event continue.
    if (event->type() == QEvent::Hide && watched == handled_)
        handled_ = nullptr;
    return false;
}

QStringList ModalDriver::Texts() const {
    QStringList texts;
    for (const SeenBox& b : boxes_)
        texts << b.text;
    return texts;
}

void ModalDriver::Poll() {
    QWidget* modal = QApplication::activeModalWidget();
    // Skips the modal already answered, so a box that is still closing after its click is not
    // answered twice.
    if (!modal || modal == handled_ || !modal->isVisible())
        return;
    handled_ = modal;
    SeenBox seen;
    seen.title = modal->windowTitle();
    seen.mainWindowVisible = mainWindow_ && mainWindow_->isVisible();
    if (auto* box = qobject_cast<QMessageBox*>(modal)) {
        seen.text = box->text();
        seen.icon = box->icon();
        QAbstractButton* chosen = nullptr;
        for (QAbstractButton* b : box->buttons())
            seen.buttons << b->text();
        // A box counts as a confirmation when it has a "&Yes" button. Only confirmations use up a
        // scripted answer: with answers {"&No"}, a Yes/No box gets No, and the next confirmation
        // gets Yes. Any other box gets its first button. When no button matches the wanted text,
        // the box is closed instead.
        const bool confirmation = seen.buttons.contains(QStringLiteral("&Yes"));
        const QString wanted = confirmation
                                   ? (answers_.empty() ? QStringLiteral("&Yes") : answers_.front())
                                   : QString();
        if (confirmation && !answers_.empty())
            answers_.pop_front();
        for (QAbstractButton* b : box->buttons())
            if (confirmation ? b->text() == wanted : true) {
                chosen = b;
                break;
            }
        // The box is recorded before the click, so a box that the answer opens in turn is listed
        // after it.
        boxes_.push_back(seen);
        if (chosen)
            chosen->click();
        else
            box->close();
        return;
    }
    // A modal that is not a message box is recorded with its title and visibility only. One that
    // is not a QDialog either is left open.
    boxes_.push_back(seen);
    if (auto* dialog = qobject_cast<QDialog*>(modal)) {
        if (dialogActions_.empty()) {
            dialog->close();
            return;
        }
        // The action is popped before it runs, so a dialog it opens gets the next queued action.
        auto action = std::move(dialogActions_.front());
        dialogActions_.pop_front();
        action(*dialog);
    }
}

WindowRig::WindowRig(int codePage) {
    // Ensures the application object exists before the port map, preferences and log are made.
    App();
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder");
    portMap = std::make_unique<ComPortMap>(Path(dir_.path()));
    preferences = std::make_unique<PreferenceValues>(
        Path(dir_.path()), Path(dir_.path() + "/Quendrix.ini"), CodePage(codePage));
    // The log is chosen from the preferences as constructed, before Create loads the settings
    // file.
    csvLog = std::make_unique<CsvFileLog>(PreferredCsvLog(*preferences));
}

WindowRig::~WindowRig() = default;

TMainForm& WindowRig::Create() {
    // A second call returns the existing form unchanged.
    if (form)
        return *form;
    form = std::make_unique<TMainForm>(
        MainFormContext{Path(dir_.path()), link, clock, *preferences, *csvLog, *portMap, locale});
    // Settings are loaded only after the form exists, so settings files written before Create are
    // read here. The two dialogs are parented to the form and go with it.
    preferences->LoadPreferences();
    progress = new TWriteTagDlg(form.get());
    password = new TPassword(form.get());
    form->AttachWindows(nullptr, *progress, *password);
    return *form;
}

TMainForm& WindowRig::Show() {
    Create();
    form->ShowMainWindow();
    return *form;
}

void Login(ModalDriver& driver, TMainForm& form, const QString& user, const QString& password) {
    // The entries are captured by value because the driver runs the action later. A dialog that is
    // not the login dialog is just closed.
    driver.OnDialog([user, password](QDialog& dialog) {
        auto* login = qobject_cast<TPassword*>(&dialog);
        if (!login) {
            dialog.close();
            return;
        }
        const PasswordControls controls(*login);
        controls.edUsername->setText(user);
        controls.edPassword->setText(password);
        controls.bnOK->click();
    });
    MainControls(form).AdminMode1->trigger();
}

} // namespace qx::test
