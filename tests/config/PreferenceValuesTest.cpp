/*
 * Tests PreferenceValues, which holds a port number, a log basename and a log path, loads them
 * from a settings file and saves them back, keeping text values as bytes of a given code page.
 * Each test constructs it with the program folder, the settings path and a CodePage, calls
 * LoadPreferences, then reads or changes values and calls SavePreferences. A fresh instance
 * loading the same file then shows what reached the disk. The cases cover first-start defaults,
 * the default log folder when the folder's name does or does not fit the code page, byte-exact
 * round trips, and load and save failures that throw while leaving values unset.
 */
#include "quendrix/config/PreferenceValues.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

using test::CopyFixture;
using test::TempFolder;

// Loading a missing file creates it empty and supplies defaults in memory only; the first save is
// what writes, and it must match the saved fixture exactly.
TEST(PreferenceValues, FirstStartUsesDefaultsAndTheFirstSaveWritesTheKnownFile) {
    TempFolder dir;
    const std::string path = dir.File("Quendrix.ini");
    PreferenceValues values(dir.Path(), path, CodePage(1252));
    values.LoadPreferences();
    EXPECT_EQ(values.GetPortNumber(), 1);
    EXPECT_EQ(values.GetBasename(), "Tag");
    EXPECT_EQ(values.GetLogPath(), dir.Path() + "/TagLogs");
    EXPECT_EQ(std::filesystem::file_size(path), 0u);

    values.SetPortNumber(3);
    values.SetLogPath("/opt/quendrix/TagLogs");
    values.SavePreferences();
    EXPECT_EQ(test::ReadBytes(path), test::Fixture("saved.ini"));
}

// The program folder's UTF-8 name is converted to the code page; if any character has no
// equivalent, the default becomes the bare relative name rather than a path containing question
// marks.
TEST(PreferenceValues, TheDefaultLogFolderIsTheProgramsOwnWhateverItsName) {
    TempFolder dir;
    const struct {
        std::string folder; // UTF-8, as the system names it
        std::string logPath;
    } cases[] = {
        {dir.Path() + "/Caf\xC3\xA9", dir.Path() + "/Caf\xE9/TagLogs"}, // Western European holds it
        // "/home/michał": Western European cannot hold "ł"; the folder is the
        // current one at run time, so its bare name leads there.
        {dir.Path() + "/micha\xC5\x82", "TagLogs"},
        {dir.Path() + "/\xD0\x94", "TagLogs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        std::filesystem::create_directories(c.folder);
        const std::string settings = c.folder + "/Quendrix.ini";
        {
            PreferenceValues values(c.folder, settings, CodePage(1252));
            values.LoadPreferences();
            EXPECT_EQ(values.GetLogPath(), c.logPath);
            EXPECT_EQ(values.GetLogPath().find('?'), std::string::npos);
            // Saved and read again, it is the same folder.
            values.SavePreferences();
        }
        // A second instance shows that the saved default, including the relative fallback, reads
        // back unchanged.
        PreferenceValues next(c.folder, settings, CodePage(1252));
        next.LoadPreferences();
        EXPECT_EQ(next.GetLogPath(), c.logPath);
    }
}

// The same rule under other code pages: a name the page can hold becomes its bytes, and a name it
// cannot hold gives the relative name.
TEST(PreferenceValues, TheDefaultLogFolderIsKeptWhereTheCodePageHoldsItsName) {
    TempFolder dir;
    const struct {
        int codePage;
        std::string folder;  // UTF-8
        std::string logPath; // the code page's bytes
    } cases[] = {
        {1250, dir.Path() + "/micha\xC5\x82", dir.Path() + "/micha\xB3/TagLogs"}, // "ł"
        {1251, dir.Path() + "/\xD0\x94", dir.Path() + "/\xC4/TagLogs"},           // "Д"
        {1253, dir.Path() + "/\xCE\xA9", dir.Path() + "/\xD9/TagLogs"},           // "Ω"
        {1250, dir.Path() + "/\xD0\x94", "TagLogs"},
        {1251, dir.Path() + "/micha\xC5\x82", "TagLogs"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.codePage) + " " + c.folder);
        std::filesystem::create_directories(c.folder);
        PreferenceValues values(c.folder, c.folder + "/Quendrix.ini", CodePage(c.codePage));
        values.LoadPreferences();
        EXPECT_EQ(values.GetLogPath(), c.logPath);
    }
}

