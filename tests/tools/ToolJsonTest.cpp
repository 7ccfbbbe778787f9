// The tool's JSON: what it writes for awkward text and which input it takes.
// Scripts read the output and feed it back, so both sides are pinned here
// byte for byte, whatever library does the work underneath.
#include "Json.h"

#include <gtest/gtest.h>
#include <optional>

namespace qx::tool {
namespace {

TEST(ToolJson, QuoteEscapesOnlyWhatJsonNeedsAndKeepsOtherBytes) {
    const struct {
        std::string in;
        std::string out;
    } cases[] = {
        {"", R"("")"},
        {"plain text", R"("plain text")"},
        {"a\"b\\c/d", R"("a\"b\\c/d")"},
        {"\n\r\t", R"("\n\r\t")"},
        // no short forms for backspace and form feed; lower-case hex
        {"\b\f", R"("\u0008\u000c")"},
        {std::string("\0\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x7f", R"("\u007f")"},
        {"\xc3\xa9 \xe2\x82\xac \xce\xa9 \xf0\x9f\x98\x80",
         "\"\xc3\xa9 \xe2\x82\xac \xce\xa9 \xf0\x9f\x98\x80\""},
        // bytes that are not UTF-8 (a file name may hold them) pass unchanged
        {"\xff", "\"\xff\""},
        {"a\x80z", "\"a\x80z\""},
        {"\xc3(", "\"\xc3(\""},
        {"\xc0\xaf", "\"\xc0\xaf\""},
        {"\xed\xa0\x80", "\"\xed\xa0\x80\""},
        {"\xe2\x82", "\"\xe2\x82\""},
        {"\xc3\xa9\xff\xc3\xa9", "\"\xc3\xa9\xff\xc3\xa9\""},
        {"ab\x7f\x7f\xf4\x90\x80\x80"
         "cd",
         "\"ab\\u007f\\u007f\xf4\x90\x80\x80"
         "cd\""},
        {"\xff\"\x7f\xc3\xa9\b", "\"\xff\\\"\\u007f\xc3\xa9\\u0008\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(JsonQuote(c.in), c.out);
    }
}

// `integer` is compared only for Integer values. `text` holds a number's spelling as written (so
// "-0" stays "-0") and a string's decoded content.
struct Expected {
    JsonValue::Kind kind;
    std::string text;
    std::int64_t integer = 0;
};

// When `error` is set, the input must be refused. When neither `value` nor `error` is set, the
// input must parse to an empty object.
struct ParseCase {
    std::string input;
    // accepted: the single value under key "a" (or nothing for "{}")
    std::optional<Expected> value;
    // refused: the message, when it says something the user can act on;
    // "" means only that the input is refused
    std::optional<std::string> error;
};

// Refused cases must throw JsonError. Any other exception escapes and fails the test, and a
// non-empty expected message must match word for word.
void Check(const ParseCase& c) {
    SCOPED_TRACE(c.input);
    if (c.error) {
        try {
            ParseFlatObject(c.input);
            ADD_FAILURE() << "accepted";
        } catch (const JsonError& e) {
            if (!c.error->empty()) {
                EXPECT_EQ(e.what(), *c.error);
            } else {
                EXPECT_STRNE(e.what(), "");
            }
        }
        return;
    }
    std::map<std::string, JsonValue> out;
    // ASSERT, not EXPECT: after a throw, `out` would be empty and the checks below would only add
    // noise.
    ASSERT_NO_THROW(out = ParseFlatObject(c.input));
    if (!c.value) {
        EXPECT_TRUE(out.empty());
        return;
    }
    // An accepted non-empty case must yield exactly one key, "a".
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out.count("a"), 1u);
    const JsonValue& v = out.at("a");
    EXPECT_EQ(v.kind, c.value->kind);
    EXPECT_EQ(v.text, c.value->text);
    if (v.kind == JsonValue::Kind::Integer) {
        EXPECT_EQ(v.integer, c.value->integer);
    }
}

using K = JsonValue::Kind;

// Accepted: whitespace around and inside the braces; integers up to ±4294967295, with their text
// kept; true, false and null as Other, spelled as given; string escapes decoded into bytes; a
// surrogate pair decoded as one character; a raw 0x7f inside a string.
TEST(ToolJson, ParseAcceptsFlatObjectsOfScalars) {
    const ParseCase cases[] = {
        {"{}", std::nullopt, std::nullopt},
        {" \t\r\n{ } \n", std::nullopt, std::nullopt},
        {R"({"a": 1})", Expected{K::Integer, "1", 1}, std::nullopt},
        {" \t\r\n{\r\n\t\"a\"\t:\n42 \r\n}\t \n", Expected{K::Integer, "42", 42}, std::nullopt},
        {R"({"a": 0})", Expected{K::Integer, "0", 0}, std::nullopt},
        {R"({"a": -0})", Expected{K::Integer, "-0", 0}, std::nullopt},
        {R"({"a": -17})", Expected{K::Integer, "-17", -17}, std::nullopt},
        {R"({"a": 4294967295})", Expected{K::Integer, "4294967295", 4294967295}, std::nullopt},
        {R"({"a": -4294967295})", Expected{K::Integer, "-4294967295", -4294967295}, std::nullopt},
        {R"({"a": true})", Expected{K::Other, "true"}, std::nullopt},
        {R"({"a": false})", Expected{K::Other, "false"}, std::nullopt},
        {R"({"a": null})", Expected{K::Other, "null"}, std::nullopt},
        {R"({"a": ""})", Expected{K::String, ""}, std::nullopt},
        {R"({"a": "\"\\\/\b\f\n\r\t"})", Expected{K::String, "\"\\/\b\f\n\r\t"}, std::nullopt},
        {R"({"a": "\u00e9\u20AC\u0000"})",
         Expected{K::String, std::string("\xc3\xa9\xe2\x82\xac\0", 6)}, std::nullopt},
        {R"({"a": "\ud83d\ude00"})", Expected{K::String, "\xf0\x9f\x98\x80"}, std::nullopt},
        {"{\"a\": \"\xc3\xa9\x7f\"}", Expected{K::String, "\xc3\xa9\x7f"}, std::nullopt},
    };
    for (const ParseCase& c : cases)
        Check(c);
}

