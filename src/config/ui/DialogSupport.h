// Small pieces the Preferences dialog and the list editors share.
#pragma once

#include <QValidator>

class QWidget;

namespace qx {

// Places a window in the middle of its screen's available area.
void CentreOnScreen(QWidget* window);

// Accepts only text that the program's 8-bit files can hold: characters of
// Windows-1252, no control characters, and (for list names) no comma, which
// would cut the name when the list file is read back.
class StorableTextValidator : public QValidator {
public:
    StorableTextValidator(bool allowComma, QObject* parent);
    State validate(QString& input, int& pos) const override;

private:
    bool allowComma_;
};

} // namespace qx
