// The admin login dialog: user name and password, both "KESTO" in any case of
// the letters a to z; no blanks trimmed, no partial match.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;
class QPushButton;

namespace qx {

// The credential check, apart from the dialog.
bool IsAdminLogin(const std::string& userName, const std::string& password);

class TPassword : public QDialog {
    Q_OBJECT
public:
    explicit TPassword(QWidget* parent = nullptr);

    bool PasswordAccepted() const { return passwordAccepted_; }

    QLineEdit* edUsername;
    QLineEdit* edPassword;
    QPushButton* bnOK;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void bnOKClick();

    bool passwordAccepted_ = false;
};

} // namespace qx
