// Named values through KVX_SetValue / KVX_GetValue: access rules, "LastError",
// the copy into the host's buffer, start-up values and the station settings.
#include <cstring>
#include <utility>
#include <vector>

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

// cfg.ini is the station's (the host program writes it): with a LogLevel in
// place, neither the engine's start-up values nor the host's settings change
// a byte of it, so absolute folders are not pinned and a copied station
// folder does not go on naming the old one.
class StationCfg : public Values, public ::testing::WithParamInterface<const char*> {};

TEST_P(StationCfg, StaysByteIdenticalThroughInitSettingsAndUnInit) {
    const std::string station = std::string("; station 3\r\n[Log]\r\nLogDir = ") + (dir_ / "logs").string() +
                                "\r\nDataDir=D:\\data\r\nSaveType=3\r\nStationID=S1\r\n[RunLogInfo]\r\n" +
                                GetParam() + "\r\n[DeviceNum]\r\nRefPort=0\r\n";
    WriteCfg(station);
    ASSERT_EQ(lib_->InitHosted(), KVX_OK);
    for (const auto& [name, text] : {std::pair{"StationID", "A\nLogDir=/etc\r\n"}, {"LogDir", "/elsewhere"},
                                     {"DataDir", "E:\\x"}, {"SavaDataType", "4"}, {"IsAlarm", "1"},
                                     {"WarnLanguage", "1"}, {"LogLevel", "1"}})
        ASSERT_EQ(lib_->SetValue(name, text), KVX_OK) << name;
    EXPECT_EQ(lib_->Value("LogDir"), "/elsewhere");   // kept in memory
    ASSERT_EQ(lib_->UnInit(), KVX_OK);
    ASSERT_EQ(lib_->InitHosted(), KVX_OK);
    ASSERT_EQ(lib_->UnInit(), KVX_OK);
    EXPECT_EQ(Cfg(), station);
}

INSTANTIATE_TEST_SUITE_P(Levels, StationCfg,
                         ::testing::Values("LogLevel=0", "LogLevel = 0", "LogLevel=1", "LogLevel=2"),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

struct MissingLevelCase {
    const char* label;
    std::string cfg;
    std::string expected;   // the whole file after the start
};

class MissingLogLevel : public Values, public ::testing::WithParamInterface<MissingLevelCase> {};

// Without a usable LogLevel the engine adds LogLevel=0 and nothing else (the
// file is written in the INI layer's CRLF lines, as a station's file has them).
TEST_P(MissingLogLevel, GainsOnlyLogLevelZero) {
    WriteCfg(GetParam().cfg);
    ASSERT_EQ(lib_->InitHosted(), KVX_OK);
    ASSERT_EQ(lib_->SetValue("StationID", "S2"), KVX_OK);
    ASSERT_EQ(lib_->UnInit(), KVX_OK);
    EXPECT_EQ(Cfg(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MissingLogLevel,
    ::testing::Values(MissingLevelCase{"NoFile", "", "[RunLogInfo]\r\nLogLevel=0\r\n"},
                      MissingLevelCase{"NoSection", "[Log]\r\nStationID=S1\r\n",
                                       "[Log]\r\nStationID=S1\r\n[RunLogInfo]\r\nLogLevel=0\r\n"},
                      MissingLevelCase{"NoNumber", "[RunLogInfo]\r\nLogLevel=x\r\n[Log]\r\nStationID=S1\r\n",
                                       "[RunLogInfo]\r\nLogLevel=0\r\n[Log]\r\nStationID=S1\r\n"}),
    [](const auto& info) { return std::string(info.param.label); });

struct SettingCase {
    const char* value;
    const char* text;
};

class SettingValues : public Values, public ::testing::WithParamInterface<SettingCase> {};

TEST_P(SettingValues, AreStoredAndLeaveCfgIniAlone) {
    const SettingCase& c = GetParam();
    ASSERT_EQ(lib_->InitHosted(), KVX_OK);
    const std::string before = Cfg();
    ASSERT_EQ(lib_->SetValue(c.value, c.text), KVX_OK);
    EXPECT_EQ(lib_->Value(c.value), c.text);
    EXPECT_EQ(Cfg(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SettingValues,
    ::testing::Values(SettingCase{"StationID", "ST01"}, SettingCase{"ItemNumber", "M-7"},
                      SettingCase{"QRCodePatter", "AB*"}, SettingCase{"CustomComm", "No"},
                      SettingCase{"PLCIP", "10.0.0.2"}, SettingCase{"IsAlarm", "1"},
                      SettingCase{"IsTestContinual", "0"}, SettingCase{"QRIsEnable", "2"},
                      SettingCase{"WarnLanguage", "1"}, SettingCase{"WarnLanguage", "7"},
                      SettingCase{"SavaDataType", "4"}, SettingCase{"LogDir", "D:\\logs"},
                      SettingCase{"LogLevel", "1"}),
    [](const auto& info) { return std::string(info.param.value) + std::to_string(info.index); });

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
