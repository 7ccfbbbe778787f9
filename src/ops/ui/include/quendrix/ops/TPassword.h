// The admin login dialog: user name and password, checked by IsAdminLogin.
#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace qx {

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
