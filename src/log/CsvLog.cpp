#include "quendrix/log/CsvLog.h"

#include "LogFiles.h"
#include "quendrix/tag/Text.h"

#include <cstdio>

namespace qx {

namespace {

CsvLogResult Failed(std::string path, std::string reason) {
    return {CsvLogResult::Status::Failed, std::move(path), std::move(reason)};
}

} // namespace

std::string CsvLogPath(std::string_view folder, std::string_view baseName, CsvLogKind kind,
                       const QDate& date) {
    char day[8];
    std::snprintf(day, sizeof day, "%02d%02d", date.month(), date.day());
    std::string path(folder);
    path += '/';
    path += baseName;
    path += kind == CsvLogKind::Read ? "_Read_" : "_Write_";
    path += std::to_string(date.year());
    path += day;
    path += ".csv";
    return path;
}

CsvLogResult AppendCsvRow(std::string_view folder, std::string_view baseName, CsvLogKind kind,
                          const QDateTime& now, const CsvFields& fields,
                          std::chrono::milliseconds lockWait) noexcept {
    try {
        // An empty folder would put the file in the root folder.
        if (folder.empty())
            return {CsvLogResult::Status::NoFolder, {}, "no log folder is set"};

        const std::string path = CsvLogPath(folder, baseName, kind, now.date());
        const std::string osFolder = Cp1252ToUtf8(folder);
        const std::string osPath = Cp1252ToUtf8(path);
        const std::string osName = osPath.substr(osFolder.size() + 1);

        std::string header(kCsvHeader);
        header += kCsvLineEnd;
        std::string line = CsvRowText(fields);
        line += kCsvLineEnd;
        if (auto reason = detail::AppendLogLine(osFolder, osName, osPath, header, line, lockWait))
            return Failed(path, std::move(*reason));
        return {CsvLogResult::Status::Written, path, {}};
    } catch (const std::exception& e) {
        return Failed({}, e.what());
    } catch (...) {
        return Failed({}, "unknown error");
    }
}

std::string CsvNotWrittenText(const CsvLogResult& result) {
    if (result.Written())
        return {};
    std::string text = ": CSV log not written: ";
    if (!result.path.empty()) {
        text += Cp1252ToUtf8(result.path);
        text += ": ";
    }
    text += result.reason;
    return text;
}

} // namespace qx
