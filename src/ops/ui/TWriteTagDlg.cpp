#include "quendrix/ops/TWriteTagDlg.h"

#include "quendrix/qtsupport/QtText.h"
#include "quendrix/qtsupport/WindowControls.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>

namespace qx {

TWriteTagDlg::TWriteTagDlg(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("WriteTagDlg"));
    setWindowTitle(QStringLiteral("Writing Tag"));
    // A title but no caption-bar buttons: the user cannot close it.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setModal(false);
    setFixedSize(322, 74);

    Label1 = new QLabel(QStringLiteral("Writing Tag Block 0"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(8, 24, 305, 29);
    Label1->setAlignment(Qt::AlignCenter);
    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("Sans Serif")});
    font.setPixelSize(20);
    Label1->setFont(font);
    Label1->setAccessibleName(QStringLiteral("Progress"));
}

void TWriteTagDlg::ShowProgress() {
    CentreOnPrimaryScreen(this);
    show();
    raise();
}

void TWriteTagDlg::SetProgressText(const std::string& text) {
    Label1->setText(FromCp1252(text));
    Label1->repaint();
    QCoreApplication::processEvents();
}

void TWriteTagDlg::HideProgress() {
    hide();
}

void TWriteTagDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
}

void TWriteTagDlg::keyPressEvent(QKeyEvent* event) {
    // Escape would reject a QDialog; this window goes only when the writing ends.
    if (event->key() == Qt::Key_Escape)
        return;
    QDialog::keyPressEvent(event);
}

} // namespace qx
