// The PLC plug-in loader and handshake over the fake plug-in, which plays the
// PLC's bits in memory and records every call made to it.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <vector>

#include "Common/LibGlobals.h"
#include "Common/Log.h"
#include "Common/Notifier.h"
#include "engine/PlcPlugin.h"
#include "platform/DynLib.h"

namespace fs = std::filesystem;

namespace {

class RecordingNotifier : public IUserNotifier {
public:
    void ShowMessage(const std::string& text, int) override {
        std::lock_guard lock(mutex_);
        texts_.push_back(text);
    }
    std::vector<std::string> Texts() const {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> texts_;
};

// The test's own handle on the fake keeps it loaded, so the same instance
// that the loader binds can be steered and read.
class FakeControl {
public:
    explicit FakeControl(const fs::path& folder) {
        if (!library_.Open(folder / PlcPlugin::kFileName)) return;
        reset_ = library_.Function<void (*)(char)>("PlcFake_Reset");
        setBit_ = library_.Function<void (*)(const char*, int)>("PlcFake_SetBit");
        getBit_ = library_.Function<int (*)(const char*)>("PlcFake_GetBit");
        calls_ = library_.Function<const char* (*)()>("PlcFake_Calls");
        ipTerminated_ = library_.Function<int (*)()>("PlcFake_IpTerminated");
    }
    bool Ok() const { return reset_ && setBit_ && getBit_ && calls_ && ipTerminated_; }
    void Reset(char connectResult = 1) { reset_(connectResult); }
    void SetBit(const char* bit, int value) { setBit_(bit, value); }
    int Bit(const char* bit) { return getBit_(bit); }
    std::string Calls() { return calls_(); }
    bool IpTerminated() { return ipTerminated_() != 0; }

private:
    platform::DynamicLibrary library_;
    void (*reset_)(char) = nullptr;
    void (*setBit_)(const char*, int) = nullptr;
    int (*getBit_)(const char*) = nullptr;
    const char* (*calls_)() = nullptr;
    int (*ipTerminated_)() = nullptr;
};

StationSettings PlcSettings(const std::string& customcomm = "Yes", const std::string& ip = "192.168.0.10",
                            const std::string& port = "502") {
    StationSettings s;
    s.Customcomm = customcomm;
    s.PLCIP = ip;
    s.PLCPORT = port;
    return s;
}

class PlcPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "zenta-plc-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        logDir_ = pattern;
        Log::ReleaseLogger();
        Log::SetLogFolder(logDir_);
        SetUserNotifier(&notifier_);
        ASSERT_TRUE(fake_.Ok());
        fake_.Reset();
    }
    void TearDown() override {
        SetUserNotifier(nullptr);
        Log::ReleaseLogger();
        Log::SetLogFolder({});
        std::error_code ec;
        fs::remove_all(logDir_, ec);
    }
    std::string LogText() {
        Log::ReleaseLogger();
        std::string text;
        for (const auto& entry : fs::directory_iterator(logDir_)) {
            std::ifstream in(entry.path(), std::ios::binary);
            text += std::string(std::istreambuf_iterator<char>(in), {});
        }
        return text;
    }

    RecordingNotifier notifier_;
    FakeControl fake_{ZENTA_PLC_FULL_DIR};
    fs::path logDir_;
};

TEST_F(PlcPluginTest, LoadsBindsAndConnectsWithTheSettings) {
    PlcPlugin plc;
    EXPECT_EQ(plc.Load(PlcSettings(), ZENTA_PLC_FULL_DIR), PlcPlugin::LoadResult::kConnected);
    EXPECT_TRUE(plc.IsLoaded());
    EXPECT_TRUE(plc.IsConnected());
    EXPECT_EQ(fake_.Calls(), "XCommInit_Connect(0,192.168.0.10,502)\n");
    EXPECT_TRUE(notifier_.Texts().empty());
}

