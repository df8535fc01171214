// The station settings page's logic on a temporary cfg.ini with a recording
// engine: what it loads (the engine's value where the file gives the
// default), what OK refuses, and what it writes and sends.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "host/StationPage.h"
#include "platform/Profile.h"
#include "tests/platform/TempFolder.h"

namespace host {
namespace {
namespace fs = std::filesystem;
using platform_test::TempFolder;

// Each test gets a fresh folder and plays both sides of the page: cfg.ini is a real file there,
// and the engine is the map and lists below. Getter() answers from engineValues, Setter() appends
// to sent, and ReadBack() parses the file with an independent reader, so a file format that only
// the page's own code could read would be noticed.
class StationPageTest : public ::testing::Test {
protected:
    // Also called directly by JigPortChangeConfirmedOrCancelled to put the starting file back
    // between its two passes.
    void SetUp() override { Write("cfg.ini", "[DeviceNum]\nRefPort=0\nJigMax=1\nPortMax=16\n"); }
    // Replaces the whole file. The unnamed stream closes at the end of the statement, so the text
    // is on disk before the page reads it.
    void Write(const std::string& name, const std::string& text) { std::ofstream(dir.Path() / name) << text; }
    fs::path Ini() const { return dir.Path() / "cfg.ini"; }

    // A name missing from engineValues yields an empty string, which stands for an engine with
    // nothing to offer. The lambda holds this, so it must not outlive the fixture.
    EngineGetter Getter() {
        return [this](const char* name) {
            asked.push_back(name);
            const auto it = engineValues.find(name);
            return it == engineValues.end() ? std::string() : it->second;
        };
    }
    EngineSetter Setter() {
        return [this](const char* name, const std::string& text) { sent.emplace_back(name, text); };
    }
    // Returns the first value sent under a name, so a test that applies twice must clear sent in
    // between. The marker text keeps "never sent" distinct from "sent as an empty string".
    std::string Sent(const std::string& name) const {
        for (const auto& [n, t] : sent)
            if (n == name) return t;
        return "<not sent>";
    }
    // cfg.ini as Python's configparser reads it: "section.key=value" lines.
    std::map<std::string, std::string> ReadBack() const {
        // Without optionxform=str configparser would lower-case the keys, and a lookup such as
        // Log.SaveType would miss. interpolation=None keeps a percent sign in a value literal. The
        // single quotes pass the path to the shell as one argument.
        const std::string command =
            "python3 -c \"import configparser,sys\nc=configparser.ConfigParser(interpolation=None)\n"
            "c.optionxform=str\nc.read(sys.argv[1])\n"
            "[print(s+'.'+k+'='+v) for s in c.sections() for k,v in c[s].items()]\" '" + Ini().string() + "'";
        std::map<std::string, std::string> out;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe) return out;
        // Must hold a whole output line, or fgets would split it and the tail would be lost or
        // taken for another key. The longest one here is the LogDir of 309 characters.
        char line[1024];
        while (fgets(line, sizeof line, pipe)) {
            std::string text(line);
            if (!text.empty() && text.back() == '\n') text.pop_back();
            // Splits at the first equals sign, so a value may itself contain one.
            const auto eq = text.find('=');
            if (eq != std::string::npos) out[text.substr(0, eq)] = text.substr(eq + 1);
        }
        // pclose waits for the interpreter and gives its exit status, so a file configparser
        // rejects is reported here and not just as missing keys.
        EXPECT_EQ(pclose(pipe), 0) << "configparser could not read cfg.ini";
        return out;
    }

