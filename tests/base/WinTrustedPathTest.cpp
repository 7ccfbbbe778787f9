// The Windows trusted-path walk holds every folder it passes through until it
// ends: none can be renamed and replaced by a junction between the look at
// it and the look at the next name. Wine enforces the sharing of an open
// folder when another program renames it, as Windows does, so this runs
// under Wine too; the links and owners the walk judges Wine does not make
// or keep (the link rule itself is tested on Linux and on a real PC).
#include "quendrix/base/WinTrustedPath.h"

#include "quendrix/base/WinText.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>
#include <windows.h>

namespace qx::win {
namespace {

namespace fs = std::filesystem;

class HeldLevels : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        std::random_device random;
        root_ = fs::temp_directory_path() / ("quendrix-levels-" + std::to_string(random()));
        fs::create_directories(root_ / "a" / "b" / "c");
        std::ofstream(root_ / "a" / "b" / "c" / "file.txt") << "x";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    fs::path root_;
};

// At each level the walk reports, every folder below the test's root that it
// has passed through so far is renamed by another program: each rename must
// be refused. A walk that let go of a folder once it had looked at it would
// let the rename through.
TEST_P(HeldLevels, NoFolderOnTheWayCanBeRenamedWhileTheWalkGoes) {
    const bool ofFile = GetParam();
    const std::wstring root = root_.wstring();
    std::vector<std::wstring> levels;
    std::vector<std::wstring> renamed;
    const TrustedPlace::LevelHook hook = [&](const std::wstring& folder) {
        levels.push_back(folder);
        for (const std::wstring& level : levels) {
            if (level.size() <= root.size() || level.compare(0, root.size(), root) != 0)
                continue;
            const std::wstring moved = level + L".moved";
            if (::MoveFileW(level.c_str(), moved.c_str())) {
                renamed.push_back(level);
                ::MoveFileW(moved.c_str(), level.c_str());
            }
        }
    };
    const fs::path c = root_ / "a" / "b" / "c";
    const TrustedPlace place =
        ofFile ? TrustedPlace::OfFile(WideToUtf8((c / "file.txt").wstring()), hook)
               : TrustedPlace::OfFolder(WideToUtf8(c.wstring()), false, hook);
    ASSERT_TRUE(place.Ok()) << place.Reason();

    std::vector<std::wstring> ours;
    for (const std::wstring& level : levels)
        if (level.size() > root.size() && level.compare(0, root.size(), root) == 0)
            ours.push_back(level.substr(root.size()));
    const std::vector<std::wstring> expected{L"\\a", L"\\a\\b", L"\\a\\b\\c"};
    EXPECT_EQ(ours, expected);
    EXPECT_TRUE(renamed.empty()) << "renamed while walked: " << WideToUtf8(renamed.front());
}

INSTANTIATE_TEST_SUITE_P(FileAndFolder, HeldLevels, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "OfFile" : "OfFolder";
                         });

} // namespace
} // namespace qx::win
