#include "host/StationPage.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include <fmt/format.h>

#include "Common/GlobalFun.h"
#include "host/HostCommands.h"
#include "platform/Profile.h"

namespace host {
namespace fs = std::filesystem;
namespace pf = platform::profile;

const char* const kSaveTypeNames[5] = {"Save None", "Save All", "Save Fail", "Save All + ZIP", "Save Fail + ZIP"};
const char* const kLogLevelNames[3] = {"Error", "Info", "Close"};
const char* const kWarnLanguageNames[3] = {"English", "Simplified Chinese", "Traditional Chinese"};

namespace {

constexpr int kNoInt = -1;   // "missing": the engine's value is asked

int ReadIntWithFallback(const fs::path& ini, const char* section, const char* key, int def, const char* name,
                        const EngineGetter& engine) {
    int value = pf::GetInt(ini, section, key, def);
    if (value == def) {
        const std::string answer = engine(name);
        if (!answer.empty()) value = DecStrToInt(answer);
    }
    return value;
}

std::string ReadStringWithFallback(const fs::path& ini, const char* section, const char* key, const char* def,
                                   const char* name, const EngineGetter& engine) {
    std::string value = pf::GetString(ini, section, key, def);
    if (value == def) {
        const std::string answer = engine(name);
        if (!answer.empty()) value = answer;
    }
    return value;
}

bool IsYes(const std::string& text) { return text == "Yes" || text == "1"; }

int ReadYesNoWithFallback(const fs::path& ini, const char* section, const char* key, const char* def,
                          const char* name, const EngineGetter& engine) {
    const std::string text = pf::GetString(ini, section, key, def);
    int index = text == "Yes" ? 0 : 1;
    if (text == "error") {
        const std::string answer = engine(name);
        if (!answer.empty()) index = IsYes(answer) ? 0 : 1;
    }
    return index;
}

int Clamp(int value, int count) { return value >= 0 && value < count ? value : 0; }

bool AllDigits(const std::string& text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); });
}

bool HasDirChar(const std::string& text) {
    return text.find_first_of(":*?\"<>|") != std::string::npos || text.find("//") != std::string::npos;
}

const char* YesNo(int index) { return index == 0 ? "Yes" : "No"; }

} // namespace

LoadedSettings LoadStationSettings(const fs::path& ini, const EngineGetter& engine) {
    LoadedSettings out;
    StationValues& v = out.values;
    v.saveType = Clamp(ReadIntWithFallback(ini, "Log", "SaveType", kNoInt, "SavaDataType", engine), 5);
    v.logLevel = Clamp(ReadIntWithFallback(ini, "RunLogInfo", "LogLevel", kNoInt, "LogLevel", engine), 3);
    v.logDir = ReadStringWithFallback(ini, "Log", "LogDir", "error", "LogDir", engine);
    v.dataDir = ReadStringWithFallback(ini, "Log", "DataDir", "error", "DataDir", engine);
    v.qrPattern = ReadStringWithFallback(ini, "QRCode", "QRCodePattern", "", "QRCodePatter", engine);
    v.qrLen = ReadStringWithFallback(ini, "QRCode", "QRCodeLen", "", "QRCodeLen", engine);
    v.stationId = ReadStringWithFallback(ini, "Log", "StationID", "", "StationID", engine);
    v.material = ReadStringWithFallback(ini, "Log", "MaterialNumber", "", "ItemNumber", engine);
    v.isTestContinual = ReadYesNoWithFallback(ini, "Log", "IsTestContinual", "error", "IsTestContinual", engine);
    v.customComm = ReadYesNoWithFallback(ini, "Log", "Customcomm", "No", "CustomComm", engine);
    v.plcIp = ReadStringWithFallback(ini, "Log", "PLCIP", "", "PLCIP", engine);
    v.plcPort = ReadStringWithFallback(ini, "Log", "PLCPORT", "", "PLCPORT", engine);
    v.isAlarm = ReadYesNoWithFallback(ini, "Log", "IsAlarm", "error", "IsAlarm", engine);
    v.qrEnable = ReadYesNoWithFallback(ini, "Log", "IsEnable", "No", "QRIsEnable", engine);
    const std::string language = ReadStringWithFallback(ini, "Log", "WarnLanguage", "English", "WarnLanguage", engine);
    v.warnLanguage = AllDigits(language) ? Clamp(DecStrToInt(language), 3) : WarnLanguageIndex(language);
    out.storedJig = ReadIntWithFallback(ini, "DeviceNum", "JigMax", 1, "DevJigNum", engine);
    out.storedPort = ReadIntWithFallback(ini, "DeviceNum", "PortMax", 16, "DevPortNum", engine);
    v.jigSelection = out.storedJig >= 1 && out.storedJig <= kJigEntries ? out.storedJig - 1 : -1;
    v.portSelection = out.storedPort >= 1 && out.storedPort <= kPortEntries ? out.storedPort - 1 : -1;
    return out;
}

