// The bilingual message table: every row in both languages, shared rows,
// exact English texts and the lookup by row and language.
#include <set>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "Common/MessageTable.h"

namespace {

// The table is flat, with two entries per row: English at 2 * row and Chinese right after it. Row
// 39 is at 78 and 79. Neither accessor checks the range.
const char* En(int row) { return g_MessageTable[2 * row]; }
const char* Zh(int row) { return g_MessageTable[2 * row + 1]; }

// Walks the text one character at a time and checks lead and continuation bytes. An empty string
// passes.
bool IsUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte give the length: 0xE5 >> 4 is 14, so three bytes. A
        // continuation byte in lead position, such as 0x8A, matches nothing and gives 0.
        const std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // Rejects a character cut off at the end before the inner loop could read past it.
        if (n == 0 || i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2) return false;
        i += n;
    }
    return true;
}

bool HasNonAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return true;
    return false;
}

TEST(MessageTable, EveryRowHasBothTextsButTheUnusedOne) {
    // Rows whose text is the same in both languages (a name, an acronym).
    const std::set<int> sameInBoth = {52, 190};
    for (int row = 0; row < kMessageRows; ++row) {
        SCOPED_TRACE(row);
        // Building a string_view from a null pointer is undefined, so the test must stop here and
        // not merely record a failure.
        ASSERT_NE(En(row), nullptr);
        ASSERT_NE(Zh(row), nullptr);
        const std::string_view en = En(row), zh = Zh(row);
        EXPECT_TRUE(IsUtf8(zh));
        // The one row that may be empty, and then it must be so in both languages; the checks
        // below would fail on it.
        if (row == 176) {
            EXPECT_TRUE(en.empty());
            EXPECT_TRUE(zh.empty());
            continue;
        }
        EXPECT_FALSE(en.empty());
        EXPECT_FALSE(zh.empty());
        EXPECT_FALSE(HasNonAscii(en));
        if (sameInBoth.count(row)) {
            EXPECT_EQ(en, zh);
        } else {
            EXPECT_TRUE(HasNonAscii(zh)) << zh;
        }
        // Progress lines end with a line break in both languages.
        EXPECT_EQ(en.ends_with('\n'), zh.ends_with('\n'));
    }
}

// EXPECT_EQ on two const char* compares addresses, so these rows must point to the very same
// string and not just to equal text. Where contents matter, one side is wrapped in a string_view.
TEST(MessageTable, SharedRowsShareOneString) {
    const std::pair<int, int> shared[] = {{97, 170}, {99, 171}, {175, 193}};
    for (auto [a, b] : shared) {
        EXPECT_EQ(En(a), En(b)) << a << "/" << b;
        EXPECT_EQ(Zh(a), Zh(b)) << a << "/" << b;
    }
    // Rows 115 to 118 share their Chinese text with 165 to 168 while the English differs. The
    // pairing ends there: 119 and 169 differ in Chinese too.
    for (int row = 115; row <= 118; ++row) {
        EXPECT_EQ(Zh(row), Zh(row + 50)) << row;
        EXPECT_NE(std::string_view(En(row)), En(row + 50)) << row;
    }
    EXPECT_NE(std::string_view(Zh(119)), Zh(169));
    EXPECT_EQ(En(190), Zh(190));
    EXPECT_STREQ(En(190), "ISP");
}

TEST(MessageTable, ExactTexts) {
    // Pins the wording to the letter, with spaces and line breaks, so an edit to one of these rows
    // in the table has to be repeated here.
    const std::pair<int, const char*> english[] = {
        {0, "Wrong format of encrypted test FW!"},
        {28, "Inconsistent custom FW information display, please press Upload Firmware on ZentaConfig"},
        {39, "HX not online"},
        {52, "ZentaConfig"},
        {80, "Invalid value for Start 2: 0x and End 2: 0x in Erase internal Flash!"},
        {93, "No device"},
        {98, "Empty log file"},
        {101, "NVDS address conflicts with the test FW address: "},
        {127, "COM not found,\r\n please click Update Device"},
        {132, "Download cfg Flashdata OK\n"},
        {161, "Time: "},
        {174, "HX not calibrate"},
        {175, "Failed to read the HX eFuse info!"},
        {186, "Target Address: 0x should be 4 KB aligned\n"},
        {195, "Successed to write encryption info into the HX eFuse"},
    };
    for (auto [row, text] : english) EXPECT_STREQ(En(row), text) << row;
    EXPECT_STREQ(Zh(0), "加密测试固件格式错误");
    EXPECT_STREQ(Zh(39), "HX 设备不在线");
}

TEST(MessageTable, LookupFollowsTheLanguageAndStaysInRange) {
    // The language is a process-wide setting, so it is saved here and put back at the end for the
    // tests that follow.
    const auto saved = g_nLanguage.load();
    g_nLanguage = 0;
    EXPECT_EQ(MessageText(39), "HX not online");
    g_nLanguage = 1;
    EXPECT_EQ(MessageText(39), "HX 设备不在线");
    // Equal addresses mean one variable under two names, so a change through either is seen by
    // both.
    EXPECT_EQ(&g_nUiLanguage, &g_nLanguage);
    // One below the first row, one past the last and far outside: each gives an empty text, with
    // or without an explicit language.
    for (int row : {-1, kMessageRows, 100000}) {
        EXPECT_EQ(MessageText(row), "") << row;
        EXPECT_EQ(MessageText(row, 0), "") << row;
    }
    EXPECT_EQ(MessageText(176), "");
    // The global language is still 1 here, so the English result shows that the argument takes
    // precedence.
    EXPECT_EQ(MessageText(195, 0), En(195));
    EXPECT_EQ(MessageText(195, 1), Zh(195));
    EXPECT_EQ(MessageText(195, 7), En(195));   // an unknown language reads English
    g_nLanguage = saved;
}

}  // namespace
