// The engine's run configuration from a program folder: which file each
// setting comes from (a file a page names, else the engine's own folder),
// the UART firmware's own folder, the key files, the item table, the
// cfg.ini settings no page holds, the checks before a start and the limit
// lines.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "config/MirrorFile.h"
#include "config/RunConfigProvider.h"
#include "engine/RunConfigSource.h"
#include "tests/testing/ProjectImages.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using project_images::FirmwareImage;

const TestFile* Image(const RunConfig& config, std::string_view name) {
    for (const TestFile& image : config.namedImages)
        if (image.m_strName == name) return &image;
    return nullptr;
}

std::vector<std::string> Names(const std::vector<TestFile>& files) {
    std::vector<std::string> names;
    for (const TestFile& file : files) names.push_back(file.m_strFileName);
    return names;
}

class RunConfigFiles : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("zenta-runcfg-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
        fs::create_directories(dir_);
        setenv("ZENTA_PROGRAM_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ZENTA_PROGRAM_DIR");
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    void Write(const std::string& relative, const Bytes& bytes) {
        ASSERT_TRUE(project_images::WriteProjectFile(dir_, relative, bytes));
    }
    void WriteText(const std::string& relative, const std::string& text) { Write(relative, Bytes(text.begin(), text.end())); }
    // The model as the dialog opens it for the folder (no mirror file).
    config::ConfigModel Opened() {
        config::ConfigModel model;
        config::SilentReporter reporter;
        config::NoFileDialogs chooser;
        config::MirrorFile mirror(model, reporter, chooser, dir_);
        mirror.OpenAtStart(config::UiLanguage::English);
        return model;
    }

    fs::path dir_;
    const Bytes uart_ = FirmwareImage(1100, 0x01020000, 0x11);
    const Bytes test_ = FirmwareImage(3000, 0x01030000, 0x22);
};

// The test-firmware scan takes any name holding "int" or "ext": the UART
// firmware is taken only from its own folder, whatever its name.
TEST_F(RunConfigFiles, UartFirmwareComesOnlyFromItsOwnFolder) {
    Write("OtherOptions/FW_UART/uart_ext_int.bin", uart_);
    Write("OtherOptions/FW_DUT/TQ7031/dut_ext.bin", test_);
    auto config = config::LoadRunConfig(dir_);
    ASSERT_TRUE(Image(*config, "UARTTestFile") && Image(*config, "DMWTestFile"));
    EXPECT_EQ(Image(*config, "UARTTestFile")->Bytes().size(), uart_.size());
    EXPECT_EQ(Image(*config, "DMWTestFile")->m_strFileName, "dut_ext.bin");
    EXPECT_EQ(Image(*config, "EncryptTestFile"), nullptr);

    // A UART image put into the test-firmware folder is the scan's: it never
    // becomes the UART firmware.
    fs::remove_all(dir_ / "OtherOptions/FW_UART");
    fs::remove(dir_ / "OtherOptions/FW_DUT/TQ7031/dut_ext.bin");
    Write("OtherOptions/FW_DUT/TQ7031/uart_ext.bin", uart_);
    config = config::LoadRunConfig(dir_);
    EXPECT_EQ(Image(*config, "UARTTestFile"), nullptr);
    ASSERT_NE(Image(*config, "DMWTestFile"), nullptr);
    EXPECT_EQ(Image(*config, "DMWTestFile")->m_strFileName, "uart_ext.bin");
}

