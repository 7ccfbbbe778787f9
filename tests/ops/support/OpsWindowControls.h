// The controls of the operations' windows (the admin login, the progress
// window), found by the names the windows give them; a control that is
// missing or of another kind fails the test at once.
#pragma once

#include "FindControl.h"
#include "quendrix/ops/TPassword.h"
#include "quendrix/ops/TWriteTagDlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qx::test {

struct PasswordControls {
    explicit PasswordControls(const TPassword& dialog)
        : QX_FIND_CONTROL(dialog, edUsername), QX_FIND_CONTROL(dialog, edPassword),
          QX_FIND_CONTROL(dialog, bnOK) {}

    QLineEdit* edUsername;
    QLineEdit* edPassword;
    QPushButton* bnOK;
};

struct WriteTagControls {
    explicit WriteTagControls(const TWriteTagDlg& dialog) : QX_FIND_CONTROL(dialog, Label1) {}

    // The progress text.
    QLabel* Label1;
};

} // namespace qx::test
