// Named values through KVX_SetValue / KVX_GetValue: access rules, "LastError",
// the copy into the host's buffer, start-up values and the station settings.
#include <cstring>

#include "LibraryHost.h"

using namespace testhost;

namespace {

class Values : public ProgramDirTest {
protected:
    void SetUp() override {
        ProgramDirTest::SetUp();
        lib_ = std::make_unique<LibraryHost>();
        ASSERT_TRUE(lib_->Loaded());
    }
    void TearDown() override {
        if (lib_) lib_->UnInit();
        lib_.reset();
        ProgramDirTest::TearDown();
    }
    std::string Cfg() { return ReadFile(dir_ / "cfg.ini"); }
    std::unique_ptr<LibraryHost> lib_;
};

struct AccessCase {
    const char* label;
    const char* name;
    int setResult;
    int getResult;
    const char* lastError;   // after the failing call, "" when both succeed
};

class ValueAccess : public Values, public ::testing::WithParamInterface<AccessCase> {};

TEST_P(ValueAccess, HostMaySetAndReadOnlyWhatTheTableAllows) {
    const AccessCase& c = GetParam();
    EXPECT_EQ(lib_->SetValue(c.name, "5"), c.setResult);
    if (c.setResult != KVX_OK) {
        EXPECT_EQ(lib_->Value("LastError"), c.lastError);
    }
    char buffer[32] = "x";
    int length = sizeof buffer;
    EXPECT_EQ(lib_->GetValue(c.name, buffer, &length), c.getResult);
    if (c.getResult != KVX_OK) {
        EXPECT_STREQ(buffer, "");
        EXPECT_EQ(lib_->Value("LastError"), c.lastError);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValueAccess,
    ::testing::Values(AccessCase{"LastError", "LastError", KVX_INVALID_OPERATION, KVX_OK, "Invalid operation"},
                      AccessCase{"LibVersion", "LibVersion", KVX_INVALID_OPERATION, KVX_OK, "Invalid operation"},
                      AccessCase{"StartTest", "StartTest", KVX_OK, KVX_INVALID_OPERATION, "Invalid operation"},
                      AccessCase{"ChipStatus", "ChipStatus", KVX_OK, KVX_OK, ""},
                      AccessCase{"DevJigNum", "DevJigNum", KVX_OK, KVX_OK, ""},
                      AccessCase{"Unknown", "NoSuchValue", KVX_PARAMETER_ERROR, KVX_PARAMETER_ERROR, "Parameter error"},
                      AccessCase{"OtherCase", "devjignum", KVX_PARAMETER_ERROR, KVX_PARAMETER_ERROR, "Parameter error"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(Values, RefusedSetOfLastErrorReadsInvalidOperation) {
    EXPECT_EQ(lib_->SetValue("LastError", "mine"), KVX_INVALID_OPERATION);
    EXPECT_EQ(lib_->Value("LastError"), "Invalid operation");
}

TEST_F(Values, NullArgumentsAreParameterErrors) {
    char buffer[8];
    int length = sizeof buffer;
    EXPECT_EQ(lib_->SetValue(nullptr, "1"), KVX_PARAMETER_ERROR);
    EXPECT_EQ(lib_->SetValue("DevJigNum", nullptr), KVX_PARAMETER_ERROR);
    EXPECT_EQ(lib_->GetValue(nullptr, buffer, &length), KVX_PARAMETER_ERROR);
    EXPECT_EQ(lib_->GetValue("DevJigNum", nullptr, &length), KVX_PARAMETER_ERROR);
    EXPECT_EQ(lib_->GetValue("DevJigNum", buffer, nullptr), KVX_PARAMETER_ERROR);
    length = 0;
    EXPECT_EQ(lib_->GetValue("DevJigNum", buffer, &length), KVX_PARAMETER_ERROR);
}

struct CopyCase {
    const char* text;
    int capacity;
    const char* expected;
    int lengthAfter;
};

class ValueCopy : public Values, public ::testing::WithParamInterface<CopyCase> {};

TEST_P(ValueCopy, FillsAtMostTheGivenLengthAndTerminates) {
    const CopyCase& c = GetParam();
    ASSERT_EQ(lib_->SetValue("SelectApp", c.text), KVX_OK);
    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    int length = c.capacity;
    ASSERT_EQ(lib_->GetValue("SelectApp", buffer, &length), KVX_OK);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(length, c.lengthAfter);
    EXPECT_EQ(buffer[c.capacity], '#');   // nothing beyond the given length
}

INSTANTIATE_TEST_SUITE_P(
    Table, ValueCopy,
    ::testing::Values(CopyCase{"", 8, "", 1}, CopyCase{"0123456789", 5, "0123", 5},
                      CopyCase{"0123456789", 11, "0123456789", 11},
                      CopyCase{"0123456789", 12, "0123456789", 11}, CopyCase{"abc", 1, "", 1},
                      // a cut never splits a UTF-8 character
                      CopyCase{"a\xC3\xA4z", 3, "a", 3}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(Values, CommandValuesReadBackAsSetOrAsTheirAnswer) {
    EXPECT_EQ(lib_->SetValue("ShowDebugWindow", "true"), KVX_OK);
    EXPECT_EQ(lib_->Value("ShowDebugWindow"), "true");
    EXPECT_EQ(lib_->SetValue("ChipStatus", "busy"), KVX_OK);
    EXPECT_EQ(lib_->Value("ChipStatus"), "");
    EXPECT_EQ(lib_->SetValue("GetDeviceChange", "x"), KVX_OK);
    EXPECT_EQ(lib_->Value("GetDeviceChange"), "0");
}

TEST_F(Values, StartUpValuesArePublished) {
    ASSERT_EQ(lib_->InitHosted(), KVX_OK);
    EXPECT_EQ(lib_->Value("LibVersion"), "ZentaLibrary V1.0.9");
    EXPECT_EQ(lib_->Value("LogDir"), dir_.string());
    EXPECT_EQ(lib_->Value("DataDir"), dir_.string());
    EXPECT_EQ(lib_->Value("SavaDataType"), "0");
    EXPECT_EQ(lib_->Value("DebugWindowLogEnable"), "False");
    EXPECT_EQ(lib_->Value("ShowDebugWindow"), "False");
}

TEST_F(Values, StartUpValuesComeFromCfgIni) {
    WriteCfg("[Log]\nLogDir = " + (dir_ / "logs").string() + "\nDataDir=C:\\data\\x\nSaveType=3\n"
             "[RunLogInfo]\nLogLevel=2\n");
    ASSERT_EQ(lib_->InitHosted(), KVX_OK);
    EXPECT_EQ(lib_->Value("LogDir"), (dir_ / "logs").string());
    EXPECT_EQ(lib_->Value("DataDir"), "C:/data/x");
    EXPECT_EQ(lib_->Value("SavaDataType"), "3");
    EXPECT_NE(Cfg().find("LogLevel=2"), std::string::npos);
}

TEST_F(Values, MissingLogLevelIsWrittenAsZero) {
    WriteCfg("[Log]\nStationID=S1\n");
    ASSERT_EQ(lib_->InitHosted(), KVX_OK);
    const std::string cfg = Cfg();
    const auto section = cfg.find("[RunLogInfo]");
    ASSERT_NE(section, std::string::npos) << cfg;
    EXPECT_NE(cfg.find("LogLevel=0", section), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("StationID=S1"), std::string::npos);
}

struct SettingCase {
    const char* value;
    const char* text;
    const char* cfgLine;   // what cfg.ini holds afterwards
};

class SettingValues : public Values, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(SettingValues, AreStoredAndWrittenToCfgIni) {
    const SettingCase& c = GetParam();
    ASSERT_EQ(lib_->InitHosted(), KVX_OK);
    ASSERT_EQ(lib_->SetValue(c.value, c.text), KVX_OK);
    EXPECT_EQ(lib_->Value(c.value), c.text);
    EXPECT_NE(Cfg().find(c.cfgLine), std::string::npos) << Cfg();
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingValues,
    ::testing::Values(SettingCase{"StationID", "ST01", "StationID=ST01"},
                      SettingCase{"ItemNumber", "M-7", "MaterialNumber=M-7"},
                      SettingCase{"QRCodePatter", "AB*", "QRCodePattern=AB*"},
                      SettingCase{"CustomComm", "No", "Customcomm=No"},
                      SettingCase{"PLCIP", "10.0.0.2", "PLCIP=10.0.0.2"},
                      SettingCase{"IsAlarm", "1", "IsAlarm=Yes"},
                      SettingCase{"IsTestContinual", "0", "IsTestContinual=No"},
                      SettingCase{"QRIsEnable", "2", "IsEnable=Yes"},
                      SettingCase{"WarnLanguage", "1", "WarnLanguage=Simplified Chinese"},
                      SettingCase{"WarnLanguage", "7", "WarnLanguage=English"},
                      SettingCase{"SavaDataType", "4", "SaveType=4"},
                      SettingCase{"LogDir", "D:\\logs", "LogDir=D:/logs"}),
    [](const auto& info) { return std::string(info.param.value) + std::to_string(info.index); });

TEST_F(Values, ASettingTextCannotAddLinesToCfgIni) {
    ASSERT_EQ(lib_->InitHosted(), KVX_OK);
    ASSERT_EQ(lib_->SetValue("StationID", "A\nLogDir=/etc\r\n"), KVX_OK);
    const std::string cfg = Cfg();
    EXPECT_EQ(cfg.find("\nLogDir=/etc"), std::string::npos) << cfg;
    EXPECT_NE(cfg.find("StationID=ALogDir=/etc"), std::string::npos) << cfg;
}

TEST_F(Values, ConfigDialogWithoutDialogDoesNotCloseTheHost) {
    lib_->RegisterRecorders();
    ASSERT_EQ(lib_->InitHosted(), KVX_OK);
    EXPECT_EQ(lib_->SetValue("DetailCfgDialog", "True"), KVX_OK);
    for (const auto& m : Recorder::Get().Messages()) EXPECT_NE(m.code, 18);
}

TEST_F(Values, CommandsWithoutTheirSubsystemAreAccepted) {
    ASSERT_EQ(lib_->InitHosted(), KVX_OK);
    for (const char* name : {"StartTest", "RepeatTest", "ResetCount", "LoadFirmware", "CtrlPWM",
                             "ResetBDAddress", "RubberDownEvent", "RubberUpEvent", "SetQRCode",
                             "SetMac", "GetMac", "GetComName", "IsUnplugMdlPoweroff"})
        EXPECT_EQ(lib_->SetValue(name, "1"), KVX_OK) << name;
}

} // namespace
