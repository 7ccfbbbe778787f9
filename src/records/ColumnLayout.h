// Where each known column stands in one file's rows, from its header line.
#pragma once

#include "quendrix/log/CsvRow.h"
#include "quendrix/records/LogScan.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>

namespace qx::detail {

// A header line: it begins with the Time column's name and names the
// Operation column, which no row can (a row begins with its time, and its
// Operation is an operation's name). Columns are only ever added after the
// Time column.
template <class Text> inline bool IsHeader(std::span<const Text> fields) {
    if (fields.empty() || fields.front() != CsvColumnName(CsvTime))
        return false;
    const std::string_view operation = CsvColumnName(CsvOperation);
    return std::find(fields.begin(), fields.end(), operation) != fields.end();
}

// Where each known column stands in one file's rows: as its header names
// them, or the twenty known columns when it has none.
struct ColumnLayout {
    static constexpr std::size_t kAbsent = static_cast<std::size_t>(-1);
    std::size_t fieldCount = CsvColumnCount; // of every row
    std::array<std::size_t, CsvColumnCount> at{};
    // The twenty known columns come first, in their order.
    bool knownFirst = true;
    // Exactly the twenty known columns: the earlier version's rows may be
    // among the rows.
    bool known = true;

    static ColumnLayout Known() {
        ColumnLayout layout;
        for (std::size_t c = 0; c < CsvColumnCount; ++c)
            layout.at[c] = c;
        return layout;
    }

    static ColumnLayout FromHeader(std::span<const std::string_view> header) {
        ColumnLayout layout;
        layout.fieldCount = header.size();
        for (std::size_t c = 0; c < CsvColumnCount; ++c) {
            const auto it = std::find(header.begin(), header.end(), CsvColumnName(c));
            layout.at[c] =
                it == header.end() ? kAbsent : static_cast<std::size_t>(it - header.begin());
            layout.knownFirst = layout.knownFirst && layout.at[c] == c;
        }
        layout.known = layout.knownFirst && header.size() == CsvColumnCount;
        return layout;
    }

    CsvFields Row(std::span<const std::string> fields) const {
        CsvFields row;
        for (std::size_t c = 0; c < CsvColumnCount; ++c)
            if (at[c] != kAbsent)
                row[c] = fields[at[c]];
        return row;
    }

    void Map(std::span<const std::string_view> fields, CsvFieldViews& row) const {
        if (knownFirst) {
            std::copy_n(fields.begin(), CsvColumnCount, row.begin());
            return;
        }
        for (std::size_t c = 0; c < CsvColumnCount; ++c)
            row[c] = at[c] == kAbsent ? std::string_view() : fields[at[c]];
    }
};

} // namespace qx::detail
