// Small pieces the Preferences dialog and the list editors share.
#pragma once

class QWidget;

namespace qx {

// Places a window in the middle of its screen's available area.
void CentreOnScreen(QWidget* window);

} // namespace qx
