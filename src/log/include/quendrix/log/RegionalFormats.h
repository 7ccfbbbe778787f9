// The regional date and time formats a PC writes the CSV log's texts in: what
// the writer says it wrote, and what the log readers read those texts by.
#pragma once

#include <string>
#include <vector>

namespace qx {

// The regional formats in force: Qt's format patterns, as DateTimeText gives
// them ("dd/MM/yyyy" and "HH:mm:ss", "M/d/yyyy" and "h:mm:ss AP"). Empty for
// none known (the tool, which has no regional settings of its own).
struct RegionalFormats {
    std::string date;
    std::string time;
    // The month names that "MMM" and "MMMM" stand for, January first, in the
    // logs' code page; empty for English ("Jan", "January"), as the C
    // locale writes them.
    std::vector<std::string> shortMonthNames;
    std::vector<std::string> longMonthNames;
    // The locale's own texts of "AP" (Greek "π.μ.", ...), in the logs'
    // code page; empty for AM and PM in their usual spellings only.
    std::string amText;
    std::string pmText;
};

} // namespace qx