    TempFolder dir;
    std::map<std::string, std::string> engineValues;
    std::vector<std::string> asked;
    std::vector<std::pair<std::string, std::string>> sent;
};

TEST_F(StationPageTest, LoadTakesTheEngineWhereTheFileGivesTheDefault) {
    // The file and the engine disagree on SaveType, LogDir, PLCIP and the port count, which shows
    // who wins; LogLevel, DataDir, StationID, IsAlarm and WarnLanguage are left out of the file so
    // that the engine has to supply them.
    Write("cfg.ini", "[Log]\nSaveType=3\nLogDir=/data/log\nIsTestContinual=Yes\nCustomcomm=Yes\nPLCIP=10.0.0.1\n"
                     "[DeviceNum]\nJigMax=1\nPortMax=8\n");
    engineValues = {{"SavaDataType", "1"}, {"LogLevel", "2"},      {"LogDir", "/engine/log"},
                    {"DataDir", "/engine/data"}, {"StationID", "OQC"}, {"IsAlarm", "1"},
                    {"WarnLanguage", "2"},       {"DevPortNum", "4"},  {"PLCIP", "1.1.1.1"}};
    const LoadedSettings loaded = LoadStationSettings(Ini(), Getter());
    const StationValues& v = loaded.values;
    EXPECT_EQ(v.saveType, 3);            // from the file
    EXPECT_EQ(v.logLevel, 2);            // missing: the engine's
    EXPECT_EQ(v.logDir, "/data/log");
    EXPECT_EQ(v.dataDir, "/engine/data");
    EXPECT_EQ(v.stationId, "OQC");
    // The Yes/No fields hold a list position, not a truth value: 0 is Yes and 1 is No. The file's
    // "Yes" here and the engine's "1" for isAlarm therefore both load as 0.
    EXPECT_EQ(v.isTestContinual, 0);
    EXPECT_EQ(v.isAlarm, 0);             // "error" in the file: the engine's "1"
    EXPECT_EQ(v.customComm, 0);
    EXPECT_EQ(v.plcIp, "10.0.0.1");
    EXPECT_EQ(v.warnLanguage, 2);
    EXPECT_EQ(loaded.storedPort, 8);     // 16 is the default, 8 is not
    // Selections count from zero while the stored numbers count from one: port count 8 is entry 7,
    // and JigMax=1 is entry 0.
    EXPECT_EQ(v.portSelection, 7);
    EXPECT_EQ(v.jigSelection, 0);
}

// A selection of -1 means the stored number has no entry in the list. Applying it must count as
// "no change", otherwise pressing OK would overwrite a number the page could not even show.
TEST_F(StationPageTest, StoredNumbersTheListsCannotShowLeaveNoSelectionAndStayUnchanged) {
    Write("cfg.ini", "[DeviceNum]\nJigMax=3\nPortMax=18\n");
    const LoadedSettings loaded = LoadStationSettings(Ini(), Getter());
    EXPECT_EQ(loaded.values.jigSelection, -1);
    EXPECT_EQ(loaded.values.portSelection, -1);
    bool asked = false;
    // The loaded values go back unedited, so the confirmation callback must not run. It answers
    // true so that a wrongly asked question would also show up as a restart.
    const ApplyResult result = ApplyStationValues(loaded.values, loaded, Ini(), Setter(), [&] {
        asked = true;
        return true;
    });
    EXPECT_FALSE(asked);
    EXPECT_FALSE(result.restart);
    EXPECT_EQ(Sent("DevJigNum"), "<not sent>");
    EXPECT_EQ(ReadBack()["DeviceNum.JigMax"], "3");
    EXPECT_EQ(ReadBack()["DeviceNum.PortMax"], "18");
}

TEST_F(StationPageTest, OkChecks) {
    // One edit to otherwise acceptable values, with the text OK should refuse it with; an empty
    // refusal means accepted.
    struct Case {
        const char* name;
        std::function<void(StationValues&)> change;
        std::string refusal;
    };
    const std::vector<Case> cases = {
        {"plain", [](StationValues&) {}, ""},
        {"double slash in data folder", [](StationValues& v) { v.dataDir = "/data//x"; }, kDirCharsText},
        {"colon in log folder", [](StationValues& v) { v.logDir = "/log:x"; }, kDirCharsText},
        {"star at the start", [](StationValues& v) { v.logDir = "/*"; }, kDirCharsText},
        {"quote", [](StationValues& v) { v.dataDir = "/a\"b"; }, kDirCharsText},
        {"slash in station", [](StationValues& v) { v.stationId = "A/B"; }, kFileCharsText},
        {"backslash in station", [](StationValues& v) { v.stationId = "A\\B"; }, kFileCharsText},
        {"bar in station", [](StationValues& v) { v.stationId = "A|B"; }, kFileCharsText},
        {"plc letters when off", [](StationValues& v) { v.plcIp = "abc"; v.plcPort = "x"; }, ""},
        {"plc port letters", [](StationValues& v) { v.customComm = 0; v.plcIp = "1.2.3.4"; v.plcPort = "50a"; }, kPortErrText},
        {"plc three parts", [](StationValues& v) { v.customComm = 0; v.plcIp = "1.2.3"; v.plcPort = "502"; }, kIpErrText},
        {"plc letters in ip", [](StationValues& v) { v.customComm = 0; v.plcIp = "1.2.3.x"; v.plcPort = "502"; }, kIpErrText},
        {"plc any digits pass", [](StationValues& v) { v.customComm = 0; v.plcIp = "999.0.300.1"; v.plcPort = "502"; }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StationValues v;
        // The folders start as valid absolute paths, so a refusal can come only from the edit
        // under test.
        v.logDir = "/var/log/zenta";
        v.dataDir = "/var/data";
        c.change(v);
        // CheckStationValues takes the values by reference and may rewrite the folders, so a copy
        // is needed to show that a refusal leaves the log folder as typed.
        const StationValues before = v;
        EXPECT_EQ(CheckStationValues(v, dir.Path()), c.refusal);
        if (!c.refusal.empty()) EXPECT_EQ(v.logDir, before.logDir);
    }
}

TEST_F(StationPageTest, RelativeOrEmptyFoldersBecomeTheProgramFolder) {
    StationValues v;
    v.logDir = "";
    // This path does not start with a slash, so it counts as relative on Linux. It is replaced
    // rather than refused, although a colon in an absolute path such as /log:x is refused.
    v.dataDir = "C:\\data";
    ASSERT_EQ(CheckStationValues(v, dir.Path()), "");
    EXPECT_EQ(v.logDir, dir.Path().string());
    EXPECT_EQ(v.dataDir, dir.Path().string());
}

TEST_F(StationPageTest, OkWritesEveryEditedKeyAndSendsEveryValueWhole) {
    // CustomKey is unknown to the page and must survive the rewrite of its section.
    Write("cfg.ini", "[DeviceNum]\nRefPort=0\nJigMax=1\nPortMax=16\n[Log]\nCustomKey=kept\n");
    LoadedSettings loaded = LoadStationSettings(Ini(), Getter());
    StationValues v = loaded.values;
    v.saveType = 4;
    v.logLevel = 1;
    // 9 characters plus 300 make 309, so a cut at 259 bytes in either the file or the engine call
    // would fail the comparisons below.
    v.logDir = "/var/log/" + std::string(300, 'l');   // longer than the old 259-byte cut
    v.dataDir = "/var/data";
    v.stationId = "FT";
    v.material = "M-1";
    v.repeatMax = "5";
    v.isTestContinual = 0;
    v.customComm = 0;
    v.plcIp = "192.168.0.10";
    v.plcPort = "502";
    v.qrEnable = 0;
    v.warnLanguage = 1;
    // The check runs before the apply because it may still change the folders; what is written and
    // sent is the checked version.
    ASSERT_EQ(CheckStationValues(v, dir.Path()), "");
    // Jig and port are untouched, so restart stays false even though the callback would agree.
    const ApplyResult result = ApplyStationValues(v, loaded, Ini(), Setter(), [] { return true; });
    EXPECT_FALSE(result.restart);

    auto ini = ReadBack();
    // The file stores words where the page holds positions: isTestContinual 0 becomes "Yes", and
    // warnLanguage 1 becomes the language's name.
    const std::map<std::string, std::string> expected = {
        {"Log.SaveType", "4"},          {"Log.LogDir", v.logDir},       {"Log.DataDir", "/var/data"},
        {"Log.StationID", "FT"},        {"Log.MaterialNumber", "M-1"},  {"Log.IsTestContinual", "Yes"},
        {"Log.Customcomm", "Yes"},      {"Log.PLCIP", "192.168.0.10"},  {"Log.PLCPORT", "502"},
        {"Log.IsAlarm", "No"},          {"Log.IsEnable", "Yes"},        {"Log.WarnLanguage", "Simplified Chinese"},
        {"Log.CustomKey", "kept"},      {"QRCode.QRCodePattern", ""},   {"QRCode.QRCodeLen", ""},
        {"RunLogInfo.LogLevel", "1"},   {"DeviceNum.RefPort", "0"},     {"DeviceNum.JigMax", "1"},
        {"DeviceNum.PortMax", "16"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(ini[key], value) << key;

    // The engine has its own names and forms for the same settings. The material goes to the file
    // as MaterialNumber but is sent as ItemNumber, and IsTestContinual is "Yes" in the file but
    // "1" here, while CustomComm is sent as "Yes".
    EXPECT_EQ(Sent("LogDir"), v.logDir);
    EXPECT_EQ(Sent("DataDir"), "/var/data");
    EXPECT_EQ(Sent("RepeatMax"), "5");
    EXPECT_EQ(Sent("ItemNumber"), "M-1");
    EXPECT_EQ(Sent("CustomComm"), "Yes");
    EXPECT_EQ(Sent("IsTestContinual"), "1");
    EXPECT_EQ(Sent("IsUnplugMdlPoweroff"), "0");
    EXPECT_EQ(Sent("IsAlarm"), "0");
    EXPECT_EQ(Sent("QRIsEnable"), "1");
    EXPECT_EQ(Sent("WarnLanguage"), "1");
    EXPECT_EQ(Sent("SavaDataType"), "4");
    EXPECT_EQ(Sent("LogLevel"), "1");
    // An unchanged jig count is not sent, unlike the other settings.
    EXPECT_EQ(Sent("DevJigNum"), "<not sent>");
}

TEST_F(StationPageTest, JigPortChangeConfirmedOrCancelled) {
    for (const bool confirm : {false, true}) {
        SCOPED_TRACE(confirm);
        SetUp();
        // Sent() finds the oldest entry, so values from the cancelled pass would hide those of the
        // confirmed one.
        sent.clear();
        LoadedSettings loaded = LoadStationSettings(Ini(), Getter());
        StationValues v = loaded.values;
        // The file says 16, which is entry 15; moving to entry 3 asks for 4 ports and so triggers
        // the question.
        v.portSelection = 3;   // DUT=4
        v.logDir = v.dataDir = dir.Path().string();
        int questions = 0;
        const ApplyResult result = ApplyStationValues(v, loaded, Ini(), Setter(), [&] {
            ++questions;
            return confirm;
        });
        EXPECT_EQ(questions, 1);
        EXPECT_EQ(result.restart, confirm);
        // Cancelling holds back only the port count, in the engine and in the file alike.
        EXPECT_EQ(Sent("DevPortNum"), confirm ? "4" : "<not sent>");
        EXPECT_EQ(Sent("LogLevel"), "0") << "the other settings are sent either way";
        EXPECT_EQ(ReadBack()["DeviceNum.PortMax"], confirm ? "4" : "16");
    }
}

// The reset clears the [User] counters and deletes device.xml, but the last address and its offset
// must stay, since losing them would lose the place reached in the address range.
TEST_F(StationPageTest, JigPortResetKeepsTheBdAddressState) {
    Write("rsc.ini", "[BdAddress]\nFinalAddr=C0:FF:EE:00:00:20\nFinalOffset=16\n[User]\nPass0=5\nTotal0=9\n");
    Write("device.xml", "<Devices/>");
    ResetAfterJigPortChange(dir.Path());
    const fs::path rsc = dir.Path() / "rsc.ini";
    EXPECT_EQ(platform::profile::GetString(rsc, "BdAddress", "FinalAddr", ""), "C0:FF:EE:00:00:20");
    EXPECT_EQ(platform::profile::GetString(rsc, "BdAddress", "FinalOffset", ""), "16");
    EXPECT_TRUE(platform::profile::GetKeys(rsc, "User").empty());
    EXPECT_FALSE(fs::exists(dir.Path() / "device.xml"));
}

} // namespace
} // namespace host
