// The tester's statistics lines: shown on a change only, on DUT ports only,
// and the host's counter reset.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <stop_token>

#include "Common/JigModel.h"
#include "platform/Profile.h"
#include "testing/JigModelPanel.h"
#include "tests/testing/TesterTestSupport.h"

namespace {

using tester_test::PanelCall;

class TesterStatistics : public tester_test::TesterFixture {};

TEST_F(TesterStatistics, WaitForStartShowsTheLinesOnlyAfterAChange) {
    auto tester = Make();
    EXPECT_FALSE(tester->WaitForStart());
    EXPECT_EQ(panel.Calls("portBottom").size(), 1u);   // the first poll shows them once
    for (int i = 0; i < 20; ++i)
        tester->WaitForStart();
    EXPECT_EQ(panel.Calls("portBottom").size(), 1u);

    // Another port's run changes the totals: this port shows them again.
    counters.Add({0, 5}, {{0, 0, 1}, {0, 0, 1}});
    tester->WaitForStart();
    tester->WaitForStart();
    const auto bottom = panel.Calls("bottom");
    ASSERT_EQ(bottom.size(), 2u);
    EXPECT_EQ(bottom.back().text, "[ALL] Total:1  Pass:0  Fail:0  PassRate:100%");
    EXPECT_EQ(panel.Calls("portBottom").back(),
              (PanelCall{"portBottom", 0, 1, "[UART2] Total:0  Pass:0  Fail:0  PassRate:100%"}));
}

TEST_F(TesterStatistics, AReferenceUnitNeverShowsTheLines) {
    role = 0;
    auto tester = Make();
    counters.Add({0, 1}, {{0, 0, 1}, {0, 0, 1}});
    tester->WaitForStart();
    EXPECT_TRUE(panel.Calls().empty());
}

TEST_F(TesterStatistics, ALaterPanelGetsTheLinesOnItsFirstPoll) {
    auto tester = Make();
    tester->SetPanel(nullptr);
    tester->WaitForStart();
    tester_test::RecordingPanel later;
    tester->SetPanel(&later);
    tester->WaitForStart();
    EXPECT_EQ(later.Calls("portBottom").size(), 1u);
}

TEST_F(TesterStatistics, WaitForStartConsumesTheGoSignal) {
    auto tester = Make();
    go.Set();
    EXPECT_TRUE(tester->WaitForStart());
    EXPECT_FALSE(tester->WaitForStart());
}

// Between runs the port's worker waits without a time-out: a go signal
// starts a run, a stop ends the wait, and a change of the counters or of the
// panel ends it so that the lines are shown again at once.
TEST_F(TesterStatistics, AWaitWithoutATimeOutEndsForGoStopAndNewLines) {
    tester_test::RecordingPanel later;
    struct Case {
        const char* name;
        std::function<void(CFPTester&, std::stop_source&)> act;
        bool started;
        tester_test::RecordingPanel* shownOn;   // shows the lines again after the wait
    };
    const Case cases[] = {
        {"go", [this](CFPTester&, std::stop_source&) { go.Set(); }, true, nullptr},
        {"stop", [](CFPTester&, std::stop_source& s) { s.request_stop(); }, false, nullptr},
        {"another port's run",
         [this](CFPTester&, std::stop_source&) { counters.Add({0, 5}, {{0, 0, 1}, {0, 0, 1}}); }, false, &panel},
        {"a new panel", [&](CFPTester& t, std::stop_source&) { t.SetPanel(&later); }, false, &later},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto tester = Make();
        std::stop_source stop;
        tester->WaitForStart(stop.get_token(), 0);   // shows the lines once
        const std::size_t shown = c.shownOn ? c.shownOn->Calls("portBottom").size() : 0;
        auto waited = std::async(std::launch::async,
                                 [&] { return tester->WaitForStart(stop.get_token(), platform::kInfinite); });
        ASSERT_EQ(waited.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
        c.act(*tester, stop);
        ASSERT_EQ(waited.wait_for(std::chrono::seconds(2)), std::future_status::ready);
        EXPECT_EQ(waited.get(), c.started);
        if (c.shownOn) {
            tester->WaitForStart(stop.get_token(), 0);
            EXPECT_EQ(c.shownOn->Calls("portBottom").size(), shown + 1);
        }
    }
}

TEST_F(TesterStatistics, RunCountsReachThePanelAndTheFile) {
    auto tester = Make();
    tester->AddStatistics(0, 0, 1, 0, 0, 1);
    tester->AddStatistics(0, 1, 0, 0, 1, 0);
    tester->AddStatistics(0, 0, 1, 0, 0, 1);
    tester->AddStatistics(1, 0, 0, 1, 0, 0);
    EXPECT_EQ(panel.Calls("portBottom").back().text, "[UART2] Total:2  Pass:1  Fail:1  PassRate:50%");
    EXPECT_EQ(platform::profile::GetString(counters.File(), "User", "Fail_J1_P2", ""), "1");
    EXPECT_EQ(tester->Statistics().port, (StatisticsCounts{1, 1, 2}));
}

TEST_F(TesterStatistics, ResetCountWritesZerosAndShowsThem) {
    auto tester = Make();
    tester->AddStatistics(1, 0, 1, 1, 0, 1);
    tester->SetStatistics(0, 0, 0, 0, 0, 0);
    for (const char* key : {"Total_Pass", "Total_Fail", "Total_All", "Pass_J1_P2", "Fail_J1_P2", "All_J1_P2"})
        EXPECT_EQ(platform::profile::GetString(counters.File(), "User", key, ""), "0") << key;
    EXPECT_EQ(panel.Calls("bottom").back().text, "[ALL] Total:0  Pass:0  Fail:0  PassRate:100%");
}

TEST_F(TesterStatistics, InitTestLogLoadsTheSavedCountersAndRegistersTheGroups) {
    ASSERT_TRUE(platform::profile::WriteStrings(counters.File(), "User",
                                                {{"Total_Pass", "4"}, {"Total_All", "6"},
                                                 {"Pass_J1_P2", "3"}, {"All_J1_P2", "4"}}));
    auto tester = Make();
    tester->InitTestLog();
    EXPECT_EQ(tester->Statistics(), (StatisticsView{{4, 2, 6}, {3, 1, 4}}));
    EXPECT_EQ(tester->m_nStation, kStationNone);
    loger.SetValue("ChipUID", ResultValue::Text("UID"));
    std::string text;
    loger.GetResultText("MT", text);
    EXPECT_EQ(text, "|ChipUID=UID\n");
}

TEST_F(TesterStatistics, TheGridModelGetsBothLines) {
    JigModel model;
    JigModelPanel grid(model);
    auto tester = Make();
    tester->SetPanel(&grid);
    tester->AddStatistics(0, 0, 1, 0, 0, 1);
    EXPECT_EQ(model.BottomInfo(), (std::vector<std::string>{"[ALL] Total:1  Pass:0  Fail:0  PassRate:100%"}));
    EXPECT_EQ(model.Cell(1).bottomLines,
              (std::vector<std::string>{"[UART2] Total:1  Pass:0  Fail:0  PassRate:100%"}));
}

} // namespace
