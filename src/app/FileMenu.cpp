/*
 * Builds the File menu, connects its actions, and keeps each item's enabled state in step with the
 * program's idle and admin state. AddMenu must run first, because Attach, SetIdle and SetAdminMode
 * all use the actions it creates. Attach later hands over the Preferences and password dialogs.
 * Until Attach runs, the Preferences and Admin Mode clicks do nothing. Preferences and Admin Mode
 * run through handlers_.run. Tag New Tubes calls its handler directly, and Exit closes the window.
 */
#include "quendrix/app/FileMenu.h"

#include "quendrix/ops/TPassword.h"
#include "quendrix/qtsupport/ErrorBox.h"
#include "quendrix/qtsupport/WindowControls.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QMenuBar>

namespace qx {

FileMenu::FileMenu(Handlers handlers) : handlers_(std::move(handlers)) {}

void FileMenu::AddMenu(QMenuBar& menuBar, QWidget& window) {
    file1_ = Named(menuBar.addMenu(QStringLiteral("&File")), "File1");
    preferences1_ = Named(file1_->addAction(QStringLiteral("&Preferences")), "Preferences1");
    auto* adminMode1 = Named(file1_->addAction(QStringLiteral("Admin Mode")), "AdminMode1");
    tagNewTubes1_ = Named(file1_->addAction(QStringLiteral("&Tag New Tubes...")), "TagNewTubes1");
    // Only SetAdminMode(true) turns this item on.
    tagNewTubes1_->setEnabled(false);
    file1_->addSeparator();
    auto* exit1 = Named(file1_->addAction(QStringLiteral("E&xit")), "Exit1");
    ConnectGuarded(preferences1_, &QAction::triggered, &window,
                   [this] { handlers_.run([this] { Preferences1Click(); }); });
    ConnectGuarded(adminMode1, &QAction::triggered, &window,
                   [this] { handlers_.run([this] { AdminMode1Click(); }); });
    ConnectGuarded(tagNewTubes1_, &QAction::triggered, &window,
                   [this] { handlers_.tagNewTubes(); });
    ConnectGuarded(exit1, &QAction::triggered, &window, [&window] { window.close(); });
    // With no dialog attached yet, this also leaves Preferences disabled.
    SetIdle(true);
}

void FileMenu::Attach(QDialog* preferences, TPassword& password) {
    preferences_ = preferences;
    password_ = &password;
    // Re-applies the File menu's current state instead of assuming idle, so Preferences turns on
    // now without changing whether an operation is running.
    SetIdle(file1_->menuAction()->isEnabled());
}

void FileMenu::SetIdle(bool idle) {
    // Disabling the menu's own action greys out the whole File menu, Exit included.
    file1_->menuAction()->setEnabled(idle);
    // Until the Preferences dialog exists there is nothing to show.
    preferences1_->setEnabled(preferences_ != nullptr);
}

void FileMenu::SetAdminMode(bool admin) {
    tagNewTubes1_->setEnabled(admin);
}

void FileMenu::Preferences1Click() {
    // A cancelled dialog calls no handler, so only accepted preferences reach the program.
    if (!preferences_ || preferences_->exec() != QDialog::Accepted)
        return;
    handlers_.preferencesAccepted();
}

void FileMenu::AdminMode1Click() {
    if (!password_)
        return;
    // The outcome is read from PasswordAccepted, not from exec's return value.
    password_->exec();
    if (password_->PasswordAccepted())
        handlers_.loggedIn();
}

} // namespace qx
