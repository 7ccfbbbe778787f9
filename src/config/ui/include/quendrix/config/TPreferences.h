// The Preferences dialog: the writer unit's port, the CSV log base name and
// folder, the four list editors and three maintenance commands for the unit.
// Created once at start-up and shown modally any number of times; it keeps its
// controls' state between showings.
#pragma once

#include "quendrix/link/WriterUnit.h"

#include <QDialog>
#include <QPointer>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qx {

class ComPortMap;
class IUserDialogs;
class PreferenceValues;

class TPreferences : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kResetFailed = "Quendrix Reset Failed";
    static constexpr const char* kConfigSendFailed = "Config Send Failed";
    static constexpr const char* kFolderPickerTitle = "Select Directory";
    // Said in a box when a picked folder is refused; in the box's tooltip
    // and accessible description when typing is.
    static constexpr const char* kFolderNotStorable =
        "This folder cannot be used for the CSV logs: the settings file cannot store some "
        "characters of its name. The log folder stays as it was.";

    // Runs FormCreate: loads the preference values, lists the present ports
    // COM1 to COM64 and shows the values. An error on the way (the settings
    // file) is shown in the error box and ends the creation there. The unit's
    // commands go to `unit` (the session of the main window).
    TPreferences(PreferenceValues& values, const ComPortMap& ports, IUnitCommands& unit,
                 IUserDialogs& dialogs, QWidget* parent = nullptr);

    ~TPreferences() override;

    // The four list editors, shown (not modally) by the List Editors buttons.
    // Any may be null; its button then does nothing. An editor made with
    // another parent is given this dialog as its parent (as a window of its
    // own), so that it takes input while this dialog is modal; it gets its own
    // parent back when this dialog goes or when other editors are set, so
    // whoever owned it still does.
    void SetListEditors(QDialog* methods, QDialog* tubeTypes, QDialog* adsorbents, QDialog* status);

    // Asks for a folder: (parent, title, start folder) -> the chosen folder, or
    // nothing when the user cancelled. The default is the toolkit's folder
    // picker, which lets the user create folders.
    using FolderPicker =
        std::function<std::optional<QString>(QWidget*, const QString&, const QString&)>;
    void SetFolderPicker(FolderPicker picker) { folderPicker_ = std::move(picker); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The handlers of the controls; each runs guarded.
    void bnOKClick();
    void bnCancelClick();
    void CSVBaseChange();
    void LogPathChange();
    // Says in the path box why a typed character was refused.
    void SayFolderRefused();
    void LogPathBrowseClick();
    void bnEditMethodsClick();
    void bnEditTubeTypesClick();
    void bnEditAdsorbentsClick();
    void bnEditStatusClick();
    void bnResetClick();
    void bnByteTrackClick();
    void bnParametersClick();

    QGroupBox* gbPort = nullptr;
    QLabel* lbQXPort = nullptr;
    QComboBox* cbQXPort = nullptr;
    // The device behind the selected port, so that "COM3" means something.
    QLabel* lbPortDevice = nullptr;
    QGroupBox* gbListEditors = nullptr;
    QPushButton* bnEditMethods = nullptr;
    QPushButton* bnEditTubeTypes = nullptr;
    QPushButton* bnEditAdsorbents = nullptr;
    QPushButton* bnEditStatus = nullptr;
    QGroupBox* gbControls = nullptr;
    QPushButton* bnReset = nullptr;
    QPushButton* bnByteTrack = nullptr;
    QPushButton* bnParameters = nullptr;
    QGroupBox* gbLogFiles = nullptr;
    QLabel* lbCSVBase = nullptr;
    QLineEdit* CSVBase = nullptr;
    QLabel* Path = nullptr;
    QLineEdit* LogPath = nullptr;
    QPushButton* bnLogPathBrowse = nullptr;
    QPushButton* bnOK = nullptr;
    QPushButton* bnCancel = nullptr;

    void FormCreate();
    void FillPortList();
    void ShowPortDevice();
    void ShowEditor(QDialog* editor);
    // One exchange with the unit; `failure` is shown unless it acknowledges.
    void SendUnitCommand(UnitCommand command, const char* failure);

    PreferenceValues& values_;
    const ComPortMap& ports_;
    IUnitCommands& unit_;
    IUserDialogs& dialogs_;
    void ReturnEditors();

    struct BorrowedEditor {
        QPointer<QDialog> editor;
        QPointer<QWidget> ownParent;
    };
    // Methods, tube types, adsorbents, status.
    std::array<BorrowedEditor, 4> editors_;
    FolderPicker folderPicker_;
};

} // namespace qx
