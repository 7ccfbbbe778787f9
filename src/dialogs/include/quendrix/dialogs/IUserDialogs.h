// The question and message boxes, as the layers that ask through them see
// them: the tag operations and the configuration windows hold an
// IUserDialogs, the program gives them the Qt boxes (QtUserDialogs) and tests
// a recorder. Texts are 8-bit, in the code page in force.
#pragma once

#include <string>

namespace qx {

class IUserDialogs {
public:
    virtual ~IUserDialogs() = default;
    // The confirmation box (title "Confirm", question icon, "&Yes" and "&No");
    // true only when the user answered Yes.
    virtual bool Confirm(const std::string& question) = 0;
    // A plain message box titled "Quendrix" with an OK button; returns when closed.
    virtual void ShowMessage(const std::string& text) = 0;
};

} // namespace qx
