/*
 * Builds the Preferences dialog's widgets, layout, tab order and connections in code, then fills
 * them from the stored preference values through FormCreate. The base name and log folder are
 * written into the values while they are typed, and each is checked against the code page so the
 * box never shows a name other than the one in force. OK reads the port number from the combo box
 * text and saves everything. List editors are lent to this dialog as children and handed back to
 * their former parents when they are replaced or when the dialog is destroyed. Unit commands run
 * under a wait cursor and report failure through the dialogs interface. Most handlers run inside
 * RunGuarded.
 */
#include "quendrix/config/TPreferences.h"

#include "DialogSupport.h"
#include "quendrix/base/Text.h"
#include "quendrix/config/PreferenceValues.h"
#include "quendrix/dialogs/IUserDialogs.h"
#include "quendrix/link/ComPortMap.h"
#include "quendrix/qtsupport/ErrorBox.h"
#include "quendrix/qtsupport/QtText.h"
#include "quendrix/qtsupport/TextValidator.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

namespace qx {
namespace {

// Item-data role that holds each port's device text. It is kept apart from ToolTipRole so that
// ShowPortDevice reads the device however the tooltip is set.
constexpr int kPortDeviceRole = Qt::UserRole + 1;

// QString::remove changes the string in place, so it works on a copy and the caption keeps its
// mnemonic. For example, "Edit &Methods" gets the accessible name "Edit Methods".
QPushButton* Button(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    QString plain = caption;
    button->setAccessibleName(plain.remove(QLatin1Char('&')));
    return button;
}

// The wait cursor for as long as an exchange with the unit blocks the window.
class WaitCursor {
public:
    // The destructor restores the cursor even when the guarded call inside the scope throws.
    // Copying is deleted so that one override is never restored twice.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// getExistingDirectory returns an empty string on cancel, which becomes nullopt. A chosen folder
// is returned with the platform's native separators.
std::optional<QString> PickFolderWithToolkit(QWidget* parent, const QString& title,
                                             const QString& start) {
    const QString chosen =
        QFileDialog::getExistingDirectory(parent, title, start, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(chosen);
}

} // namespace

TPreferences::TPreferences(PreferenceValues& values, const ComPortMap& ports, IUnitCommands& unit,
                           IUserDialogs& dialogs, QWidget* parent)
    : QDialog(parent), values_(values), ports_(ports), unit_(unit), dialogs_(dialogs),
      folderPicker_(PickFolderWithToolkit) {
    setObjectName(QStringLiteral("TPreferences"));
    setWindowTitle(QStringLiteral("Preferences"));

    gbPort = new QGroupBox(QStringLiteral(" Communications Port "), this);
    gbPort->setObjectName(QStringLiteral("gbPort"));
    lbQXPort = new QLabel(QStringLiteral("&Quendrix Port"), gbPort);
    lbQXPort->setObjectName(QStringLiteral("lbQXPort"));
    cbQXPort = new QComboBox(gbPort);
    cbQXPort->setObjectName(QStringLiteral("cbQXPort"));
    cbQXPort->setEditable(false);
    cbQXPort->setMinimumContentsLength(6);
    cbQXPort->setAccessibleName(QStringLiteral("Quendrix Port"));
    lbQXPort->setBuddy(cbQXPort);
    lbPortDevice = new QLabel(gbPort);
    lbPortDevice->setObjectName(QStringLiteral("lbPortDevice"));
    lbPortDevice->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lbPortDevice->setMinimumWidth(200);

    gbListEditors = new QGroupBox(QStringLiteral(" List Editors "), this);
    gbListEditors->setObjectName(QStringLiteral("gbListEditors"));
    bnEditMethods = Button(gbListEditors, "bnEditMethods", QStringLiteral("Edit &Methods"));
    bnEditTubeTypes = Button(gbListEditors, "bnEditTubeTypes", QStringLiteral("Edit &Tube Types"));
    bnEditAdsorbents =
        Button(gbListEditors, "bnEditAdsorbents", QStringLiteral("Edit &Adsorbents"));
    bnEditStatus = Button(gbListEditors, "bnEditStatus", QStringLiteral("Edit &Status"));

    gbControls = new QGroupBox(QStringLiteral(" Quendrix Controls "), this);
    gbControls->setObjectName(QStringLiteral("gbControls"));
    bnReset = Button(gbControls, "bnReset", QStringLiteral("&Reset Quendrix"));
    bnByteTrack = Button(gbControls, "bnByteTrack", QStringLiteral("Send Config&1"));
    bnParameters = Button(gbControls, "bnParameters", QStringLiteral("Send Config&2"));

    gbLogFiles = new QGroupBox(QStringLiteral(" Log Files "), this);
    gbLogFiles->setObjectName(QStringLiteral("gbLogFiles"));
    lbCSVBase = new QLabel(QStringLiteral("&Base name for log file"), gbLogFiles);
    lbCSVBase->setObjectName(QStringLiteral("lbCSVBase"));
    // "tag" is replaced by the stored base name in FormCreate. It stays only if loading fails
    // before that point. This setText runs before textChanged is connected, so it does not reach
    // CSVBaseChange.
    CSVBase = new QLineEdit(QStringLiteral("tag"), gbLogFiles);
    CSVBase->setObjectName(QStringLiteral("CSVBase"));
    CSVBase->setAccessibleName(QStringLiteral("Base name for log file"));
    // The validator is parented to the line edit, which owns it. It turns away keystrokes the code
    // page cannot hold.
    CSVBase->setValidator(
        new TextValidator(values_.GetCodePage(), CSVBase, TextValidator::Rule::StorableText));
    lbCSVBase->setBuddy(CSVBase);
    Path = new QLabel(QStringLiteral("&Path"), gbLogFiles);
    Path->setObjectName(QStringLiteral("Path"));
    LogPath = new QLineEdit(gbLogFiles);
    LogPath->setObjectName(QStringLiteral("LogPath"));
    LogPath->setAccessibleName(QStringLiteral("Path"));
    LogPath->setValidator(
        new TextValidator(values_.GetCodePage(), LogPath, TextValidator::Rule::StorableText));
    LogPath->setMinimumWidth(320);
    Path->setBuddy(LogPath);
    bnLogPathBrowse = Button(gbLogFiles, "bnLogPathBrowse", QStringLiteral("Bro&wse..."));
    bnLogPathBrowse->setAccessibleName(QStringLiteral("Browse for the log folder"));
    bnLogPathBrowse->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    // Without this, focusing Browse would make it the button that Enter presses, instead of OK.
    bnLogPathBrowse->setAutoDefault(false);

    bnOK = Button(this, "bnOK", QStringLiteral("OK"));
    bnOK->setDefault(true);
    bnCancel = Button(this, "bnCancel", QStringLiteral("Cancel"));

    auto* portLayout = new QGridLayout(gbPort);
    portLayout->addWidget(lbQXPort, 0, 0);
    portLayout->addWidget(cbQXPort, 0, 1);
    portLayout->addWidget(lbPortDevice, 1, 0, 1, 2);
    portLayout->setColumnStretch(1, 1);
    portLayout->setRowStretch(2, 1);

    auto* editorsLayout = new QGridLayout(gbListEditors);
    editorsLayout->addWidget(bnEditMethods, 0, 0);
    editorsLayout->addWidget(bnEditTubeTypes, 0, 1);
    editorsLayout->addWidget(bnEditAdsorbents, 1, 0);
    editorsLayout->addWidget(bnEditStatus, 1, 1);

    auto* controlsLayout = new QVBoxLayout(gbControls);
    controlsLayout->addWidget(bnReset);
    controlsLayout->addWidget(bnByteTrack);
    controlsLayout->addWidget(bnParameters);
    controlsLayout->addStretch();

    auto* logLayout = new QGridLayout(gbLogFiles);
    logLayout->addWidget(lbCSVBase, 0, 0);
    logLayout->addWidget(CSVBase, 0, 1, 1, 2);
    logLayout->addWidget(Path, 1, 0);
    logLayout->addWidget(LogPath, 1, 1);
    logLayout->addWidget(bnLogPathBrowse, 1, 2);
    logLayout->setColumnStretch(1, 1);

    auto* left = new QVBoxLayout;
    left->addWidget(gbPort);
    left->addWidget(gbListEditors);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addWidget(gbControls);
    auto* closeButtons = new QHBoxLayout;
    closeButtons->addStretch();
    closeButtons->addWidget(bnOK);
    closeButtons->addWidget(bnCancel);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(gbLogFiles);
    layout->addLayout(closeButtons);
    // A fixed dialog border: the size follows the contents, the user cannot change it.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Tab order follows the screen: the port, the editor buttons row by row, the unit commands,
    // the log fields, then OK and Cancel.
    setTabOrder(cbQXPort, bnEditMethods);
    setTabOrder(bnEditMethods, bnEditTubeTypes);
    setTabOrder(bnEditTubeTypes, bnEditAdsorbents);
    setTabOrder(bnEditAdsorbents, bnEditStatus);
    setTabOrder(bnEditStatus, bnReset);
    setTabOrder(bnReset, bnByteTrack);
    setTabOrder(bnByteTrack, bnParameters);
    setTabOrder(bnParameters, CSVBase);
    setTabOrder(CSVBase, LogPath);
    setTabOrder(LogPath, bnLogPathBrowse);
    setTabOrder(bnLogPathBrowse, bnOK);
    setTabOrder(bnOK, bnCancel);

    ConnectGuarded(bnOK, &QPushButton::clicked, this, [this] { bnOKClick(); });
    ConnectGuarded(bnCancel, &QPushButton::clicked, this, [this] { bnCancelClick(); });
    ConnectGuarded(CSVBase, &QLineEdit::textChanged, this, [this] { CSVBaseChange(); });
    ConnectGuarded(LogPath, &QLineEdit::textChanged, this, [this] { LogPathChange(); });
    // The validator keeps out what the settings file cannot store; say why,
    // once, where the user looks: not a box for every key.
    ConnectGuarded(LogPath, &QLineEdit::inputRejected, this, [this] { SayFolderRefused(); });
    ConnectGuarded(bnLogPathBrowse, &QPushButton::clicked, this, [this] { LogPathBrowseClick(); });
    ConnectGuarded(bnEditMethods, &QPushButton::clicked, this, [this] { bnEditMethodsClick(); });
    ConnectGuarded(bnEditTubeTypes, &QPushButton::clicked, this,
                   [this] { bnEditTubeTypesClick(); });
    ConnectGuarded(bnEditAdsorbents, &QPushButton::clicked, this,
                   [this] { bnEditAdsorbentsClick(); });
    ConnectGuarded(bnEditStatus, &QPushButton::clicked, this, [this] { bnEditStatusClick(); });
    ConnectGuarded(bnReset, &QPushButton::clicked, this, [this] { bnResetClick(); });
    ConnectGuarded(bnByteTrack, &QPushButton::clicked, this, [this] { bnByteTrackClick(); });
    ConnectGuarded(bnParameters, &QPushButton::clicked, this, [this] { bnParametersClick(); });
    // clear() and the first addItem in FillPortList fire this before the item's device data is
    // set. FillPortList therefore calls ShowPortDevice again once the list is filled.
    ConnectGuarded(cbQXPort, &QComboBox::currentIndexChanged, this, [this] { ShowPortDevice(); });

    // Runs before FormCreate so that, with the combo still empty, the label reads "No serial port
    // found" even if loading fails.
    ShowPortDevice();
    RunGuarded(parent, [this] { FormCreate(); });
}

// LoadPreferences comes first so that the port number, base name and folder read below are the
// stored ones. Each setText fires the matching change handler, which writes the same value back
// into values_.
void TPreferences::FormCreate() {
    values_.LoadPreferences();
    FillPortList();
    CSVBase->setText(FromCodePage(values_.GetCodePage(), values_.GetBasename()));
    LogPath->setText(FromCodePage(values_.GetCodePage(), values_.GetLogPath()));
}

void TPreferences::FillPortList() {
    cbQXPort->clear();
    int selected = -1;
    // PresentPorts probes COM1 to COM64 in increasing order; a port that
    // another program holds counts as present.
    for (const ComPortEntry& port : ports_.PresentPorts()) {
        // Entries numbered outside 1 to kProbedPorts are not listed.
        if (port.number < 1 || port.number > ComPortMap::kProbedPorts)
            continue;
        // The device text is the device name, or the path when the name is empty, plus the
        // description in parentheses. For example, device "ttyUSB0" with description "USB serial"
        // gives "ttyUSB0 (USB serial)".
        QString device = QString::fromStdString(port.device.empty() ? port.path : port.device);
        if (!port.description.empty())
            device +=
                QStringLiteral(" (") + QString::fromStdString(port.description) + QLatin1Char(')');
        cbQXPort->addItem(QStringLiteral("COM") + QString::number(port.number));
        const int index = cbQXPort->count() - 1;
        cbQXPort->setItemData(index, device, Qt::ToolTipRole);
        cbQXPort->setItemData(index, device, kPortDeviceRole);
        if (port.number == values_.GetPortNumber())
            selected = index;
    }
    // When the stored port is not present, the first entry is selected. For example, with port 5
    // stored and COM1 and COM3 present, COM1 is selected, and OK then saves port 1. With no port
    // present the index stays -1 and the combo is empty.
    if (selected < 0 && cbQXPort->count() > 0)
        selected = 0;
    cbQXPort->setCurrentIndex(selected);
    ShowPortDevice(); // the first entry became current before its device was known
}

// With no current item (index -1), the label reports that no port was found and the tooltip is
// cleared.
void TPreferences::ShowPortDevice() {
    const int index = cbQXPort->currentIndex();
    const QString device =
        index >= 0 ? cbQXPort->itemData(index, kPortDeviceRole).toString() : QString();
    lbPortDevice->setText(index >= 0 ? device : QStringLiteral("No serial port found"));
    cbQXPort->setToolTip(device);
}

// Editors lent earlier go back to their own parents first. Each slot records the editor's parent
// before any reparenting. Because ownParent is a QPointer, it becomes null if that parent is
// destroyed. Passing the editor's own window flags to setParent keeps it a separate window rather
// than turning it into a child widget.
void TPreferences::SetListEditors(QDialog* methods, QDialog* tubeTypes, QDialog* adsorbents,
                                  QDialog* status) {
    ReturnEditors();
    QDialog* const editors[] = {methods, tubeTypes, adsorbents, status};
    for (std::size_t i = 0; i < editors_.size(); ++i) {
        QDialog* editor = editors[i];
        editors_[i] = {editor, editor ? editor->parentWidget() : nullptr};
        // While this dialog is modal, the toolkit lets input through only to
        // windows that belong to it, so each editor belongs to it until it goes.
        if (editor && editor->parentWidget() != this)
            editor->setParent(this, editor->windowFlags());
    }
}

// An editor is handed back only if it is still this dialog's child and its recorded parent was not
// this dialog. A destroyed editor has a null QPointer and is skipped. An editor whose recorded
// parent has been destroyed is left without a parent. Every slot is cleared afterwards.
void TPreferences::ReturnEditors() {
    for (BorrowedEditor& borrowed : editors_) {
        if (borrowed.editor && borrowed.editor->parentWidget() == this &&
            borrowed.ownParent != this) {
            borrowed.editor->setParent(borrowed.ownParent, borrowed.editor->windowFlags());
        }
        borrowed = {};
    }
}

// Runs before QDialog's destructor deletes the children, so borrowed editors survive under their
// own parents.
TPreferences::~TPreferences() {
    ReturnEditors();
}

// Centring and the initial focus happen only on showings the program asks for, not on spontaneous
// ones from the window system. The focus is set only when no child has had focus yet, so a later
// showing keeps the previous focus.
void TPreferences::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous())
        return;
    RunGuarded(this, [this] {
        CentreOnScreen(this);
        // Start at the port list rather than at whichever button the toolkit
        // picks, where Enter would press that button instead of OK.
        if (!focusWidget())
            cbQXPort->setFocus(Qt::OtherFocusReason);
    });
}

// For example, "COM12" gives substr(3, 2) = "12", which is port 12, and "COM7" gives "7". A text
// of three characters or fewer gives an empty string.
void TPreferences::bnOKClick() {
    RunGuarded(this, [this] {
        // The port number is the text's characters 4 and 5: the digits after "COM".
        const std::string text = cbQXPort->currentText().toStdString(); // "COM" and digits
        const std::string digits = text.size() > 3 ? text.substr(3, 2) : std::string();
        values_.SetPortNumber(StrToInt(digits));
        values_.SavePreferences();
    });
    // OK closes with OK even when the port number or the save failed: the
    // error has been shown and the rest of the program goes on.
    accept();
}

// Nothing is saved, but the base name and folder edited since the dialog opened are already set in
// values_ by the change handlers.
void TPreferences::bnCancelClick() {
    reject();
}

// ToCodePage yields no value when the text cannot be encoded. The box then reverts to the stored
// base name, and that setText fires this handler again with an encodable text.
void TPreferences::CSVBaseChange() {
    RunGuarded(this, [this] {
        // Never a base name in force other than the one the box shows (a
        // text set through the accessibility interface passes by the
        // validator).
        const auto base = ToCodePage(values_.GetCodePage(), CSVBase->text());
        if (!base) {
            CSVBase->setText(FromCodePage(values_.GetCodePage(), values_.GetBasename()));
            return;
        }
        values_.SetBasename(*base);
    });
}

// When the folder is accepted, the refusal note from an earlier rejected input is removed from the
// tooltip and accessible description.
void TPreferences::LogPathChange() {
    RunGuarded(this, [this] {
        // Never a folder in force other than the one the box shows: a name
        // the settings file cannot store goes back to the folder in force.
        const auto folder = ToCodePage(values_.GetCodePage(), LogPath->text());
        if (!folder) {
            LogPath->setText(FromCodePage(values_.GetCodePage(), values_.GetLogPath()));
            SayFolderRefused();
            return;
        }
        values_.SetLogPath(*folder);
        LogPath->setToolTip({});
        LogPath->setAccessibleDescription({});
    });
}

// The note appears at the box's lower-left corner. It stays as the tooltip and accessible
// description until LogPathChange next accepts a folder.
void TPreferences::SayFolderRefused() {
    const QString text = QString::fromLatin1(kFolderNotStorable);
    LogPath->setToolTip(text);
    LogPath->setAccessibleDescription(text);
    QToolTip::showText(LogPath->mapToGlobal(QPoint(0, LogPath->height())), text, LogPath);
}

// An empty box starts the picker in the process's current folder. Cancelling leaves everything
// unchanged. A folder the code page cannot hold is refused with a message box. An accepted folder
// is stored through the setText, which fires LogPathChange.
void TPreferences::LogPathBrowseClick() {
    RunGuarded(this, [this] {
        const QString start = LogPath->text().isEmpty() ? QDir::currentPath() : LogPath->text();
        const auto chosen = folderPicker_(this, QString::fromLatin1(kFolderPickerTitle), start);
        activateWindow(); // the keyboard back to this dialog on every desktop
        if (chosen && !Holds(values_.GetCodePage(), *chosen))
            dialogs_.ShowMessage(kFolderNotStorable); // the old folder stays
        else if (chosen)
            LogPath->setText(*chosen);
    });
}

// show, raise and activateWindow also bring an editor that is already open to the front.
void TPreferences::ShowEditor(QDialog* editor) {
    if (!editor)
        return;
    editor->show();
    editor->raise();
    editor->activateWindow();
}

// Slot order in editors_ follows SetListEditors: methods 0, tube types 1, adsorbents 2, status 3.
void TPreferences::bnEditMethodsClick() {
    RunGuarded(this, [this] { ShowEditor(editors_[0].editor); });
}
void TPreferences::bnEditTubeTypesClick() {
    RunGuarded(this, [this] { ShowEditor(editors_[1].editor); });
}
void TPreferences::bnEditAdsorbentsClick() {
    RunGuarded(this, [this] { ShowEditor(editors_[2].editor); });
}
void TPreferences::bnEditStatusClick() {
    RunGuarded(this, [this] { ShowEditor(editors_[3].editor); });
}

// The wait cursor lives in an inner scope so that it is restored before the failure message
// appears.
void TPreferences::SendUnitCommand(UnitCommand command, const char* failure) {
    RunGuarded(this, [&] {
        bool acknowledged = false;
        {
            WaitCursor wait;
            acknowledged = unit_.SendUnitCommand(command);
        }
        if (!acknowledged)
            dialogs_.ShowMessage(failure);
    });
}

void TPreferences::bnResetClick() {
    SendUnitCommand(UnitCommand::Reset, kResetFailed);
}
void TPreferences::bnByteTrackClick() {
    // Config1 and Config2 share the same failure message.
    SendUnitCommand(UnitCommand::Config1, kConfigSendFailed);
}
void TPreferences::bnParametersClick() {
    SendUnitCommand(UnitCommand::Config2, kConfigSendFailed);
}

} // namespace qx
