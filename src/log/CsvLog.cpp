/*
 * Builds the daily CSV log file's path from a folder, base name, read or write kind and date, and
 * appends one row to that file. AppendCsvRow converts the folder and the file name with the code
 * page and forms the header and row lines. It hands them to detail::AppendLogLine, which gets the
 * header only for making the file, and turns every outcome into a CsvLogResult, exceptions
 * included. CsvNotWrittenText turns that result into a message. CsvFileLog::Append chains both and
 * asks place_ for the folder on each call.
 */
#include "quendrix/log/CsvLog.h"

#include "quendrix/log/DateTimeText.h"
#include "quendrix/log/LogFiles.h"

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
    // Month and day are zero-padded to two digits each and follow the year, so month 3, day 7 adds
    // 0307 after it.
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
                          const QDateTime& now, const CsvFields& fields, const CodePage& codePage,
                          std::chrono::milliseconds lockWait) noexcept {
    try {
        // An empty folder would put the file in the root folder.
        if (folder.empty())
            return {CsvLogResult::Status::NoFolder, {}, "no log folder is set"};

        const std::string path = CsvLogPath(folder, baseName, kind, now.date());
        const std::string osFolder = codePage.ToUtf8(folder);
        // Skips the folder and the slash joined after it, so only the file name is converted.
        const std::string osName =
            codePage.ToUtf8(std::string_view(path).substr(folder.size() + 1));
        const std::string osPath = osFolder + "/" + osName;

        std::string header(kCsvHeader);
        header += kCsvLineEnd;
        std::string line = CsvRowText(fields);
        line += kCsvLineEnd;
        if (auto reason = detail::AppendLogLine(osFolder, osName, osPath, header, line, lockWait))
            return Failed(path, std::move(*reason));
        return {CsvLogResult::Status::Written, path, {}};
    } catch (const std::exception& e) {
        // An exception leaves with an empty path, since the path may not have been built.
        return Failed({}, e.what());
    } catch (...) {
        return Failed({}, "unknown error");
    }
}

std::string CsvNotWrittenText(const CsvLogResult& result, const CodePage& codePage) {
    if (result.Written())
        return {};
    std::string text = kCsvNotWritten;
    if (!result.path.empty()) {
        text += codePage.ToUtf8(result.path);
        text += ": ";
    }
    text += result.reason;
    return text;
}

std::string CsvFileLog::Append(CsvLogKind kind, const CivilDateTime& now, const CsvFields& row) {
    const CsvLogPlace place = place_();
    const CsvLogResult result =
        AppendCsvRow(place.folder, place.baseName, kind, QDateTime(ToQDate(now), ToQTime(now)), row,
                     place.codePage);
    return CsvNotWrittenText(result, place.codePage);
}

} // namespace qx
