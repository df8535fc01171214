// The run's error list: order, the cap of 50 codes and the texts made from it.
#include <gtest/gtest.h>

#include "testing/TestErrorCode.h"
#include "testing/TestErrorList.h"
#include "tests/testing/TesterTestSupport.h"

namespace {

TEST(ErrorList, KeepsCodesInOrderWithTheFirstAsPrimaryFailure) {
    TestErrorList list;
    EXPECT_EQ(list.First(), 0);
    list.Push(kErrRssi);
    list.Push(kErrStopped);
    list.Push(kErrRssi);
    EXPECT_EQ(list.First(), kErrRssi);
    EXPECT_EQ(std::vector<std::uint16_t>(list.Codes().begin(), list.Codes().end()),
              (std::vector<std::uint16_t>{0x11, 0xFD, 0x11}));
    EXPECT_TRUE(list.Contains(kErrStopped));
    EXPECT_FALSE(list.Contains(kErrTestRecord));
}

TEST(ErrorList, KeepsTheFirstFiftyCodesAndDropsTheRest) {
    TestErrorList list;
    for (std::uint16_t code = 1; code <= 60; ++code)
        EXPECT_EQ(list.Push(code), code <= 50) << code;
    ASSERT_EQ(list.Count(), 50u);
    EXPECT_EQ(list.Dropped(), 10u);
    EXPECT_EQ(list.First(), 1);
    EXPECT_EQ(list.Codes().back(), 50);
    EXPECT_FALSE(list.Contains(51));

    list.Clear();
    EXPECT_TRUE(list.Empty());
    EXPECT_EQ(list.Dropped(), 0u);
    EXPECT_TRUE(list.Push(kErrStopped));
    EXPECT_EQ(list.First(), kErrStopped);
}

TEST(ErrorList, TextsOfPassingAndFailingRuns) {
    struct Case {
        std::vector<std::uint16_t> codes;
        std::string error, testResult, brief;
    };
    const Case cases[] = {
        {{}, "0x00", "0\t", ""},
        {{kErrXtalTrim}, "0x10 ", "16 ", "FAIL 0x10\n"},
        {{kErrSlot2FirmwareDownload, kErrStopped}, "0x16 0xfd ", "22 ", "FAIL 0x16\nFAIL 0xFD\n"},
        {{kErrChipUidEmpty, kErrFirmwareMissing}, "0x13 0xfe ", "19 ", "FAIL 0x13\nFAIL 0xFE\n"},
    };
    for (const Case& c : cases) {
        TestErrorList list;
        for (auto code : c.codes)
            list.Push(code);
        EXPECT_EQ(ErrorValueText(list), c.error);
        EXPECT_EQ(TestResultValueText(list), c.testResult);
        EXPECT_EQ(FailBriefText(list), c.brief);
    }
}

TEST(ErrorList, FullErrorTextStaysWithinATableCell) {
    TestErrorList list;
    for (int i = 0; i < 80; ++i)
        list.Push(0xFD);
    EXPECT_EQ(ErrorValueText(list).size(), 50u * 5u);
}

class TesterErrors : public tester_test::TesterFixture {};

TEST_F(TesterErrors, PushBeyondTheCapIsLoggedAndResetClearsTheList) {
    auto tester = Make();
    for (int i = 0; i < 51; ++i)
        tester->PushError(static_cast<std::uint16_t>(kErrXtalTrim + (i == 0 ? 0 : 1)));
    EXPECT_EQ(tester->Errors().Count(), 50u);
    EXPECT_EQ(tester->Errors().First(), kErrXtalTrim);
    EXPECT_NE(log.All().find("[J0P1] [CFPTester::PushError] [Error list full, code dropped: 17]"),
              std::string::npos);
    tester->ResetTestInfo();
    EXPECT_TRUE(tester->Errors().Empty());
}

} // namespace
