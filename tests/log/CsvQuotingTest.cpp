#include "quendrix/log/CsvQuoting.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace qx {
namespace {

std::vector<std::string> Walk(std::string_view record) {
    std::vector<std::string> fields;
    std::string undone;
    for (CsvFieldWalk walk(record); !walk.Done();)
        fields.emplace_back(walk.Field(undone));
    return fields;
}

// What the writer quotes, the reader's walk takes back unchanged, and the
// written record has the strict shape; texts that need no quotes stay bare.
TEST(CsvQuoting, WrittenFieldsReadBackUnchanged) {
    const std::vector<std::string> texts = {
        "",      "Tenax TA", "a,b",      "say \"hi\"", "\"",  "\"\"",        "ends in \"",
        "\",\"", "cr\ronly", "lf\nonly", "l1\r\nl2",   " , ", "caf\xe9 \x80"};
    for (const bool always : {false, true}) {
        std::string record;
        for (std::size_t i = 0; i < texts.size(); ++i)
            record += (i ? "," : "") + CsvFieldText(texts[i], always);
        SCOPED_TRACE(record);
        EXPECT_EQ(Walk(record), texts);
        EXPECT_TRUE(ShapeOfCsvText(record).strictlyQuoted);
    }
}

// How a quote is read where the writer would not have put it: the earlier
// version's undoubled quotes are part of the text, a quote inside an
// unquoted field is a plain character.
TEST(CsvQuoting, QuotesTheWriterWouldNotWrite) {
    struct Case {
        const char* record;
        std::vector<std::string> fields;
        bool strict;
    };
    const Case cases[] = {
        {R"(a,"say "hi" now",b)", {"a", "say \"hi\" now", "b"}, false},
        {R"(a"b,c)", {"a\"b", "c"}, false},
        {R"("x""y",z)", {"x\"y", "z"}, true},
        {R"("open,field)", {"open,field"}, false},
        {R"("",,"")", {"", "", ""}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.record);
        EXPECT_EQ(Walk(c.record), c.fields);
        EXPECT_EQ(ShapeOfCsvText(c.record).strictlyQuoted, c.strict);
    }
}

TEST(CsvQuoting, MeaningOfAQuoteInsideAQuotedField) {
    EXPECT_EQ(QuoteInQuotedField(""), CsvQuoteMeaning::EndsField);
    EXPECT_EQ(QuoteInQuotedField(",x"), CsvQuoteMeaning::EndsField);
    EXPECT_EQ(QuoteInQuotedField("\"x"), CsvQuoteMeaning::Doubled);
    EXPECT_EQ(QuoteInQuotedField("\r\n"), CsvQuoteMeaning::EndsRecord);
    EXPECT_EQ(QuoteInQuotedField("\n"), CsvQuoteMeaning::EndsRecord);
    EXPECT_EQ(QuoteInQuotedField("x"), CsvQuoteMeaning::Literal);
    EXPECT_EQ(ShapeOfCsvText("a,b,c").commas, 2u);
}

} // namespace
} // namespace qx
