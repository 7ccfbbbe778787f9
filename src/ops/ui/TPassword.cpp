/*
 * Builds the admin login dialog and decides whether its entry is accepted. Each showing clears
 * both fields and the accepted flag before the dialog appears, so a flag from an earlier showing
 * never carries over. OK converts both texts to the window's code page, checks them with
 * IsAdminLogin and closes the dialog whether or not they matched. The caller can tell the outcome
 * only from PasswordAccepted(), since the dialog is accepted either way.
 */
#include "quendrix/ops/TPassword.h"

#include "quendrix/ops/AdminLogin.h"
#include "quendrix/qtsupport/ErrorBox.h"
#include "quendrix/qtsupport/QtText.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qx {

TPassword::TPassword(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Password"));
    setWindowTitle(QStringLiteral("Enter Password"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    edUsername = new QLineEdit(this);
    edUsername->setObjectName(QStringLiteral("edUsername"));
    edUsername->setAccessibleName(QStringLiteral("Username"));
    edPassword = new QLineEdit(this);
    edPassword->setObjectName(QStringLiteral("edPassword"));
    edPassword->setAccessibleName(QStringLiteral("Password"));
    edPassword->setEchoMode(QLineEdit::Password);
    // Every typed character shows as "*", whatever the style would draw
    // (most draw a round dot), so staff see the same field on every desktop.
    edPassword->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
    bnOK = new QPushButton(QStringLiteral("OK"), this);
    bnOK->setObjectName(QStringLiteral("bnOK"));
    // OK is the default button, so Enter in either field submits the entry.
    bnOK->setDefault(true);
    bnOK->setAutoDefault(true);

    auto* form = new QFormLayout;
    auto* userLabel = new QLabel(QStringLiteral("&Username"), this);
    userLabel->setBuddy(edUsername);
    auto* passwordLabel = new QLabel(QStringLiteral("&Password"), this);
    passwordLabel->setBuddy(edPassword);
    form->addRow(userLabel, edUsername);
    form->addRow(passwordLabel, edPassword);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(bnOK, 0, Qt::AlignHCenter);
    // The layout fixes the window at its own size, so the user cannot resize the dialog.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    edUsername->setMinimumWidth(180);

    ConnectGuarded(bnOK, &QPushButton::clicked, this, [this] { bnOKClick(); });
}

void TPassword::showEvent(QShowEvent* event) {
    RunGuarded(this, [this] {
        FormShow();
        // Focus goes to the user name on every showing, so typing starts there.
        edUsername->setFocus();
    });
    QDialog::showEvent(event);
}

void TPassword::FormShow() {
    edUsername->clear();
    edPassword->clear();
    passwordAccepted_ = false;
}

void TPassword::bnOKClick() {
    // A character the code page lacks is in no credential.
    const CodePage codePage = WindowCodePage(this);
    const auto userName = ToCodePage(codePage, edUsername->text());
    const auto password = ToCodePage(codePage, edPassword->text());
    // If either conversion fails, the flag stays false, as FormShow left it.
    if (userName && password && IsAdminLogin(*userName, *password))
        passwordAccepted_ = true;
    accept(); // a wrong entry closes the dialog too, without a word
}

} // namespace qx
