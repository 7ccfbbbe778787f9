// The earlier version's rows: only the sample pair quoted, nothing doubled,
// a comma in a list name splitting its field.
#include "LogText.h"
#include "OperationNames.h"
#include "quendrix/records/LogScan.h"

#include <algorithm>

namespace qx {

using detail::AllDigits;
using detail::HasDigit;
using detail::IsOperationName;
using detail::Trimmed;

namespace {

// "1.250", " .   ": the masked box's text, each position a digit, a sign or
// a blank around the point.
bool LooksLikePressureRatio(std::string_view text) {
    return std::count(text.begin(), text.end(), '.') == 1 &&
           std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || c == '.' || c == ' ' || c == '+' || c == '-';
           });
}

bool Contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// More commas than this in the twelve fields before the sample pair are not
// tried: each one multiplies the ways to place them.
constexpr std::size_t kMaxExtraCommas = 12;

// The twelve fields before the sample pair, from `head` (without the comma
// that ends it). A comma beyond the eleven that separate them belongs to one
// of the four list names; see SplitEarlierVersionRow.
std::optional<std::array<std::string_view, CsvSampleRef>>
SplitEarlierVersionHead(std::string_view head, const KnownListNames& names) {
    constexpr std::size_t kFields = CsvSampleRef;
    // Begin and end of each piece between commas in `head`.
    std::array<std::pair<std::size_t, std::size_t>, kFields + kMaxExtraCommas> pieceAt;
    std::size_t count = 0;
    for (std::size_t at = 0;;) {
        if (count == pieceAt.size())
            return std::nullopt;
        const std::size_t comma = head.find(',', at);
        pieceAt[count++] = {at, comma == std::string_view::npos ? head.size() : comma};
        if (comma == std::string_view::npos)
            break;
        at = comma + 1;
    }
    if (count < kFields)
        return std::nullopt;
    const std::span pieces(pieceAt.data(), count);
    // Pieces first to last as one field.
    auto Join = [&](std::size_t first, std::size_t last) {
        return head.substr(pieces[first].first, pieces[last].second - pieces[first].first);
    };
    if (pieces.size() == kFields) {
        std::array<std::string_view, kFields> fields;
        for (std::size_t f = 0; f < kFields; ++f)
            fields[f] = Join(f, f);
        return fields;
    }
    if (!IsOperationName(Join(CsvOperation, CsvOperation)))
        return std::nullopt;

    // Every way of giving the extra pieces to the four list fields that the
    // fields between them allow. Before the lists come five fields without
    // commas.
    const std::size_t extra = pieces.size() - kFields;
    int allowed = 0;
    int bestKnown = -1;
    bool bestShared = false;
    std::array<std::string_view, kFields> firstAllowed;
    std::array<std::string_view, kFields> best;
    for (std::size_t a = 0; a <= extra; ++a) {
        for (std::size_t b = 0; a + b <= extra; ++b) {
            for (std::size_t c = 0; a + b + c <= extra; ++c) {
                const std::size_t d = extra - a - b - c;
                std::array<std::string_view, kFields> f;
                for (std::size_t k = 0; k < CsvTubeType; ++k)
                    f[k] = Join(k, k);
                std::size_t at = CsvTubeType;
                auto Take = [&](std::size_t more) {
                    const std::string_view text = Join(at, at + more);
                    at += more + 1;
                    return text;
                };
                f[CsvTubeType] = Take(a);
                f[CsvAdsorbentPacking] = Take(b);
                f[CsvPackingDate] = Take(0);
                f[CsvThermalCycles] = Take(0);
                f[CsvTdMethod] = Take(c);
                f[CsvPressureRatio] = Take(0);
                f[CsvTubeStatus] = Take(d);
                const std::string_view cycles = Trimmed(f[CsvThermalCycles]);
                if (!AllDigits(cycles) || !LooksLikePressureRatio(f[CsvPressureRatio]) ||
                    !HasDigit(f[CsvPackingDate]))
                    continue;
                if (allowed++ == 0)
                    firstAllowed = f;
                const int known = Contains(names.tubeTypes, f[CsvTubeType]) +
                                  Contains(names.adsorbents, f[CsvAdsorbentPacking]) +
                                  Contains(names.methods, f[CsvTdMethod]) +
                                  Contains(names.statuses, f[CsvTubeStatus]);
                if (known > bestKnown) {
                    bestKnown = known;
                    bestShared = false;
                    best = f;
                } else if (known == bestKnown) {
                    bestShared = true;
                }
            }
        }
    }
    if (allowed == 1)
        return firstAllowed;
    if (allowed > 1 && !bestShared)
        return best;
    return std::nullopt;
}

} // namespace

std::optional<std::vector<std::string>> SplitEarlierVersionRow(std::string_view line,
                                                               const KnownListNames& names) {
    constexpr std::size_t kBefore = CsvSampleRef;                          // 12 plain fields
    constexpr std::size_t kAfter = CsvColumnCount - CsvSampleComments - 1; // 6 plain fields
    // The six fields after the pair, from the line's end.
    std::array<std::string_view, kAfter> tail;
    std::size_t end = line.size();
    for (std::size_t f = kAfter; f-- > 0;) {
        const std::size_t comma = end == 0 ? std::string_view::npos : line.rfind(',', end - 1);
        if (comma == std::string_view::npos)
            return std::nullopt;
        tail[f] = line.substr(comma + 1, end - comma - 1);
        end = comma;
    }
    // "ref","comments": it opens at the first quote after a comma once the
    // fields before it have their eleven separators and the comma after them.
    std::size_t open = std::string_view::npos;
    std::size_t commas = 0;
    for (std::size_t at = line.find(','); at < end; at = line.find(',', at + 1)) {
        if (++commas >= kBefore && line[at + 1] == '"') {
            open = at + 1;
            break;
        }
    }
    if (open == std::string_view::npos)
        return std::nullopt;
    const std::string_view middle = line.substr(open, end - open);
    if (middle.size() < 5 || middle.back() != '"')
        return std::nullopt;
    const std::size_t split = middle.find("\",\"", 1);
    if (split == std::string_view::npos || split + 3 > middle.size() - 1)
        return std::nullopt;
    const auto head = SplitEarlierVersionHead(line.substr(0, open - 1), names);
    if (!head)
        return std::nullopt;
    std::vector<std::string> fields(head->begin(), head->end());
    fields.emplace_back(middle.substr(1, split - 1));
    fields.emplace_back(middle.substr(split + 3, middle.size() - 1 - (split + 3)));
    fields.insert(fields.end(), tail.begin(), tail.end());
    return fields;
}

} // namespace qx
