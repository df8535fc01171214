#include "testing/LoggerSettings.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <system_error>

#include "Common/GlobalFun.h"
#include "platform/Profile.h"

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kLog = "Log";
constexpr std::string_view kQrCode = "QRCode";

std::string FolderText(std::string text) {
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// A key without a fixed default: nothing when it is missing.
std::optional<std::string> Optional(const fs::path& ini, std::string_view section, std::string_view key) {
    const auto& keys = platform::profile::GetKeys(ini, section);
    const bool present = std::any_of(keys.begin(), keys.end(), [&](const std::string& k) {
        return k.size() == key.size() &&
               std::equal(k.begin(), k.end(), key.begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    });
    if (!present)
        return std::nullopt;
    return platform::profile::GetString(ini, section, key, "");
}

void Assign(std::string& setting, const std::optional<std::string>& value) {
    if (value)
        setting = *value;
}

void SetDefaultsWithoutFile(StationSettings& s, const std::string& programDir) {
    s.LogDir = programDir;
    s.DataDir = programDir;
    s.SaveType = 0;
    s.IsTestContinual = "No";
    s.WarnLanguage = "English";
    s.IsAlarm = "No";
    s.IsEnable = "No";
}

} // namespace

void LoadLoggerSettings(const fs::path& cfgIni, const std::string& programDir) {
    std::error_code ec;
    if (!fs::is_regular_file(cfgIni, ec)) {
        LibGlobals::Instance().UpdateSettings([&](StationSettings& s) {
            s.CfgIniPath = cfgIni.string();
            SetDefaultsWithoutFile(s, programDir);
        });
        return;
    }
    using platform::profile::GetInt;
    using platform::profile::GetString;
    StationSettings read;
    read.LogDir = FolderText(GetString(cfgIni, kLog, "LogDir", programDir));
    read.DataDir = FolderText(GetString(cfgIni, kLog, "DataDir", programDir));
    read.SaveType = GetInt(cfgIni, kLog, "SaveType", 0);
    const auto qrPattern = Optional(cfgIni, kQrCode, "QRCodePattern");
    const auto qrLen = Optional(cfgIni, kQrCode, "QRCodeLen");
    read.IsTestContinual = GetString(cfgIni, kLog, "IsTestContinual", "No");
    read.WarnLanguage = GetString(cfgIni, kLog, "WarnLanguage", "English");
    read.IsAlarm = GetString(cfgIni, kLog, "IsAlarm", "No");
    read.IsEnable = GetString(cfgIni, kLog, "IsEnable", "No");
    const auto stationId = Optional(cfgIni, kLog, "StationID");
    const auto material = Optional(cfgIni, kLog, "MaterialNumber");
    const auto customComm = Optional(cfgIni, kLog, "Customcomm");
    const auto plcIp = Optional(cfgIni, kLog, "PLCIP");
    const auto plcPort = Optional(cfgIni, kLog, "PLCPORT");
    LibGlobals::Instance().UpdateSettings([&](StationSettings& s) {
        s.CfgIniPath = cfgIni.string();
        s.LogDir = read.LogDir;
        s.DataDir = read.DataDir;
        s.SaveType = read.SaveType;
        Assign(s.QRCodePattern, qrPattern);
        Assign(s.QRCodeLen, qrLen);
        s.IsTestContinual = read.IsTestContinual;
        s.WarnLanguage = read.WarnLanguage;
        s.IsAlarm = read.IsAlarm;
        s.IsEnable = read.IsEnable;
        Assign(s.StationID, stationId);
        Assign(s.MaterialNumber, material);
        Assign(s.Customcomm, customComm);
        Assign(s.PLCIP, plcIp);
        Assign(s.PLCPORT, plcPort);
    });
}

ELogerSettings ELogerSettingsFrom(const StationSettings& settings) {
    ELogerSettings s;
    s.logDir = PathFromText(settings.LogDir);
    s.dataDir = PathFromText(settings.DataDir);
    s.stationId = settings.StationID;
    s.saveType = settings.SaveType;
    return s;
}