TEST_F(PlcPluginTest, RefusedConnectionTellsTheOperatorAndKeepsThePlugin) {
    fake_.Reset(0);
    PlcPlugin plc;
    EXPECT_EQ(plc.Load(PlcSettings(), ZENTA_PLC_FULL_DIR), PlcPlugin::LoadResult::kNotConnected);
    EXPECT_TRUE(plc.IsLoaded());
    EXPECT_FALSE(plc.IsConnected());
    EXPECT_EQ(notifier_.Texts(), std::vector<std::string>{"Link plc is Fail!"});
    EXPECT_NE(LogText().find("192.168.0.10:502"), std::string::npos);
}

TEST_F(PlcPluginTest, OnlyExactlyYesLoadsThePlugin) {
    for (const char* setting : {"yes", "YES", "No", "", " Yes"}) {
        PlcPlugin plc;
        EXPECT_EQ(plc.Load(PlcSettings(setting), ZENTA_PLC_FULL_DIR), PlcPlugin::LoadResult::kNotWanted) << setting;
        EXPECT_FALSE(plc.IsLoaded());
    }
    EXPECT_EQ(fake_.Calls(), "");
    EXPECT_TRUE(notifier_.Texts().empty());
}

TEST_F(PlcPluginTest, MissingOrIncompletePluginIsNotUsed) {
    struct Case {
        const char* folder;
        PlcPlugin::LoadResult result;
        const char* logged;
    };
    for (const Case& c : {Case{ZENTA_PLC_NONE_DIR, PlcPlugin::LoadResult::kMissing, ZENTA_PLC_NONE_DIR "/CustomComm.so"},
                          Case{ZENTA_PLC_NOREAD_DIR, PlcPlugin::LoadResult::kIncomplete, "XCommRead"}}) {
        PlcPlugin plc;
        EXPECT_EQ(plc.Load(PlcSettings(), c.folder), c.result) << c.folder;
        EXPECT_FALSE(plc.IsLoaded());
        // Neither a handshake step nor the release may reach the plug-in.
        plc.OpenCycle();
        EXPECT_TRUE(plc.OnStartRequest());
        EXPECT_FALSE(plc.TakePlcStart());
        plc.EndCycle();
        EXPECT_TRUE(plc.OnCycleEnd());
        plc.Release();
        EXPECT_NE(LogText().find(c.logged), std::string::npos) << c.folder;
    }
    FakeControl noRead{ZENTA_PLC_NOREAD_DIR};
    EXPECT_EQ(noRead.Calls(), "");
    EXPECT_EQ(notifier_.Texts(), (std::vector<std::string>(2, "CustomComm.dll or HslCommunication.dll is miss!")));
}

TEST_F(PlcPluginTest, IpTextIsPassedWholeUpTo49CharactersAndAlwaysTerminated) {
    const std::string ip49(49, '7');
    const std::string ip60(60, '8');
    struct Case {
        std::string ip;
        std::string passed;
    };
    for (const Case& c : {Case{ip49, ip49}, Case{ip60, ip60.substr(0, 49)}, Case{"", ""}}) {
        fake_.Reset();
        PlcPlugin plc;
        plc.Load(PlcSettings("Yes", c.ip, "7"), ZENTA_PLC_FULL_DIR);
        EXPECT_EQ(fake_.Calls(), "XCommInit_Connect(0," + c.passed + ",7)\n");
        EXPECT_TRUE(fake_.IpTerminated());
    }
}

TEST_F(PlcPluginTest, PortTextMustBeAPortNumber) {
    struct Case {
        const char* text;
        bool ok;
        std::uint16_t port;
    };
    for (const Case& c : {Case{"502", true, 502}, Case{" 65535 ", true, 65535}, Case{"0", true, 0},
                          Case{"65536", false, 0}, Case{"-1", false, 0}, Case{"50x", false, 0},
                          Case{"", false, 0}}) {
        std::uint16_t port = 0;
        EXPECT_EQ(ParsePlcPort(c.text, port), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(port, c.port) << c.text;
        }
    }
    // A bad port never reaches the plug-in's connect.
    PlcPlugin plc;
    EXPECT_EQ(plc.Load(PlcSettings("Yes", "10.0.0.1", "70000"), ZENTA_PLC_FULL_DIR),
              PlcPlugin::LoadResult::kNotConnected);
    EXPECT_EQ(fake_.Calls(), "");
    EXPECT_EQ(notifier_.Texts(), std::vector<std::string>{"Link plc is Fail!"});
}