// Fractions, exponents, magnitudes past 4294967295, nested values and any repeated key give a
// message naming the problem; a duplicate is caught even when not adjacent. Everything else needs
// only some message: bad syntax, trailing text, a byte-order mark, leading zeros, '+', hex, lone
// or unpaired surrogates, a raw tab, or invalid UTF-8 in a value or a key.
TEST(ToolJson, ParseRefusesWhatTheEncoderCannotUse) {
    const ParseCase cases[] = {
        {R"({"a": 1.5})", std::nullopt, "bad value in JSON input: 1.5"},
        {R"({"a": 1e3})", std::nullopt, "bad value in JSON input: 1e3"},
        {R"({"a": -2E-1})", std::nullopt, "bad value in JSON input: -2E-1"},
        {R"({"a": 4294967296})", std::nullopt, "number out of range in JSON input: 4294967296"},
        {R"({"a": -4294967296})", std::nullopt, "number out of range in JSON input: -4294967296"},
        {R"({"a": 99999999999999999999999})", std::nullopt,
         "number out of range in JSON input: 99999999999999999999999"},
        {R"({"a": [1]})", std::nullopt, "nested values are not accepted in JSON input"},
        {R"({"a": {}})", std::nullopt, "nested values are not accepted in JSON input"},
        {R"({"a": 1, "a": 2})", std::nullopt, "duplicate key \"a\""},
        {R"({"a": "x", "b": 1, "a": "x"})", std::nullopt, "duplicate key \"a\""},
        {R"({"a": 1} x)", std::nullopt, ""},
        {R"({"a": 1}{})", std::nullopt, ""},
        {"", std::nullopt, ""},
        {"not json", std::nullopt, ""},
        {"[]", std::nullopt, ""},
        {R"("a")", std::nullopt, ""},
        {"1", std::nullopt, ""},
        {"\xef\xbb\xbf{}", std::nullopt, ""},
        {R"({"a": 1,})", std::nullopt, ""},
        {R"({"a" 1})", std::nullopt, ""},
        {R"({a: 1})", std::nullopt, ""},
        {R"({"a": 1)", std::nullopt, ""},
        {R"({"a": "x)", std::nullopt, ""},
        {R"({"a": tru})", std::nullopt, ""},
        {R"({"a": +1})", std::nullopt, ""},
        {R"({"a": -})", std::nullopt, ""},
        {R"({"a": 0x10})", std::nullopt, ""},
        {R"({"a": 'x'})", std::nullopt, ""},
        {"{\"a\": \"x\ty\"}", std::nullopt, ""},
        {R"({"a": "\x"})", std::nullopt, ""},
        {R"({"a": "\u12"})", std::nullopt, ""},
        {R"({"a": "\ud800"})", std::nullopt, ""},
        {R"({"a": "\udc00"})", std::nullopt, ""},
        {R"({"a": "\ud800\u0041"})", std::nullopt, ""},
        {R"({"a": "\ud800x"})", std::nullopt, ""},
        // not JSON either, though easy to take by mistake
        {R"({"a": 007})", std::nullopt, ""},
        {R"({"a": -01})", std::nullopt, ""},
        {"{\"a\": \"\xff\"}", std::nullopt, ""},
        {"{\"a\": \"\xc0\xaf\"}", std::nullopt, ""},
        {"{\"\xff\": 1}", std::nullopt, ""},
    };
    for (const ParseCase& c : cases)
        Check(c);
}

} // namespace
} // namespace qx::tool
