// How a port's tester is bound to the engine in process: the settings it
// runs with come from the settings record, the programming settings, the
// station settings and the host values; "LoadFirmware" reaches the reference
// unit's tester; the MAC and key request shows the host the engine's tables.
#include <cstring>
#include <string>

#include "testing/BleTester.h"
#include "testing/ELoger.h"
#include "testing/PortTesterBinding.h"
#include "tests/engine/run/RunStation.h"

namespace runtest {
namespace {

class BindingStation : public RunStation {
protected:
    void TearDown() override {
        RunStation::TearDown();
        CApp::SetTesterFactory(nullptr);
    }
};

TestFile File(const std::string& name, std::vector<std::uint8_t> bytes) {
    TestFile file;
    file.m_strFileName = name;
    file.m_pData = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return file;
}

std::string Names(const std::vector<TestFile>& files) {
    std::string names;
    for (const TestFile& file : files)
        names += (file.m_strName.empty() ? "" : file.m_strName + "=") + file.m_strFileName + ";";
    return names;
}

TEST_F(BindingStation, PortTesterTakesEverySettingFromItsSource) {
    InstallPortTesters();
    StartStation(2, 0, "SaveType=3\n");
    ASSERT_TRUE(WaitUntil([&] { return ReferenceIdle(); }));
    CLogicLayer& engine = Engine();

    // The sources, each with a value that no default has.
    CSys& sys = *engine.m_pSys;
    sys.m_strStation = "OQC";
    sys.m_bTesterFlag = true;
    sys.m_nNumber = 9;
    SysSlot& image = sys.m_slots[1];
    image.name = "DMWTestFile";
    image.text = "test.bin";
    image.size = 3;
    image.buffer = std::make_unique<std::uint8_t[]>(3);
    std::memcpy(image.buffer.get(), "\x01\x02\x03", 3);
    sys.m_slots[2].name = "UARTTestFile";   // no buffer: no image
    engine.m_program.m_nNvdsStart = 0x010F0000;
    engine.m_program.m_nNvdsPages = 4;
    engine.m_program.m_nCustomFwMode = 1;
    engine.m_program.m_wStartPrefix = 1;
    engine.m_vecFlashDataFiles = {File("data.bin", {7})};
    engine.m_vecCustomerFiles = {File("app.bin", {8}), File("app2.bin", {9})};
    stChipStepSettings& chip = engine.m_chipSteps;
    chip.m_wXtalLimit = 2000;
    chip.m_wXtalGpio = 17;
    chip.m_wXtalRepeatNum = 3;
    chip.m_wXtalRepeatOffset = 5;
    chip.m_nRssiLimit = -70;
    chip.m_wBdFromEfuse = 1;
    chip.m_wBdAddrProgram = 1;
    chip.m_wFlashDownload = 1;
    chip.m_bDataKey = 1;
    chip.m_nFirmwareKind = 1;
    chip.m_nFirmwareIndex = {2, 3};
    chip.m_wAutoBaudAfterReset = 1;
    ASSERT_EQ(KVX_SetValue("SetMacKeyEnable", "1"), 0);
    ASSERT_EQ(KVX_SetValue("IsTestContinual", "1"), 0);

    // "LoadFirmware" runs the reference unit's chip-firmware step with the
    // settings as they stand; the step itself refuses a reference unit by
    // its role.
    CApp& reference = App(-1);
    ASSERT_EQ(KVX_SetValue("LoadFirmware", std::to_string(reference.m_nPort).c_str()), 0);
    BleTester* tester = PortBleTester(*reference.Tester());
    ASSERT_NE(tester, nullptr);
    const auto loadFw = tester->Context().loger->GetValue("LoadFw");
    ASSERT_TRUE(loadFw);
    EXPECT_EQ(loadFw->text, "App Role Error");

    const BleStepSettings& step = tester->StepSettings();
    const BleFirmwareSettings& fw = tester->FirmwareSettings();
    ASSERT_NE(App(0).Tester(), nullptr);
    const TesterContext& dut = PortBleTester(*App(0).Tester())->Context();
    const RunSettings run = dut.runSettings();
    const auto nvds = dut.nvdsArea();
    struct Row {
        const char* setting;
        const char* source;
        long long expected;
        long long seen;
    };
    const Row rows[] = {
        {"xtalLimit", "engine m_chipSteps", 2000, step.xtalLimit},
        {"xtalGpio", "engine m_chipSteps", 17, step.xtalGpio},
        {"xtalRepeatNum", "engine m_chipSteps", 3, step.xtalRepeatNum},
        {"xtalRepeatOffset", "engine m_chipSteps", 5, step.xtalRepeatOffset},
        {"rssiLimit", "engine m_chipSteps", -70, step.rssiLimit},
        {"bdFromEfuse", "engine m_chipSteps", 1, step.bdFromEfuse},
        {"testerFlag", "CSys tester flag", 1, step.testerFlag},
        {"maxXoChange", "CSys number", 9, step.maxXoChange},
        {"macKeyEnable", "value SetMacKeyEnable", 1, step.macKeyEnable},
        {"step nvdsStart", "engine m_program", 0x010F0000, step.nvdsStart},
        {"step nvdsPages", "engine m_program", 4, step.nvdsPages},
        {"firmware nvdsStart", "engine m_program", 0x010F0000, fw.program.m_nNvdsStart},
        {"context nvdsArea start", "engine m_program", 0x010F0000, nvds.first},
        {"context nvdsArea pages", "engine m_program", 4, nvds.second},
        {"startPrefix", "engine m_program", 1, fw.program.m_wStartPrefix},
        {"flashDownload", "engine m_chipSteps", 1, fw.flashDownload},
        {"dataKey", "engine m_chipSteps", 1, fw.dataKey},
        {"firmwareKind", "engine m_chipSteps", 1, fw.firmwareKind},
        {"firmwareIndex[1]", "engine m_chipSteps", 3, fw.firmwareIndex[1]},
        {"autoBaudAfterReset", "engine m_chipSteps", 1, fw.autoBaudAfterReset},
        {"run testContinual", "value IsTestContinual", 1, run.testContinual},
        {"run macKeyEnable", "value SetMacKeyEnable", 1, run.macKeyEnable},
        {"run bdAddrProgram", "engine m_chipSteps", 1, run.bdAddrProgram},
        {"run customFwMode", "engine m_program", 1, run.customFwMode},
        {"run saveType", "cfg.ini [Log] SaveType", 3, run.saveType},
    };
    for (const Row& row : rows) EXPECT_EQ(row.seen, row.expected) << row.setting << " <- " << row.source;

    EXPECT_EQ(step.station, "OQC");
    EXPECT_EQ(step.programDir, ProgramDir());
    EXPECT_EQ(step.xtalTrimFinish, &reference.GetEvent(kEventXtalTrimFinish));
    EXPECT_EQ(step.rssiFinish, &reference.GetEvent(kEventRssiFinish));
    EXPECT_EQ(Names(fw.namedImages), "DMWTestFile=test.bin;");
    ASSERT_EQ(fw.namedImages.size(), 1u);
    EXPECT_EQ(std::vector<std::uint8_t>(fw.namedImages[0].Bytes().begin(), fw.namedImages[0].Bytes().end()),
              (std::vector<std::uint8_t>{1, 2, 3}));
    EXPECT_EQ(Names(fw.flashData), "data.bin;");
    EXPECT_EQ(Names(fw.customerFirmware), "app.bin;app2.bin;");

    // A later change of a source is seen by the next use, not kept from the
    // first.
    engine.m_program.m_nNvdsPages = 8;
    sys.m_strStation = "FT";
    ASSERT_EQ(KVX_SetValue("LoadFirmware", std::to_string(reference.m_nPort).c_str()), 0);
    EXPECT_EQ(tester->StepSettings().nvdsPages, 8);
    EXPECT_EQ(tester->FirmwareSettings().program.m_nNvdsPages, 8);
    EXPECT_EQ(tester->StepSettings().station, "FT");
}

// The host's function reads the two values while it is called.
std::string g_hostMac, g_hostKey;

int ReadMacKeyValues(int, const char*, int) {
    char buffer[1024];
    int length = sizeof buffer;
    g_hostMac = KVX_GetValue("GetMac", buffer, &length) == 0 ? buffer : "(refused)";
    length = sizeof buffer;
    g_hostKey = KVX_GetValue("GetKey", buffer, &length) == 0 ? buffer : "(refused)";
    return 0;
}

TEST_F(BindingStation, MacKeyRequestShowsTheHostTheEngineTables) {
    CApp::SetTesterFactory(nullptr);   // the test plays the DUT's side
    g_hostMac = g_hostKey = "(not called)";
    StartStation(3, 0);   // a run needs the reference unit and two DUTs
    Engine().m_hostData.PublishMacInfo(0, 0, {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6});
    Engine().m_hostData.PublishKeyInfo(0, 0, std::array<std::uint8_t, 16>{0x11, 0x22, 0x33});
    const std::string mac = Engine().GetMac(), key = Engine().GetKey();
    ASSERT_FALSE(mac.empty());
    ASSERT_FALSE(key.empty());
    ASSERT_EQ(KVX_SetCallbackFunction("GetBLEMacKey", &ReadMacKeyValues), 0);

    StartTest(0b1);
    CApp& dut = App(0);
    ASSERT_TRUE(dut.GetEvent(kEventGo).Wait(5000));
    dut.GetEvent(kEventMacKeyRequest).Set();
    ASSERT_TRUE(dut.GetEvent(kEventMacKeyAnswer).Wait(8000));
    dut.EndRun();
    EXPECT_EQ(g_hostMac, mac);
    EXPECT_EQ(g_hostKey, key);
}

} // namespace
} // namespace runtest
