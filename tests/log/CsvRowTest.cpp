/*
 * Checks the CSV text of single fields and whole rows: a field gets quotes when it holds a comma,
 * quote, CR or LF, or when quoting is forced, with each inner quote doubled, while bytes above 127
 * stay bare. The row test numbers its fields, so the output shows which positions got quotes.
 */
#include "quendrix/log/CsvRow.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(CsvRow, FieldQuoting) {
    struct Case {
        std::string text;
        bool always;
        std::string expected;
    };
    const Case cases[] = {
        {"Tenax TA", false, "Tenax TA"},
        {" .   ", false, " .   "},
        {"", false, ""},
        {"", true, "\"\""},
        {"S-0042", true, "\"S-0042\""},
        {"a,b", false, "\"a,b\""},
        {"a,b", true, "\"a,b\""},
        {"say \"hi\"", false, "\"say \"\"hi\"\"\""},
        {"\"", true, "\"\"\"\""},
        {"line1\r\nline2", false, "\"line1\r\nline2\""},
        {"cr\ronly", false, "\"cr\ronly\""},
        {"lf\nonly", false, "\"lf\nonly\""},
        {"caf\xe9 \x80", false, "caf\xe9 \x80"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CsvFieldText(c.text, c.always), c.expected) << c.text;
}

TEST(CsvRow, OnlySampleRefAndCommentsAreAlwaysQuoted) {
    CsvFields fields;
    for (std::size_t i = 0; i < fields.size(); ++i)
        fields[i] = std::to_string(i + 1);
    // Fields 13 and 14 are quoted though they are plain digits; the rest stay bare.
    EXPECT_EQ(CsvRowText(fields), "1,2,3,4,5,6,7,8,9,10,11,12,\"13\",\"14\",15,16,17,18,19,20");

    fields[CsvSampleComments] = "north, roof";
    // Field 15 gets quotes only because its text holds a comma.
    fields[CsvPumpRef] = "P,1";
    // An empty sample ref still comes out as "" since its field is always quoted.
    fields[CsvSampleRef] = "";
    EXPECT_EQ(CsvRowText(fields),
              "1,2,3,4,5,6,7,8,9,10,11,12,\"\",\"north, roof\",\"P,1\",16,17,18,19,20");
}

} // namespace
} // namespace qx
