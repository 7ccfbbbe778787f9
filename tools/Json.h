// The little JSON the companion tool needs: one flat object of strings and
// integers in, one flat object out.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>

namespace qx::tool {

struct JsonValue {
    enum class Kind { String, Integer, Other } kind = Kind::Other;
    std::string text; // UTF-8, for strings; the literal for others
    std::int64_t integer = 0;
};

class JsonError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Parses one JSON object whose values are strings, numbers, booleans or null
// (nested arrays and objects are refused). Keys must be unique.
std::map<std::string, JsonValue> ParseFlatObject(const std::string& text);

// A JSON string literal (quotes included) for UTF-8 text.
std::string JsonQuote(const std::string& utf8);

} // namespace qx::tool
