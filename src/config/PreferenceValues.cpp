#include "quendrix/config/PreferenceValues.h"

namespace qx {

PreferenceValues::PreferenceValues(std::string programDir, std::string settingsFileName,
                                   const CodePage& codePage, DataFileAccess access)
    : programDir_(std::move(programDir)), settingsFileName_(std::move(settingsFileName)),
      codePage_(codePage), access_(access) {
    if (!programDir_.empty() && programDir_.back() != '/')
        programDir_ += '/';
}

std::string PreferenceValues::DefaultLogPath() const {
    // A folder name that the code page cannot hold cannot be stored or
    // shown as 8-bit text: it would name another folder. The current folder
    // is the program's, so the bare name leads to the same place and is what
    // the box shows and a save stores.
    const auto folder = codePage_.FromUtf8(programDir_);
    if (!folder)
        return kDefaultLogFolderName;
    return *folder + kDefaultLogFolderName;
}

TDataFile& PreferenceValues::OpenDataFile() {
    if (!dataFile_)
        dataFile_ = std::make_unique<TDataFile>(settingsFileName_, codePage_,
                                                DataFileSync::FlushToDisk, access_);
    return *dataFile_;
}

void PreferenceValues::LoadPreferences() {
    TDataFile& file = OpenDataFile();
    // Every value SavePreferences writes: read whole, they allow saves again
    // after a read that failed.
    file.ReadWhole([&] {
        portNumber_ = file.ReadInteger(kPortSection, kPortKey, kDefaultPortNumber);
        basename_ = file.ReadString(kLogsSection, kBasenameKey, kDefaultBasename);
        logPath_ = file.ReadString(kLogsSection, kLogPathKey, DefaultLogPath());
    });
}

void PreferenceValues::SavePreferences() {
    TDataFile& file = OpenDataFile();
    file.WriteInteger(kPortSection, kPortKey, portNumber_);
    file.WriteString(kLogsSection, kBasenameKey, basename_);
    file.WriteString(kLogsSection, kLogPathKey, logPath_);
}

} // namespace qx
