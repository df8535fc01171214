// The engine singleton: creation, start, stop and its worker threads.
#include <chrono>
#include <filesystem>
#include <thread>

#include "CoreFixture.h"
#include "engine/LogicLayer.h"

namespace {

class Engine : public ProgramDirTest {
protected:
    void TearDown() override {
        CLogicLayer::DeleteInstance();
        ProgramDirTest::TearDown();
    }
};

TEST_F(Engine, MadeOnceOnFirstUseWithItsLogFolder) {
    EXPECT_EQ(CLogicLayer::Instance(), nullptr);
    CLogicLayer* engine = CLogicLayer::GetInstance();
    EXPECT_EQ(CLogicLayer::GetInstance(), engine);
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "Log"));
    EXPECT_FALSE(engine->IsInitialised());
    EXPECT_EQ(engine->m_pSys, nullptr);
    EXPECT_EQ(engine->m_nDutLimit, 18);
}

TEST_F(Engine, DeletingAnEngineThatNeverStartedStopsNothing) {
    CLogicLayer::GetInstance();
    CLogicLayer::DeleteInstance();
    EXPECT_EQ(CLogicLayer::Instance(), nullptr);
}

TEST_F(Engine, InitBuildsTheRecordAndUnInitJoinsEveryWorker) {
    CLogicLayer* engine = CLogicLayer::GetInstance();
    EXPECT_FALSE(engine->StartWorkers());   // not before Init
    engine->Init();
    ASSERT_TRUE(engine->IsInitialised());
    ASSERT_NE(engine->m_pSys, nullptr);
    EXPECT_EQ(engine->m_nBaudRate, 115200u);
    EXPECT_EQ(engine->m_bdAddressFile, dir_ / "BDAddr" / "bd_address.ini");
    ASSERT_EQ(engine->m_nGroupItemCount, 2);
    EXPECT_EQ(engine->m_pGroupItems[1].name, "XtalTrim");
    EXPECT_EQ(engine->m_pGroupItems[1].subName, "Systick");
    EXPECT_TRUE(engine->StartWorkers());
    EXPECT_FALSE(engine->StartWorkers());   // one set only
    EXPECT_TRUE(engine->WorkersRunning());
    EXPECT_TRUE(engine->StartRepeatTest());
    // The managers sleep on their events between rounds (up to a second):
    // the stop wakes them, so UnInit does not wait for a time-out.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto stopping = std::chrono::steady_clock::now();
    engine->UnInit();
    EXPECT_LT(std::chrono::steady_clock::now() - stopping, std::chrono::milliseconds(500));
    EXPECT_FALSE(engine->WorkersRunning());
    EXPECT_FALSE(engine->IsInitialised());
    EXPECT_EQ(engine->m_pSys, nullptr);
}

TEST_F(Engine, SecondInitStopsTheFirstRun) {
    CLogicLayer* engine = CLogicLayer::GetInstance();
    engine->Init();
    ASSERT_TRUE(engine->StartWorkers());
    engine->Init();
    EXPECT_FALSE(engine->WorkersRunning());
    EXPECT_TRUE(engine->IsInitialised());
}

TEST_F(Engine, LogLevelFromCfgIni) {
    const std::pair<const char*, const char*> cases[] = {
        {"", "LogLevel=0"},                                   // missing: written as 0
        {"[RunLogInfo]\nLogLevel=2\n", "LogLevel=2"},          // kept as it is
        {"[RunLogInfo]\nLogLevel=0\n", "LogLevel=0"},
    };
    for (const auto& [cfg, expected] : cases) {
        WriteCfg(cfg);
        CLogicLayer* engine = CLogicLayer::GetInstance();
        engine->Init();
        EXPECT_NE(ReadCfg().find(expected), std::string::npos) << ReadCfg();
        CLogicLayer::DeleteInstance();
    }
}

} // namespace

namespace {

std::string SystemLog(const std::filesystem::path& dir) {
    std::string all;
    for (const auto& e : std::filesystem::directory_iterator(dir / "Log")) {
        std::ifstream in(e.path());
        all += std::string(std::istreambuf_iterator<char>(in), {});
    }
    return all;
}

TEST_F(Engine, PlcLinkIsTriedOnlyForExactlyYes) {
    const std::pair<const char*, bool> cases[] = {{"Yes", true}, {"yes", false}, {"No", false}};
    for (const auto& [setting, tried] : cases) {
        std::filesystem::remove_all(dir_ / "Log");
        WriteCfg(std::string("[Log]\nCustomcomm=") + setting + "\n");
        CLogicLayer::GetInstance()->Init();
        CLogicLayer::DeleteInstance();   // closes the log file
        EXPECT_EQ(SystemLog(dir_).find("CustomComm.dll or HslCommunication.dll is miss!") !=
                      std::string::npos,
                  tried)
            << setting;
    }
}

} // namespace
