#pragma once
// The result logger's own reading of cfg.ini into the process-wide station
// settings (run each time a port's logger is set up).
#include <filesystem>
#include <string>

#include "Common/LibGlobals.h"

// Without cfg.ini: both folders become the program folder, SaveType 0 and
// the four yes/no and language texts their defaults; the other settings
// stay. With it: every key the logger reads, with its default; the keys
// without a fixed default keep their value when they are missing.
void LoadLoggerSettings(const std::filesystem::path& cfgIni, const std::string& programDir);

// What a logger needs of the station settings at the moment it writes.
struct ELogerSettings {
    std::filesystem::path logDir;
    std::filesystem::path dataDir;
    std::string stationId;
    std::int32_t saveType = 0;
};

ELogerSettings ELogerSettingsFrom(const StationSettings& settings);
