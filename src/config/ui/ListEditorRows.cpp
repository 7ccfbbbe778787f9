#include "quendrix/config/ListEditorRows.h"

#include "quendrix/base/Text.h"

#include <utility>

namespace qx {

namespace {

// A line as read, given another number: from its first comma on it stays as
// it was, so that a line with one comma still has one (the main window skips
// it) and keeps the text after it. Unchanged when the number is the same.
std::optional<std::string> Renumbered(const std::optional<std::string>& asRead,
                                      const std::string& number) {
    if (!asRead)
        return std::nullopt;
    const std::string line = TrimText(*asRead);
    if (line.compare(0, line.find(','), number) == 0)
        return asRead;
    return number + line.substr(line.find(','));
}

} // namespace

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
    ListEntry& here = rows_[selected];
    ListEntry& there = rows_[other];
    std::swap(here.name, there.name);
    // Each line goes with its name and keeps everything but the number.
    std::swap(here.asRead, there.asRead);
    here.asRead = Renumbered(here.asRead, here.number);
    there.asRead = Renumbered(there.asRead, there.number);
    selected = other;
    return RowEdit::Done;
}

RowEdit ListEditorRows::Delete(int selected) {
    if (selected < 0 || selected >= Count())
        return RowEdit::Nothing;
    if (rows_[selected].locked)
        return RowEdit::Locked;
    rows_.erase(rows_.begin() + selected);
    for (int i = selected; i < Count(); ++i) {
        rows_[i].number = std::to_string(i);
        rows_[i].asRead = Renumbered(rows_[i].asRead, rows_[i].number);
    }
    return RowEdit::Done;
}

} // namespace qx
