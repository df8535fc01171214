#pragma once
// The station settings page without its widgets: what it loads from cfg.ini
// (the engine's value where the file gives the default), the checks of OK,
// and what OK writes to cfg.ini and sends to the engine.
#include <filesystem>
#include <functional>
#include <string>

namespace host {

inline constexpr const char* kDirCharsText = "Directory can't contain any of following characters :*?\"<>|\\";
inline constexpr const char* kFileCharsText = "The name of file can't contain any of following characters :*?\"<>|\\";
inline constexpr const char* kPortErrText = "The port is err";
inline constexpr const char* kIpErrText = "The ip is err";
inline constexpr const char* kJigPortQuestion =
    "Do you want to change Jig & Port number?\nIf \"OK\", this program will be restarted immediately";
inline constexpr int kPortEntries = 17;   // "DUT=1" .. "DUT=17"
inline constexpr int kJigEntries = 1;     // "Jig=1"

// Combo indexes: Yes/No combos 0 "Yes", 1 "No".
struct StationValues {
    int saveType = 0;        // 0..4
    int logLevel = 0;        // 0..2
    std::string logDir, dataDir, repeatMax;
    std::string qrPattern, qrLen, stationId, material, plcIp, plcPort;
    int isTestContinual = 1;
    int customComm = 1;
    int isAlarm = 1;
    int qrEnable = 1;
    int warnLanguage = 0;    // 0 English, 1 Simplified, 2 Traditional Chinese
    int jigSelection = -1;   // -1: the stored number is not in the list
    int portSelection = -1;
};

using EngineGetter = std::function<std::string(const char* name)>;
using EngineSetter = std::function<void(const char* name, const std::string& text)>;

struct LoadedSettings {
    StationValues values;
    int storedJig = 1;
    int storedPort = 16;
};

LoadedSettings LoadStationSettings(const std::filesystem::path& cfgIni, const EngineGetter& engine);

// The checks of OK in their order; folders that are empty or not absolute
// become the program folder. Returns the message of the first refusal
// (values then unchanged) or an empty text.
std::string CheckStationValues(StationValues& values, const std::filesystem::path& programDir);

struct ApplyResult {
    bool restart = false;   // jig or port number changed and confirmed
};

// What OK does after the checks passed: the jig/port question (confirm
// returns true for OK) and its writes, every edited key into cfg.ini, every
// value to the engine.
ApplyResult ApplyStationValues(const StationValues& values, const LoadedSettings& loaded,
                               const std::filesystem::path& cfgIni, const EngineSetter& engine,
                               const std::function<bool()>& confirmJigPort);

// After a confirmed jig/port change, before the new copy starts: the pass
// counters ([User] of rsc.ini) and device.xml go; the rest of rsc.ini (the
// BD address state) stays.
void ResetAfterJigPortChange(const std::filesystem::path& programDir);

extern const char* const kSaveTypeNames[5];
extern const char* const kLogLevelNames[3];
extern const char* const kWarnLanguageNames[3];

} // namespace host