// Without OfflineUICfg.xml the pages' defaults stand: the safe station, the
// crystal and RSSI items, no BD programming, the engine's own folders.
TEST_F(RunConfigFiles, WithoutMirrorFileThePagesDefaultsAndTheSafeStationStand) {
    Write("FlashData/a.bin", Bytes(2000, 1));
    Write("FlashData/b.bin", Bytes(2000, 2));
    const auto config = config::LoadRunConfig(dir_);
    EXPECT_NE(config->origin.find("defaults"), std::string::npos);
    EXPECT_TRUE(config->namedImages.empty());
    EXPECT_EQ(config->station, "IQC");
    EXPECT_EQ(config->chipSteps.m_wBdAddrProgram, 0);
    EXPECT_EQ(config->chipSteps.m_wXtalLimit, 100);
    EXPECT_EQ(config->chipSteps.m_wXtalGpio, 2);
    EXPECT_EQ(config->chipSteps.m_nRssiLimit, -90);
    EXPECT_EQ(config->program.m_nNvdsStart, 0x0107E000u);
    EXPECT_EQ(config->program.m_nNvdsPages, 1);
    EXPECT_FALSE(config->nvdsFilesGiven);
    EXPECT_FALSE(config->xtalToNvds);
    ASSERT_TRUE(config->stationItems);
    EXPECT_EQ(*config->stationItems,
              (std::map<std::string, std::vector<std::string>>{{"MT", {"XtalTrim", "RSSI", "TestRecord"}}}));
    // Flash programming is off on the page: no row, every FlashData file.
    EXPECT_EQ(config->chipSteps.m_wFlashDownload, 0);
    EXPECT_EQ(Names(config->flashData), (std::vector<std::string>{"a.bin", "b.bin"}));
}

// Without the keys the safe defaults stand.
TEST_F(RunConfigFiles, SettingsNoPageHoldsComeFromCfgIni) {
    const struct {
        const char* cfg;
        const char* station;
        const char* chipMode;
        int flags;   // BdToEfuse, DataKey, SwdEnable, StartPrefix
    } cases[] = {
        {"[Log]\nStationID=OQC\n", "IQC", "C0", 0},
        {"[RunConfig]\nStation=OQC\nChipMode=C4\nBdToEfuse=1\nDataKey=1\nSwdEnable=1\nStartPrefix=1\n", "OQC", "C4", 1},
    };
    for (const auto& c : cases) {
        WriteText("cfg.ini", c.cfg);
        const auto config = config::LoadRunConfig(dir_);
        EXPECT_EQ(config->station, c.station) << c.cfg;
        EXPECT_EQ(config->chipMode, c.chipMode) << c.cfg;
        EXPECT_EQ((std::array<int, 4>{config->chipSteps.m_wBdFromEfuse, config->chipSteps.m_bDataKey,
                                      config->swdEnable, config->program.m_wStartPrefix}),
                  (std::array<int, 4>{c.flags, c.flags, c.flags, c.flags}))
            << c.cfg;
    }
}

TEST_F(RunConfigFiles, ItemTableFollowsThePages) {
    const struct {
        int xtal, rssi;
        std::vector<std::string> items;
    } cases[] = {{1, 1, {"XtalTrim", "RSSI", "TestRecord"}},
                 {1, 0, {"XtalTrim", "TestRecord"}},
                 {0, 1, {"RSSI", "TestRecord"}},
                 {0, 0, {"TestRecord"}}};
    for (const auto& c : cases) {
        auto model = Opened();
        model.SetNumber("XtalEnable", c.xtal);
        model.SetNumber("RSSIEnable", c.rssi);
        const RunConfig config = config::MapRunConfig(model, dir_);
        ASSERT_TRUE(config.stationItems);
        EXPECT_EQ(config.stationItems->at("MT"), c.items) << c.xtal << c.rssi;
    }
}

