#include "quendrix/config/PreferenceValues.h"

#include "quendrix/tag/Text.h"

namespace qx {

PreferenceValues::PreferenceValues(std::string programDir, std::string settingsFileName,
                                   DataFileAccess access)
    : programDir_(std::move(programDir)), settingsFileName_(std::move(settingsFileName)),
      access_(access) {
    if (!programDir_.empty() && programDir_.back() != '/')
        programDir_ += '/';
}

std::string PreferenceValues::DefaultLogPath() const {
    // A folder name that Windows-1252 cannot hold would reach the box, the
    // CSV log and the settings file with "?" in place of its letters, naming
    // a folder that is not the program's. The current folder is the
    // program's, so the bare name leads to the same place and is what the
    // box shows and a save stores.
    if (!FitsCp1252(programDir_))
        return kDefaultLogFolderName;
    return Utf8ToCp1252(programDir_) + kDefaultLogFolderName;
}

TDataFile& PreferenceValues::OpenDataFile() {
    if (!dataFile_)
        dataFile_ =
            std::make_unique<TDataFile>(settingsFileName_, DataFileSync::FlushToDisk, access_);
    return *dataFile_;
}

void PreferenceValues::LoadPreferences() {
    TDataFile& file = OpenDataFile();
    portNumber_ = file.ReadInteger(kPortSection, kPortKey, kDefaultPortNumber);
    basename_ = file.ReadString(kLogsSection, kBasenameKey, kDefaultBasename);
    logPath_ = file.ReadString(kLogsSection, kLogPathKey, DefaultLogPath());
}

void PreferenceValues::SavePreferences() {
    TDataFile& file = OpenDataFile();
    file.WriteInteger(kPortSection, kPortKey, portNumber_);
    file.WriteString(kLogsSection, kBasenameKey, basename_);
    file.WriteString(kLogsSection, kLogPathKey, logPath_);
}

} // namespace qx
