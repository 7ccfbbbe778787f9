#include "quendrix/qtsupport/ErrorBox.h"

#include "quendrix/qtsupport/ProgramName.h"
#include "quendrix/qtsupport/QtText.h"

#include <QMessageBox>

namespace qx {

std::string WithFullStop(const std::string& message) {
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

namespace {

void ShowErrorText(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, ProgramName(), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    box.exec();
}

} // namespace

void ShowErrorBox(QWidget* parent, const std::string& message) {
    ShowErrorText(parent, FromCodePage(WindowCodePage(parent), WithFullStop(message)));
}

void ShowSystemErrorBox(QWidget* parent, const std::string& message) {
    ShowErrorText(parent, FromSystemText(WithFullStop(message)));
}

} // namespace qx
