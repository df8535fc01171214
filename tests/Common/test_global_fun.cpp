// Text, number, checksum and typed-value helpers.
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/GlobalFun.h"

namespace {

std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> bytes;
    for (int v : values)
        bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}

TEST(NumberText, HexSkipsOtherCharactersAndWraps) {
    struct Case { const char* text; std::uint32_t value; } cases[] = {
        {"0x1A", 26}, {"1A", 26}, {"aBc", 0xABC}, {"", 0}, {"zz-1", 1},
        {"FFFFFFFF1", 0xFFFFFFF1u}, {"12 34", 0x1234},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HexStrToUInt(c.text), c.value) << c.text;
}

TEST(NumberText, DecSkipsSignAndOtherCharactersAndWraps) {
    struct Case { const char* text; std::int32_t value; } cases[] = {
        {"-5", 5}, {"-12", 12}, {"12a3", 123}, {"", 0}, {"4294967297", 1}, {"2147483648", INT32_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecStrToInt(c.text), c.value) << c.text;
}

TEST(ByteList48, ParsesNumbersModulo256AndZeroFills) {
    std::array<std::uint8_t, 48> out;
    out.fill(0xEE);
    ParseByteList48("1, 2 ,3", out);
    EXPECT_EQ(out[0], 1);
    EXPECT_EQ(out[1], 2);
    EXPECT_EQ(out[2], 3);
    for (std::size_t i = 3; i < out.size(); ++i)
        ASSERT_EQ(out[i], 0) << i;

    ParseByteList48("256;300 x255", out);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 44);
    EXPECT_EQ(out[2], 255);
}

TEST(ByteList48, FormatGivesCommaListThatParsesBack) {
    std::array<std::uint8_t, 48> zeros{};
    std::string text = FormatByteList48(zeros);
    EXPECT_EQ(text.size(), 95u);
    EXPECT_EQ(text.substr(0, 6), "0,0,0,");
    EXPECT_NE(text.back(), ',');

    std::array<std::uint8_t, 48> values{}, back{};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = static_cast<std::uint8_t>(i * 37);
    ParseByteList48(FormatByteList48(values), back);
    EXPECT_EQ(back, values);
}

TEST(SplitString, FollowsTrimAndEmptyPartRules) {
    struct Case { const char* text; const char* sep; std::vector<std::string> parts; } cases[] = {
        {" a , b ", ",", {"a ", "b"}},
        {",a", ",", {"", "a"}},
        {"a,", ",", {"a", ""}},
        {"a,,b", ",", {"a", "", "b"}},
        {"a::b", "::", {"a", "b"}},
        {"  abc ", "", {"abc"}},
        {"", ",", {}},
        {"  \t", ",", {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> parts{"stale"};
        EXPECT_EQ(SplitString(c.text, c.sep, parts), static_cast<int>(c.parts.size())) << c.text;
        EXPECT_EQ(parts, c.parts) << c.text;
    }
}

TEST(CStringToAnsiBuf, CopiesWholeOrCutsWithoutSplittingUtf8) {
    struct Case { std::string text; int n; int result; std::string written; } cases[] = {
        {"abc", 4, 4, "abc"},
        {"abc", 10, 4, "abc"},
        {"hello", 3, 3, "he"},
        {"a\xC3\xA9z", 3, 3, "a"},          // "é" does not fit whole: left out
        {"a\xC3\xA9z", 4, 4, "a\xC3\xA9"},
        {"x", 1, 1, ""},
    };
    for (const auto& c : cases) {
        char buf[16];
        std::memset(buf, 'G', sizeof buf);
        EXPECT_EQ(CStringToAnsiBuf(c.n, c.text, buf), c.result) << c.text;
        EXPECT_STREQ(buf, c.written.c_str()) << c.text;
        EXPECT_EQ(buf[c.n], 'G') << "wrote past n for " << c.text;
    }
    char guard = 'G';
    EXPECT_EQ(CStringToAnsiBuf(0, "abc", &guard), 0);
    EXPECT_EQ(guard, 'G');
}

TEST(ByteSum, SumsInsideTheBufferOnly) {
    auto data = Bytes({0xFF, 0x01, 0x10, 0x20});
    struct Case { std::ptrdiff_t offset, count; std::uint32_t sum; } cases[] = {
        {0, 2, 256}, {1, 3, 0x31}, {0, 0, 0}, {0, -1, 0}, {2, 100, 0x30}, {4, 1, 0}, {-1, 2, 0}, {100, 1, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ByteSum(data, c.offset, c.count), c.sum) << c.offset << "," << c.count;
}

TEST(CalcCrc32, MatchesMpeg2OverSwappedPairs) {
    // CRC-32/MPEG-2 of "12345678" is 0x49E3C2FB; the pairs are fed second
    // byte first, so the stored order is "21436587".
    const std::string stored = "21436587";
    std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(stored.data()), stored.size());
    EXPECT_EQ(CalcCrc32(data, data.size()), 0x49E3C2FBu);
    // The odd last byte is not fed; a count past the buffer is cut.
    EXPECT_EQ(CalcCrc32(data, 3), CalcCrc32(data, 2));
    EXPECT_EQ(CalcCrc32(data, 1000), 0x49E3C2FBu);
    EXPECT_EQ(CalcCrc32(data, 1), 0xFFFFFFFFu);
    EXPECT_EQ(CalcCrc32({}, 168), 0xFFFFFFFFu);
}

TEST(UIntToBytesLE, WritesLeastSignificantFirstWithinBounds) {
    std::array<std::uint8_t, 6> out;
    out.fill(0xEE);
    UIntToBytesLE(0x11223344, out, 3);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end()), Bytes({0x44, 0x33, 0x22, 0xEE, 0xEE, 0xEE}));
    out.fill(0xEE);
    UIntToBytesLE(0x11223344, out, 8);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end()), Bytes({0x44, 0x33, 0x22, 0x11, 0xEE, 0xEE}));
    out.fill(0xEE);
    UIntToBytesLE(0x11223344, std::span<std::uint8_t>(out).first(2), 4);
    EXPECT_EQ(out[2], 0xEE);
}