TEST_F(PlcPluginTest, HandshakeFollowsThePlcBits) {
    PlcPlugin plc;
    ASSERT_EQ(plc.Load(PlcSettings(), ZENTA_PLC_FULL_DIR), PlcPlugin::LoadResult::kConnected);
    fake_.Reset();
    EXPECT_FALSE(plc.OnStartRequest());          // no start requested yet
    fake_.SetBit("M10.0", 1);                    // raised in an earlier cycle
    EXPECT_FALSE(plc.TakePlcStart());            // not read before "M11.1" is written
    EXPECT_EQ(fake_.Calls(), "");

    plc.OpenCycle();
    EXPECT_EQ(plc.GetState(), PlcPlugin::kStartRequested);
    EXPECT_TRUE(plc.OnStartRequest());
    EXPECT_EQ(plc.GetState(), PlcPlugin::kRequestWritten);
    EXPECT_EQ(fake_.Bit("M11.1"), 1);
    EXPECT_TRUE(plc.TakePlcStart());
    EXPECT_EQ(plc.GetState(), PlcPlugin::kPlcStartSeen);
    EXPECT_EQ(fake_.Bit("M10.0"), 0);
    fake_.SetBit("M10.0", 1);
    EXPECT_FALSE(plc.TakePlcStart());            // once per cycle
    EXPECT_FALSE(plc.OnCycleEnd());
    plc.EndCycle();
    EXPECT_TRUE(plc.OnCycleEnd());
    EXPECT_EQ(plc.GetState(), PlcPlugin::kCycleEnded);
    EXPECT_EQ(fake_.Calls(),
              "XCommWrite(M11.1,1)\nXCommRead(M10.0)\nXCommWrite(M10.0,0)\nXCommWrite(M11.0,1)\n");
}

TEST_F(PlcPluginTest, WaitsForThePlcBeforeTheGroupStarts) {
    PlcPlugin plc;
    ASSERT_EQ(plc.Load(PlcSettings(), ZENTA_PLC_FULL_DIR), PlcPlugin::LoadResult::kConnected);
    plc.OpenCycle();
    ASSERT_TRUE(plc.OnStartRequest());
    EXPECT_FALSE(plc.TakePlcStart());
    EXPECT_FALSE(plc.TakePlcStart());
    EXPECT_EQ(plc.GetState(), PlcPlugin::kRequestWritten);
    fake_.SetBit("M10.0", 1);
    EXPECT_TRUE(plc.TakePlcStart());
}

TEST_F(PlcPluginTest, ReleaseUninitialisesOnceAndUnbinds) {
    {
        PlcPlugin plc;
        ASSERT_EQ(plc.Load(PlcSettings(), ZENTA_PLC_FULL_DIR), PlcPlugin::LoadResult::kConnected);
        plc.Release();
        EXPECT_FALSE(plc.IsLoaded());
        plc.Release();
        plc.OpenCycle();
        EXPECT_TRUE(plc.OnStartRequest());       // the state goes on, the PLC is not called
    }
    EXPECT_EQ(fake_.Calls(), "XCommInit_Connect(0,192.168.0.10,502)\nXCommUinit()\n");
}

TEST_F(PlcPluginTest, SecondLoadReleasesTheFirstAndDestructorReleasesTheLast) {
    {
        PlcPlugin plc;
        plc.Load(PlcSettings(), ZENTA_PLC_FULL_DIR);
        plc.Load(PlcSettings(), ZENTA_PLC_FULL_DIR);
    }
    EXPECT_EQ(fake_.Calls(), "XCommInit_Connect(0,192.168.0.10,502)\nXCommUinit()\n"
                             "XCommInit_Connect(0,192.168.0.10,502)\nXCommUinit()\n");
}

} // namespace
