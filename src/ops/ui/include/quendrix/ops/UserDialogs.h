// The program's question and message boxes.
#pragma once

#include "quendrix/dialogs/IUserDialogs.h"

#include <string>

class QWidget;

namespace qx {

// Message and confirmation boxes shown over `parent`.
class QtUserDialogs : public IUserDialogs {
public:
    explicit QtUserDialogs(QWidget* parent) : parent_(parent) {}
    bool Confirm(const std::string& question) override;
    void ShowMessage(const std::string& text) override;

private:
    QWidget* parent_;
};

} // namespace qx
