#include "quendrix/ops/TWriteTagDlg.h"

#include "quendrix/qtsupport/QtText.h"
#include "quendrix/qtsupport/WindowControls.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFontMetrics>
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
    // 24 pixels, in an outline font whose lines fit the 29-pixel label
    // (a bitmap font would not scale to it).
    QFont font;
    font.setFamilies({QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Arial"),
                      QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
    font.setPixelSize(24);
    Label1->setFont(font);
    Label1->setAccessibleName(QStringLiteral("Progress"));
}

void TWriteTagDlg::ShowProgress() {
    CentreOnPrimaryScreen(this);
    show();
    raise();
}

void TWriteTagDlg::SetProgressText(const std::string& text) {
    const QString shown = FromProgramText(text);
    // A text wider than the label at 24 pixels (a font wider than the one
    // the window was drawn for) is narrowed to fit rather than cut off.
    // The font system may take a condensed face of its own for a stretch,
    // so the fit is measured, not only computed.
    QFont font = Label1->font();
    font.setStretch(QFont::Unstretched);
    const int advance = QFontMetrics(font).horizontalAdvance(shown);
    for (int stretch = Label1->width() * 100 / advance;
         advance > Label1->width() && stretch >= QFont::UltraCondensed; --stretch) {
        font.setStretch(stretch);
        if (QFontMetrics(font).horizontalAdvance(shown) <= Label1->width())
            break;
    }
    Label1->setFont(font);
    Label1->setText(shown);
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
