// The station's pass counters in rsc.ini [User]: per port and in total,
// across restarts, with files of older versions and from several threads.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Log.h"
#include "platform/Profile.h"
#include "testing/PassCounters.h"
#include "testing/StatisticsLines.h"
#include "tests/testing/LogerTestSupport.h"
#include "tests/testing/TesterTestSupport.h"

namespace {

namespace profile = platform::profile;
using tester_test::ScratchDir;

constexpr PassCounters::PortId kJ0P0{0, 0};
constexpr PassCounters::PortId kJ0P1{0, 1};
constexpr PassCounters::PortId kJ1P2{1, 2};

const StatisticsView kRunStarted{{0, 0, 1}, {0, 0, 1}};
const StatisticsView kPassed{{1, 0, 0}, {1, 0, 0}};
const StatisticsView kFailed{{0, 1, 0}, {0, 1, 0}};

std::string Key(const std::filesystem::path& file, const char* key) {
    return profile::GetString(file, "User", key, "<missing>");
}

class Counters : public ::testing::Test {
protected:
    ScratchDir dir;
    std::filesystem::path rsc = dir.Path() / "rsc.ini";
};

TEST_F(Counters, RunsAndResultsCountPerPortAndInTotal) {
    PassCounters counters(rsc);
    counters.Add(kJ0P0, kRunStarted);
    counters.Add(kJ0P0, kPassed);
    counters.Add(kJ0P1, kRunStarted);
    counters.Add(kJ0P1, kFailed);
    counters.Add(kJ0P1, kRunStarted);
    const StatisticsView p1 = counters.Add(kJ0P1, kPassed);

    EXPECT_EQ(p1.total, (StatisticsCounts{2, 1, 3}));
    EXPECT_EQ(p1.port, (StatisticsCounts{1, 1, 2}));
    EXPECT_EQ(counters.View(kJ0P0).port, (StatisticsCounts{1, 0, 1}));
    EXPECT_EQ(counters.View(kJ1P2).port, (StatisticsCounts{}));

    EXPECT_EQ(Key(rsc, "Total_Pass"), "2");
    EXPECT_EQ(Key(rsc, "Total_Fail"), "1");
    EXPECT_EQ(Key(rsc, "Total_All"), "3");
    EXPECT_EQ(Key(rsc, "Pass_J1_P2"), "1");
    EXPECT_EQ(Key(rsc, "Fail_J1_P2"), "1");
    EXPECT_EQ(Key(rsc, "All_J1_P2"), "2");
    EXPECT_EQ(Key(rsc, "All_J1_P1"), "1");
    // Another reader of the INI format sees the same file.
    EXPECT_TRUE(loger_test::Readback({"ini", rsc.string(), "User", "Total_Pass=2", "Total_Fail=1", "Total_All=3",
                                      "Pass_J1_P2=1", "Fail_J1_P2=1", "All_J1_P2=2", "All_J1_P1=1"}));
}

TEST_F(Counters, ANewCounterObjectLoadsWhatTheLastOneSaved) {
    {
        PassCounters counters(rsc);
        counters.Add(kJ1P2, kRunStarted);
        counters.Add(kJ1P2, kFailed);
        counters.Add(kJ0P0, kRunStarted);
        counters.Add(kJ0P0, kPassed);
    }
    PassCounters again(rsc);
    again.Load(kJ1P2);
    again.Load(kJ0P0);
    EXPECT_EQ(again.View(kJ1P2), (StatisticsView{{1, 1, 2}, {0, 1, 1}}));
    EXPECT_EQ(again.View(kJ0P0).port, (StatisticsCounts{1, 0, 1}));
}

TEST_F(Counters, WithoutAFileLoadingKeepsTheCurrentCounters) {
    PassCounters counters(rsc);
    counters.Load(kJ0P1);
    EXPECT_EQ(counters.View(kJ0P1), StatisticsView{});
    EXPECT_FALSE(std::filesystem::exists(rsc));
}

TEST_F(Counters, AnOlderFileWithoutFailKeysLoadsFailAsAllMinusPass) {
    struct Case {
        const char* pass;
        const char* all;
        StatisticsCounts expected;
    };
    const Case cases[] = {
        {"7", "10", {7, 3, 10}},
        {"10", "10", {10, 0, 10}},
        {"12", "10", {12, 0, 10}},   // never below 0
        {"0", "0", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove(rsc);
        ASSERT_TRUE(profile::WriteStrings(rsc, "User", {{"Total_Pass", c.pass}, {"Total_All", c.all},
                                                        {"Pass_J1_P2", c.pass}, {"All_J1_P2", c.all}}));
        PassCounters counters(rsc);
        counters.Load(kJ0P1);
        EXPECT_EQ(counters.View(kJ0P1), (StatisticsView{c.expected, c.expected})) << c.pass << "/" << c.all;
    }
}

TEST_F(Counters, StoredFailCountsWinOverAllMinusPass) {
    ASSERT_TRUE(profile::WriteStrings(rsc, "User", {{"Total_Pass", "5"}, {"Total_All", "9"}, {"Total_Fail", "2"}}));
    PassCounters counters(rsc);
    counters.Load(kJ0P0);
    EXPECT_EQ(counters.View(kJ0P0).total, (StatisticsCounts{5, 2, 9}));
}

TEST_F(Counters, CountsBeyondSevenDigitsAndThirtyTwoBitsSurvive) {
    const StatisticsView big{{12345678, 9876543210, 9888888888}, {10000000, 1, 10000001}};
    {
        PassCounters counters(rsc);
        counters.Set(kJ0P0, big);
    }
    EXPECT_EQ(Key(rsc, "Total_Fail"), "9876543210");
    EXPECT_EQ(Key(rsc, "All_J1_P1"), "10000001");
    PassCounters again(rsc);
    again.Load(kJ0P0);
    EXPECT_EQ(again.View(kJ0P0), big);
    EXPECT_EQ(AllStatisticsLine(big.total),
              "[ALL] Total:9888888888  Pass:12345678  Fail:9876543210  PassRate:0%");
}

TEST_F(Counters, OtherSectionsOfTheFileStay) {
    ASSERT_TRUE(profile::WriteString(rsc, "BdAddress", "FinalAddr", "00:11:22:33:44:55"));
    PassCounters counters(rsc);
    counters.Add(kJ0P0, kRunStarted);
    EXPECT_EQ(profile::GetString(rsc, "BdAddress", "FinalAddr", ""), "00:11:22:33:44:55");
}

TEST_F(Counters, ConcurrentIncrementsFromSeveralPortsAreAllCounted) {
    constexpr int kPorts = 3;
    constexpr int kRuns = 9;
    PassCounters counters(rsc);
    std::vector<std::thread> threads;
    for (int p = 0; p < kPorts; ++p)
        threads.emplace_back([&counters, p] {
            for (int i = 0; i < kRuns; ++i) {
                counters.Add({0, p}, kRunStarted);
                counters.Add({0, p}, i % 3 ? kPassed : kFailed);
            }
        });
    // The address allocator writes its own section of the same file meanwhile.
    threads.emplace_back([this] {
        for (int i = 0; i < kRuns; ++i) {
            std::lock_guard lock(profile::FileLock(rsc));
            profile::WriteString(rsc, "BdAddress", "FinalOffset", std::to_string(i));
        }
    });
    for (auto& t : threads)
        t.join();

    EXPECT_EQ(Key(rsc, "Total_All"), std::to_string(kPorts * kRuns));
    EXPECT_EQ(Key(rsc, "Total_Pass"), std::to_string(kPorts * 6));
    EXPECT_EQ(Key(rsc, "Total_Fail"), std::to_string(kPorts * 3));
    for (int p = 1; p <= kPorts; ++p)
        EXPECT_EQ(profile::GetString(rsc, "User", "All_J1_P" + std::to_string(p), ""), std::to_string(kRuns));
    EXPECT_EQ(profile::GetString(rsc, "BdAddress", "FinalOffset", ""), std::to_string(kRuns - 1));
}

TEST_F(Counters, GenerationChangesOnlyWhenACounterChanges) {
    PassCounters counters(rsc);
    const auto g0 = counters.Generation();
    counters.Set(kJ0P0, {});
    EXPECT_EQ(counters.Generation(), g0);
    counters.Load(kJ0P0);
    EXPECT_EQ(counters.Generation(), g0);
    counters.Add(kJ0P0, kRunStarted);
    const auto g1 = counters.Generation();
    EXPECT_NE(g1, g0);
    counters.Add(kJ0P0, {});
    EXPECT_EQ(counters.Generation(), g1);
}

TEST_F(Counters, AnUnwritableFileKeepsTheCounters) {
    Log::SetLogFolder(dir.Path() / "Log");
    std::filesystem::create_directories(rsc);   // a folder where the file should be
    PassCounters counters(rsc);
    EXPECT_EQ(counters.Add(kJ0P0, kRunStarted).total.all, 1);
    EXPECT_FALSE(counters.Save(kJ0P0));
    Log::ReleaseLogger();
}

TEST(StatisticsLines, PassRateAndLineShapes) {
    struct Case {
        StatisticsCounts counts;
        unsigned rate;
    };
    const Case cases[] = {{{3, 1, 4}, 75}, {{0, 0, 0}, 100}, {{0, 0, 5}, 100}, {{0, 2, 2}, 0},
                          {{2, 1, 3}, 66}, {{50000000, 50000000, 100000000}, 50}};
    for (const Case& c : cases)
        EXPECT_EQ(PassRate(c.counts), c.rate) << c.counts.pass << "/" << c.counts.fail;
    EXPECT_EQ(AllStatisticsLine({3, 1, 4}), "[ALL] Total:4  Pass:3  Fail:1  PassRate:75%");
    EXPECT_EQ(PortStatisticsLine(0, {0, 0, 0}), "[UART1] Total:0  Pass:0  Fail:0  PassRate:100%");
    EXPECT_EQ(PortStatisticsLine(17, {1, 0, 1}), "[UART18] Total:1  Pass:1  Fail:0  PassRate:100%");
}

} // namespace
