// The main window's logo panel: the picture, the program's name and the
// version line, in a group box without a caption. It has no behaviour.
#pragma once

class QGroupBox;
class QWidget;

namespace qx {

QGroupBox* MakeLogoPanel(QWidget* window);

} // namespace qx
