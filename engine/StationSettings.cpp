/*
 * Reads cfg.ini from the program folder into one fresh settings record and hands it to LibGlobals
 * whole, after the last key is read. CurrentSettings fetches it from there, so editing the file
 * changes nothing until LoadLogSettings runs again. The other helpers convert folder text and
 * translate between language names and indexes.
 */
#include "engine/StationSettings.h"

#include <algorithm>

#include "platform/Paths.h"
#include "platform/Profile.h"

namespace {

constexpr std::string_view kLog = "Log";
constexpr std::string_view kQrCode = "QRCode";

std::string ReadText(const std::filesystem::path& ini, std::string_view section,
                     std::string_view key, std::string_view fallback) {
    return platform::profile::GetString(ini, section, key, fallback);
}

} // namespace

void LoadLogSettings() {
    const auto ini = CfgIniPath();
    const std::string programDir = platform::ProgramDir().string();
    StationSettings s;
    s.CfgIniPath = ini.string();
    // The fallback passes through the same conversion, so configured and default folders have one
    // form: D:\logs\a becomes D:/logs/a, with no slash added at the end.
    s.LogDir = NormaliseFolderText(ReadText(ini, kLog, "LogDir", programDir));
    s.DataDir = NormaliseFolderText(ReadText(ini, kLog, "DataDir", programDir));
    s.WarnLanguage = ReadText(ini, kLog, "WarnLanguage", "English");
    s.QRCodeLen = ReadText(ini, kQrCode, "QRCodeLen", "");
    s.QRCodePattern = ReadText(ini, kQrCode, "QRCodePattern", "");
    s.IsTestContinual = ReadText(ini, kLog, "IsTestContinual", "No");
    s.IsAlarm = ReadText(ini, kLog, "IsAlarm", "No");
    s.IsEnable = ReadText(ini, kLog, "IsEnable", "No");
    s.StationID = ReadText(ini, kLog, "StationID", "");
    s.MaterialNumber = ReadText(ini, kLog, "MaterialNumber", "");
    // Stays text: the run start and the test manager compare it with exactly "Yes", so "yes"
    // leaves the PLC path off.
    s.Customcomm = ReadText(ini, kLog, "Customcomm", "No");
    s.PLCIP = ReadText(ini, kLog, "PLCIP", "");
    s.PLCPORT = ReadText(ini, kLog, "PLCPORT", "");
    s.SaveType = platform::profile::GetInt(ini, kLog, "SaveType", 0);
    LibGlobals::Instance().SetSettings(s);
}

StationSettings CurrentSettings() { return LibGlobals::Instance().Settings(); }

std::filesystem::path CfgIniPath() { return platform::ProgramDir() / "cfg.ini"; }

std::string NormaliseFolderText(std::string_view text) {
    std::string out(text);
    std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

// The match is exact, including case; an unknown name gives 0, which LanguageName turns into
// "English".
int GetLanguageIndex(std::string_view name) {
    if (name == "Simplified Chinese") return 1;
    if (name == "Traditional Chinese") return 2;
    return 0;
}

std::string LanguageName(int index) {
    if (index == 1) return "Simplified Chinese";
    if (index == 2) return "Traditional Chinese";
    return "English";
}
