// Run control from the host's thread: the station switch, the firmware load
// through a reference unit under the test manager's hold, and the reference
// units' DUT reset and crystal PWM.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "RepeatFixture.h"
#include "engine/LibHelper.h"

namespace {

std::vector<std::string> g_sent;

int RecordSend(int key, int value, unsigned message, std::intptr_t data, int code) {
    g_sent.push_back(fmt::format("{},{},{},{},{}", key, value, message, data, code));
    return 0;
}

class RecordingHost final : public CLibHelper {
public:
    TextCallback GetCallbackFunction(const char*) override { return NoopTextCallback; }
    MsgCallback GetMsgCallbackFunction(const char*) override { return NoopMsgCallback; }
    MsgCallback GetSendMsgCallbackFunction(const char* name) override {
        return std::string(name) == "SendMessageW" ? RecordSend : NoopMsgCallback;
    }
};

// A board link that records the requests made of it instead of sending them.
class RecordingLink final : public Communicate {
public:
    RecordingLink(int port, std::vector<std::string>& log)
        : Communicate(LinkOwner{0, port, "", {}, {}, {}}, nullptr), port_(port), log_(log) {}
    bool SetHxRestDUT(std::span<std::uint8_t> buffer, int timeoutMs) override {
        log_.push_back(fmt::format("P{} reset {} {}ms", port_, buffer[0], timeoutMs));
        return true;
    }
    bool GetXtalTrim(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs) override {
        log_.push_back(fmt::format("P{} pwm {},{} ({} bytes) {}ms", port_, buffer[0], buffer[1], length, timeoutMs));
        return true;
    }

private:
    int port_;
    std::vector<std::string>& log_;
};

class RunControl : public EngineWithPorts {
protected:
    void SetUp() override {
        EngineWithPorts::SetUp();
        g_sent.clear();
    }
    void TearDown() override {
        if (engine_) engine_->m_pMT = nullptr;
        EngineWithPorts::TearDown();
    }
    std::vector<int> States() {
        std::vector<int> states;
        std::lock_guard lock(engine_->m_csApp);
        for (const auto& entry : engine_->m_vecApp) states.push_back(entry->pApp->m_nState);
        return states;
    }
};

TEST_F(RunControl, StationSwitchMovesEveryApplicationOrNone) {
    struct Case {
        std::vector<int> states;
        int code;
        bool switched;
        std::vector<int> after;
    };
    const Case cases[] = {
        {{8, 8, 8}, 4, true, {4, 4, 4}},
        {{4, 4}, 8, true, {8, 8}},
        {{8, 0, 8}, 4, false, {8, 0, 8}},   // the first is restored too
        {{4, 4}, 4, false, {4, 4}},
        {{8, 8}, 5, false, {8, 8}},
        {{}, 4, true, {}},
    };
    for (const auto& c : cases) {
        {
            std::lock_guard lock(engine_->m_csApp);
            engine_->m_vecApp.clear();
        }
        for (std::size_t i = 0; i < c.states.size(); ++i) AddEntry(static_cast<std::uint16_t>(i), 1, c.states[i]);
        EXPECT_EQ(engine_->SwitchStation(c.code), c.switched) << c.code;
        EXPECT_EQ(States(), c.after) << c.code;
    }
}

TEST_F(RunControl, FirmwareLoadsThroughTheReferenceUnitOnlyWhileTheListIsIdle) {
    RecordingHost host;
    engine_->m_pMT = &host;
    AddEntry(0, 1, 0);
    AddEntry(2, 0, 0);   // port 2, but not a reference unit
    AddEntry(2, 0, 4);
    std::vector<std::pair<int, bool>> loads;   // port, hold set meanwhile
    engine_->m_setChipFirmware = [&](CApp& app) {
        loads.emplace_back(app.m_nPort, engine_->m_hHoldEvent.IsSet());
        return true;
    };

    SetReferenceIdle(false);   // a run is in progress
    engine_->LoadFirmware(2);
    EXPECT_TRUE(loads.empty());
    EXPECT_TRUE(g_sent.empty());
    EXPECT_FALSE(engine_->m_hHoldEvent.IsSet());

    SetReferenceIdle(true);
    engine_->LoadFirmware(2);
    ASSERT_EQ(loads.size(), 1u);
    EXPECT_EQ(loads[0], std::make_pair(2, true));
    EXPECT_EQ(g_sent, std::vector<std::string>{"0,0,1028,0,0"});
    EXPECT_FALSE(engine_->m_hHoldEvent.IsSet());   // the test manager goes on

    engine_->LoadFirmware(5);   // no reference unit there: nothing loaded
    EXPECT_EQ(loads.size(), 1u);
    EXPECT_FALSE(engine_->m_hHoldEvent.IsSet());
}

TEST_F(RunControl, PwmSwitchesEveryReferenceUnitAndNoDut) {
    std::vector<std::string> requests;
    for (const auto& [port, role] : {std::pair{0, 0}, std::pair{1, 1}, std::pair{3, 0}})
        AddEntry(static_cast<std::uint16_t>(port), role, role == 0 ? 4 : 0)
            .pApp->AttachLink(std::make_unique<RecordingLink>(port, requests));

    engine_->CtrlPWM(0x101);   // low byte 1: on
    EXPECT_EQ(requests, (std::vector<std::string>{"P0 reset 2 300ms", "P0 pwm 40,0 (2 bytes) 2000ms",
                                                  "P3 reset 2 300ms", "P3 pwm 40,0 (2 bytes) 2000ms"}));
    requests.clear();
    engine_->CtrlPWM(0x100);   // low byte 0: off
    EXPECT_EQ(requests, (std::vector<std::string>{"P0 reset 0 300ms", "P3 reset 0 300ms"}));
}

// A reference unit whose board is busy (its worker gives a run's signals) is
// left alone and the switch says why; the others are switched.
TEST_F(RunControl, PwmLeavesABusyReferenceUnitAlone) {
    std::vector<std::string> requests;
    CApp* busy = nullptr;
    for (const int port : {0, 3}) {
        stApp& entry = AddEntry(static_cast<std::uint16_t>(port), 0, 4);
        entry.pApp->AttachLink(std::make_unique<RecordingLink>(port, requests));
        if (port == 0) busy = entry.pApp.get();
    }
    const auto job = busy->TryBoardJob();
    ASSERT_TRUE(job.owns_lock());
    std::string refusal;
    engine_->CtrlPWM(0, &refusal);
    EXPECT_EQ(requests, std::vector<std::string>{"P3 reset 0 300ms"});
    EXPECT_EQ(refusal, "ttyREPEAT0 is busy with a run; the PWM switch is refused");
}

} // namespace
