#pragma once
// Process-wide objects of the engine library: the station settings shared by
// the host's thread, the device manager and the port sequences; the crash
// report's file name; the configuration dialog's value store; the test-item
// table.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The station settings of cfg.ini (members named by their keys). Texts are
// empty and SaveType 0 until a loader fills them.
struct StationSettings {
    std::string CfgIniPath;
    std::string LogDir;
    std::string DataDir;
    std::string QRCodePattern;
    std::string QRCodeLen;
    std::string IsTestContinual;
    std::string WarnLanguage;
    std::string IsAlarm;
    std::string IsEnable;
    std::string StationID;
    std::string MaterialNumber;
    std::string Customcomm;
    std::string PLCIP;
    std::string PLCPORT;
    std::int32_t SaveType = 0;
};

// Shared strings are read as copies taken under one lock, so a reader never
// sees a text half-written by another thread.
class LibGlobals {
public:
    static LibGlobals& Instance();

    StationSettings Settings() const;
    void SetSettings(const StationSettings& settings);
    // Changes several settings as one step (a loader, a host value). The
    // change runs under the lock: it must not call back into LibGlobals.
    void UpdateSettings(const std::function<void(StationSettings&)>& change);

    std::string CrashDumpFileName() const;
    void SetCrashDumpFileName(const std::string& name);

    // Engine-wide test-item table (name -> value).
    void SetTestItem(const std::string& name, std::int32_t value);
    std::optional<std::int32_t> TestItem(const std::string& name) const;

    // Back to the state of a fresh load (tests).
    void Reset();

private:
    LibGlobals() = default;

    mutable std::mutex mutex_;
    StationSettings settings_;
    std::string crashDumpFileName_;
    std::map<std::string, std::int32_t> testItems_;
};

// The configuration dialog's value store: key -> value, and the keys in the
// order they were stored. Used by the dialog's thread only.
extern std::map<std::string, std::string> g_mapDlgValues;
extern std::vector<std::string> g_vecDlgCtrlNames;
