// The tester class tree: the default steps, their order and the items.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/BleTester.h"
#include "testing/TestErrorCode.h"
#include "testing/TestItemCfg.h"
#include "tests/testing/TesterTestSupport.h"

namespace {

// A tester whose steps record their calls and answer as told.
class ScriptedTester final : public CFPTester {
public:
    using CFPTester::CFPTester;
    // The names of the steps in the order they were called. The tests compare the whole list, so a
    // step too many fails them just like a missing one.
    std::vector<std::string> calls;
    // The answers the steps give, success unless a test says otherwise. The three items XTALTrim,
    // RSSI and TestRecord share the one flag named item.
    bool rssiBroadcast = true, xtalPwm = true, pre = true, set = true, post = true, item = true;

    bool StartRssiBroadcast() override { return Call("StartRssiBroadcast", rssiBroadcast); }
    bool StartXtalPwm() override { return Call("StartXtalPwm", xtalPwm); }
    bool PreSetChipFirmware() override { return Call("PreSetChipFirmware", pre); }
    bool SetChipFirmware() override { return Call("SetChipFirmware", set); }
    bool PostSetChipFirmware() override { return Call("PostSetChipFirmware", post); }
    bool XTALTrim() override { return Call("XTALTrim", item); }
    bool RSSI() override { return Call("RSSI", item); }
    bool TestRecord() override { return Call("TestRecord", item); }

private:
    // The name is recorded before the answer is given, so a step told to fail still appears in the
    // list.
    bool Call(const char* name, bool result) {
        calls.emplace_back(name);
        return result;
    }
};

using Calls = std::vector<std::string>;

class TesterFrame : public tester_test::TesterFixture {};

// The second signal is started whatever the first one answered, and the result is true when both
// succeeded. A short-circuiting "and" of the two calls would leave StartXtalPwm out of the list in
// the second case.
TEST_F(TesterFrame, RefSignalsStartBothEvenWhenTheBroadcastFails) {
    struct Case {
        bool rssi, xtal, result;
    };
    for (const Case c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
        // A new tester for each case starts with an empty call list.
        auto tester = Make<ScriptedTester>();
        tester->rssiBroadcast = c.rssi;
        tester->xtalPwm = c.xtal;
        EXPECT_EQ(tester->StartRefSignals(), c.result);
        EXPECT_EQ(tester->calls, (Calls{"StartRssiBroadcast", "StartXtalPwm"}));
    }
}

TEST_F(TesterFrame, InitChipStopsAtTheFirstFailingStep) {
    struct Case {
        bool pre, set, post, result;
        Calls calls;
    };
    // The steps after a failure are scripted to succeed but must not be called: with set false the
    // list ends at SetChipFirmware and the post step is absent.
    const Case cases[] = {
        {true, true, true, true, {"PreSetChipFirmware", "SetChipFirmware", "PostSetChipFirmware"}},
        {true, false, true, false, {"PreSetChipFirmware", "SetChipFirmware"}},
        {false, true, true, false, {"PreSetChipFirmware"}},
        {true, true, false, false, {"PreSetChipFirmware", "SetChipFirmware", "PostSetChipFirmware"}},
    };
    for (const Case& c : cases) {
        auto tester = Make<ScriptedTester>();
        tester->pre = c.pre;
        tester->set = c.set;
        tester->post = c.post;
        EXPECT_EQ(tester->InitChip(), c.result);
        EXPECT_EQ(tester->calls, c.calls);
    }
}

TEST_F(TesterFrame, ItemsRunTheirStepAndReturnItsResult) {
    auto tester = Make<ScriptedTester>();
    ASSERT_EQ(tester->Items().size(), 3u);
    // With the shared answer set to false, a Run that returned a fixed true would be noticed.
    tester->item = false;
    for (const auto& [name, item] : tester->Items())
        EXPECT_FALSE(item->Run(*tester)) << name;
    EXPECT_EQ(tester->calls, (Calls{"RSSI", "TestRecord", "XTALTrim"}));   // map order
    EXPECT_EQ(TestItemCfg("TestRecord"), 603);
}

TEST_F(TesterFrame, DefaultStepsOfTheBaseSucceedAndUnbuiltOnesFail) {
    // The base class needs no board link for its default steps, so they succeed on a bare tester.
    // BleTester replaces some of them with steps that talk to a chip, and those fail without a
    // link.
    auto base = Make<CFPTester>();
    EXPECT_TRUE(base->StartRefSignals());
    EXPECT_TRUE(base->InitChip());
    EXPECT_TRUE(base->Items().at("XtalTrim")->Run(*base));
    auto tester = Make<BleTester>();
    EXPECT_FALSE(tester->StartRefSignals());  // the chip's reference signals need a board link
    EXPECT_FALSE(tester->CheckDevOnline());   // no board link
    EXPECT_FALSE(tester->SetUartFirmware());
    EXPECT_FALSE(tester->Test());
}

TEST_F(TesterFrame, ResetTestInfoClearsTheRunButKeepsQrCodeAndStation) {
    auto tester = Make<BleTester>();
    tester->StopTest();
    // Each field gets a value that differs from its reset state first; otherwise the checks below
    // would pass even if the reset did nothing.
    tester->m_bInitFailed = tester->m_bNoXtal = tester->m_bNoEfuseBdAddr = true;
    tester->m_strBdAddr = "AA:BB:CC:DD:EE:FF";
    tester->m_strKey = "key";
    tester->m_nXtal = 7;
    tester->m_nEfuseLen = 1;
    tester->m_fProgress = 0.5f;
    // This is the numeric station, which the reset does set back to kStationNone.
    tester->m_nStation = kStationMt;
    tester->m_strQRCode = "QR";
    tester->m_strCurItem = "RSSI";
    tester->m_strChipUID = "UID";
    // Both eFuse images are marked at the same offset to tell them apart after the reset: image 0
    // is cleared, image 1 keeps its byte.
    tester->m_byEfuse[0][10] = tester->m_byEfuse[1][10] = 1;
    tester->PushError(kErrRssi);
    tester->AppendResult("x");
    EXPECT_TRUE(tester->m_bStop);

    tester->ResetTestInfo();
    EXPECT_FALSE(tester->m_bStop);
    EXPECT_FALSE(tester->m_bInitFailed || tester->m_bNoXtal || tester->m_bNoEfuseBdAddr);
    // The joined text is empty only when all four strings are.
    EXPECT_EQ(tester->m_strBdAddr + tester->m_strKey + tester->m_strCurItem + tester->m_strChipUID, "");
    EXPECT_EQ(tester->m_nXtal, 0);
    // The length returns to the full image size, not to zero.
    EXPECT_EQ(tester->m_nEfuseLen, kEfuseImageSize);
    EXPECT_EQ(tester->m_fProgress, 0.0f);
    EXPECT_EQ(tester->m_nStation, kStationNone);
    EXPECT_EQ(tester->m_byEfuse[0][10], 0);
    EXPECT_EQ(tester->m_byEfuse[1][10], 1);
    EXPECT_EQ(tester->m_strQRCode, "QR");
    EXPECT_TRUE(tester->Errors().Empty());
    EXPECT_EQ(tester->GetTestResults(), "");
}

TEST_F(TesterFrame, OrderValuesReachTheLogger) {
    // DMWTestFile is listed twice on purpose: the first file, dmw.bin, is the one that must reach
    // the logger, and second.bin must not overwrite it.
    order = {"1.3.0.0.0", "2026-03-04 08:00:00", "Order A", "001122AABBCC", "ORDER_20260304080000", "IQC",
             "TQ7035", {{"UARTTestFile", "uart.bin"}, {"DMWTestFile", "dmw.bin"}, {"DMWTestFile", "second.bin"}}};
    auto tester = Make();
    // The station name comes before SetOrderValues because it is the text expected under TestType.
    tester->SetStationName("MT");
    tester->SetOrderValues();
    const std::pair<const char*, const char*> expected[] = {
        {"OrderVersion", "1.3.0.0.0"}, {"AppVersion", "ZentaConfig V1.0.9"},
        {"LibVersion", "ZentaLibrary V1.0.9"}, {"GenerationTime", "2026-03-04 08:00:00"},
        {"OrderName", "Order A"}, {"GenerationComputer", "001122AABBCC"},
        {"OrderNo", "ORDER_20260304080000"}, {"OrderType", "IQC"}, {"Name", "TQ7035"}, {"TestType", "MT"},
        {"DMWTestFile", "dmw.bin"}, {"UARTTestFile", "uart.bin"}};
    for (const auto& [key, text] : expected) {
        const auto value = loger.GetValue(key);
        // The optional is dereferenced below, so a missing key has to end the test here.
        ASSERT_TRUE(value) << key;
        EXPECT_EQ(value->type, ResultType::Text) << key;
        EXPECT_EQ(value->text, text) << key;
    }
    // A file kind that the order does not list gets no value, which differs from an empty text.
    EXPECT_FALSE(loger.GetValue("EncryptTestFile"));
    EXPECT_FALSE(loger.GetValue("ChipVersionTestType"));
}

} // namespace
