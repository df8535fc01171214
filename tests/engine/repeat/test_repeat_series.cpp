// The repeat series: runs started jig by jig through a stand-in for the
// start of a run, the wait for the reference unit, a refused start, and the
// series' end on shut-down.
#include <mutex>
#include <utility>
#include <vector>

#include "RepeatFixture.h"
#include "Common/Notifier.h"
#include "engine/api/MT.h"
#include "platform/Event.h"

namespace {

// Stands in for the start of a run: records every attempt and, when asked,
// counts it as a started run (and marks the reference unit busy).
struct StandInStart {
    std::mutex lock;
    std::vector<std::pair<int, std::uint32_t>> attempts;
    platform::Event attempted;
    bool starts = true;
    bool marksBusy = false;

    std::vector<std::pair<int, std::uint32_t>> Attempts() {
        std::lock_guard guard(lock);
        return attempts;
    }
    void Install(CLogicLayer& engine) {
        engine.m_repeatStart = [this, &engine](int jig, std::uint32_t mask) {
            {
                std::lock_guard guard(lock);
                attempts.emplace_back(jig, mask);
            }
            if (starts) {
                if (marksBusy) {
                    std::lock_guard list(engine.m_csApp);
                    engine.m_vecApp.front()->nState = 0;
                }
                ++engine.m_nTestCounter;
            }
            attempted.Set();
        };
    }
};

class RepeatSeries : public EngineWithPorts {};

TEST_F(RepeatSeries, RunsGoJigByJigAndALaterMaskTakesOverAtTheNextAttempt) {
    struct Case {
        std::uint8_t jigs;
        int runs;
        std::vector<int> expectedJigs;
    };
    const Case cases[] = {{1, 3, {0, 0, 0}}, {3, 4, {0, 1, 2, 0}}};
    AddStartableList();
    for (const auto& c : cases) {
        StandInStart start;
        start.Install(*engine_);
        engine_->m_nJigCount = c.jigs;
        engine_->m_nRepeatMax = c.runs;
        engine_->SetRepeatTest(0x20001);   // ports 0 and 17
        ASSERT_TRUE(start.attempted.Wait(10000));
        engine_->SetRepeatTest(0x6);       // while the series runs: the mask only
        ASSERT_TRUE(SeriesEnds());

        const auto attempts = start.Attempts();
        ASSERT_EQ(attempts.size(), c.expectedJigs.size()) << int(c.jigs);
        for (std::size_t i = 0; i < attempts.size(); ++i) {
            EXPECT_EQ(attempts[i].first, c.expectedJigs[i]) << "attempt " << i;
            EXPECT_EQ(attempts[i].second, i == 0 ? 0x20001u : 0x6u) << "attempt " << i;
        }
        EXPECT_EQ(engine_->m_nTestCounter, c.runs);
    }
}

TEST_F(RepeatSeries, NoAttemptWhileTheReferenceUnitIsBusyAndTheEndWaitsForIt) {
    AddStartableList();
    StandInStart start;
    start.marksBusy = true;
    start.Install(*engine_);
    engine_->m_nRepeatMax = 2;
    engine_->SetRepeatTest(0x6);
    ASSERT_TRUE(start.attempted.Wait(10000));

    // Three attempt periods pass while the first run holds the reference unit.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    EXPECT_EQ(start.Attempts().size(), 1u);
    SetReferenceIdle(true);
    ASSERT_TRUE(start.attempted.Wait(10000));

    // The count is reached, but the series lasts until the last run is over.
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    EXPECT_TRUE(engine_->RepeatTestRunning());
    SetReferenceIdle(true);
    ASSERT_TRUE(SeriesEnds());
    EXPECT_EQ(start.Attempts().size(), 2u);
}

// The periods in which a run holds the reference unit make no attempt, so
// they do not move the series to another jig.
TEST_F(RepeatSeries, JigsTakeTurnsHoweverLongARunLasts) {
    AddStartableList();
    StandInStart start;
    start.marksBusy = true;
    start.Install(*engine_);
    engine_->m_nJigCount = 2;
    engine_->m_nRepeatMax = 3;
    engine_->SetRepeatTest(0x3);
    for (int run = 0; run < 3; ++run) {
        ASSERT_TRUE(start.attempted.Wait(10000)) << "run " << run;
        // One to three attempt periods pass while the run is on.
        std::this_thread::sleep_for(std::chrono::milliseconds(600 + 500 * run));
        SetReferenceIdle(true);
    }
    ASSERT_TRUE(SeriesEnds());
    const auto attempts = start.Attempts();
    ASSERT_EQ(attempts.size(), 3u);
    EXPECT_EQ(attempts[0].first, 0);
    EXPECT_EQ(attempts[1].first, 1);
    EXPECT_EQ(attempts[2].first, 0);
}

TEST_F(RepeatSeries, ARefusedStartEndsTheSeriesWithOneMessage) {
    AddStartableList();
    StandInStart start;
    start.starts = false;   // turned down, as a failed configuration check does
    start.Install(*engine_);
    engine_->m_nRepeatMax = 5;
    engine_->SetRepeatTest(0x6);
    ASSERT_TRUE(SeriesEnds());
    EXPECT_EQ(start.Attempts().size(), 1u);
    EXPECT_EQ(Occurrences(SystemLogAfterShutDown(), "was refused; the repeat series ends"), 1);
}

// A PLC start is counted later by the test manager: a start that has not
// counted yet is no refusal, but no new cycle is opened while a run is on.
TEST_F(RepeatSeries, WithAPlcTheSeriesKeepsAskingButNotWhileARunIsOn) {
    WriteCfg("[Log]\nCustomcomm=Yes\n");
    engine_->Init();
    AddStartableList();
    StandInStart start;
    start.starts = false;
    start.Install(*engine_);
    engine_->m_nRepeatMax = 1;
    engine_->SetRepeatTest(0x6);
    ASSERT_TRUE(start.attempted.Wait(10000));
    ASSERT_TRUE(start.attempted.Wait(10000));
    EXPECT_TRUE(engine_->RepeatTestRunning());

    SetReferenceIdle(false);   // the PLC's run has begun
    const std::size_t before = start.Attempts().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(1600));
    EXPECT_LE(start.Attempts().size(), before + 1);   // at most one already under way
    ++engine_->m_nTestCounter;
    SetReferenceIdle(true);
    ASSERT_TRUE(SeriesEnds());
}

