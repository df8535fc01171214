#pragma once
// The engine's run configuration from the files of a program folder: the
// configuration model as the dialog opens it (pages' defaults, the folder
// picks, OfflineUICfg.xml), the settings no page holds from cfg.ini
// [RunConfig], and the project files the pages name. README "Run
// configuration" has the table of every setting and its source.
#include <filesystem>
#include <string_view>

#include "config/ConfigModel.h"
#include "engine/RunConfigSource.h"

namespace config {

// cfg.ini section of the settings no page holds.
inline constexpr std::string_view kRunConfigSection = "RunConfig";
// The UART firmware's own folder: one .bin (the last by name when several).
inline constexpr std::string_view kUartFirmwareFolder = "OtherOptions/FW_UART";
// The station item table's station.
inline constexpr std::string_view kItemTableStation = "MT";

// The run configuration of a model already loaded for programDir.
RunConfig MapRunConfig(const ConfigModel& model, const std::filesystem::path& programDir);

// Loads the model from programDir (as the dialog opens it) and maps it.
// Never null: without OfflineUICfg.xml the pages' defaults and the folder
// picks stand.
RunConfigPtr LoadRunConfig(const std::filesystem::path& programDir);

// Installs LoadRunConfig as the engine's provider.
void InstallRunConfigProvider();

} // namespace config
