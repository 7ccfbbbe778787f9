/*
 * Shows error messages in a modal critical box titled with the program's name. Each message gets a
 * full stop first, then is decoded either from the parent window's code page or as UTF-8 system
 * text. ShowCaughtError must run inside a catch block: it rethrows the exception in flight and
 * picks the decoding from the exception's type.
 */
#include "quendrix/qtsupport/ErrorBox.h"

#include "quendrix/qtsupport/ProgramName.h"
#include "quendrix/qtsupport/QtText.h"

#include <QMessageBox>

namespace qx {

std::string WithFullStop(const std::string& message) {
    // The cast makes bytes above 127 count as above '.', so "Disk full" and a message ending in a
    // code page letter gain a stop, while "Done." or "Failed!" ('!' is below '.') stay as they
    // are, and an empty message stays empty.
    if (!message.empty() && static_cast<unsigned char>(message.back()) > '.')
        return message + ".";
    return message;
}

namespace {

void ShowErrorText(QWidget* parent, const QString& text) {
    QMessageBox box(QMessageBox::Critical, ProgramName(), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("ErrorBox"));
    // exec runs a nested event loop and returns only when the box is closed.
    box.exec();
}

} // namespace

void ShowErrorBox(QWidget* parent, const std::string& message) {
    ShowErrorText(parent, FromCodePage(WindowCodePage(parent), WithFullStop(message)));
}

void ShowSystemErrorBox(QWidget* parent, const std::string& message) {
    ShowErrorText(parent, FromSystemText(WithFullStop(message)));
}

void ShowCaughtError(QWidget* parent) noexcept {
    // Showing the box can fail too (no memory left): then the error is
    // written where a developer looks, and the program goes on.
    try {
        try {
            // The handlers are tried in order, so the system-text types must come before
            // std::exception, which std::system_error derives from.
            throw;
        } catch (const ESystemText& e) {
            ShowSystemErrorBox(parent, e.what());
        } catch (const std::system_error& e) {
            ShowSystemErrorBox(parent, e.what());
        } catch (const std::exception& e) {
            ShowErrorBox(parent, e.what());
        } catch (...) {
            ShowErrorBox(parent, "Unexpected error");
        }
    } catch (...) {
        qWarning("An error could not be shown.");
    }
}

} // namespace qx
