/*
 * Shows the program's modal Qt message boxes, converting each code-page text with FromCp1252
 * first.
 */
#include "quendrix/ops/UserDialogs.h"

#include "quendrix/ops/QtText.h"

#include <QMessageBox>
#include <QPushButton>

namespace qx {

std::string WithFullStop(const std::string& message) {
    // Adds a full stop only when the last byte sorts above '.': "TAG Write Failed" becomes "TAG
    // Write Failed.", while a message ending in '.', '!', ')' or a space stays as it is, and an
    // empty one stays empty.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
    return message;
}

void ShowErrorBox(QWidget* parent, const std::string& message) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Quendrix"),
                    FromCp1252(WithFullStop(message)), QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

bool QtUserDialogs::Confirm(const std::string& question) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("Confirm"), FromCp1252(question),
                    QMessageBox::NoButton, parent_);
    box.setObjectName(QStringLiteral("ConfirmBox"));
    QPushButton* yes = box.addButton(QStringLiteral("&Yes"), QMessageBox::YesRole);
    QPushButton* no = box.addButton(QStringLiteral("&No"), QMessageBox::NoRole);
    // Enter chooses Yes and Escape chooses No; Confirm returns true only when Yes was the button
    // clicked.
    box.setDefaultButton(yes);
    box.setEscapeButton(no);
    box.exec();
    return box.clickedButton() == yes;
}

void QtUserDialogs::ShowMessage(const std::string& text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Quendrix"), FromCp1252(text),
                    QMessageBox::Ok, parent_);
    box.setObjectName(QStringLiteral("MessageBox"));
    box.exec();
}

} // namespace qx
