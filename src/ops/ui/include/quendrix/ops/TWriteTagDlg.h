// The progress window shown while tag blocks are written: not modal, no
// buttons on its caption bar, centred on the screen, one centred label.
#pragma once

#include "quendrix/ops/OperationInterfaces.h"

#include <QDialog>

class QLabel;

namespace qx {

class TWriteTagDlg : public QDialog, public IProgressWindow {
    Q_OBJECT
public:
    explicit TWriteTagDlg(QWidget* parent = nullptr);

    void ShowProgress() override;
    void SetProgressText(const std::string& text) override;
    void HideProgress() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // The progress text.
    QLabel* Label1;
};

} // namespace qx
