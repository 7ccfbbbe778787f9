/*
 * Builds the group box at the top of the main window, with the logo picture, the program's name in
 * an enlarged bold font and a subtitle stacked vertically and centred. The picture takes any spare
 * height, so the text lines keep their natural size.
 */
#include "quendrix/app/LogoPanel.h"

#include "quendrix/qtsupport/ProgramName.h"
#include "quendrix/qtsupport/WindowControls.h"

#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QVBoxLayout>

namespace qx {

QGroupBox* MakeLogoPanel(QWidget* window) {
    auto* logo = Named(new QGroupBox(window), "LogoGroup");
    // The box keeps this minimum height even when the window is made shorter.
    logo->setMinimumHeight(249);
    auto* layout = new QVBoxLayout(logo);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* picture = Named(new QLabel(logo), "LogoPicture");
    // The picture is rendered at build time at 1x and 2x; the icon picks the
    // one for the window's pixel density.
    const QPixmap pixmap = QIcon(QStringLiteral(":/quendrix/logo.png"))
                               .pixmap(QSize(360, 150), window->devicePixelRatioF());
    picture->setPixmap(pixmap);
    picture->setAlignment(Qt::AlignCenter);
    picture->setAccessibleName(QStringLiteral("Quendrix logo"));
    auto* title = Named(new QLabel(ProgramName(), logo), "LogoTitle");
    QFont titleFont = LargeFont(window->font(), true);
    // Half as large again as the large font; for example, 12 points becomes 18.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.5);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    auto* subtitle =
        Named(new QLabel(QStringLiteral("Sorbent tube TAG writer  -  version 1.1"), logo),
              "LogoSubtitle");
    subtitle->setAlignment(Qt::AlignCenter);
    // Stretch factor 1 gives the picture the layout's extra height, while the two labels get none.
    layout->addWidget(picture, 1);
    layout->addWidget(title);
    layout->addWidget(subtitle);
    return logo;
}

} // namespace qx