// A file a page names in its folder is used exactly; without a name the
// engine's own folder stands.
TEST_F(RunConfigFiles, NamedFilesWinOverTheEnginesFolders) {
    Write("FlashData/data.bin", Bytes(2000, 1));
    Write("FlashData/other.bin", Bytes(2000, 2));
    WriteText("NVDS/a.json", "{}");
    WriteText("NVDS/my_nvds.json", "{}");
    WriteText("OtherOptions/BDAddr/list.ini", "C0:FF:EE:00:00:01\n");
    auto model = Opened();
    model.SetNumber("WriteFlashEnable", 1);
    model.SetNumber("WriteFlashType", 2);
    model.SetNumber("WriteFlashPinType", 1);
    model.RefillFlashPinLists();   // what the pin-mode radio does
    model.SetText("FlashDataAddr1", "01080000");
    model.SetText("FlashDataBin1", "data.bin");
    model.SetNumber("NvdsEnable", 1);
    model.SetNumber("BDAddrEnable", 1);
    model.SetNumber("BDAddrType", 1);
    model.SetNumber("QuChongEnable", 1);
    EXPECT_EQ(model.Text("JsonFileName"), "my_nvds.json");
    EXPECT_EQ(model.Text("IniFileName"), "list.ini");
    RunConfig config = config::MapRunConfig(model, dir_);
    EXPECT_EQ(Names(config.flashData), std::vector<std::string>{"data.bin"});
    EXPECT_EQ(config.program.m_strFlashDataAddr[0], "0x01080000");
    EXPECT_EQ(config.program.m_strFlashDataBin[0], "data.bin");
    EXPECT_EQ(config.chipSteps.m_wFlashDownload, 1);
    EXPECT_EQ(config.program.m_bExtFlash, 1);
    EXPECT_EQ(config.program.m_bQuadFlash, 1);
    // Pin group text, number and mux number as the pin lists show them.
    ASSERT_FALSE(model.Text("CSPin").empty());
    EXPECT_EQ(config.program.m_strFlashPins[0], model.Text("CSPinType"));
    EXPECT_EQ("GPIO_" + config.program.m_strFlashPins[1], model.Text("CSPin"));
    EXPECT_EQ("MUX_" + config.program.m_strFlashPins[2], model.Text("CSPinMux"));
    EXPECT_TRUE(config.nvdsFilesGiven);
    EXPECT_EQ(config.nvdsFiles, std::vector<fs::path>{dir_ / "NVDS" / "my_nvds.json"});
    EXPECT_EQ(config.bdSource, 1);
    EXPECT_EQ(config.bdSkipRepeated, 1);
    EXPECT_EQ(config.bdListFile, dir_ / "OtherOptions/BDAddr/list.ini");

    // Direct programming of the external flash is the board's own: no data.
    model.SetNumber("WriteFlashType", 1);
    EXPECT_EQ(config::MapRunConfig(model, dir_).chipSteps.m_wFlashDownload, 0);
    // A named file that is missing is not replaced by another: the check
    // before a start refuses it.
    model.SetNumber("WriteFlashType", 0);
    model.SetText("FlashDataBin1", "gone.bin");
    config = config::MapRunConfig(model, dir_);
    EXPECT_TRUE(config.flashData.empty());
    EXPECT_EQ(CLogicLayer::CheckRunConfig(config), "flashdata file cnt error!\n");
    // Rows empty: every FlashData file; NVDS off: every NVDS file.
    model.SetText("FlashDataBin1", "");
    model.SetNumber("NvdsEnable", 0);
    model.SetNumber("BDAddrType", 0);
    config = config::MapRunConfig(model, dir_);
    EXPECT_EQ(Names(config.flashData), (std::vector<std::string>{"data.bin", "other.bin"}));
    EXPECT_FALSE(config.nvdsFilesGiven);
    EXPECT_EQ(config.bdSource, 0);
}

// The page's key files when it names both with their sizes; else the
// engine's Efuse containers.
TEST_F(RunConfigFiles, KeyFilesOfThePageOrTheEfuseContainers) {
    const Bytes mode{0x34, 0x12, 0x01, 0x00};
    const Bytes key = project_images::KeyInfoFile();
    ASSERT_TRUE(project_images::WriteProjectContainer(dir_, "Efuse/Mode_control.ebin", {0x78, 0x56, 0x00, 0x00}));
    auto config = config::LoadRunConfig(dir_);
    EXPECT_TRUE(config->modeControlFile.empty());
    EXPECT_TRUE(config->keyInfoFile.empty());
    EXPECT_EQ(config->program.m_wModeCtrl, 0x5678);
    EXPECT_FALSE(config->program.m_bModeCtrlEncrypted);

    Write("OtherOptions/Enc_Vexlor/mode_ctrl.bin", mode);
    Write("OtherOptions/Enc_Vexlor/key_info.bin", key);
    config = config::LoadRunConfig(dir_);
    EXPECT_EQ(config->modeControlFile, mode);
    EXPECT_EQ(config->keyInfoFile, key);
    EXPECT_EQ(config->program.m_wModeCtrl, 0x1234);
    EXPECT_TRUE(config->program.m_bModeCtrlEncrypted);

    // A key information file of the wrong size: the containers stand.
    Write("OtherOptions/Enc_Vexlor/key_info.bin", Bytes(key.begin(), key.end() - 1));
    config = config::LoadRunConfig(dir_);
    EXPECT_TRUE(config->keyInfoFile.empty());
    EXPECT_EQ(config->program.m_wModeCtrl, 0x5678);
}

