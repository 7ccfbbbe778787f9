// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes. Readable by every user, so a test's child
// process that drops its privileges can still reach what is inside.
#pragma once

#include <string>
#include <string_view>

namespace qx::test {

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "quendrix");
    // Gives the owner its rights back first, since a test may have taken them.
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return path_; }
    // The path of `name` inside the folder.
    std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

private:
    std::string path_;
};

} // namespace qx::test
