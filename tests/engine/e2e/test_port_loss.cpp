// The engine in process against boards on pseudo-terminals: a port that goes
// while a thread uses its application, a port that comes back between two
// scans, and what the station layout makes of each entry.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "engine/LogicLayer.h"
#include "tests/support/PtyEngine.h"
#include "tools/dmwsim/PtyBoards.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr std::uint16_t kEfuseCommand = 0x0029;

using zenta_test::Eventually;

class EngineStation : public zenta_test::PtyEngineTest {
protected:
    EngineStation() : PtyEngineTest("zenta-e2e-engine-") {}

    void Start(int boards, const std::string& cfg = {}) {
        if (!cfg.empty()) std::ofstream(base_ / "program" / "cfg.ini") << cfg;
        StartBoardsAndEngine(boards);
    }

    std::size_t Entries() {
        std::lock_guard lock(engine_->m_csApp);
        return engine_->m_vecApp.size();
    }

    // Asks the board behind key whether it is there, through the entry's link.
    bool Answers(std::uint32_t key) {
        AppHold app = engine_->HoldApp(key);
        if (!app || !app->m_pCom) return false;
        Communicate::OnlineReply reply{};
        return app->m_pCom->IsDevOnline(&reply, 200);
    }
};

// A request waits on the board when the board goes: the request ends at
// once with failure, the entry goes, and the application lives on until
// the thread that held it has let go.
TEST_F(EngineStation, UnplugMidRequestEndsTheRequestAndWaitsForItsHolder) {
    Start(2);
    const std::uint32_t key = DeviceKey(0, 1);
    ASSERT_TRUE(Eventually([&] { return Entries() == 2; }));
    boards_->Board(1)->SetFault(kEfuseCommand, dmwsim::Fault{dmwsim::FaultKind::Delay, 10000});

    AppHold app = engine_->HoldApp(key);
    ASSERT_TRUE(app);
    std::promise<void> released;
    auto request = std::async(std::launch::async, [&] {
        std::uint8_t buffer[64] = {1, 0x24, 0x01, 8, 0};
        const bool ok = app->m_pCom->GetEfuse(buffer, 5, 3000);
        const auto ended = Clock::now();
        // Still in use after the request: the engine must not free it yet.
        released.get_future().wait();
        EXPECT_EQ(app->m_strComName, "ttyUSB1");
        app.Reset();
        return std::make_pair(ok, ended);
    });
    ASSERT_TRUE(Eventually([&] { return boards_->Board(1)->ReceivedCount(kEfuseCommand) >= 1; }));
    const auto unplugged = Clock::now();
    ASSERT_TRUE(boards_->Unplug(1));

    // The scan that finds the port gone marks the application removed and
    // waits for the holder. An engine that did not wait would free it in
    // the moment after, under the holder's feet.
    ASSERT_TRUE(Eventually([&] { return app->m_bRemoved.load(); }));
    std::this_thread::sleep_for(50ms);
    released.set_value();
    const auto [ok, ended] = request.get();
    EXPECT_FALSE(ok);
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(ended - unplugged);
    std::cout << "request ended " << took.count() << " ms after the unplug\n";
    EXPECT_LT(took, 100ms);

    ASSERT_TRUE(Eventually([&] { return Entries() == 1; }));
    EXPECT_FALSE(engine_->HoldApp(key));
    EXPECT_TRUE(engine_->HoldApp(DeviceKey(0, 0)));
}

// Gone and back before a scan saw the gap: the entry kept under the same
// name has a dead descriptor, so it is opened anew and the board answers.
TEST_F(EngineStation, BoardBackBetweenScansAnswersThroughANewLink) {
    Start(1);
    const std::uint32_t key = DeviceKey(0, 0);
    ASSERT_TRUE(Eventually([&] { return Answers(key); }));
    ASSERT_TRUE(boards_->Unplug(0));
    std::string error;
    ASSERT_TRUE(boards_->Plug(0, &error)) << error;
    const std::size_t before = boards_->Board(0)->ReceivedCount(0x0001);
    ASSERT_TRUE(Eventually([&] { return Answers(key); }));
    EXPECT_GT(boards_->Board(0)->ReceivedCount(0x0001), before);
    EXPECT_EQ(Entries(), 1u);
}

// Role, state, place in the list and admission to the group steps, by
// position, for a small station layout.
struct EntryCase {
    int board;
    std::uint32_t key;
    int role;
    int state;
    int skip;
};

TEST_F(EngineStation, LayoutGivesEachEntryItsRoleAndAdmission) {
    Start(4, "[DeviceNum]\nRefPort=1\nPortMax=2\nJigMax=1\n");
    ASSERT_TRUE(Eventually([&] { return Entries() == 4; }));
    const EntryCase cases[] = {
        {0, DeviceKey(0, 0), 1, 0, 0},
        {1, DeviceKey(0, 2), 0, 4, 1},   // reference unit: port PortMax, never admitted
        {2, DeviceKey(0, 1), 1, 0, 0},
        {3, DeviceKey(1, 0), 1, 0, 1},   // beyond JigMax x PortMax: entered, not admitted
    };
    std::lock_guard lock(engine_->m_csApp);
    ASSERT_EQ(engine_->m_vecApp.front()->pApp->Key(), DeviceKey(0, 2));
    for (const auto& c : cases) {
        const auto it = std::find_if(engine_->m_vecApp.begin(), engine_->m_vecApp.end(),
                                     [&](const auto& e) { return e->pApp->Key() == c.key; });
        ASSERT_NE(it, engine_->m_vecApp.end()) << c.board;
        const stApp& entry = **it;
        EXPECT_EQ(entry.info.strComName, "ttyUSB" + std::to_string(c.board));
        EXPECT_EQ(entry.pApp->m_nRole, c.role) << c.board;
        EXPECT_EQ(entry.pApp->m_nState, c.state) << c.board;
        EXPECT_EQ(entry.nSkip, c.skip) << c.board;
        EXPECT_EQ(entry.nState, 0xFF) << c.board;
    }
}

} // namespace
