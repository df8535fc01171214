// A start request through the C interface turns into a coordinated run on
// simulated boards: the reference unit's checks, the go signals of the
// selected ports and the test manager's group steps. The test plays the
// per-port side on the ports' events.
#include <atomic>
#include <cstring>

#include "tests/engine/run/RunStation.h"

namespace runtest {
namespace {

constexpr int kDuts = 4;   // boards 1..4 are the DUT ports 0..3, board 0 the reference unit

bool HasText(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// The device manager takes the device list for a moment every 50 ms: the
// list counts as free when another thread gets it within a second.
bool DeviceListFreeFromAnotherThread() {
    bool free = false;
    std::thread([&] {
        for (int attempt = 0; attempt < 200 && !free; ++attempt) {
            free = CLogicLayer::Instance()->m_csApp.try_lock();
            if (free)
                CLogicLayer::Instance()->m_csApp.unlock();
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }).join();
    return free;
}

TEST_F(RunStation, StartChecksTheReferenceResetsTheDutsAndGoesExactlyTheMaskedPorts) {
    StartStation(1 + kDuts, 0);
    Engine().m_nStartDelay = 150;
    const std::uint32_t mask = 0b1101;
    StartTest(mask);
    const auto returned = Clock::now();

    const auto efuse = Frames(0, kCmdEfuse);
    ASSERT_EQ(efuse.size(), 1u);
    EXPECT_EQ(efuse[0].payload, (std::vector<std::uint8_t>{1, 0, 0, 0, 2}));
    const auto reset = Frames(0, kCmdHxResetDut);
    ASSERT_EQ(reset.size(), 1u);
    EXPECT_EQ(reset[0].payload, (std::vector<std::uint8_t>{2}));
    EXPECT_LT(efuse[0].time, reset[0].time);
    EXPECT_GE(returned - reset[0].time, std::chrono::milliseconds(150)) << "the start delay was not waited";
    for (int board = 1; board <= kDuts; ++board) {
        EXPECT_TRUE(Frames(board, kCmdEfuse).empty()) << board;
        EXPECT_TRUE(Frames(board, kCmdHxResetDut).empty()) << board;
    }

    EXPECT_TRUE(App(-1).GetEvent(kEventGo).IsSet());
    EXPECT_FALSE(ReferenceIdle());
    for (int p = 0; p < kDuts; ++p) {
        CApp& app = App(p);
        const bool selected = (mask >> p) & 1u;
        EXPECT_EQ(app.m_bSelected.load(), selected) << p;
        EXPECT_EQ(app.GetEvent(kEventGo).IsSet(), selected) << p;
        // A port left out holds neither the start gate nor the MAC request.
        EXPECT_EQ(app.GetEvent(kEventStartGate).IsSet(), !selected) << p;
        EXPECT_EQ(app.GetEvent(kEventMacKeyRequest).IsSet(), !selected) << p;
    }

    // The reference unit is busy: a second start changes nothing.
    StartTest(0b0010);
    EXPECT_EQ(Frames(0, kCmdEfuse).size(), 1u);
    EXPECT_FALSE(App(1).m_bSelected);
}

TEST_F(RunStation, ZeroReferenceCrystalRefusesTheStartAndLeavesTheLockFree) {
    StartStation(1 + 3, 0, "", [](dmwsim::PtyBoards& boards) {
        boards.Board(0)->WithChip([](dmwsim::ChipState& chip) {
            chip.efuse[dmwsim::kEfuseXtalOffset] = 0;
            chip.efuse[dmwsim::kEfuseXtalOffset + 1] = 0;
        });
    });
    // The operator's box does not keep the device list locked.
    bool freeWhileShown = false;
    notifier_.onShow = [&] { freeWhileShown = DeviceListFreeFromAnotherThread(); };
    StartTest(0b111);
    notifier_.onShow = nullptr;

    EXPECT_TRUE(HasText(notifier_.Texts(), "HX Xtal XO Reg Error!"));
    EXPECT_TRUE(freeWhileShown);
    EXPECT_EQ(Frames(0, kCmdEfuse).size(), 1u);
    EXPECT_TRUE(Frames(0, kCmdHxResetDut).empty());
    EXPECT_TRUE(ReferenceIdle());
    for (int p = 0; p < 3; ++p) EXPECT_FALSE(App(p).GetEvent(kEventGo).IsSet()) << p;
    EXPECT_TRUE(DeviceListFreeFromAnotherThread());
}

TEST_F(RunStation, ConfiguredFlashDataWithoutItsFileRefusesTheStart) {
    StartStation(1 + 3, 0);
    Engine().m_program.m_strFlashDataBin[0] = "data.bin";
    StartTest(0b111);
    EXPECT_TRUE(HasText(notifier_.Texts(), "flashdata file cnt error!\n"));
    EXPECT_TRUE(Frames(0, kCmdEfuse).empty());
    EXPECT_FALSE(App(0).GetEvent(kEventGo).IsSet());
}

struct FewEntriesCase {
    const char* name;
    int boards;
    int refPort;
    const char* message;   // what the operator is told; nullptr: nothing
};

void PrintTo(const FewEntriesCase& c, std::ostream* out) { *out << c.name; }

class FewEntries : public RunStation, public ::testing::WithParamInterface<FewEntriesCase> {};

TEST_P(FewEntries, StartDoesNothing) {
    StartStation(GetParam().boards, GetParam().refPort);
    StartTest(kAllPortsMask);
    for (int board = 0; board < GetParam().boards; ++board) {
        EXPECT_TRUE(Frames(board, kCmdEfuse).empty()) << board;
        EXPECT_TRUE(Frames(board, kCmdHxResetDut).empty()) << board;
    }
    std::lock_guard lock(Engine().m_csApp);
    for (const auto& entry : Engine().m_vecApp) {
        EXPECT_FALSE(entry->pApp->GetEvent(kEventGo).IsSet());
        EXPECT_EQ(entry->nState, 0xFF);
    }
    if (GetParam().message)
        EXPECT_EQ(notifier_.Texts(), std::vector<std::string>{GetParam().message});
    else
        EXPECT_TRUE(notifier_.Texts().empty());
}

// Without a reference unit the operator learns why nothing starts.
INSTANTIATE_TEST_SUITE_P(
    Station, FewEntries,
    ::testing::Values(FewEntriesCase{"ReferenceAndOneDut", 2, 0, nullptr},
                      FewEntriesCase{"ReferenceAlone", 1, 0, nullptr},
                      FewEntriesCase{"NoReferenceUnit", 3, -1,
                                     "No reference unit: cfg.ini [DeviceNum] RefPort names none; no test is started."}),
                         [](const auto& info) { return std::string(info.param.name); });

struct Relay {
    int referenceEvent;
    int dutEvent;
};

TEST_F(RunStation, RelaysReleaseTheDutsOnlyAfterTheReferenceSignal) {
    StartStation(1 + 3, 0);
    StartTest(0b111);
    for (const Relay relay : {Relay{kEventXtalTrimFinish, kEventXtalTrimFinish},
                              Relay{kEventRssiFinish, kEventRssiFinish},
                              Relay{kEventReferenceStep, kEventGroupRelease}}) {
        // Several passes of the test manager go by without the signal.
        std::this_thread::sleep_for(30ms);
        for (int p = 0; p < 3; ++p) EXPECT_FALSE(App(p).GetEvent(relay.dutEvent).IsSet()) << relay.dutEvent;
        App(-1).GetEvent(relay.referenceEvent).Set();
        for (int p = 0; p < 3; ++p)
            EXPECT_TRUE(App(p).GetEvent(relay.dutEvent).Wait(5000)) << relay.dutEvent << " port " << p;
    }
}

// The host's side of the MAC and key request: it answers by setting the
// values while it is being called.
std::atomic<int> g_macKeyCalls{0};
std::string g_macKeyText;
int g_macKeyLength = 0;

int AnswerMacKey(int, const char* text, int length) {
    ++g_macKeyCalls;
    g_macKeyText = text ? text : "";
    g_macKeyLength = length;
    KVX_SetValue("SetMac", "101A1B2C3D4E5F0,102A1B2C3D4E5F1,103A1B2C3D4E5F2");
    KVX_SetValue("SetKey", "10100112233445566778899AABBCCDDEEFF,"
                           "10200112233445566778899AABBCCDDEEF0,"
                           "10300112233445566778899AABBCCDDEEF1");
    return 0;
}

TEST_F(RunStation, MacKeyRequestAsksTheHostOnceAndEveryRunningDutReadsTheAnswer) {
    g_macKeyCalls = 0;
    StartStation(1 + kDuts, 0);
    ASSERT_EQ(KVX_SetCallbackFunction("GetBLEMacKey", &AnswerMacKey), 0);
    StartTest(0b1111);

    // Port 3 stops before its request; the others must not wait for it.
    ASSERT_TRUE(App(3).GetEvent(kEventGo).Wait(5000));
    App(3).EndRun();
    std::vector<std::string> macs(3), keys(3);
    std::vector<std::jthread> duts;
    for (int p = 0; p < 3; ++p) {
        duts.emplace_back([&, p] {
            CApp& app = App(p);
            if (!app.GetEvent(kEventGo).Wait(5000)) return;
            app.GetEvent(kEventMacKeyRequest).Set();
            if (app.GetEvent(kEventMacKeyAnswer).Wait(8000)) {
                macs[static_cast<std::size_t>(p)] = Engine().GetDutMac(p);
                keys[static_cast<std::size_t>(p)] = Engine().GetDutKey(p);
            }
            app.EndRun();
        });
    }
    duts.clear();

    EXPECT_EQ(g_macKeyCalls.load(), 1);
    EXPECT_EQ(g_macKeyText, "GetBLEMacKey");
    EXPECT_EQ(g_macKeyLength, 13);
    for (int p = 0; p < 3; ++p) {
        EXPECT_EQ(macs[static_cast<std::size_t>(p)], "A1:B2:C3:D4:E5:F" + std::to_string(p)) << p;
        EXPECT_FALSE(keys[static_cast<std::size_t>(p)].empty()) << p;
    }

    // Every selected port has ended: the reference unit is idle again and the
    // next start runs.
    ASSERT_TRUE(WaitUntil([&] { return ReferenceIdle(); }));
    StartTest(0b0001);
    EXPECT_EQ(Frames(0, kCmdHxResetDut).size(), 2u);
    EXPECT_TRUE(App(0).m_bSelected);
    EXPECT_EQ(g_macKeyCalls.load(), 1);
}

TEST_F(RunStation, RunEndsWhenTheLastSelectedPortIsGone) {
    StartStation(1 + 2 + 1, 0);
    StartTest(0b011);
    App(0).EndRun();
    std::this_thread::sleep_for(30ms);
    EXPECT_FALSE(ReferenceIdle()) << "port 1 still runs";
    ASSERT_TRUE(boards_->Unplug(2));   // DUT port 1
    EXPECT_TRUE(WaitUntil([&] { return ReferenceIdle(); }));
}

TEST_F(RunStation, HeldTestManagerConsumesNothing) {
    StartStation(1 + 3, 0);
    StartTest(0b111);
    Engine().m_hHoldEvent.Set();
    std::this_thread::sleep_for(20ms);   // a pass that began before the hold ends
    App(-1).GetEvent(kEventXtalTrimFinish).Set();
    std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(App(-1).GetEvent(kEventXtalTrimFinish).IsSet());
    EXPECT_FALSE(App(0).GetEvent(kEventXtalTrimFinish).IsSet());
    Engine().m_hHoldEvent.Reset();
    EXPECT_TRUE(App(0).GetEvent(kEventXtalTrimFinish).Wait(5000));
}

// A port tester that never starts a run and counts the counter resets.
class CountingTester : public IPortTester {
public:
    explicit CountingTester(std::atomic<int>& resets) : resets_(resets) {}
    void InitTestLog() override {}
    bool WaitForStart(std::stop_token stop, int waitMs) override {
        platform::Event idle;
        idle.Wait(waitMs, stop);
        return false;
    }
    bool Test() override { return true; }
    bool StartRefSignals() override { return true; }
    void StopTest() override {}
    void SetStopToken(std::stop_token) override {}
    std::string GetTestResults() const override { return {}; }
    void SetStatistics(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d, std::int64_t e,
                       std::int64_t f) override {
        if ((a | b | c | d | e | f) == 0) ++resets_;
    }

private:
    std::atomic<int>& resets_;
};

TEST_F(RunStation, ResetCountZeroesTheCountersOfEveryPort) {
    std::atomic<int> resets{0};
    CApp::SetTesterFactory([&](CApp&) { return std::make_unique<CountingTester>(resets); });
    StartStation(1 + 3, 0);
    ASSERT_EQ(KVX_SetValue("ResetCount", "1"), 0);
    EXPECT_EQ(resets.load(), 4);
    KVX_UnInit();   // the testers go before the counter they use
    started_ = false;
    CApp::SetTesterFactory({});
}

TestFile ImageWithMarker(std::size_t size, std::size_t markerFromEnd) {
    std::vector<std::uint8_t> bytes(size, 0xEE);
    if (markerFromEnd > 0 && markerFromEnd <= size) {
        bytes[size - markerFromEnd] = 0x4C;
        bytes[size - markerFromEnd + 1] = 0x56;
    }
    TestFile file;
    file.m_pData = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return file;
}

TEST(ImageKind, FollowsTheTrailerMarker) {
    struct Case {
        std::size_t size;
        std::size_t markerFromEnd;   // 0: no marker
        int kind;
    };
    for (const Case c : {Case{0, 0, 0}, Case{47, 0, 0}, Case{48, 48, 2}, Case{2000, 48, 2}, Case{905, 904, 1},
                         Case{904, 904, 0}, Case{2000, 904, 1}, Case{2000, 0, 0}, Case{2000, 903, 0}})
        EXPECT_EQ(CLogicLayer::GetImageKind(ImageWithMarker(c.size, c.markerFromEnd)), c.kind)
            << c.size << " bytes, marker " << c.markerFromEnd << " from the end";
    EXPECT_EQ(CLogicLayer::GetImageKind(TestFile{}), 0);
}

} // namespace
} // namespace runtest
