// The PLC handshake through the C interface with the test plug-in standing
// in for the PLC: a start request raises "M11.1", the group starts only when
// the PLC has raised "M10.0" (which is then cleared), and the end of the run
// raises "M11.0".
#include <dlfcn.h>

#include "tests/engine/run/RunStation.h"

namespace runtest {
namespace {

class PlcFake {
public:
    explicit PlcFake(const std::filesystem::path& file) {
        // The engine has loaded this very file: the same handle, the same bits.
        handle_ = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (!handle_) return;
        setBit_ = reinterpret_cast<void (*)(const char*, int)>(dlsym(handle_, "PlcFake_SetBit"));
        getBit_ = reinterpret_cast<int (*)(const char*)>(dlsym(handle_, "PlcFake_GetBit"));
        calls_ = reinterpret_cast<const char* (*)()>(dlsym(handle_, "PlcFake_Calls"));
    }
    ~PlcFake() {
        if (handle_) dlclose(handle_);
    }
    bool Loaded() const { return setBit_ && getBit_ && calls_; }
    void Set(const char* bit, int value) { setBit_(bit, value); }
    int Get(const char* bit) { return getBit_(bit); }
    std::string Calls() { return calls_(); }

private:
    void* handle_ = nullptr;
    void (*setBit_)(const char*, int) = nullptr;
    int (*getBit_)(const char*) = nullptr;
    const char* (*calls_)() = nullptr;
};

TEST_F(RunStation, PlcHandshakeStartsTheGroupOnThePlcsBitAndSignalsTheEnd) {
    std::filesystem::copy_file(ZENTA_PLC_FAKE, ProgramDir() / "CustomComm.so");
    StartStation(1 + 3, 0, "Customcomm=Yes\nPLCIP=10.0.0.5\nPLCPORT=502\n");
    PlcFake plc(ProgramDir() / "CustomComm.so");
    ASSERT_TRUE(plc.Loaded()) << "the engine did not load the plug-in";
    EXPECT_NE(plc.Calls().find("XCommInit_Connect(0,10.0.0.5,502)"), std::string::npos);

    StartTest(0b011);
    ASSERT_TRUE(WaitUntil([&] { return plc.Get("M11.1") == 1; }));
    // Nothing starts before the PLC says so.
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(Frames(0, kCmdHxResetDut).empty());
    EXPECT_FALSE(App(0).GetEvent(kEventGo).IsSet());

    plc.Set("M10.0", 1);
    ASSERT_TRUE(WaitUntil([&] { return Frames(0, kCmdHxResetDut).size() == 1; }));
    EXPECT_EQ(plc.Get("M10.0"), 0);
    EXPECT_TRUE(Frames(0, kCmdEfuse).empty());
    for (int p = 0; p < 3; ++p) EXPECT_EQ(App(p).m_bSelected.load(), p < 2) << p;
    EXPECT_TRUE(App(0).GetEvent(kEventGo).Wait(5000));
    EXPECT_TRUE(App(1).GetEvent(kEventGo).Wait(5000));
    EXPECT_FALSE(App(2).GetEvent(kEventGo).IsSet());

    EXPECT_EQ(plc.Get("M11.0"), 0);
    App(0).EndRun();
    App(1).EndRun();
    ASSERT_TRUE(WaitUntil([&] { return plc.Get("M11.0") == 1; }));
    EXPECT_TRUE(ReferenceIdle());

    const std::string calls = plc.Calls();
    const auto request = calls.find("XCommWrite(M11.1,1)");
    const auto cleared = calls.find("XCommWrite(M10.0,0)");
    const auto ended = calls.find("XCommWrite(M11.0,1)");
    ASSERT_NE(request, std::string::npos);
    ASSERT_NE(cleared, std::string::npos);
    ASSERT_NE(ended, std::string::npos);
    EXPECT_LT(request, cleared);
    EXPECT_LT(cleared, ended);
}

// With two jigs the PLC's start runs the jig the start request named.
TEST_F(RunStation, PlcStartRunsTheJigOfTheStartRequest) {
    std::filesystem::copy_file(ZENTA_PLC_FAKE, ProgramDir() / "CustomComm.so");
    StartStation(1 + 4, 0, "Customcomm=Yes\n", {}, "JigMax=2\nPortMax=2\n");
    PlcFake plc(ProgramDir() / "CustomComm.so");
    ASSERT_TRUE(plc.Loaded());
    StartTest((1u << 18) | 0b01);   // jig 1, port 0
    ASSERT_TRUE(WaitUntil([&] { return plc.Get("M11.1") == 1; }));
    plc.Set("M10.0", 1);
    ASSERT_TRUE(WaitUntil([&] { return Frames(0, kCmdHxResetDut).size() == 1; }));
    EXPECT_TRUE(Dut(1, 0).GetEvent(kEventGo).Wait(5000));
    EXPECT_TRUE(Dut(1, 0).m_bSelected.load());
    for (const auto& [jig, port] : {std::pair{0, 0}, std::pair{0, 1}, std::pair{1, 1}}) {
        EXPECT_FALSE(Dut(jig, port).m_bSelected.load()) << jig << "/" << port;
        EXPECT_FALSE(Dut(jig, port).GetEvent(kEventGo).IsSet()) << jig << "/" << port;
    }
}

TEST_F(RunStation, PlcStartWithTheReferenceInAnotherStationIsAbandonedUntilTheNextRequest) {
    std::filesystem::copy_file(ZENTA_PLC_FAKE, ProgramDir() / "CustomComm.so");
    StartStation(1 + 3, 0, "Customcomm=Yes\nPLCIP=10.0.0.5\nPLCPORT=502\n");
    PlcFake plc(ProgramDir() / "CustomComm.so");
    ASSERT_TRUE(plc.Loaded());
    App(-1).m_nState = 8;   // the reference unit is switched to the other station

    StartTest(0b111);
    ASSERT_TRUE(WaitUntil([&] { return plc.Get("M11.1") == 1; }));
    plc.Set("M10.0", 1);
    ASSERT_TRUE(WaitUntil([&] { return plc.Get("M10.0") == 0; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(Frames(0, kCmdHxResetDut).empty());
    EXPECT_FALSE(App(0).m_bSelected);
    EXPECT_EQ(Engine().m_plc.GetState(), PlcPlugin::kPlcStartSeen);

    // The PLC's bit alone does not start it again; a new request does.
    App(-1).m_nState = 4;
    plc.Set("M10.0", 1);
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(Frames(0, kCmdHxResetDut).empty());
    plc.Set("M11.1", 0);
    StartTest(0b111);
    ASSERT_TRUE(WaitUntil([&] { return Frames(0, kCmdHxResetDut).size() == 1; }));
    EXPECT_TRUE(App(2).m_bSelected);
}

TEST_F(RunStation, MissingPluginIsToldAndTheHandshakeGoesOnWithoutIt) {
    StartStation(1 + 3, 0, "Customcomm=Yes\nPLCIP=10.0.0.5\nPLCPORT=502\n");
    const auto texts = notifier_.Texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "CustomComm.dll or HslCommunication.dll is miss!"), texts.end());
    StartTest(0b111);
    ASSERT_TRUE(WaitUntil([&] { return Engine().m_plc.GetState() == PlcPlugin::kRequestWritten; }));
    std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(Frames(0, kCmdHxResetDut).empty()) << "no PLC, no group start";
}

} // namespace
} // namespace runtest
