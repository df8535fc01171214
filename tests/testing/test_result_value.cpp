// Texts made from result values: cells, masked keys, cleaned path levels.
#include <gtest/gtest.h>

#include "testing/PathPart.h"
#include "testing/ResultValue.h"

namespace {

TEST(ResultValueText, EachTypeHasItsCellForm) {
    struct Case {
        ResultValue value;
        std::string expected;
    };
    // Hex is padded to four digits but grows when needed, so 26 gives 0X001A while 0xDEADBEEF
    // shows eight. -0.0625 lies halfway between two values of three decimals and rounds to the
    // even digit, -0.062. Text ends at its first null byte and is cut to 1023 characters.
    const Case cases[] = {
        {ResultValue::Pass(true), "Pass"},
        {ResultValue::Pass(false), "Fail"},
        {ResultValue::Decimal(-50), "-50"},
        {ResultValue::Hex(26), "0X001A"},
        {ResultValue::Hex(0xDEADBEEF), "0XDEADBEEF"},
        {ResultValue::Float(1.5f), "1.500"},
        {ResultValue::Float(-0.0625f), "-0.062"},
        {ResultValue::Text(std::string("ab\0cd", 5)), "ab"},
        {ResultValue::Text(std::string(2000, 'x')), std::string(1023, 'x')},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatResultValue(c.value), c.expected);
}

TEST(ResultValueText, CellTextCannotSplitColumnsOrRows) {
    // The carriage return and the line feed are replaced one by one, so "\r\n" leaves two blanks.
    EXPECT_EQ(CsvCellText("a,b\r\nc\nd"), "a;b  c d");
    EXPECT_EQ(CsvCellText("tab\tstays"), "tab\tstays");
}

TEST(ResultValueText, KeysShowAtMostTwoCharactersAtEachEnd) {
    struct Case {
        std::string key, masked;
    };
    // A key of eight characters still shows its ends; at seven the whole key is masked, and its
    // length remains visible.
    const Case cases[] = {
        {"AB0123456789ABCDEF0123456789ABCD", "AB****************************CD"},
        {"12345678", "12****78"},
        {"1234567", "*******"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskKeyText(c.key), c.masked);
    EXPECT_TRUE(IsSecretKey("UserKey"));
    EXPECT_FALSE(IsSecretKey("BdAddress"));
}

TEST(PathPartText, OutsideNamesBecomeOneHarmlessLevel) {
    struct Case {
        std::string text, cleaned;
    };
    // Separators of both kinds and line breaks become underscores. A name made up of one or two
    // dots would mean the folder itself or its parent, so its dots are replaced, while "...x" is
    // an ordinary name and stays.
    const Case cases[] = {
        {"ORDER_1", "ORDER_1"}, {"a/b", "a_b"}, {"a\\b", "a_b"}, {"..", "__"},
        {".", "_"},            {"...x", "...x"}, {"line\nbreak", "line_break"}, {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CleanPathPart(c.text), c.cleaned);
}

} // namespace
