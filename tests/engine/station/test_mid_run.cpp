// Removals, shut-down and host board jobs while a run is held in a wait of
// its radio steps (the reference unit's signal never comes): the waits end
// at once, the station keeps answering, and the host's board jobs on a busy
// port are refused instead of breaking into the run.
#include <future>
#include <iostream>

#include "tests/engine/station/MidRunStation.h"

namespace station {
namespace {

using Clock = std::chrono::steady_clock;

// Far below the 10 s the reference unit's signal is waited for.
constexpr auto kBound = 2s;

class WaitingRun : public MidRunStation, public ::testing::WithParamInterface<HeldWait> {};

// DUT 0 is unplugged in the middle of its wait while another board is
// plugged in: within the bound its worker has ended (its cell shows the port
// gone only after that), the host's status calls answer, and the new board's
// cell shows it ready.
TEST_P(WaitingRun, RemovalEndsTheWorkerAndTheStationKeepsAnswering) {
    StartStation(GetParam());
    if (HasFatalFailure()) return;
    HoldDut0InWait(GetParam());
    if (HasFatalFailure()) return;
    const std::uint32_t reference = DeviceKeys().front();

    const auto unplugged = Clock::now();
    ASSERT_TRUE(boards_->Unplug(1));
    std::string error;
    ASSERT_TRUE(boards_->Plug(3, &error)) << error;

    std::optional<Clock::duration> workerEnded;
    bool listed = false;
    bool newReady = false;
    bool statusAnswered = true;
    while (Clock::now() - unplugged < kBound && !(workerEnded && listed && newReady)) {
        if (!workerEnded && Brief(0) == "NO SIGNAL") workerEnded = Clock::now() - unplugged;
        const auto keys = DeviceKeys();
        const auto has = [&](std::uint32_t key) { return std::find(keys.begin(), keys.end(), key) != keys.end(); };
        listed = keys.size() == 3 && has(reference) && has(Key(0, 1)) && !has(Key(0, 0));
        int status = -1;
        statusAnswered = statusAnswered && KVX_GetTestStatus(static_cast<int>(Key(0, 1)), &status) == KVX_OK;
        for (const std::uint32_t key : keys) {
            if (key == reference || key == Key(0, 1) || key == Key(0, 0)) continue;
            const auto texts = Panel::Get().Texts("SetBriefText", key);
            newReady = !texts.empty() && texts.back() == "READY";
        }
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(workerEnded) << "the removed DUT's worker had not ended " << kBound.count() << " s after the unplug";
    std::cout << "worker ended " << std::chrono::duration_cast<std::chrono::milliseconds>(*workerEnded).count()
              << " ms after the unplug\n";
    EXPECT_TRUE(listed) << "the device list did not show the removal and the new board";
    EXPECT_TRUE(statusAnswered) << "KVX_GetTestStatus refused an idle DUT";
    EXPECT_TRUE(newReady) << "the board plugged meanwhile showed no READY cell";
    // The run of DUT 0 ended before its cell showed the port gone.
    const auto briefs = Panel::Get().Texts("SetBriefText", Key(0, 0));
    ASSERT_GE(briefs.size(), 2u);
    EXPECT_EQ(briefs[briefs.size() - 2].rfind("FAIL", 0), 0u) << briefs[briefs.size() - 2];
}

// The engine is shut down in the middle of the wait: the call returns within
// the bound, the waiting worker with it.
TEST_P(WaitingRun, ShutDownEndsTheWaitAtOnce) {
    StartStation(GetParam());
    if (HasFatalFailure()) return;
    HoldDut0InWait(GetParam());
    if (HasFatalFailure()) return;

    auto shutDown = std::async(std::launch::async, [&] { return api_.UnInit(); });
    ASSERT_EQ(shutDown.wait_for(kBound), std::future_status::ready) << "KVX_UnInit still waits for the run";
    started_ = false;
    EXPECT_EQ(shutDown.get(), KVX_OK);
}

INSTANTIATE_TEST_SUITE_P(Waits, WaitingRun, ::testing::Values(HeldWait::kXtalTrim, HeldWait::kRssi),
                         [](const auto& info) { return std::string(HeldWaitName(info.param)); });

using BusyPort = MidRunStation;

// The status query resets the board and changes its line speed: on a port in
// the middle of a run it is refused with the reason, and the board hears
// nothing of it. An idle port is still asked.
TEST_F(BusyPort, StatusQueryOnARunningPortIsRefusedWithTheReason) {
    StartStation(HeldWait::kXtalTrim);
    if (HasFatalFailure()) return;
    HoldDut0InWait(HeldWait::kXtalTrim);
    if (HasFatalFailure()) return;

    const auto checks = boards_->Board(1)->ReceivedCount(dmwsim::cmd::kIspCheck);
    EXPECT_EQ(api_.SetValue("UpdateComStatus", ComName(0).c_str()), KVX_INVALID_OPERATION);
    EXPECT_EQ(LastError(), ComName(0) + " is busy with a run; the status query is refused");
    EXPECT_EQ(Value("UpdateComStatus"), "");
    EXPECT_EQ(boards_->Board(1)->ReceivedCount(dmwsim::cmd::kIspCheck), checks) << "the running board was asked";

    // The DUTs' chips were never trimmed: their HX unit is not calibrated.
    EXPECT_EQ(api_.SetValue("UpdateComStatus", ComName(1).c_str()), KVX_OK);
    EXPECT_EQ(Value("UpdateComStatus"), "HX未校准");
}

// The run has ended (its only DUT is gone) while the reference unit's
// worker still gives the run's signals on its board: the chip firmware is
// not set through it meanwhile, and is once the worker is done.
TEST_F(BusyPort, FirmwareLoadWaitsOutTheReferenceUnitsSignals) {
    StartStation(HeldWait::kXtalTrim);
    if (HasFatalFailure()) return;
    std::string port;
    {
        CLogicLayer& engine = *CLogicLayer::Instance();
        std::lock_guard lock(engine.m_csApp);
        port = std::to_string(engine.m_vecApp.front()->pApp->m_nPort);
    }
    ASSERT_EQ(api_.SetValue("StartTest", "1"), KVX_OK);
    const auto deadline = Clock::now() + 10s;
    while (boards_->Board(0)->ReceivedCount(dmwsim::cmd::kXtalTrim) == 0) {
        ASSERT_LT(Clock::now(), deadline) << "the reference unit never started its PWM";
        std::this_thread::sleep_for(1ms);
    }
    // The reference unit now waits for its silent board's answer.
    ASSERT_TRUE(boards_->Unplug(1));

    int rc = KVX_OK;
    std::string reason;
    const auto runEnding = Clock::now();
    do {
        rc = api_.SetValue("LoadFirmware", port.c_str());
        reason = rc == KVX_OK ? "" : LastError();
        std::this_thread::sleep_for(2ms);
    } while (rc != KVX_OK && reason.find("a run is in progress") != std::string::npos &&
             Clock::now() - runEnding < 1s);
    EXPECT_EQ(rc, KVX_INVALID_OPERATION);
    EXPECT_EQ(reason, "port " + port +
                          ": the reference unit is still giving the signals of the last run; the firmware is not loaded");

    const auto later = Clock::now() + 10s;
    while ((rc = api_.SetValue("LoadFirmware", port.c_str())) != KVX_OK && Clock::now() < later)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(rc, KVX_OK) << LastError();
}

// A status query that waits for a slow board does not hold the device list:
// the host's list call answers while the query still waits.
TEST_F(BusyPort, StatusQueryOnASlowBoardDoesNotHoldTheDeviceList) {
    StartStation(HeldWait::kXtalTrim);
    if (HasFatalFailure()) return;
    auto board = boards_->Board(2);
    board->SetFault(dmwsim::cmd::kEfuse, dmwsim::Fault{dmwsim::FaultKind::Delay, 3000});
    const auto asked = board->ReceivedCount(dmwsim::cmd::kEfuse);
    auto query = std::async(std::launch::async, [&] { return api_.SetValue("UpdateComStatus", ComName(1).c_str()); });
    const auto deadline = Clock::now() + 5s;
    while (board->ReceivedCount(dmwsim::cmd::kEfuse) == asked) {
        ASSERT_LT(Clock::now(), deadline) << "the board was never asked";
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(DeviceKeys().size(), 3u);
    int status = -1;
    EXPECT_EQ(KVX_GetTestStatus(static_cast<int>(Key(0, 1)), &status), KVX_OK);
    // The query waits up to half a second for the eFuse answer.
    EXPECT_EQ(query.wait_for(0s), std::future_status::timeout) << "the list call waited for the query";
    EXPECT_EQ(query.get(), KVX_OK);
    EXPECT_EQ(Value("UpdateComStatus"), "读eFuse失败");
}

} // namespace
} // namespace station