// The texts of the checks before a start, together in one message.
TEST_F(RunConfigFiles, CheckBeforeTestTable) {
    const Bytes plain = FirmwareImage(2000, 0x01040000, 0x33);
    Write("CustomApp/app1.bin", plain);
    const auto custom = [&](std::vector<std::string> names, std::vector<std::pair<std::string, std::uint32_t>> ranges,
                            bool encrypted) {
        RunConfig config;
        config.localCustom = true;
        config.localCustomNames = std::move(names);
        config.customRanges = std::move(ranges);
        config.program.m_bUiEncrypted = encrypted ? 1 : 0;
        TestFile file;
        file.m_strFileName = "app1.bin";
        file.m_pData = std::make_shared<const Bytes>(plain);
        config.customerFirmware.push_back(file);
        return config;
    };
    RunConfig swd;
    swd.chipMode = "C4";
    swd.swdEnable = 1;
    RunConfig swdOtherMode = swd;
    swdOtherMode.chipMode = "C0";
    RunConfig flashFile;
    flashFile.program.m_strFlashDataBin[0] = "data.bin";
    TestFile empty;
    empty.m_strFileName = "other.bin";
    empty.m_pData = std::make_shared<const Bytes>(Bytes(10, 0));
    flashFile.flashData.push_back(empty);
    RunConfig sound = custom({"app1.bin"}, {{"01040000", 2000}}, false);
    RunConfig swdWithLocal = sound;
    swdWithLocal.chipMode = "C4";
    swdWithLocal.swdEnable = 1;
    const struct {
        const char* name;
        RunConfig config;
        std::string message;
    } cases[] = {
        {"nothing configured", RunConfig{}, ""},
        {"local firmware sound", sound, ""},
        {"local firmware missing", custom({"app1.bin", "app2.bin"}, {{"01040000", 2000}, {"01050000", 10}}, false),
         "check local custom fw file fail!\n"},
        {"plain image, encrypted asked", custom({"app1.bin"}, {{"01040000", 2000}}, true), "check fw file encrypt fail!\n"},
        {"overlapping ranges", custom({"app1.bin", "app1.bin"}, {{"01040000", 2000}, {"010403E8", 16}}, false),
         "check local custom fw file fail!\ncheck custom fw file addr fail!\n"},
        {"range without length", custom({"app1.bin"}, {{"01040000", 0}}, false), "check custom fw file addr fail!\n"},
        {"C4 with SWD", swd, "check swd en fail!\n"},
        {"SWD in another mode", swdOtherMode, ""},
        {"SWD with local firmware", swdWithLocal, ""},
        {"flash data file other than named", flashFile, "check flashdata file!\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(CLogicLayer::CheckRunConfig(c.config), c.message) << c.name;

    // A file the operator cannot read.
    if (geteuid() != 0) {
        fs::permissions(dir_ / "CustomApp/app1.bin", fs::perms::none);
        EXPECT_EQ(CLogicLayer::CheckRunConfig(sound), "check custom fw file permisson fail!\n");
        fs::permissions(dir_ / "CustomApp/app1.bin", fs::perms::owner_all);
    }
}

TEST_F(RunConfigFiles, LimitLinesOfTheConfiguredItems) {
    RunConfig config;
    config.chipSteps.m_wXtalLimit = 2000;
    config.chipSteps.m_nRssiLimit = -70;
    config.stationItems = std::map<std::string, std::vector<std::string>>{{"MT", {"XtalTrim", "RSSI", "TestRecord"}}};
    EXPECT_EQ(RunLimitLines(config, 12), "XtalTrim: [1598000, 1602000]  MaxXoOffsetChange 12\nRSSI: MinRssi -70\n");
    config.stationItems = std::map<std::string, std::vector<std::string>>{{"MT", {"RSSI", "TestRecord"}}};
    EXPECT_EQ(RunLimitLines(config, 12), "RSSI: MinRssi -70\n");
    // Without an item table: the items whose limits are set.
    config.stationItems.reset();
    config.chipSteps.m_nRssiLimit = 0;
    EXPECT_EQ(RunLimitLines(config, 5), "XtalTrim: [1598000, 1602000]  MaxXoOffsetChange 5\n");
}

} // namespace
