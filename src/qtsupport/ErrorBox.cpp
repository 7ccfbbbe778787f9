#include "quendrix/qtsupport/ErrorBox.h"

#include "quendrix/qtsupport/ProgramName.h"
#include "quendrix/qtsupport/QtText.h"
#include "quendrix/tag/Text.h"

#include <QMessageBox>
#include <system_error>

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
    ShowErrorText(parent, FromCp1252(WithFullStop(message)));
}

void ShowErrorBox(QWidget* parent, const std::exception& error) {
    const bool systemText = dynamic_cast<const SystemEncodedMessage*>(&error) != nullptr ||
                            dynamic_cast<const std::system_error*>(&error) != nullptr;
    if (!systemText) {
        ShowErrorBox(parent, std::string(error.what()));
        return;
    }
    ShowErrorText(parent, FromSystemText(WithFullStop(error.what())));
}

} // namespace qx
