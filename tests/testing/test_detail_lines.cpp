// Detail lines of a port: what the panel shows, what the host receives and
// what enters the result text, in plain and detailed reports.
#include <gtest/gtest.h>

#include "testing/DetailLines.h"
#include "tests/testing/TesterTestSupport.h"

namespace {

constexpr const char* kThresholds =
    "Order Name: X\nXtalTrim: [10, 20]  MaxXoOffsetChange 5\n"
    "RSSI: RSSIValue Min -80 Max -20; BroadcastValue Min 0 Max 30\n";
constexpr const char* kRssiSuffix =
    ",<Threshold><Spec><RSSIValue>-80,-20</RSSIValue><BroadcastValue>*,30</BroadcastValue></Spec>"
    "<Unit>*</Unit></Threshold>";

class Details : public tester_test::TesterFixture {};

TEST_F(Details, LinesByReportMode) {
    struct Case {
        const char* name;
        bool hosted;
        int format;
        const char* item;
        std::string text, line;
    };
    const Case cases[] = {
        {"plain report", false, 0, "RSSI", "RSSI=-50", "RSSI=-50"},
        {"detailed, item with limits", false, 3, "RSSI", "RSSI=-50", std::string("RSSI=-50") + kRssiSuffix},
        {"detailed, blanks go with a comma", false, 3, "RSSI", "RSSI = -50, -51",
         std::string("RSSI=-50,-51") + kRssiSuffix},
        {"detailed, other item", false, 3, "XtalTrim", "XtalTrim=12",
         "XtalTrim=12,<Threshold><Spec>*,*</Spec><Unit>*</Unit></Threshold>"},
        {"detailed, no limit line", false, 3, "TestRecord", "TestRecord=1", "TestRecord=1"},
        {"detailed, not a measurement", false, 3, "RSSI", "Test Stop", "Test Stop"},
        {"hosted", true, 3, "RSSI", "RSSI = -50, -51", "RSSI = -50, -51"},
    };
    thresholdText = kThresholds;
    for (const Case& c : cases) {
        hosted = c.hosted;
        resultFormat = c.format;
        auto tester = Make();
        tester->m_strCurItem = c.item;
        panel.Clear();
        tester->AddDetail(0, 1, c.text);
        EXPECT_EQ(panel.Calls(), (std::vector<tester_test::PanelCall>{{"append", 0, 1, c.line}})) << c.name;
        EXPECT_EQ(tester->GetTestResults(), c.line) << c.name;
        EXPECT_EQ(host.Calls().back(), (Forwarded{"TestDetailInfor", 0x00000001, c.line + "\n"})) << c.name;
    }
}

TEST_F(Details, SetDetailReplacesTheLinesAndAddsNoResultEntry) {
    auto tester = Make();
    tester->SetDetail(0, 1, "[10:20:30]TESTING");
    EXPECT_EQ(panel.Calls(), (std::vector<tester_test::PanelCall>{{"detail", 0, 1, "[10:20:30]TESTING"}}));
    EXPECT_EQ(host.Calls(), (std::vector<Forwarded>{{"TestDetailInfor", 1, "[10:20:30]TESTING\n"}}));
    EXPECT_EQ(tester->GetTestResults(), "");
}

TEST_F(Details, WithoutPanelTheHostStillGetsTheLine) {
    auto tester = Make();
    tester->SetPanel(nullptr);
    tester->AddDetail(0, 1, "PASS");
    EXPECT_EQ(host.Calls().size(), 1u);
    EXPECT_TRUE(panel.Calls().empty());
}

TEST_F(Details, ItemsNotRunAreMarked) {
    auto tester = Make();
    tester->MarkItemNotRun("TestRecord");
    tester->MarkItemNotRun(std::string(80, 'x'));
    const auto calls = panel.Calls("append");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].text, "TestRecord=*");
    EXPECT_EQ(calls[1].text, std::string(59, 'x'));
}

TEST(DetailLines, SpecSuffixNeedsTheItemAfterTheStartOfTheText) {
    EXPECT_EQ(FormatSpecSuffix("RSSI=1", "RSSI: RSSIValue Min -80 Max -20\n", "RSSI"), "");
    EXPECT_EQ(FormatSpecSuffix("RSSI=1", kThresholds, ""), "");
    EXPECT_EQ(FormatSpecSuffix("RSSI=1", "x\nRSSI\n", "RSSI"),
              ",<Threshold><Spec>*,*</Spec><Unit>*</Unit></Threshold>");
    EXPECT_EQ(FormatSpecSuffix("RSSI=1", "x\nRSSI: Value max 5 min -5\n", "RSSI"),
              ",<Threshold><Spec><Value>-5,5</Value></Spec><Unit>*</Unit></Threshold>");
}

} // namespace
