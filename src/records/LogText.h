// Small text helpers of the log readers, on the bytes as the files hold them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace qx::detail {

inline bool AllDigits(std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

inline bool HasDigit(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Without the leading and trailing blanks and control characters, as TrimText.
inline std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) < 33)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) < 33)
        text.remove_suffix(1);
    return text;
}

// Where the line that starts at `from` ends: its CR or LF, or the end.
inline std::size_t LineEnd(std::string_view text, std::size_t from) {
    while (from < text.size() && text[from] != '\r' && text[from] != '\n')
        ++from;
    return from;
}

// Takes a UTF-8 byte-order mark, which an editor may have saved before a
// file's first line, off the start of the file's bytes as they come block by
// block; every other byte is handed on, in order.
class ByteOrderMarkSkip {
public:
    template <class Feed> void Pass(std::string_view block, Feed&& feed) {
        if (!done_) {
            while (!block.empty() && held_.size() < kMark.size() && kMark.starts_with(held_)) {
                held_ += block.front();
                block.remove_prefix(1);
            }
            if (held_.size() < kMark.size() && kMark.starts_with(held_))
                return; // the file's first bytes so far may still be a mark
            Finish(feed);
        }
        if (!block.empty())
            feed(block);
    }

    // At the file's end, or once the mark is passed.
    template <class Feed> void Finish(Feed&& feed) {
        if (!done_ && !held_.empty() && held_ != kMark)
            feed(std::string_view(held_));
        done_ = true;
        held_.clear();
    }

private:
    static constexpr std::string_view kMark = "\xEF\xBB\xBF";
    std::string held_;
    bool done_ = false;
};

} // namespace qx::detail