TEST_F(RepeatSeries, ShutDownEndsASeriesThatWaitsForPorts) {
    StandInStart start;
    start.Install(*engine_);
    engine_->m_nRepeatMax = 3;
    engine_->SetRepeatTest(0x6);      // no ports: no start can be made
    EXPECT_TRUE(engine_->RepeatTestRunning());
    engine_->UnInit();   // returns: the series' waits end on the stop request
    EXPECT_FALSE(engine_->RepeatTestRunning());
    EXPECT_TRUE(start.Attempts().empty());
}

TEST_F(RepeatSeries, ANewSeriesCanStartOnceTheLastHasEnded) {
    AddStartableList();
    StandInStart start;
    start.Install(*engine_);
    engine_->m_nRepeatMax = 1;
    for (int series = 0; series < 2; ++series) {
        engine_->SetRepeatTest(0x2);
        ASSERT_TRUE(SeriesEnds());
    }
    EXPECT_EQ(start.Attempts().size(), 2u);
}

// A reference unit's board whose eFuse holds the given crystal register.
class ReferenceBoard final : public Communicate {
public:
    explicit ReferenceBoard(std::uint16_t xtal) : Communicate(LinkOwner{}, nullptr), xtal_(xtal) {}
    bool GetEfuse(std::span<std::uint8_t> buffer, std::size_t, int) override {
        std::fill(buffer.begin(), buffer.end(), 0);
        constexpr std::size_t kXtalAt = 6 + 298;   // behind the reply header
        if (buffer.size() > kXtalAt + 1) {
            buffer[kXtalAt] = static_cast<std::uint8_t>(xtal_);
            buffer[kXtalAt + 1] = static_cast<std::uint8_t>(xtal_ >> 8);
        }
        return true;
    }
    bool SetHxRestDUT(std::span<std::uint8_t>, int) override { return true; }

private:
    std::uint16_t xtal_;
};

