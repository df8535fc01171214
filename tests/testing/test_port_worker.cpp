// The worker of a port application: one sequence per go signal, the
// reference unit's signals instead of a run, and the removal of a port in
// the middle of a run while the other ports go on.
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <list>
#include <thread>

#include <gtest/gtest.h>

#include "engine/App.h"
#include "engine/Sys.h"
#include "engine/protocol/BoardCommand.h"
#include "engine/protocol/Communicate.h"
#include "testing/BleTester.h"
#include "testing/PortTesterBinding.h"
#include "tests/testing/TesterTestSupport.h"
#include "tools/dmwsim/InProcessPort.h"

namespace {

using namespace tester_test;
using namespace std::chrono_literals;

constexpr int kRunWaitMs = 10000;

// The generic tester, counting what the worker calls.
class CountingTester final : public CFPTester {
public:
    using CFPTester::CFPTester;
    std::atomic<int> initCalls{0}, testCalls{0}, refCalls{0};
    void InitTestLog() override {
        ++initCalls;
        CFPTester::InitTestLog();
    }
    bool Test() override {
        ++testCalls;
        return CFPTester::Test();
    }
    bool StartRefSignals() override {
        ++refCalls;
        return CFPTester::StartRefSignals();
    }
};

// A port tester over the generic tester, for the worker alone.
class TestPortTester final : public IPortTester {
public:
    TestPortTester(CApp& app, const fs::path& folder, PassCounters& counters, ITesterPanel& panel,
                   RecordingLog& log)
        : loger_(ELoger::Port{app.m_nJig, app.m_nPort}, Environment(folder)) {
        TesterContext context;
        context.jig = app.m_nJig;
        context.port = app.m_nPort;
        context.comName = app.m_strComName;
        context.role = [&app] { return app.m_nRole.load(); };
        context.goEvent = &app.GetEvent(kEventGo);
        context.groupRelease = &app.GetEvent(kEventGroupRelease);
        context.link = app.m_pCom.get();
        context.loger = &loger_;
        context.counters = &counters;
        context.programDir = folder;
        context.log = [&log](int type, const std::string& line) { log.Write(type, line); };
        context.runSettings = [] {
            RunSettings settings;
            settings.stationItems = {{"MT", {"XtalTrim"}}};
            return settings;
        };
        tester = std::make_unique<CountingTester>(std::move(context));
        tester->SetPanel(&panel);
    }
    void InitTestLog() override { tester->InitTestLog(); }
    bool WaitForStart(std::stop_token stop, int waitMs) override { return tester->WaitForStart(stop, waitMs); }
    bool Test() override { return tester->Test(); }
    bool StartRefSignals() override { return tester->StartRefSignals(); }
    void StopTest() override { tester->StopTest(); }
    void SetStopToken(std::stop_token stop) override { tester->SetStopToken(std::move(stop)); }
    std::string GetTestResults() const override { return tester->GetTestResults(); }
    void SetStatistics(std::int64_t a, std::int64_t b, std::int64_t c, std::int64_t d, std::int64_t e,
                       std::int64_t f) override {
        tester->SetStatistics(a, b, c, d, e, f);
    }

    std::unique_ptr<CountingTester> tester;

private:
    static ELogerEnvironment Environment(const fs::path& folder) {
        ELogerEnvironment environment;
        environment.settings = [folder] {
            ELogerSettings settings;
            settings.logDir = folder;
            settings.dataDir = folder;
            return settings;
        };
        return environment;
    }
    ELoger loger_;
};

class PortWorker : public ::testing::Test {
protected:
    struct Port {
        std::shared_ptr<dmwsim::BoardSim> board;
        std::unique_ptr<CApp> app;
        CountingTester& Tester() const { return *static_cast<TestPortTester*>(app->Tester())->tester; }
    };

    void SetUp() override {
        CApp::SetTesterFactory([this](CApp& app) {
            return std::make_unique<TestPortTester>(app, dir.Path(), counters, panel, log);
        });
    }
    void TearDown() override {
        ports.clear();
        CApp::SetTesterFactory(nullptr);
    }

    Port& AddPort(std::uint16_t number, int role = kRoleDut) {
        Port port;
        port.board = std::make_shared<dmwsim::BoardSim>(dmwsim::DefaultChip(number));
        port.app = std::make_unique<CApp>(&sys);
        stPortInfo info;
        info.strComName = "sim" + std::to_string(number);
        info.nJig = 0;
        info.nPort = number;
        EXPECT_TRUE(port.app->Init(info));
        port.app->m_nRole = role;
        LinkOwner owner;
        owner.port = number;
        owner.portName = info.strComName;
        port.app->AttachLink(
            std::make_unique<Communicate>(std::move(owner), std::make_unique<dmwsim::InProcessPort>(port.board)));
        EXPECT_TRUE(port.app->m_pCom->Open(115200));
        EXPECT_TRUE(port.app->m_pCom->StartMonitoring());
        EXPECT_TRUE(port.app->StartWorker());
        ports.push_back(std::move(port));
        return ports.back();
    }

