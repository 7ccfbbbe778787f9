// The rows of a list editor and what its buttons do to them, without widgets.
// A locked row (flag "Y" in its file) never moves and is never deleted, and no
// other name moves into its place; numbers stay with their places except where
// Add and Delete write them.
#pragma once

#include "quendrix/config/ListFile.h"

#include <string>
#include <vector>

namespace qx {

enum class RowEdit {
    Done,    // the rows changed
    Locked,  // refused: the selected row is locked (the user is told)
    Nothing, // nothing to do: no selection, an edge, a locked neighbour, a blank name
};

class ListEditorRows {
public:
    ListEditorRows() = default;
    explicit ListEditorRows(std::vector<ListEntry> rows) : rows_(std::move(rows)) {}

    const std::vector<ListEntry>& Rows() const { return rows_; }
    int Count() const { return static_cast<int>(rows_.size()); }

    // Appends an unlocked row numbered with its place, named exactly as typed,
    // unless the name is blank once trimmed, or holds a character that the
    // file cannot keep in a name (a comma, a line end or another control
    // character): the line would be cut there when read back.
    RowEdit Add(const std::string& name);
    // Swaps the names of row `selected` and the row above (below); the moved
    // name's new row is in `selected` afterwards. `selected` of -1 is no selection.
    RowEdit MoveUp(int& selected);
    RowEdit MoveDown(int& selected);
    // Removes the row and renumbers every later row with its new place.
    RowEdit Delete(int selected);

    // A name that Add accepts (blank aside).
    static bool NameFitsFile(const std::string& name);

private:
    RowEdit Move(int& selected, int step);

    std::vector<ListEntry> rows_;
};

} // namespace qx