class CountingNotifier final : public IUserNotifier {
public:
    void ShowMessage(const std::string& text, int) override {
        std::lock_guard guard(lock_);
        shown_.push_back(text);
    }
    std::vector<std::string> Shown() {
        std::lock_guard guard(lock_);
        return shown_;
    }

private:
    std::mutex lock_;
    std::vector<std::string> shown_;
};

// The engine's own start: a reference unit whose crystal register is empty
// refuses every start; the operator sees that once, not every 500 ms.
TEST_F(RepeatSeries, TheEnginesRefusalOfABadReferenceIsShownOnce) {
    CountingNotifier notifier;
    SetUserNotifier(&notifier);
    AddEntry(0, 0, 4).pApp->AttachLink(std::make_unique<ReferenceBoard>(0));
    AddEntry(1, 1, 0);
    AddEntry(2, 1, 0);
    engine_->m_nRepeatMax = 3;
    engine_->SetRepeatTest(0x6);
    const bool ended = SeriesEnds();
    SetUserNotifier(nullptr);
    ASSERT_TRUE(ended);
    EXPECT_EQ(notifier.Shown(), std::vector<std::string>{"HX Xtal XO Reg Error!"});
    EXPECT_EQ(engine_->m_nTestCounter, 0);
}

TEST_F(RepeatSeries, TheEnginesStartRunsTheSeriesToItsCount) {
    AddEntry(0, 0, 4).pApp->AttachLink(std::make_unique<ReferenceBoard>(0x1234));
    AddEntry(1, 1, 0);
    AddEntry(2, 1, 0);
    engine_->m_nRepeatMax = 2;
    engine_->SetRepeatTest(0x2);
    for (int run = 1; run <= 2; ++run) {
        ASSERT_TRUE(Eventually([&] { return engine_->m_nTestCounter == run; })) << "run " << run;
        EXPECT_TRUE(engine_->RepeatTestRunning());
        SetReferenceIdle(true);   // the run is over
    }
    ASSERT_TRUE(SeriesEnds());
    EXPECT_EQ(engine_->m_nTestCounter, 2);
}

// The host's values: an 18-port mask, and a count of 0 that starts nothing.
class RepeatValues : public ProgramDirTest {
protected:
    void SetUp() override {
        ProgramDirTest::SetUp();
        mt_ = std::make_unique<Lib::CMT>();
    }
    void TearDown() override {
        mt_->UnInit();
        mt_.reset();
        ProgramDirTest::TearDown();
    }
    std::unique_ptr<Lib::CMT> mt_;
};

TEST_F(RepeatValues, MaskReachesPortsSixteenAndSeventeenAndNoCountStartsNothing) {
    ASSERT_EQ(mt_->Init("P|O"), Lib::kOk);
    CLogicLayer* engine = CLogicLayer::Instance();
    int attempts = 0;
    engine->m_repeatStart = [&](int, std::uint32_t) { ++attempts; };
    ASSERT_EQ(mt_->SetValue("RepeatMax", "0", false), Lib::kOk);
    ASSERT_EQ(mt_->SetValue("RepeatTest", "196609", false), Lib::kOk);   // ports 0, 16 and 17
    EXPECT_EQ(engine->m_nRepeatMask, 0x30001u);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (engine->RepeatTestRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_FALSE(engine->RepeatTestRunning());
    EXPECT_EQ(attempts, 0);
}

} // namespace
