// The four lists of choices and everything that differs between them, in one
// table for the main window's loaders and the four list editors.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qx {

enum class ListKind { Methods, TubeTypes, Adsorbents, Statuses };

struct ListDescription {
    ListKind kind;
    std::string_view fileName;
    std::string_view readFailure;
    std::string_view writeFailure;
    std::string_view editorClass;
    std::string_view editorCaption;
    std::string_view groupCaption;
    std::string_view listViewName;
};

// In the order the main window loads them.
inline constexpr std::array<ListDescription, 4> kListDescriptions{{
    {ListKind::Methods, "tagmethods.txt", "Unable to read method list file",
     "Unable to write method list file", "TEditMethods", "Edit Method List", " Tube Methods List ",
     "methodList"},
    {ListKind::TubeTypes, "tagtubetypes.txt", "Unable to read tube type list file",
     "Unable to write tube type list file", "TEditTubeTypes", "Edit Tube Type List",
     " Tube Types List ", "typesList"},
    {ListKind::Adsorbents, "tagadsorbents.txt", "Unable to read adsorbents list file",
     "Unable to write adsorbents list file", "TEditAdsorbents", "Edit Adsorbents List",
     " Tube Adsorbents List ", "adsorbentList"},
    {ListKind::Statuses, "tagstatus.txt", "Unable to read status list file",
     "Unable to write status list file", "TEditStatus", "Edit Status List", " Tube Status List ",
     "statusList"},
}};

const ListDescription& DescribeList(ListKind kind);

// The program's folder (a "/" added when missing) followed by the file name.
std::string ListFilePath(std::string_view programDir, ListKind kind);

} // namespace qx
