/*
 * Shows modal Qt question and message boxes over the parent window, converting each program text
 * with the window's code page first.
 */
#include "quendrix/ops/UserDialogs.h"

#include "quendrix/qtsupport/ProgramName.h"
#include "quendrix/qtsupport/QtText.h"

#include <QMessageBox>
#include <QPushButton>

namespace qx {

bool QtUserDialogs::Confirm(const std::string& question) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"),
                    FromCodePage(WindowCodePage(parent_), question), QMessageBox::NoButton,
                    parent_);
    box.setObjectName(QStringLiteral("ConfirmBox"));
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    // Yes is the default, so Enter confirms.
    box.setDefaultButton(yes);
    // Escape picks No, and Confirm returns true only when Yes was the button clicked.
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void QtUserDialogs::ShowMessage(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, ProgramName(), FromCodePage(WindowCodePage(parent_), text),
                    QMessageBox::Ok, parent_);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.exec();
}

} // namespace qx