struct TypedCase {
    int n;
    const char* type;
    const char* value;
    bool ok;
    std::vector<std::uint8_t> bytes;   // first bytes of the buffer after the call
};

class TypedTextToBytesTest : public ::testing::TestWithParam<TypedCase> {};

TEST_P(TypedTextToBytesTest, WritesFieldOrNothing) {
    const auto& c = GetParam();
    std::array<std::uint8_t, 8> out;
    out.fill(0xEE);
    EXPECT_EQ(TypedTextToBytes(c.n, out, c.type, c.value), c.ok);
    std::vector<std::uint8_t> expected = c.bytes;
    expected.resize(out.size(), 0xEE);
    EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.end()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Formats, TypedTextToBytesTest,
    ::testing::Values(
        TypedCase{2, "dec", "-1", true, Bytes({0xFF, 0xFF})},
        TypedCase{4, "dec", "305419896", true, Bytes({0x78, 0x56, 0x34, 0x12})},
        TypedCase{4, "dec", "4294967295", true, Bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        TypedCase{1, "dec", "-128", true, Bytes({0x80})},
        TypedCase{1, "dec", "-129", false, {}},
        TypedCase{1, "dec", "256", false, {}},
        TypedCase{4, "dec", "99999999999999999999", false, {}},
        TypedCase{5, "dec", "1", false, {}},
        TypedCase{2, "hex", "0x1234", true, Bytes({0x34, 0x12})},
        TypedCase{1, "hex", "1FF", false, {}},
        TypedCase{4, "hex", "1FFFFFFFF", false, {}},
        TypedCase{3, "address", "11:22:33", true, Bytes({0x33, 0x22, 0x11})},
        TypedCase{3, "address", "11:22", false, {}},
        TypedCase{2, "address", "11:100", false, {}},
        TypedCase{3, "stream", "A1B2C3", true, Bytes({0xA1, 0xB2, 0xC3})},
        TypedCase{4, "stream", "A1B2", true, Bytes({0xA1, 0xB2})},
        TypedCase{2, "stream", "A1B2C3", false, {}},
        TypedCase{4, "stream", "AA:BB:CC", true, Bytes({0xAA, 0xBB, 0xEE, 0xCC})},
        TypedCase{3, "stream", "AA:BB:CC", false, {}},
        TypedCase{3, "ascii", "abc", true, Bytes({'a', 'b', 'c'})},
        TypedCase{3, "ascii", "abcd", true, Bytes({'a', 'b', 'c'})},   // first n characters
        TypedCase{1, "ascii", "xyz", true, Bytes({'x'})},
        TypedCase{4, "ascii", "ab", false, {}},
        TypedCase{2, "float", "1", false, {}},
        TypedCase{2, "DEC", "1", false, {}},
        TypedCase{0, "dec", "1", false, {}},
        TypedCase{9, "stream", "00", false, {}}));   // larger than the buffer

TEST(IsValidMacText, NeedsSixPartsOfOneOrTwoHexDigits) {
    struct Case { const char* text; bool ok; } cases[] = {
        {"1:2:3:4:5:6", true}, {"aa:BB:cc:dd:ee:ff", true}, {"1:2:3:4:5", false}, {"1:2:3:4:5:g", false},
        {"1::3:4:5:6", false}, {"1:2:3:4:5:", false}, {"123:2:3:4:5:6", false}, {"1:2:3:4:5:6:7", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidMacText(c.text), c.ok) << c.text;
}

TEST(IsValidNumberText, ChecksTrimmedLengthDigitsAndRequired) {
    struct Case { int maxLen; bool hex; const char* text; bool required; bool ok; } cases[] = {
        {8, true, "1A2b", true, true},   {8, true, "0x1A", true, false}, {8, true, "123456789", true, false},
        {3, false, " 12 ", true, true},  {3, false, "1234", true, false}, {3, false, "1a", true, false},
        {3, false, "", false, true},     {3, false, "  ", true, false},  {10, false, "-1", false, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidNumberText(c.maxLen, c.hex, c.text, c.required), c.ok) << c.text;
}

} // namespace
