// File helpers for the config tests.
#pragma once

#include "TempFolder.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace qx::test {

inline std::string FixturePath(const std::string& name) {
    return std::string(QUENDRIX_CONFIG_TEST_DATA) + "/" + name;
}

inline std::vector<std::uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::vector<std::uint8_t> Fixture(const std::string& name) {
    return ReadBytes(FixturePath(name));
}

inline void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// What the fixtures settings-cpNNNN.ini and adsorbents-cpNNNN.txt hold, in
// UTF-8 (data/make_fixtures.py writes them in code page NNNN): the settings
// file after one save of port 2, this base name and log folder; the list's
// names, the first one locked.
struct CodePageFixture {
    int codePage;
    const char* basename;
    const char* logPath;
    std::array<const char*, 3> adsorbents;
};

inline constexpr CodePageFixture kCodePageFixtures[] = {
    {1250,
     "Próbki",
     "C:\\Użytkownicy\\Łucja\\TagLogs",
     {"Węgiel aktywny", "Żel krzemionkowy", "Sito molekularne ŚĆ"}},
    {1251,
     "Пробы",
     "C:\\Пользователи\\Юлия\\TagLogs",
     {"Активированный уголь", "Силикагель", "Ёмкость Її Ґґ Ўў"}},
    {1252,
     "Échantillons",
     "C:\\Users\\Zoë\\TagLogs",
     {"Charbon activé", "Kieselgel Über", "Tenax® TA – €"}},
    {1253,
     "Δείγματα",
     "C:\\Χρήστες\\Ελένη\\TagLogs",
     {"Ενεργός άνθρακας", "Γέλη πυριτίου", "Μοριακό κόσκινο ΆΈΉΊΌΎΏ"}},
    {1254,
     "Örnekler",
     "C:\\Kullanıcılar\\Şule\\TagLogs",
     {"Aktif kömür", "Silika jeli", "Moleküler elek İĞÜŞÖÇ ığüşöç"}},
};

inline std::string CodePageFixtureName(const char* kind, int codePage, const char* extension) {
    return std::string(kind) + "-cp" + std::to_string(codePage) + extension;
}

// Copies a fixture into `dir` and returns the copy's path.
inline std::string CopyFixture(const TempFolder& dir, const std::string& name) {
    const std::string path = dir.File(name);
    WriteBytes(path, Fixture(name));
    return path;
}

// The names in a folder, to check that no stray new file was left behind.
inline std::vector<std::string> FolderEntries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Makes every write past `bytes` fail with EFBIG while it lives, even for
// root, so that a failing disk can be shown without one.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

} // namespace qx::test
