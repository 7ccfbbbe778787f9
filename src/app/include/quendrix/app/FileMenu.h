// The File menu and the dialogs it opens: "Preferences" (the settings, then
// the port and the lists again), "Admin Mode" (the login), "Tag New Tubes"
// (in admin mode only) and "Exit". The
// dialogs are made after the window that owns the menu, as its children, so
// they are attached later; until then Preferences is unavailable and Admin
// Mode does nothing.
#pragma once

#include <functional>

class QAction;
class QDialog;
class QMenu;
class QMenuBar;
class QWidget;

namespace qx {

class TPassword;

class FileMenu {
public:
    struct Handlers {
        // Runs an item's handler as one of the window's operations.
        std::function<void(const std::function<void()>&)> run;
        // The Preferences dialog was closed with OK.
        std::function<void()> preferencesAccepted;
        // The login was accepted.
        std::function<void()> loggedIn;
        // "Tag New Tubes" was chosen.
        std::function<void()> tagNewTubes;
    };

    explicit FileMenu(Handlers handlers);

    // Adds the menu to `menuBar`; Exit closes `window`.
    void AddMenu(QMenuBar& menuBar, QWidget& window);
    // The dialogs; the Preferences dialog may be absent.
    void Attach(QDialog* preferences, TPassword& password);
    // The menu opens only while no operation runs.
    void SetIdle(bool idle);
    // The administrator's items are available in admin mode only.
    void SetAdminMode(bool admin);

private:
    void Preferences1Click();
    void AdminMode1Click();

    Handlers handlers_;
    QMenu* file1_ = nullptr;
    QAction* preferences1_ = nullptr;
    QAction* tagNewTubes1_ = nullptr;
    QDialog* preferences_ = nullptr;
    TPassword* password_ = nullptr;
};

} // namespace qx
