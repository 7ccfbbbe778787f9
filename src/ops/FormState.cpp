/*
 * Finds the first form text marked unstorable that an operation would store, checking its tag
 * fields before its CSV columns, and can throw that refusal.
 */
#include "quendrix/ops/FormState.h"

#include "quendrix/base/CodePage.h"
#include "quendrix/log/CsvFormat.h"

namespace qx {

namespace {

// Only Text and Number fields put their own text on the tag; a list field puts its position there,
// so its shown text counts only for the CSV row.
bool IsText(TagField field) {
    const TagFieldKind kind = TagFieldInfoOf(field).kind;
    return kind == TagFieldKind::Text || kind == TagFieldKind::Number;
}

} // namespace

std::optional<EUnstorableText> UnstorableText(const FormState& form, StoredTexts stored) {
    const auto refusal = [&form](TagField field, TextPlace place) {
        return EUnstorableText(TagFieldInfoOf(field).label,
                               form.unstorable[static_cast<std::size_t>(field)], place);
    };
    for (const TagFieldInfo& f : kTagFields)
        if ((stored.onTag & FieldBit(f.id)) && IsText(f.id) &&
            !form.unstorable[static_cast<std::size_t>(f.id)].empty())
            return refusal(f.id, TextPlace::Tag);
    if (!stored.csvRow)
        return std::nullopt;
    for (const CsvColumnInfo& c : kCsvColumns) {
        if ((c.source == CsvSource::Text || c.source == CsvSource::ListText) &&
            !form.unstorable[static_cast<std::size_t>(c.field)].empty())
            return refusal(c.field, TextPlace::CsvLog);
        // The comment is checked where its column falls in kCsvColumns, so an unstorable text in
        // an earlier column is reported first.
        if (c.source == CsvSource::Comment && !form.unstorableComment.empty())
            return EUnstorableText(kSampleCommentLabel, form.unstorableComment, TextPlace::CsvLog);
    }
    return std::nullopt;
}

void RefuseUnstorableText(const FormState& form, StoredTexts stored) {
    if (auto refusal = UnstorableText(form, stored))
        throw *std::move(refusal);
}

} // namespace qx
