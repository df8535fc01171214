#pragma once
// Loading and keeping the station settings of cfg.ini. The settings
// themselves are the process-wide ones of LibGlobals.
#include <filesystem>
#include <string>
#include <string_view>

#include "Common/LibGlobals.h"

// Replaces the settings with what cfg.ini holds (defaults for missing keys).
void LoadLogSettings();
// A copy of the current settings.
StationSettings CurrentSettings();

// <program folder>/cfg.ini
std::filesystem::path CfgIniPath();
// A folder setting as a path: backslashes become '/'.
std::string NormaliseFolderText(std::string_view text);

// "English" 0, "Simplified Chinese" 1, "Traditional Chinese" 2, else 0.
int GetLanguageIndex(std::string_view name);
std::string LanguageName(int index);
