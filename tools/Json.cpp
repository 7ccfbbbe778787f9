#include "Json.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace qx::tool {

namespace {

constexpr std::uint64_t kLargestMagnitude = 0xFFFFFFFF;
constexpr const char* kNestedText = "nested values are not accepted in JSON input";
constexpr const char* kNoObjectText = "expected '{' in JSON input";

// Collects the members of the one flat object as the library reports them,
// refusing whatever the encoder has no use for.
class FlatObjectReader {
public:
    std::map<std::string, JsonValue> members;

    bool null() { return Put(Other("null")); }
    bool boolean(bool b) { return Put(Other(b ? "true" : "false")); }
    // Only a literal with a minus sign arrives here, "-0" among them.
    bool number_integer(std::int64_t n) {
        const std::string literal = n == 0 ? "-0" : std::to_string(n);
        if (n < -static_cast<std::int64_t>(kLargestMagnitude))
            OutOfRange(literal);
        return Put(Integer(n, literal));
    }
    bool number_unsigned(std::uint64_t n) {
        if (n > kLargestMagnitude)
            OutOfRange(std::to_string(n));
        return Put(Integer(static_cast<std::int64_t>(n), std::to_string(n)));
    }
    // A fraction or exponent, or an integer too long for 64 bits.
    bool number_float(double, const std::string& literal) {
        if (literal.find_first_of(".eE") != std::string::npos)
            throw JsonError("bad value in JSON input: " + literal);
        OutOfRange(literal);
        return false;
    }
    bool string(std::string& s) {
        JsonValue v;
        v.kind = JsonValue::Kind::String;
        v.text = std::move(s);
        return Put(std::move(v));
    }
    bool binary(nlohmann::json::binary_t&) { return false; }
    bool start_object(std::size_t) {
        if (inObject_)
            throw JsonError(kNestedText);
        inObject_ = true;
        return true;
    }
    bool key(std::string& k) {
        key_ = std::move(k);
        return true;
    }
    bool end_object() { return true; }
    bool start_array(std::size_t) {
        NeedObject();
        throw JsonError(kNestedText);
    }
    bool end_array() { return false; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& e) {
        // The library's own text without its "[json.exception...] " tag.
        std::string what = e.what();
        const auto tagEnd = what.find("] ");
        if (tagEnd != std::string::npos)
            what.erase(0, tagEnd + 2);
        throw JsonError("JSON input: " + what);
    }

private:
    static JsonValue Other(const char* literal) {
        JsonValue v;
        v.text = literal;
        return v;
    }
    static JsonValue Integer(std::int64_t n, const std::string& literal) {
        JsonValue v;
        v.kind = JsonValue::Kind::Integer;
        v.integer = n;
        v.text = literal;
        return v;
    }
    [[noreturn]] static void OutOfRange(const std::string& literal) {
        throw JsonError("number out of range in JSON input: " + literal);
    }
    void NeedObject() const {
        if (!inObject_)
            throw JsonError(kNoObjectText);
    }
    bool Put(JsonValue v) {
        NeedObject();
        if (!members.emplace(key_, std::move(v)).second)
            throw JsonError("duplicate key \"" + key_ + "\"");
        return true;
    }

    bool inObject_ = false;
    std::string key_;
};

// Length of the well-formed UTF-8 sequence at s[i] (no overlong forms, no
// surrogates, nothing past U+10FFFF), or 0 when the byte there starts none.
std::size_t Utf8SequenceLength(const std::string& s, std::size_t i) {
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char c = at(i);
    if (c < 0x80)
        return 1;
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c == 0xE0)
        n = 3, lo = 0xA0;
    else if (c >= 0xE1 && c <= 0xEF)
        n = 3, hi = c == 0xED ? 0x9F : 0xBF;
    else if (c == 0xF0)
        n = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3)
        n = 4;
    else if (c == 0xF4)
        n = 4, hi = 0x8F;
    else
        return 0;
    if (i + n > s.size() || at(i + 1) < lo || at(i + 1) > hi)
        return 0;
    for (std::size_t k = 2; k < n; ++k)
        if (at(i + k) < 0x80 || at(i + k) > 0xBF)
            return 0;
    return n;
}

// Characters the tool has always written as \u escapes where the library
// would write them otherwise ("\b", "\f") or not escape them at all (DEL).
bool EscapedByUs(char c) {
    return c == '\b' || c == '\f' || c == '\x7f';
}

} // namespace

std::map<std::string, JsonValue> ParseFlatObject(const std::string& text) {
    // The library would skip a byte order mark; the tool never took one.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0)
        throw JsonError(kNoObjectText);
    FlatObjectReader reader;
    nlohmann::json::sax_parse(text, &reader);
    return std::move(reader.members);
}

std::string JsonQuote(const std::string& utf8) {
    std::string out = "\"";
    std::size_t i = 0;
    while (i < utf8.size()) {
        // The longest run the library writes as the tool always has.
        std::size_t end = i;
        while (end < utf8.size() && !EscapedByUs(utf8[end])) {
            const std::size_t n = Utf8SequenceLength(utf8, end);
            if (n == 0)
                break;
            end += n;
        }
        if (end > i) {
            const std::string quoted = nlohmann::json(utf8.substr(i, end - i)).dump();
            out.append(quoted, 1, quoted.size() - 2);
            i = end;
            continue;
        }
        // One byte of our own: an escape, or a byte that is not UTF-8 (a file
        // name may hold one), which passes unchanged.
        const char c = utf8[i++];
        if (EscapedByUs(c)) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned char>(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

} // namespace qx::tool
