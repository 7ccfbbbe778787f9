#include "Json.h"

#include "quendrix/tag/Text.h"

#include <cstdio>

namespace qx::tool {

namespace {

class Parser {
public:
    explicit Parser(const std::string& s) : s_(s) {}

    std::map<std::string, JsonValue> Object() {
        std::map<std::string, JsonValue> out;
        Skip();
        Expect('{');
        Skip();
        if (Peek() == '}') {
            ++i_;
        } else {
            for (;;) {
                Skip();
                std::string key = String();
                Skip();
                Expect(':');
                Skip();
                JsonValue v = Value();
                if (!out.emplace(key, v).second) throw JsonError("duplicate key \"" + key + "\"");
                Skip();
                if (Peek() == ',') {
                    ++i_;
                    continue;
                }
                Expect('}');
                break;
            }
        }
        Skip();
        if (i_ != s_.size()) throw JsonError("unexpected text after the JSON object");
        return out;
    }

private:
    char Peek() const { return i_ < s_.size() ? s_[i_] : '\0'; }
    void Skip() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }
    void Expect(char c) {
        if (Peek() != c) throw JsonError(std::string("expected '") + c + "' in JSON input");
        ++i_;
    }
    std::uint32_t Hex4() {
        if (i_ + 4 > s_.size()) throw JsonError("bad \\u escape in JSON input");
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            const char c = s_[i_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<std::uint32_t>(c - 'A' + 10);
            else throw JsonError("bad \\u escape in JSON input");
        }
        return v;
    }
    std::string String() {
        Expect('"');
        std::string out;
        for (;;) {
            if (i_ >= s_.size()) throw JsonError("unterminated string in JSON input");
            const char c = s_[i_++];
            if (c == '"') break;
            if (static_cast<unsigned char>(c) < 0x20) throw JsonError("control character in JSON string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) throw JsonError("unterminated string in JSON input");
            const char e = s_[i_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t cp = Hex4();
                if (cp >= 0xD800 && cp <= 0xDBFF && i_ + 1 < s_.size() && s_[i_] == '\\' &&
                    s_[i_ + 1] == 'u') {
                    i_ += 2;
                    const std::uint32_t lo = Hex4();
                    if (lo < 0xDC00 || lo > 0xDFFF) throw JsonError("bad surrogate pair in JSON input");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
                } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                    throw JsonError("bad surrogate in JSON input");
                }
                AppendUtf8(out, static_cast<char32_t>(cp));
                break;
            }
            default: throw JsonError("bad escape in JSON input");
            }
        }
        return out;
    }
    JsonValue Value() {
        JsonValue v;
        const char c = Peek();
        if (c == '"') {
            v.kind = JsonValue::Kind::String;
            v.text = String();
            return v;
        }
        if (c == '{' || c == '[') throw JsonError("nested values are not accepted in JSON input");
        const size_t start = i_;
        while (i_ < s_.size() && s_[i_] != ',' && s_[i_] != '}' && s_[i_] != ' ' && s_[i_] != '\n' &&
               s_[i_] != '\r' && s_[i_] != '\t')
            ++i_;
        v.text = s_.substr(start, i_ - start);
        if (v.text == "true" || v.text == "false" || v.text == "null") return v;
        size_t k = 0;
        bool neg = false;
        if (k < v.text.size() && v.text[k] == '-') {
            neg = true;
            ++k;
        }
        if (k == v.text.size()) throw JsonError("bad value in JSON input: " + v.text);
        std::int64_t n = 0;
        for (; k < v.text.size(); ++k) {
            const char d = v.text[k];
            if (d < '0' || d > '9') throw JsonError("bad value in JSON input: " + v.text);
            n = n * 10 + (d - '0');
            if (n > 0xFFFFFFFFLL) throw JsonError("number out of range in JSON input: " + v.text);
        }
        v.kind = JsonValue::Kind::Integer;
        v.integer = neg ? -n : n;
        return v;
    }

    const std::string& s_;
    size_t i_ = 0;
};

} // namespace

std::map<std::string, JsonValue> ParseFlatObject(const std::string& text) {
    return Parser(text).Object();
}

std::string JsonQuote(const std::string& utf8) {
    std::string out = "\"";
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += ch;
            }
        }
    }
    return out + "\"";
}

} // namespace qx::tool
