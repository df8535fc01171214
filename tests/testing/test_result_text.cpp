// The result text the host reads for a port: entries of the run, the
// de-duplicated pass entry of two stations, the values of the recorded
// station's column group, and device keys only ever masked.
#include <gtest/gtest.h>

#include "testing/ResultTextEntries.h"
#include "testing/TestErrorCode.h"
#include "tests/testing/TesterTestSupport.h"

namespace {

// A test key of 32 characters and its masked form: the first two and last two characters stay
// readable and the 28 between become asterisks, so the length is kept.
constexpr const char* kUserKey = "A1B2C3D4E5F60718293A4B5C6D7E8F90";
constexpr const char* kMaskedKey = "A1****************************90";

class ResultText : public tester_test::TesterFixture {
protected:
    // What the sequence records for one station of a device.
    void RecordDevice(CFPTester& tester, bool passed) {
        // One tester and one logger serve several devices in turn; without both resets, entries,
        // errors or values of the previous device would turn up in the next text.
        tester.ResetTestInfo();
        loger.ClearValues();
        tester.AppendResult("BdAddress=AA:BB:CC:DD:EE:01");
        tester.SetStationName("MT");
        tester.AddDetail(0, 1, "MT");
        if (!passed) {
            tester.AddDetail(0, 1, "RSSI=-90");
            // The codes appear in the order they are pushed, here as "0x11 0xfd " with a blank
            // after each. ErrorValueText reads the list further down, so the pushes must come
            // first.
            tester.PushError(kErrRssi);
            tester.PushError(kErrStopped);
        }
        loger.SetValue("ChipUID", ResultValue::Text("0123ABCD\t"));
        loger.SetValue("BdAddress", ResultValue::Text("AA:BB:CC:DD:EE:01"));
        loger.SetValue("COM Port", ResultValue::Text("ttyUSB1"));
        loger.SetValue("Result", ResultValue::Pass(passed));
        loger.SetValue("Error", ResultValue::Text(ErrorValueText(tester.Errors())));
        loger.SetValue("UserKey", ResultValue::Text(kUserKey));
        tester.AppendResult("Error=" + ErrorValueText(tester.Errors()));
        tester.AddDetail(0, 1, passed ? "PASS" : "FAIL");
    }
};

TEST_F(ResultText, PassAndFailDevices) {
    struct Case {
        const char* name;
        bool passed;
        bool mtTestLog;
        std::string expected;
    };
    // The group brings its own leading separator and a closing newline, and follows the verdict.
    // It keeps the tab after the UID and shows the key masked, although RecordDevice hands it over
    // in the clear. BdAddress, Result and Error are recorded as values too but are not repeated
    // here.
    const std::string station = "|ChipUID=0123ABCD\t|COM Port=ttyUSB1|UserKey=" + std::string(kMaskedKey) + "\n";
    const Case cases[] = {
        {"pass", true, false, "BdAddress=AA:BB:CC:DD:EE:01|MT|Error=0x00|PASS"},
        {"fail", false, false, "BdAddress=AA:BB:CC:DD:EE:01|MT|RSSI=-90|Error=0x11 0xfd |FAIL"},
        {"pass with MT log", true, true, "BdAddress=AA:BB:CC:DD:EE:01|MT|Error=0x00|PASS" + station},
        {"fail with MT log", false, true,
         "BdAddress=AA:BB:CC:DD:EE:01|MT|RSSI=-90|Error=0x11 0xfd |FAIL" + station},
    };
    auto tester = Make();
    tester->InitTestLog();
    for (const Case& c : cases) {
        // The setting changes while the same tester lives on, so a copy taken at construction
        // would fail the last two cases.
        mtTestLog = c.mtTestLog;
        RecordDevice(*tester, c.passed);
        EXPECT_EQ(tester->GetTestResults(), c.expected) << c.name;
    }
}

TEST_F(ResultText, TwoPassingStationsLeaveOnePassEntry) {
    auto tester = Make();
    tester->AppendResult("BdAddress=AA:BB:CC:DD:EE:01");
    tester->AppendResult("SMT");
    tester->AppendResult("Error=0x00");
    tester->AppendResult("MT");
    tester->AppendResult("Error=0x00");
    // Of two equal pass entries the later one stays, which puts Error=0x00 behind MT and not
    // behind SMT.
    EXPECT_EQ(tester->GetTestResults(), "BdAddress=AA:BB:CC:DD:EE:01|SMT|MT|Error=0x00");
}

TEST(ResultTextEntries, FinishedText) {
    struct Case {
        std::string entries, finished;
    };
    // The leading separator goes, and a pass entry goes when another one follows:
    // "|Error=0x00|x|Error=0x00|PASS" becomes "x|Error=0x00|PASS". The failing entry "Error=0x10 "
    // is a different text and stays.
    const Case cases[] = {
        {"", ""},
        {"|a", "a"},
        {"|Error=0x00", "Error=0x00"},
        {"|Error=0x00|Error=0x00", "Error=0x00"},
        {"|Error=0x00|x|Error=0x00|PASS", "x|Error=0x00|PASS"},
        {"|Error=0x10 |Error=0x00", "Error=0x10 |Error=0x00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FinishResultText(c.entries), c.finished) << c.entries;
}

TEST_F(ResultText, ResetTestInfoEmptiesTheText) {
    auto tester = Make();
    tester->AppendResult("x");
    tester->ResetTestInfo();
    EXPECT_EQ(tester->GetTestResults(), "");
}

TEST_F(ResultText, KeysAreMaskedInEveryEntry) {
    struct Case {
        std::string entry, stored;
    };
    const Case cases[] = {
        {std::string("UserKey=") + kUserKey, std::string("UserKey=") + kMaskedKey},
        {"UserKey=1234567", "UserKey=*******"},
        {"UserKey=", "UserKey="},
        {"BdAddress=AA:BB", "BdAddress=AA:BB"},
    };
    auto tester = Make();
    for (const Case& c : cases) {
        tester->ResetTestInfo();
        tester->AppendResult(c.entry);
        EXPECT_EQ(tester->GetTestResults(), c.stored);
    }
}

TEST(ResultTextEntries, LongEntriesAreCutOnACharacterBoundary) {
    // The two bytes of the UTF-8 letter straddle the limit: the first would be the last byte
    // allowed, the second one too many. The cut moves back before the letter, which leaves
    // kMaxResultEntry - 1 bytes.
    const std::string entry = std::string(kMaxResultEntry - 1, 'a') + "\xC3\xA9" + "tail";
    const std::string stored = ResultEntry(entry);
    EXPECT_EQ(stored, std::string(kMaxResultEntry - 1, 'a'));
    EXPECT_EQ(ResultEntry("short"), "short");
}

} // namespace
