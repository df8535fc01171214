// The logger's own state: stem, groups and values, its cfg.ini loader, the
// masked user key and the lock between the sequence and the host's thread.
#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "Common/Log.h"
#include "LogerDevices.h"
#include "LogerTestSupport.h"

namespace loger_test {
namespace {

class LogerState : public LogerFixture {};

TEST_F(LogerState, StemIsOrderNameBeforeItsDotWithJigAndPort) {
    EXPECT_EQ(MakeLoger("ORDER_1.xml")->Stem(), "ORDER_1_Jig01_Port02");
    EXPECT_EQ(MakeLoger("W/O\\7")->Stem(), "W_O_7_Jig01_Port02");
    ELoger portless;
    portless.Reset("ORDER_1");
    EXPECT_EQ(portless.Stem(), "");
}

TEST_F(LogerState, ReplacingAGroupOrResettingEmptiesTheValues) {
    auto loger = MakeLoger();
    loger->AddGroup("MT", {"A"});
    loger->SetValue("A", ResultValue::Decimal(1));
    loger->AddGroup("ORDER", {"B"});
    EXPECT_TRUE(loger->GetValue("A").has_value());
    loger->AddGroup("MT", {"A", "C"});
    EXPECT_FALSE(loger->GetValue("A").has_value());

    loger->SetValue("A", ResultValue::Decimal(2));
    loger->Reset("ORDER_1");
    EXPECT_FALSE(loger->GetValue("A").has_value());
    EXPECT_FALSE(loger->BuildCsvRow("MT"));   // groups are gone too
}

TEST_F(LogerState, UserKeyNeverAppearsInTheClear) {
    const fs::path logFolder = root_ / "system-log";
    Log::ReleaseLogger();
    Log::SetLogFolder(logFolder);
    settings_.saveType = 3;
    auto loger = MakeLoger();
    RegisterGroups(*loger);
    SetDevice(*loger, 1, true);
    ASSERT_TRUE(loger->BuildCsvRow("MT"));
    ASSERT_TRUE(loger->ZipRecord("MT"));
    // A second device whose table cannot open leaves lines in the system log.
    SetDevice(*loger, 2, true);
    fs::remove(loger->DailyCsvPath());
    fs::create_directories(loger->DailyCsvPath());
    EXPECT_FALSE(loger->BuildCsvRow("MT"));
    std::string result = "Error=0x00";
    loger->GetResultText("MT", result);
    Log::ReleaseLogger();
    Log::SetLogFolder({});

    EXPECT_NE(result.find("UserKey=A1****************************90"), std::string::npos);
    EXPECT_EQ(result.find(kUserKey), std::string::npos);
    int searched = 0;
    bool systemLogSeen = false;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
        if (!entry.is_regular_file())
            continue;
        ++searched;
        systemLogSeen = systemLogSeen || entry.path().parent_path() == logFolder;
        SCOPED_TRACE(entry.path().string());
        EXPECT_EQ(ReadText(entry.path()).find(kUserKey), std::string::npos);
        if (entry.path().extension() == ".zip") {
            EXPECT_TRUE(Readback({"zipgrep", entry.path().string(), kUserKey}));
        }
    }
    EXPECT_GE(searched, 3);   // table, archive, system log at least
    EXPECT_TRUE(systemLogSeen);
}

TEST_F(LogerState, ValuesAreSafeAgainstTheHostReadingTheResultText) {
    auto loger = MakeLoger();
    RegisterGroups(*loger);
    std::atomic<bool> done{false};
    std::thread host([&] {
        while (!done) {
            std::string text;
            loger->GetResultText("MT", text);
        }
    });
    for (int device = 0; device < 300; ++device)
        SetDevice(*loger, device % 10, device % 2 == 0);
    done = true;
    host.join();
    EXPECT_TRUE(loger->GetValue("UserKey").has_value());
}

class LoggerSettingsLoad : public LogerFixture {
protected:
    void SetUp() override {
        LogerFixture::SetUp();
        LibGlobals::Instance().Reset();
        LibGlobals::Instance().UpdateSettings([](StationSettings& s) {
            s.StationID = "KEPT";
            s.PLCIP = "10.0.0.1";
        });
    }
    void TearDown() override {
        LibGlobals::Instance().Reset();
        LogerFixture::TearDown();
    }
};

TEST_F(LoggerSettingsLoad, WithoutCfgIniEverythingGoesToTheProgramFolder) {
    LoadLoggerSettings(root_ / "cfg.ini", root_.string());
    const StationSettings s = LibGlobals::Instance().Settings();
    EXPECT_EQ(s.LogDir, root_.string());
    EXPECT_EQ(s.DataDir, root_.string());
    EXPECT_EQ(s.SaveType, 0);
    EXPECT_EQ(s.WarnLanguage, "English");
    EXPECT_EQ(s.IsAlarm, "No");
    EXPECT_EQ(s.StationID, "KEPT");
}

TEST_F(LoggerSettingsLoad, MissingKeysTakeDefaultsOrKeepTheirValue) {
    WriteText(root_ / "cfg.ini", "[Log]\nLogDir=D:\\Logs\nSaveType=3\nStationID=ST1\n[QRCode]\nQRCodeLen=17\n");
    LoadLoggerSettings(root_ / "cfg.ini", root_.string());
    const StationSettings s = LibGlobals::Instance().Settings();
    EXPECT_EQ(s.LogDir, "D:/Logs");
    EXPECT_EQ(s.DataDir, root_.string());
    EXPECT_EQ(s.SaveType, 3);
    EXPECT_EQ(s.IsAlarm, "No");
    EXPECT_EQ(s.StationID, "ST1");
    EXPECT_EQ(s.QRCodeLen, "17");
    EXPECT_EQ(s.PLCIP, "10.0.0.1");
    EXPECT_EQ(ELogerSettingsFrom(s).logDir, fs::path("D:/Logs"));
}

} // namespace
} // namespace loger_test
