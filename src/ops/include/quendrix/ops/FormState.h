// What the main window's form holds, as plain data: the tag's fields, the
// sample comment, the check boxes and status lists that steer the write
// operations, and the text each list shows. The session owns one; the
// operations read and change it, and the window shows it. A check box of a
// new operation is a member here, which its plan names (OperationPlan.h).
//
// Texts are 8-bit, in the code page in force.
#pragma once

#include "quendrix/tag/TagFields.h"

#include <array>
#include <cstddef>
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
    // interface passes by the edit boxes' validators): the fields by bit, and
    // the comment. Such a text keeps its last storable bytes here, and no
    // operation writes or logs while one is marked (RefuseUnstorableText).
    TagFieldMask unstorable = 0;
    bool unstorableComment = false;

    bool clearSampleOnWrite = false; // "Clear Sample Info on Write?"
    bool useCurrentTimeStart = true; // "Use Current Time for Sample Start Time"
    bool useCurrentTimeEnd = true;   // "Use Current Time for Sample End Time"
    bool setStatusOnEnd = false;     // "Set tube status to:" of End Sample
    int endStatus = -1;              // its status list: the position, -1 for none
    bool setStatusOnClear = false;   // "Set tube status to:" of Clear TAG Info
    int clearStatus = -1;            // its status list
};

// Throws EUnstorableText naming the first text marked unstorable
// (`field "SampleRef"`, `field "SampleComment"`); does nothing when none is.
void RefuseUnstorableText(const FormState& form);

} // namespace qx
