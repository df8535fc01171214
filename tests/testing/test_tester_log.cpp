// The tester's per-port lines of the system log and the masking of keys.
#include <array>

#include <gtest/gtest.h>

#include "Common/Log.h"
#include "testing/TesterLogLines.h"
#include "tests/testing/TesterTestSupport.h"

namespace {

using Type = CFPTester::LogType;

class TesterLog : public tester_test::TesterFixture {};

TEST_F(TesterLog, LineShapes) {
    auto tester = Make();
    // The bytes show that a small value keeps its leading zero (0A) and that digits above nine are
    // capitals (FF).
    const std::array<std::uint8_t, 3> bytes{0x0A, 0xFF, 0x10};
    tester->LogText(Log::Info, "CFPTester::Test", "Begin");
    tester->LogValue(Log::Info, "CFPTester::EnterDFU", "LeaveFunction", 0, Type::Bool);
    tester->LogValue(Log::Info, "CFPTester::EnterDFU", "LeaveFunction", 1, Type::Bool);
    tester->LogValue(Log::Error, "CFPTester::Test", "Chip Current DevType", -2, Type::Integer);
    tester->LogString(Log::Info, "CFPTester::GetChipUID", "Chip UID", "chip uid is empty");
    tester->LogHex(Log::Debug, "CFPTester::GetBDAddr", "Get Mac Info", bytes);
    // The number is the log level as stored: 1 for Error, 3 for Info, 4 for Debug. J0P1 is job 0,
    // port 1 of the fixture. A hex dump starts on a line of its own below the bracketed head.
    const std::vector<std::pair<int, std::string>> expected{
        {3, "[J0P1] [CFPTester::Test] [Begin]\n"},
        {3, "[J0P1] [CFPTester::EnterDFU] [LeaveFunction: False]\n"},
        {3, "[J0P1] [CFPTester::EnterDFU] [LeaveFunction: True]\n"},
        {1, "[J0P1] [CFPTester::Test] [Chip Current DevType: -2]\n"},
        {3, "[J0P1] [CFPTester::GetChipUID] [Chip UID: chip uid is empty]\n"},
        {4, "[J0P1] [CFPTester::GetBDAddr] [Get Mac Info] \n0A FF 10\n"},
    };
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), expected.size());
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].type, expected[i].first) << i;
        EXPECT_EQ(lines[i].text, expected[i].second) << i;
    }
}

TEST_F(TesterLog, HexLinesAreOnlyMadeWhenTheLogLetsThemThrough) {
    // With the threshold at Error the Debug dump is dropped. The second call passes the threshold
    // but has no bytes, and an empty dump makes no line either.
    logThreshold = Log::Error;
    auto tester = Make();
    const std::array<std::uint8_t, 2> bytes{1, 2};
    tester->LogHex(Log::Debug, "f", "n", bytes);
    tester->LogHex(Log::Error, "f", "n", {});
    EXPECT_TRUE(log.Lines().empty());
    tester->LogHex(Log::Error, "f", "n", bytes);
    EXPECT_EQ(log.All(), "[J0P1] [f] [n] \n01 02\n");
}

TEST_F(TesterLog, KeysAreMaskedInTheLog) {
    auto tester = Make();
    // The slot has three head bytes followed by sixteen key bytes counting up from 0xA0 + 3 = 0xA3
    // to 0xA0 + 18 = 0xB2, so the expected line shows exactly which bytes were left readable.
    std::array<std::uint8_t, 19> slot{1, 0, 2};
    for (std::size_t i = 3; i < slot.size(); ++i)
        slot[i] = static_cast<std::uint8_t>(0xA0 + i);
    // LogString and LogHex are the general calls, yet these names, "Key value" and "Get key Info",
    // come out masked. LogKey and LogKeySlot mask under the other names used here.
    tester->LogString(Log::Info, "CFPTester::Test", "Key value", "00112233445566778899AABBCCDDEEFF");
    tester->LogKey(Log::Info, "CFPTester::Test", "UserKey", "abc");
    tester->LogHex(Log::Info, "CFPTester::GetNvdsKey", "Get key Info", slot);
    // Five bytes leave two after the head. Showing the first and last of them would show
    // everything, so both are masked.
    tester->LogKeySlot(Log::Info, "f", "slot", std::span(slot).first(5));
    const auto lines = log.Lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].text, "[J0P1] [CFPTester::Test] [Key value: 00****************************FF]\n");
    EXPECT_EQ(lines[1].text, "[J0P1] [CFPTester::Test] [UserKey: ***]\n");
    EXPECT_EQ(lines[2].text, "[J0P1] [CFPTester::GetNvdsKey] [Get key Info] \n01 00 02 A3 ** ** ** ** ** ** ** ** "
                             "** ** ** ** ** ** B2\n");
    EXPECT_EQ(lines[3].text, "[J0P1] [f] [slot] \n01 00 02 ** **\n");
}

TEST(TesterLogLines, HexDumps) {
    const std::array<std::uint8_t, 4> bytes{0x00, 0xAB, 0x7F, 0xFF};
    EXPECT_EQ(HexDump(bytes), "00 AB 7F FF");
    EXPECT_EQ(HexDump({}), "");
    // The second argument is the count of leading bytes shown in full. Of the remainder the first
    // and last stay readable if something lies between them: with 1, "AB 7F FF" becomes "AB **
    // FF"; with 2, the two bytes left are both hidden; with 4, nothing remains to mask.
    EXPECT_EQ(MaskedHexDump(bytes, 0), "00 ** ** FF");
    EXPECT_EQ(MaskedHexDump(bytes, 1), "00 AB ** FF");
    EXPECT_EQ(MaskedHexDump(bytes, 2), "00 AB ** **");
    EXPECT_EQ(MaskedHexDump(bytes, 4), "00 AB 7F FF");
    // Ten thousand million does not fit in 32 bits, so the value must travel as a wider integer.
    EXPECT_EQ(LogIntLine(3, 17, "f", "n", 10000000000), "[J3P17] [f] [n: 10000000000]\n");
}

} // namespace
