#pragma once
// The run configuration: everything a run takes from the station's
// configuration (named firmware images, programming and chip-step settings,
// project files, BD address source, station, item table), as one immutable
// snapshot. The engine holds the current one behind a lock and replaces it
// whole; a run keeps the snapshot it took at its start.
//
// The engine does not read the configuration's files itself: the layer that
// owns them installs a provider (SetRunConfigProvider), as the testing layer
// installs the port testers. The engine asks it at Init and whenever the
// configuration dialog closes. Without a provider (or when it gives
// nothing) the engine builds the snapshot from its own members, which a
// caller may set directly.
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/LogicLayer.h"
#include "engine/ProjectFiles.h"
#include "engine/TestFile.h"

struct RunConfig {
    // Where the snapshot came from, for the system log.
    std::string origin;

    // The named images "UARTTestFile", "DMWTestFile", "EncryptTestFile"
    // (TestFile::m_strName); a missing one is absent.
    std::vector<TestFile> namedImages;
    stProgramSettings program;
    stChipStepSettings chipSteps;
    std::vector<TestFile> flashData;
    std::vector<TestFile> customerFirmware;
    // Custom firmware: the local list the configuration names (file names,
    // in list order) and whether a run programs it from the PC.
    bool localCustom = false;
    std::vector<std::string> localCustomNames;
    std::vector<std::pair<std::string, std::uint32_t>> customRanges;
    // Per firmware kind: the 40-byte start descriptors of the firmware
    // records (empty optional: no record).
    std::array<std::vector<std::optional<std::array<std::uint8_t, 40>>>, 2> firmwareRecords;

    // Settings-record values.
    std::string station = "IQC";          // eFuse is burnt only at "OQC"
    std::string chipMode = "C0";          // "C4": SWD must stay off
    std::uint16_t swdEnable = 0;
    // Station item table; nullopt: the table the testing layer holds.
    std::optional<std::map<std::string, std::vector<std::string>>> stationItems;

    // BD addresses: source 0 the range, else the lines of listFile.
    bool bdGiven = false;                 // false: the allocator keeps its settings
    std::string bdStart, bdEnd;
    std::uint16_t bdSource = 0;
    std::uint16_t bdSkipRepeated = 0;
    std::filesystem::path bdListFile;     // empty: <program folder>/BDAddr/bd_address.ini

    // NVDS item files: given, exactly these (full paths); not given, every
    // .json of <program folder>/NVDS. xtalToNvds: the trimmed crystal word
    // becomes NVDS item 0xC001.
    bool nvdsFilesGiven = false;
    std::vector<std::filesystem::path> nvdsFiles;
    bool xtalToNvds = true;
    // The plain key files the configuration names (4-byte mode control,
    // 172-byte key information); empty: the Efuse/*.ebin containers.
    std::vector<std::uint8_t> modeControlFile;
    std::vector<std::uint8_t> keyInfoFile;
};

using RunConfigPtr = std::shared_ptr<const RunConfig>;
// Loads the run configuration of a program folder; null when it has none
// (the engine then keeps its own members).
using RunConfigProvider = std::function<RunConfigPtr(const std::filesystem::path& programDir)>;

// The provider every engine uses; empty: none.
void SetRunConfigProvider(RunConfigProvider provider);
RunConfigProvider GetRunConfigProvider();

// The crystal-trim window a limit gives: systick counts around 1600000.
inline constexpr int kXtalSystickCentre = 1600000;

// The item limit lines of a configuration, one per configured item of the
// station ("XtalTrim: [%d, %d]  MaxXoOffsetChange %d", "RSSI: MinRssi %d"),
// each ended by "\n"; maxXoChange is the settings record's largest change.
std::string RunLimitLines(const RunConfig& config, int maxXoChange);
