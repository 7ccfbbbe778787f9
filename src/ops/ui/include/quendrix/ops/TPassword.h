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

protected:
    void showEvent(QShowEvent* event) override;

private:
    QLineEdit* edUsername;
    QLineEdit* edPassword;
    QPushButton* bnOK;

    void FormShow();
    void bnOKClick();

    bool passwordAccepted_ = false;
};

} // namespace qx
