/*
 * Shared by the Preferences and list editor tests: the one application object, a watcher that
 * answers message boxes, byte-exact file helpers, and control lookups. A BoxWatcher's timer runs
 * while the watcher lives; each tick, Sweep records and accepts every visible message box, so a
 * modal loop that put one up can return. The control structs find each member by the object name
 * the dialog gives it.
 */
#include "ConfigUiTestSupport.h"

#include "FindControl.h"
#include "quendrix/config/ListKinds.h"
#include "quendrix/config/TListEditor.h"
#include "quendrix/config/TPreferences.h"
#include "quendrix/qtsupport/GuardedApplication.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <fstream>
#include <iterator>
#include <sstream>

namespace qx::test {

// Static locals, so the first call builds the application and every later call returns it; argc
// and argv must stay valid for the application's whole life.
QApplication& App() {
    static int argc = 1;
    static char name[] = "configui_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: the input devices that the test key and mouse events
    // create cannot be torn down after the toolkit's own statics are gone.
    static QApplication* app = new GuardedApplication(argc, argv);
    return *app;
}

BoxWatcher::BoxWatcher() {
    // A 5 ms tick answers a box soon after a modal loop shows it; ticks come only while some event
    // loop runs.
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Sweep(); });
    timer_.start();
}

void BoxWatcher::Sweep() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        // Skipping hidden boxes keeps a box already accepted, but still a top-level widget, from
        // being recorded twice.
        if (!box || !box->isVisible())
            continue;
        // Recorded before accept, which closes the box.
        boxes_.push_back({box->windowTitle(), box->text(), box->icon()});
        box->accept();
    }
}

std::vector<QString> BoxWatcher::Texts() const {
    std::vector<QString> texts;
    for (const Box& box : boxes_)
        texts.push_back(box.text);
    return texts;
}

// Binary mode keeps "\r\n" and code-page bytes as they are; a missing file reads as an empty
// string.
std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

PreferencesControls::PreferencesControls(const TPreferences& dialog)
    : QX_FIND_CONTROL(dialog, gbPort), QX_FIND_CONTROL(dialog, lbQXPort),
      QX_FIND_CONTROL(dialog, cbQXPort), QX_FIND_CONTROL(dialog, lbPortDevice),
      QX_FIND_CONTROL(dialog, gbListEditors), QX_FIND_CONTROL(dialog, bnEditMethods),
      QX_FIND_CONTROL(dialog, bnEditTubeTypes), QX_FIND_CONTROL(dialog, bnEditAdsorbents),
      QX_FIND_CONTROL(dialog, bnEditStatus), QX_FIND_CONTROL(dialog, gbControls),
      QX_FIND_CONTROL(dialog, bnReset), QX_FIND_CONTROL(dialog, bnByteTrack),
      QX_FIND_CONTROL(dialog, bnParameters), QX_FIND_CONTROL(dialog, gbLogFiles),
      QX_FIND_CONTROL(dialog, lbCSVBase), QX_FIND_CONTROL(dialog, CSVBase),
      QX_FIND_CONTROL(dialog, Path), QX_FIND_CONTROL(dialog, LogPath),
      QX_FIND_CONTROL(dialog, bnLogPathBrowse), QX_FIND_CONTROL(dialog, bnOK),
      QX_FIND_CONTROL(dialog, bnCancel) {}

// The list view has no fixed name: it comes from the editor's list kind, such as "adsorbentList"
// for adsorbents.
ListEditorControls::ListEditorControls(const TListEditor& editor)
    : QX_FIND_CONTROL(editor, gbList),
      listView(FindControl<QTableWidget>(
          editor, std::string(DescribeList(editor.Kind()).listViewName).c_str())),
      QX_FIND_CONTROL(editor, lbAddType), QX_FIND_CONTROL(editor, edAddType),
      QX_FIND_CONTROL(editor, bnAddMethod), QX_FIND_CONTROL(editor, bnUp),
      QX_FIND_CONTROL(editor, bnDown), QX_FIND_CONTROL(editor, bnDelete),
      QX_FIND_CONTROL(editor, bnOK), QX_FIND_CONTROL(editor, bnCancel) {}

} // namespace qx::test