std::string CheckStationValues(StationValues& values, const fs::path& programDir) {
    StationValues checked = values;
    for (std::string* folder : {&checked.logDir, &checked.dataDir})
        if (folder->empty() || folder->front() != '/') *folder = programDir.string();
    if (HasDirChar(checked.logDir) || HasDirChar(checked.dataDir)) return kDirCharsText;
    if (checked.stationId.find_first_of(":*?\"<>|\\/") != std::string::npos) return kFileCharsText;
    if (checked.customComm == 0) {
        if (!AllDigits(checked.plcPort)) return kPortErrText;
        std::vector<std::string> parts;
        SplitString(checked.plcIp, ".", parts);
        if (parts.size() != 4 || !std::all_of(parts.begin(), parts.end(), AllDigits)) return kIpErrText;
    }
    values = checked;
    return {};
}

ApplyResult ApplyStationValues(const StationValues& v, const LoadedSettings& loaded, const fs::path& ini,
                               const EngineSetter& engine, const std::function<bool()>& confirmJigPort) {
    ApplyResult result;
    // A stored number that the lists cannot show leaves no selection: it is
    // kept, never replaced by whatever an empty list would give.
    const bool jigChanged = v.jigSelection >= 0 && v.jigSelection + 1 != loaded.storedJig;
    const bool portChanged = v.portSelection >= 0 && v.portSelection + 1 != loaded.storedPort;
    if ((jigChanged || portChanged) && v.jigSelection >= 0 && v.portSelection >= 0 && confirmJigPort()) {
        const std::string jig = fmt::format("{}", v.jigSelection + 1);
        const std::string port = fmt::format("{}", v.portSelection + 1);
        engine("DevJigNum", jig);
        engine("DevPortNum", port);
        pf::WriteStrings(ini, "DeviceNum", {{"JigMax", jig}, {"PortMax", port}});
        result.restart = true;
    }
    const std::string warn = kWarnLanguageNames[Clamp(v.warnLanguage, 3)];
    pf::WriteStrings(ini, "Log",
                     {{"SaveType", fmt::format("{}", v.saveType)},
                      {"LogDir", v.logDir},
                      {"DataDir", v.dataDir},
                      {"StationID", v.stationId},
                      {"MaterialNumber", v.material},
                      {"IsTestContinual", YesNo(v.isTestContinual)},
                      {"Customcomm", YesNo(v.customComm)},
                      {"PLCIP", v.plcIp},
                      {"PLCPORT", v.plcPort},
                      {"IsAlarm", YesNo(v.isAlarm)},
                      {"IsEnable", YesNo(v.qrEnable)},
                      {"WarnLanguage", warn}});
    pf::WriteStrings(ini, "QRCode", {{"QRCodePattern", v.qrPattern}, {"QRCodeLen", v.qrLen}});
    pf::WriteString(ini, "RunLogInfo", "LogLevel", fmt::format("{}", v.logLevel));

    engine("DataDir", v.dataDir);
    engine("LogDir", v.logDir);
    engine("QRCodePatter", v.qrPattern);
    engine("QRCodeLen", v.qrLen);
    engine("RepeatMax", v.repeatMax);
    engine("StationID", v.stationId);
    engine("ItemNumber", v.material);
    engine("CustomComm", YesNo(v.customComm));
    engine("PLCIP", v.plcIp);
    engine("PLCPORT", v.plcPort);
    engine("IsTestContinual", v.isTestContinual == 0 ? "1" : "0");
    engine("IsUnplugMdlPoweroff", "0");
    engine("IsAlarm", v.isAlarm == 0 ? "1" : "0");
    engine("QRIsEnable", v.qrEnable == 0 ? "1" : "0");
    engine("WarnLanguage", fmt::format("{}", Clamp(v.warnLanguage, 3)));
    engine("SavaDataType", fmt::format("{}", v.saveType));
    engine("LogLevel", fmt::format("{}", v.logLevel));
    return result;
}

void ResetAfterJigPortChange(const fs::path& programDir) {
    const fs::path rsc = programDir / "rsc.ini";
    std::error_code ec;
    if (fs::exists(rsc, ec)) {
        std::lock_guard lock(pf::FileLock(rsc));
        for (const std::string& key : pf::GetKeys(rsc, "User")) pf::DeleteKey(rsc, "User", key);
    }
    fs::remove(programDir / "device.xml", ec);
}

} // namespace host
