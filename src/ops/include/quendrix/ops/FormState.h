// What the main window's form holds, as plain data: the tag's fields, the
// sample comment, the check boxes and status lists that steer the write
// operations, and the text each list shows. The session owns one; the
// operations read and change it, and the window shows it. A check box of a
// new operation is a member here, which its plan names (OperationPlan.h).
//
// Texts are 8-bit, in the code page in force.
#pragma once

#include "quendrix/base/CodePage.h"
#include "quendrix/tag/TagFields.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace qx {

struct FormState {
    // The fields as the form shows them; TagId is the TAG ID label's text.
    TagRecord record;
    // "Sample Comments": not on the tag, written only to the CSV log.
    std::string sampleComment;
    // The text each list field (an Index field) shows, by TagField: the tag
    // holds the position, the CSV log the text. A list with typing can show a
    // text that is no entry; its position is then -1.
    std::array<std::string, static_cast<std::size_t>(TagField::Count)> listText{};

    // The texts the window could not store because the code page has no
    // byte for one of their characters (a text set through the accessibility
    // interface passes by the edit boxes' validators): for each field by
    // TagField (for a list, the text it shows) and for the comment, the first
    // character the code page lacks, as UTF-8; empty for a text stored. Such
    // a text keeps its last storable bytes here, and no operation stores it,
    // on the tag or in the CSV log, while it is marked (UnstorableText).
    std::array<std::string, static_cast<std::size_t>(TagField::Count)> unstorable{};
    std::string unstorableComment;

    bool clearSampleOnWrite = false; // "Clear Sample Info on Write?"
    bool useCurrentTimeStart = true; // "Use Current Time for Sample Start Time"
    bool useCurrentTimeEnd = true;   // "Use Current Time for Sample End Time"
    bool setStatusOnEnd = false;     // "Set tube status to:" of End Sample
    int endStatus = -1;              // its status list: the position, -1 for none
    bool setStatusOnClear = false;   // "Set tube status to:" of Clear TAG Info
    int clearStatus = -1;            // its status list
};

// The sample comment's label in the main window, by which a message names it
// (the tag's fields are named by the labels of kTagFields).
inline constexpr const char* kSampleCommentLabel = "Sample Comments";

// What one operation stores of the form's texts: the fields whose texts it
// writes on the tag (a list field's position goes to the tag, its text only
// to the CSV log), and whether it logs a CSV row, which holds the text of
// every field that a column of kCsvColumns shows, and the comment.
struct StoredTexts {
    TagFieldMask onTag = 0;
    bool csvRow = false;
};

// The refusal of the first text marked unstorable that would be stored as
// `stored` says, those on the tag first, named by its label, with its
// character and the place that cannot hold it; nothing when there is none.
std::optional<EUnstorableText> UnstorableText(const FormState& form, StoredTexts stored);
// Throws that refusal, if there is one.
void RefuseUnstorableText(const FormState& form, StoredTexts stored);

} // namespace qx
