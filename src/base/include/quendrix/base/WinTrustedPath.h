// Paths resolved on Windows by the rule of TrustedLinks.h: every junction and
// symbolic link on the way must belong to the Administrators (the group or
// one of its members), SYSTEM, the TrustedInstaller or the user running the
// program, or it is not followed.
// Other reparse points (cloud placeholders, deduplicated files) are not
// links and are left to the system.
//
// The folder a path ends in is held open without sharing deletion (where the
// user may list it) while the caller works in it, so that it cannot be
// renamed and replaced by a junction meanwhile; OpenTrustedFile checks that
// the file it opened lies in that folder, which catches a link put in the
// last name's place after the walk looked at it.
#pragma once

#include <string>
#include <windows.h>

namespace qx::win {

class TrustedPlace {
public:
    // The folder that holds the last part of `path` (UTF-8, made absolute as
    // the system does) and that part's name; a last part that is a link is
    // followed too. The name need not exist; the folders before it must.
    static TrustedPlace OfFile(const std::string& path);
    // `path` as a folder; Name() is empty. With `create`, every folder that
    // is missing is made, also the one that a link leading nowhere yet
    // points to (the link stays).
    static TrustedPlace OfFolder(const std::string& path, bool create);

    TrustedPlace(TrustedPlace&& other) noexcept;
    TrustedPlace& operator=(TrustedPlace&& other) noexcept;
    TrustedPlace(const TrustedPlace&) = delete;
    TrustedPlace& operator=(const TrustedPlace&) = delete;
    ~TrustedPlace();

    bool Ok() const { return error_ == 0; }
    // The GetLastError() code that stopped the walk; ERROR_ACCESS_DENIED for
    // a link not followed.
    DWORD Error() const { return error_; }
    bool Refused() const { return !refusal_.empty(); }
    // Why the walk stopped, in the system's words or UntrustedLinkText.
    std::string Reason() const;

    // The folder with every link resolved, without a trailing separator.
    const std::wstring& Folder() const { return folder_; }
    const std::wstring& Name() const { return name_; }
    // Folder() and Name() joined.
    std::wstring Path() const;
    // The folder's handle (held as said above); INVALID_HANDLE_VALUE unless Ok().
    HANDLE FolderHandle() const { return handle_; }
    // Takes the folder's handle over; the caller closes it.
    HANDLE ReleaseFolder();

private:
    TrustedPlace() = default;
    friend class TrustedWalk;

    std::wstring folder_;
    std::wstring name_;
    HANDLE handle_ = INVALID_HANDLE_VALUE;
    DWORD error_ = 0;
    std::string refusal_;
};

// CreateFileW for the file at `path`, through the links the rule allows only.
// INVALID_HANDLE_VALUE on failure, with the error set (ERROR_FILE_NOT_FOUND
// or ERROR_PATH_NOT_FOUND when the file or a folder before it is missing,
// ERROR_ACCESS_DENIED when a link was refused) and `reason` saying why.
HANDLE OpenTrustedFile(const std::string& path, DWORD access, DWORD share, DWORD disposition,
                       DWORD flags, std::string& reason);

} // namespace qx::win
