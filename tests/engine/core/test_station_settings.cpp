// Station settings from cfg.ini and the free-space check of their folders.
#include <mutex>
#include <vector>

#include "CoreFixture.h"
#include "engine/DiskSpace.h"
#include "engine/StationSettings.h"

namespace {

class StationSettingsTest : public ProgramDirTest {};

TEST_F(StationSettingsTest, DefaultsWithoutCfgIni) {
    LoadLogSettings();
    const StationSettings s = CurrentSettings();
    EXPECT_EQ(s.LogDir, dir_.string());
    EXPECT_EQ(s.DataDir, dir_.string());
    EXPECT_EQ(s.SaveType, 0);
    EXPECT_EQ(s.WarnLanguage, "English");
    EXPECT_EQ(s.IsTestContinual, "No");
    EXPECT_EQ(s.IsAlarm, "No");
    EXPECT_EQ(s.IsEnable, "No");
    EXPECT_EQ(s.Customcomm, "No");
    EXPECT_EQ(s.StationID, "");
    EXPECT_EQ(s.PLCIP, "");
    EXPECT_EQ(s.CfgIniPath, (dir_ / "cfg.ini").string());
}

TEST_F(StationSettingsTest, ValuesOfAFixtureFile) {
    WriteCfg("[Log]\nLogDir=L:\\logs\\day\nDataDir=/data\nSaveType=4\nIsAlarm=Yes\n"
             "StationID=ST-9\nMaterialNumber=M1\nCustomcomm=yes\nPLCIP=1.2.3.4\nPLCPORT=502\n"
             "WarnLanguage=Simplified Chinese\n[QRCode]\nQRCodePattern=AB\nQRCodeLen=12\n");
    LoadLogSettings();
    const StationSettings s = CurrentSettings();
    EXPECT_EQ(s.LogDir, "L:/logs/day");
    EXPECT_EQ(s.DataDir, "/data");
    EXPECT_EQ(s.SaveType, 4);
    EXPECT_EQ(s.IsAlarm, "Yes");
    EXPECT_EQ(s.IsTestContinual, "No");   // missing key: its default, not a folder
    EXPECT_EQ(s.StationID, "ST-9");
    EXPECT_EQ(s.MaterialNumber, "M1");
    EXPECT_EQ(s.Customcomm, "yes");
    EXPECT_EQ(s.PLCIP, "1.2.3.4");
    EXPECT_EQ(s.PLCPORT, "502");
    EXPECT_EQ(s.WarnLanguage, "Simplified Chinese");
    EXPECT_EQ(s.QRCodePattern, "AB");
    EXPECT_EQ(s.QRCodeLen, "12");
}

TEST(LanguageIndex, ExactNamesOnly) {
    const std::pair<const char*, int> cases[] = {{"English", 0},
                                                 {"Simplified Chinese", 1},
                                                 {"Traditional Chinese", 2},
                                                 {"simplified chinese", 0},
                                                 {"", 0}};
    for (const auto& [name, index] : cases) EXPECT_EQ(GetLanguageIndex(name), index) << name;
    EXPECT_EQ(LanguageName(7), "English");
}

class RecordingHost final : public CLibHelper {
public:
    static int Send(int key, int value, unsigned message, std::intptr_t data, int code) {
        calls.push_back({key, value, static_cast<int>(message), static_cast<int>(data), code});
        return 0;
    }
    TextCallback GetCallbackFunction(const char*) override { return &NoopTextCallback; }
    MsgCallback GetMsgCallbackFunction(const char*) override { return &NoopMsgCallback; }
    MsgCallback GetSendMsgCallbackFunction(const char* name) override {
        return std::string(name) == "SendMessageW" ? &Send : &NoopMsgCallback;
    }
    static inline std::vector<std::vector<int>> calls;
};

struct DiskCase {
    std::uint64_t dataMiB;
    std::uint64_t logMiB;
    const char* dataDir;
    bool full;
};

TEST(DiskSpace, WarnsWhenEitherFolderHasLessThan500MiB) {
    const DiskCase cases[] = {
        {499, 10000, "/data", true},  {10000, 499, "/data", true},
        {500, 500, "/data", false},   {10000, 10000, "/data", false},
        {0, 10000, "", false},   // a folder that is not set is not checked
    };
    for (const auto& c : cases) {
        StationSettings s;
        s.DataDir = c.dataDir;
        s.LogDir = "/logs";
        RecordingHost host;
        RecordingHost::calls.clear();
        auto freeBytes = [&](const std::filesystem::path& p) {
            return (p == "/logs" ? c.logMiB : c.dataMiB) << 20;
        };
        EXPECT_EQ(IsDiskFull(s, &host, freeBytes), c.full) << c.dataMiB << "/" << c.logMiB;
        if (c.full) {
            ASSERT_EQ(RecordingHost::calls.size(), 1u);
            EXPECT_EQ(RecordingHost::calls[0], (std::vector<int>{0, 0, 1026, 1, 9}));
        } else {
            EXPECT_TRUE(RecordingHost::calls.empty());
        }
    }
    StationSettings s;
    s.DataDir = "/data";
    EXPECT_TRUE(IsDiskFull(s, nullptr, [](const std::filesystem::path&) { return 0ull; }));
}

} // namespace