    std::string LastBrief(int port) const {
        std::string brief;
        for (const PanelCall& call : panel.Calls("brief"))
            if (call.port == port)
                brief = call.text;
        return brief;
    }

    // What the device manager does to a port that disappeared.
    static void Remove(CApp& app) {
        app.m_bRemoved = true;
        app.m_pCom->SetPortEnable(false);
        app.m_pCom->SetRemoved(true);
        app.GetEvent(kEventGo).Set();
        app.StopWorker();
    }

    ScratchDir dir;
    PassCounters counters{dir.Path() / "rsc.ini"};
    RecordingPanel panel;
    RecordingLog log;
    CSys sys;
    std::list<Port> ports;   // references stay valid as ports come and go
};

TEST_F(PortWorker, EachGoSignalRunsOneSequence) {
    Port& port = AddPort(0);
    for (int run = 1; run <= 2; ++run) {
        port.app->GetEvent(kEventGo).Set();
        ASSERT_TRUE(port.app->RunEnded().Wait(kRunWaitMs));
        EXPECT_EQ(port.Tester().testCalls, run);
    }
    EXPECT_EQ(port.Tester().initCalls, 1);
    EXPECT_EQ(port.Tester().refCalls, 0);
    EXPECT_EQ(LastBrief(0), "PASS");
    EXPECT_EQ(port.Tester().Statistics().port, (StatisticsCounts{2, 0, 2}));
    EXPECT_NE(port.app->GetTestResults().find("Error=0x00"), std::string::npos);
}

TEST_F(PortWorker, ReferenceUnitStartsItsSignalsInsteadOfARun) {
    Port& reference = AddPort(0, 0);
    reference.app->GetEvent(kEventGo).Set();
    ASSERT_TRUE(reference.app->RunEnded().Wait(kRunWaitMs));
    EXPECT_EQ(reference.Tester().refCalls, 1);
    EXPECT_EQ(reference.Tester().testCalls, 0);
    EXPECT_TRUE(panel.Calls("portBottom").empty());   // no statistics for the reference unit
}

TEST_F(PortWorker, StopEndsAnIdleWorkerAtOnce) {
    Port& port = AddPort(0);
    const auto start = std::chrono::steady_clock::now();
    port.app->StopWorker();
    EXPECT_FALSE(port.app->WorkerRunning());
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_EQ(port.Tester().testCalls, 0);
}

TEST_F(PortWorker, RemovingAPortMidRunEndsItsWorkerWhileOthersGoOn) {
    Port& gone = AddPort(0);
    Port& kept = AddPort(1);
    // The gone port's eFuse read hangs until the removal ends it.
    gone.board->SetFault(board::kCmdEfuse, dmwsim::Fault{dmwsim::FaultKind::Delay, 30000});
    gone.app->GetEvent(kEventGo).Set();
    kept.app->GetEvent(kEventGo).Set();
    ASSERT_TRUE(kept.app->RunEnded().Wait(kRunWaitMs));
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!gone.app->IsTesting() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(gone.app->IsTesting());

    const auto start = std::chrono::steady_clock::now();
    Remove(*gone.app);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_FALSE(gone.app->WorkerRunning());
    EXPECT_EQ(LastBrief(0), "FAIL 0xFD\n");
    ports.pop_front();   // the application goes

    Port& still = ports.front();
    still.app->GetEvent(kEventGo).Set();
    ASSERT_TRUE(still.app->RunEnded().Wait(kRunWaitMs));
    EXPECT_EQ(still.Tester().testCalls, 2);
    EXPECT_EQ(LastBrief(1), "PASS");
}

// The port testers the library installs: a chip tester with its own result
// logger, made when the worker starts.
TEST(PortTesterBinding, MakesTheChipTesterOfAPort) {
    ScratchDir dir;
    ::setenv("ZENTA_PROGRAM_DIR", dir.Path().c_str(), 1);
    CSys sys;
    CApp app(&sys);
    stPortInfo info;
    info.strComName = "simB";
    info.nJig = 0;
    info.nPort = 2;
    ASSERT_TRUE(app.Init(info));
    InstallPortTesters();
    ASSERT_TRUE(app.StartWorker());
    ASSERT_NE(app.Tester(), nullptr);
    BleTester* tester = PortBleTester(*app.Tester());
    ASSERT_NE(tester, nullptr);
    EXPECT_EQ(tester->Port(), 2);
    EXPECT_EQ(tester->Context().comName, "simB");
    EXPECT_EQ(app.GetTestResults(), "");
    app.StopWorker();
    EXPECT_FALSE(app.WorkerRunning());
    CApp::SetTesterFactory(nullptr);
}

} // namespace
