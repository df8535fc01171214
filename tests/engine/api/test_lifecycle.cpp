// Loading, start, stop and unloading of the library as a host does it: no
// thread may outlive the engine and the library must really unload.
#include "LibraryHost.h"

using namespace testhost;

namespace {

using Lifecycle = ProgramDirTest;

TEST_F(Lifecycle, InitAndUnInitTwicePerLoadTwiceLeaveNoThreadAndUnload) {
    const std::size_t baseline = ThreadCount();
    for (int load = 0; load < 2; ++load) {
        LibraryHost lib(Unload::Really);
        ASSERT_TRUE(lib.Loaded());
        for (int round = 0; round < 2; ++round) {
            ASSERT_EQ(lib.InitHosted(), KVX_OK);
            EXPECT_GE(ThreadCount(), baseline + 2);   // device and test manager at least
            EXPECT_EQ(lib.UnInit(), KVX_OK);
            EXPECT_EQ(ThreadCount(), baseline);
        }
        EXPECT_TRUE(lib.Close());
        EXPECT_FALSE(IsMapped(lib.Path()));
        EXPECT_EQ(ThreadCount(), baseline);
    }
}

TEST_F(Lifecycle, UnloadWithoutUnInitStopsTheEngine) {
    const std::size_t baseline = ThreadCount();
    LibraryHost lib(Unload::Really);
    ASSERT_TRUE(lib.Loaded());
    ASSERT_EQ(lib.InitHosted(), KVX_OK);
    ASSERT_EQ(lib.SetValue("RepeatTest", "3"), KVX_OK);
    EXPECT_TRUE(lib.Close());
    EXPECT_FALSE(IsMapped(lib.Path()));
    EXPECT_EQ(ThreadCount(), baseline);
}

TEST_F(Lifecycle, SecondInitWithoutUnInitRunsOneSetOfWorkers) {
    for (const char* hosted : {"1", "0"}) {
        LibraryHost lib;
        ASSERT_TRUE(lib.Loaded());
        lib.SetValue("VexlorDll", hosted);
        ASSERT_EQ(lib.Init("", "A|B"), KVX_OK);
        const std::size_t running = ThreadCount();
        ASSERT_EQ(lib.Init("", "A|B"), KVX_OK);
        EXPECT_EQ(ThreadCount(), running) << "hosted " << hosted;
        int status = 0;
        EXPECT_EQ(lib.GetTestStatus(0, &status), KVX_NO_DEVICE);
        EXPECT_EQ(lib.UnInit(), KVX_OK);
    }
}

TEST_F(Lifecycle, EngineMakesLogFolderAndWritesBanners) {
    WriteCfg("[RunLogInfo]\nLogLevel=1\n");   // errors and information
    {
        LibraryHost lib;
        ASSERT_TRUE(lib.Loaded());
        ASSERT_EQ(lib.InitHosted(), KVX_OK);
        EXPECT_TRUE(std::filesystem::is_directory(dir_ / "Log"));
        EXPECT_EQ(lib.UnInit(), KVX_OK);   // closes the log file
    }
    const std::string log = SystemLog();
    for (const char* line : {"[LogAsFile] [info] ==================================== Init ====",
                             "[info] CLogicLayer::SetLogLevel level: 1\n",
                             "[CLogicLayer::UnInit] EnterFunction",
                             "[CLogicLayer::UnInit] TestManege Thread Exit Normal",
                             "[CLogicLayer::UnInit] DeviceManege Thread Exit Normal",
                             "[CLogicLayer::UnInit] LeaveFunction",
                             "==================================== Release ===="})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

TEST_F(Lifecycle, DefaultLogLevelKeepsOnlyErrorsAfterStart) {
    {
        LibraryHost lib;
        ASSERT_TRUE(lib.Loaded());
        ASSERT_EQ(lib.InitHosted(), KVX_OK);
        EXPECT_EQ(lib.UnInit(), KVX_OK);
    }
    const std::string log = SystemLog();
    EXPECT_NE(log.find("==== Init ===="), std::string::npos);   // before the level applies
    EXPECT_EQ(log.find("[CLogicLayer::UnInit] EnterFunction"), std::string::npos);
}

TEST_F(Lifecycle, ValueCallBeforeInitMakesTheEngine) {
    LibraryHost lib;
    ASSERT_TRUE(lib.Loaded());
    ASSERT_EQ(lib.SetValue("VexlorDll", "1"), KVX_OK);
    EXPECT_TRUE(std::filesystem::is_directory(dir_ / "Log"));
    EXPECT_EQ(lib.UnInit(), KVX_OK);
}

} // namespace
