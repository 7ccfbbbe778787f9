// Paths resolved on Windows by the rule of TrustedLinks.h: every junction and
// symbolic link on the way must belong to the Administrators (the group or
// one of its members), SYSTEM, the TrustedInstaller or the user running the
// program, or it is not followed.
// Other reparse points (cloud placeholders, deduplicated files) are not
// links and are left to the system.
//
// While the walk goes, every folder it has passed through is held open
// without sharing deletion, so that none can be renamed and replaced by a
// junction between the look at it and the look at the next name. The folder
// a path ends in stays held so (where the user may list it) while the caller
// works in it; OpenTrustedFile checks that
// the file it opened lies in that folder, which catches a link put in the
// last name's place after the walk looked at it.
#pragma once

#include <functional>
#include <string>
#include <windows.h>

namespace qx::win {

class TrustedPlace {
public:
    // Called with each folder the walk has passed through and holds, before
    // it looks at the next name (a test seam; the program passes none).
    using LevelHook = std::function<void(const std::wstring& folder)>;

    // The folder that holds the last part of `path` (UTF-8, made absolute as
    // the system does) and that part's name; a last part that is a link is
    // followed too. The name need not exist; the folders before it must.
    static TrustedPlace OfFile(const std::string& path, const LevelHook& betweenLevels = {});
    // `path` as a folder; Name() is empty. With `create`, every folder that
    // is missing is made, also the one that a link leading nowhere yet
    // points to (the link stays).
    static TrustedPlace OfFolder(const std::string& path, bool create,
                                 const LevelHook& betweenLevels = {});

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

// The path the system gives the open file or folder, without a trailing
// separator; empty when it gives none.
std::wstring FinalPath(HANDLE h);

// The account `owner` names, as DOMAIN\name (UTF-8); the SID as text when
// the system knows no name for it.
std::string OwnerName(PSID owner);

} // namespace qx::win
