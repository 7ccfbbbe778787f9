// The three preference values in force for the run: the writer unit's port
// number, the CSV log base name and the CSV log folder. They are read from the
// settings file once, held here, and written back when the user confirms the
// Preferences dialog.
#pragma once

#include "quendrix/config/DataFile.h"

#include <cstdint>
#include <memory>
#include <string>

namespace qx {

class PreferenceValues {
public:
    static constexpr const char* kSettingsFileName = "Quendrix.ini";

    static constexpr const char* kPortSection = "Communications";
    static constexpr const char* kPortKey = "QXComPort";
    static constexpr const char* kLogsSection = "Logs";
    static constexpr const char* kBasenameKey = "Basename";
    static constexpr const char* kLogPathKey = "LogPath";
    static constexpr std::int32_t kDefaultPortNumber = 1;
    static constexpr const char* kDefaultBasename = "Tag";
    static constexpr const char* kDefaultLogFolderName = "TagLogs";

    // `programDir` is the program's folder as the system names it (UTF-8; a
    // trailing "/" is added when missing); `settingsFileName` is opened as
    // given, so a bare name resolves against the current folder. The values
    // themselves are 8-bit text in `codePage`, as the settings file stores
    // them.
    PreferenceValues(std::string programDir, std::string settingsFileName, const CodePage& codePage,
                     DataFileAccess access = DataFileAccess::ReadWrite);

    // Opens (or creates) the settings file and reads the three values. On an
    // error the values not yet read keep their empty state (port 0, empty
    // texts) and the error (an EDataFileError) goes on to the caller.
    void LoadPreferences();
    // Writes port number, base name and log folder, in that order. Values
    // written before an error stay written. When the settings file could not
    // be opened at start-up, opening it is tried again here.
    void SavePreferences();

    std::int32_t GetPortNumber() const { return portNumber_; }
    const std::string& GetBasename() const { return basename_; }
    const std::string& GetLogPath() const { return logPath_; }
    // The code page of the texts above, the one in force for the run.
    const CodePage& GetCodePage() const { return codePage_; }

    void SetPortNumber(std::int32_t portNumber) { portNumber_ = portNumber; }
    void SetBasename(std::string basename) { basename_ = std::move(basename); }
    void SetLogPath(std::string logPath) { logPath_ = std::move(logPath); }

    // The program's folder with its trailing "/", followed by "TagLogs"; just
    // "TagLogs" (in the current folder, which start-up makes the program's)
    // when the code page cannot hold the folder's name.
    std::string DefaultLogPath() const;

private:
    TDataFile& OpenDataFile();

    std::string programDir_;
    std::string settingsFileName_;
    CodePage codePage_;
    DataFileAccess access_;
    std::unique_ptr<TDataFile> dataFile_;
    std::int32_t portNumber_ = 0;
    std::string basename_;
    std::string logPath_;
};

} // namespace qx
