#include "quendrix/config/ListEditorRows.h"

#include "quendrix/tag/Text.h"

#include <utility>

namespace qx {

bool ListEditorRows::NameFitsFile(const std::string& name) {
    for (char c : name) {
        const auto code = static_cast<unsigned char>(c);
        if (c == ',' || code < 32 || code == 127)
            return false;
    }
    return true;
}

RowEdit ListEditorRows::Add(const std::string& name) {
    if (TrimText(name).empty() || !NameFitsFile(name))
        return RowEdit::Nothing;
    rows_.push_back({std::to_string(rows_.size()), name, false});
    return RowEdit::Done;
}

RowEdit ListEditorRows::MoveUp(int& selected) {
    return Move(selected, -1);
}

RowEdit ListEditorRows::MoveDown(int& selected) {
    return Move(selected, +1);
}

RowEdit ListEditorRows::Move(int& selected, int step) {
    if (selected < 0 || selected >= Count())
        return RowEdit::Nothing;
    if (rows_[selected].locked)
        return RowEdit::Locked;
    const int other = selected + step;
    if (other < 0 || other >= Count() || rows_[other].locked)
        return RowEdit::Nothing;
    std::swap(rows_[selected].name, rows_[other].name);
    selected = other;
    return RowEdit::Done;
}

RowEdit ListEditorRows::Delete(int selected) {
    if (selected < 0 || selected >= Count())
        return RowEdit::Nothing;
    if (rows_[selected].locked)
        return RowEdit::Locked;
    rows_.erase(rows_.begin() + selected);
    for (int i = selected; i < Count(); ++i)
        rows_[i].number = std::to_string(i);
    return RowEdit::Done;
}

} // namespace qx