// Saving right after loading, and again after setting the log path to the same text converted from
// UTF-8, must both leave the file identical, so stored text is not re-encoded on the way through.
TEST(PreferenceValues, ReadsTheSettingsOfEachCodePageAndSavesThemUnchanged) {
    // Settings files as the PCs of labs of other languages hold them.
    for (const test::CodePageFixture& f : test::kCodePageFixtures) {
        SCOPED_TRACE(f.codePage);
        TempFolder dir;
        const std::string fixture = test::CodePageFixtureName("settings", f.codePage, ".ini");
        const std::string path = CopyFixture(dir, fixture);
        const CodePage codePage(f.codePage);
        PreferenceValues values(dir.Path(), path, codePage);
        values.LoadPreferences();
        EXPECT_EQ(values.GetPortNumber(), 2);
        EXPECT_EQ(codePage.ToUtf8(values.GetBasename()), f.basename);
        EXPECT_EQ(codePage.ToUtf8(values.GetLogPath()), f.logPath);
        // The same folder when saved again: every byte as it was.
        values.SavePreferences();
        EXPECT_EQ(test::ReadBytes(path), test::Fixture(fixture));
        // A value typed in the code page is stored as its bytes.
        values.SetLogPath(*codePage.FromUtf8(f.logPath));
        values.SavePreferences();
        EXPECT_EQ(test::ReadBytes(path), test::Fixture(fixture));
    }
}

TEST(PreferenceValues, LoadsStoredValuesAndKeepsUnsavedChangesOutOfTheFile) {
    TempFolder dir;
    const std::string path = CopyFixture(dir, "saved.ini");
    {
        // The folder is passed with a trailing slash, yet the default log path below contains one
        // slash only.
        PreferenceValues values(dir.Path() + "/", path, CodePage(1252));
        values.LoadPreferences();
        EXPECT_EQ(values.GetPortNumber(), 3);
        EXPECT_EQ(values.GetLogPath(), "/opt/quendrix/TagLogs");
        EXPECT_EQ(values.DefaultLogPath(), dir.Path() + "/TagLogs");
        // The change stays in memory because this instance goes out of scope without saving, so
        // the next load still sees the stored basename.
        values.SetBasename("Changed");
        EXPECT_EQ(values.GetBasename(), "Changed");
    }
    PreferenceValues next(dir.Path(), path, CodePage(1252));
    next.LoadPreferences();
    EXPECT_EQ(next.GetBasename(), "Tag");
}

// A bad check at the start leaves the port at zero; one found later keeps the port already read
// (7) but leaves both strings empty, so loading stops where it fails instead of filling in
// defaults.
TEST(PreferenceValues, ValuesNotYetReadStayEmptyWhenLoadingFails) {
    struct Case {
        const char* fixture;
        std::int32_t port;
    };
    for (const Case& c : {Case{"bad-magic-first.ini", 0}, Case{"bad-magic-later.ini", 7}}) {
        SCOPED_TRACE(c.fixture);
        TempFolder dir;
        PreferenceValues values(dir.Path(), CopyFixture(dir, c.fixture), CodePage(1252));
        EXPECT_THROW(values.LoadPreferences(), EInvalidFileFormat);
        EXPECT_EQ(values.GetPortNumber(), c.port);
        EXPECT_EQ(values.GetBasename(), "");
        EXPECT_EQ(values.GetLogPath(), "");
    }
}

// With the settings folder missing, both load and save throw EFCreateError, and no value gets a
// default.
TEST(PreferenceValues, ACreateFailureReachesTheCallerOnLoadAndAgainOnSave) {
    TempFolder dir;
    const std::string path = dir.File("missing/Quendrix.ini");
    {
        PreferenceValues values(dir.Path(), path, CodePage(1252));
        EXPECT_THROW(values.LoadPreferences(), EFCreateError);
        EXPECT_EQ(values.GetPortNumber(), 0);
        EXPECT_EQ(values.GetBasename(), "");
        EXPECT_THROW(values.SavePreferences(), EFCreateError);

        // Once the folder exists, saving opens the file and writes all three
        // values, the empty ones included.
        std::filesystem::create_directory(dir.File("missing"));
        values.SetPortNumber(2);
        values.SavePreferences();
    }
    PreferenceValues reloaded(dir.Path(), path, CodePage(1252));
    reloaded.LoadPreferences();
    EXPECT_EQ(reloaded.GetPortNumber(), 2);
    // The save wrote the empty strings, so the reload finds them instead of falling back to
    // defaults.
    EXPECT_EQ(reloaded.GetBasename(), "");
    EXPECT_EQ(reloaded.GetLogPath(), "");
}

// After a failed load, a save also throws, and the file's bytes stay as they were.
TEST(PreferenceValues, ASaveThatMeetsABadFileStopsThere) {
    TempFolder dir;
    const std::string path = CopyFixture(dir, "bad-magic-later.ini");
    const auto before = test::ReadBytes(path);
    PreferenceValues values(dir.Path(), path, CodePage(1252));
    EXPECT_THROW(values.LoadPreferences(), EInvalidFileFormat);
    EXPECT_THROW(values.SavePreferences(), EInvalidFileFormat);
    EXPECT_EQ(test::ReadBytes(path), before);
}

} // namespace
} // namespace qx
