// The Operation column's texts, as the readers look for them in a row's bytes.
#pragma once

#include "quendrix/log/CsvFormat.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace qx::detail {

// The Operation column's texts.
inline constexpr std::string_view kOperationNames[] = {kCsvReadTag, kCsvReadTube, kCsvWriteTube,
                                                       kCsvSampleStart, kCsvSampleEnd};

inline bool IsOperationName(std::string_view text) {
    return std::find(std::begin(kOperationNames), std::end(kOperationNames), text) !=
           std::end(kOperationNames);
}

// Whether `text` begins with an operation name and the comma after it.
inline bool StartsWithOperation(std::string_view text) {
    if (text.empty() || (text.front() != 'R' && text.front() != 'W'))
        return false;
    return std::any_of(
        std::begin(kOperationNames), std::end(kOperationNames), [&](std::string_view name) {
            return text.size() > name.size() && text.starts_with(name) && text[name.size()] == ',';
        });
}

} // namespace qx::detail
