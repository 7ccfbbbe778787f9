// A fresh folder under the system's temporary folder, removed with everything
// in it when the object goes. Readable by every user, so a test's child
// process that drops its privileges can still reach what is inside.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace qx::testing {

class TempFolder {
public:
    explicit TempFolder(const std::string& prefix = "quendrix") {
        std::string name = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(name.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        path_ = name;
        ::chmod(name.c_str(), 0755);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace qx::testing
