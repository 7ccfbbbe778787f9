// Shared pieces of the Preferences and list editor tests: the application
// object, a recording stand-in for the message boxes, a watcher that answers
// the real (modal) error boxes, and file helpers.
#pragma once

#include "quendrix/base/CodePage.h"
#include "quendrix/dialogs/IUserDialogs.h"

#include <QMessageBox>
#include <QTimer>
#include <string>
#include <vector>

class QApplication;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QToolButton;

namespace qx {
class TListEditor;
class TPreferences;
} // namespace qx

namespace qx::test {

QApplication& App();

class RecordingDialogs : public IUserDialogs {
public:
    bool Confirm(const std::string& question) override {
        questions.push_back(question);
        return true;
    }
    void ShowMessage(const std::string& text) override { messages.push_back(text); }

    std::vector<std::string> questions;
    std::vector<std::string> messages;
};

// Closes every message box that a modal loop puts up while it lives, and
// records what each said.
class BoxWatcher {
public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };

    BoxWatcher();
    const std::vector<Box>& Boxes() const { return boxes_; }
    // The texts alone, for comparing with a list.
    std::vector<QString> Texts() const;

private:
    void Sweep();

    QTimer timer_;
    std::vector<Box> boxes_;
};

// Western European, the code page of the windows' tests unless one says
// otherwise.
inline const CodePage& WesternCodePage() {
    static const CodePage codePage(CodePage::kWestern);
    return codePage;
}

// The Preferences dialog's controls, found by the names the dialog gives
// them; a control that is missing or of another kind fails the test at once.
struct PreferencesControls {
    explicit PreferencesControls(const TPreferences& dialog);

    QGroupBox* gbPort;
    QLabel* lbQXPort;
    QComboBox* cbQXPort;
    QLabel* lbPortDevice;
    QGroupBox* gbListEditors;
    QPushButton* bnEditMethods;
    QPushButton* bnEditTubeTypes;
    QPushButton* bnEditAdsorbents;
    QPushButton* bnEditStatus;
    QGroupBox* gbControls;
    QPushButton* bnReset;
    QPushButton* bnByteTrack;
    QPushButton* bnParameters;
    QGroupBox* gbLogFiles;
    QLabel* lbCSVBase;
    QLineEdit* CSVBase;
    QLabel* Path;
    QLineEdit* LogPath;
    QPushButton* bnLogPathBrowse;
    QPushButton* bnOK;
    QPushButton* bnCancel;
};

// A list editor's controls, likewise; the list view is named after its list.
struct ListEditorControls {
    explicit ListEditorControls(const TListEditor& editor);

    QGroupBox* gbList;
    QTableWidget* listView;
    QLabel* lbAddType;
    QLineEdit* edAddType;
    QToolButton* bnAddMethod;
    QToolButton* bnUp;
    QToolButton* bnDown;
    QToolButton* bnDelete;
    QPushButton* bnOK;
    QPushButton* bnCancel;
};

std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);

} // namespace qx::test
