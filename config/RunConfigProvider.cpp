#include "config/RunConfigProvider.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "Common/Log.h"
#include "config/FolderPicks.h"
#include "config/MirrorFile.h"
#include "engine/ProjectFiles.h"
#include "platform/Profile.h"
#include "testing/ImageTrailer.h"

namespace fs = std::filesystem;

namespace config {
namespace {

std::string Trim(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return std::string(text);
}

template <class T>
std::optional<T> ParseNumber(std::string_view text, int base) {
    const std::string trimmed = Trim(text);
    std::string_view digits = trimmed;
    if (base == 16 && digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X'))
        digits.remove_prefix(2);
    T value{};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
    return value;
}

// A page's number edit; its default when the text is no number in range.
template <class T>
T Decimal(const ConfigModel& model, std::string_view key, T fallback) {
    return ParseNumber<T>(model.Text(key), 10).value_or(fallback);
}

// The digits behind the last '_' of a list text ("GPIO_12" -> "12").
std::string IndexText(std::string_view text) {
    const std::size_t at = text.rfind('_');
    return std::string(at == std::string_view::npos ? text : text.substr(at + 1));
}

std::optional<TestFile> ReadFile(const fs::path& path, std::string_view name = {}) {
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    auto content = std::make_shared<std::vector<std::uint8_t>>();
    if (!ReadProjectFile(path, *content) || content->empty()) return std::nullopt;
    TestFile file;
    file.m_strName = std::string(name);
    file.m_strFileName = path.filename().string();
    file.m_pData = std::move(content);
    return file;
}

// A file the page names in its folder; nothing for no name or a name that
// is not a plain file name.
std::optional<TestFile> NamedFile(const fs::path& folder, std::string_view name, std::string_view key = {}) {
    if (!IsPlainFileName(name)) return std::nullopt;
    return ReadFile(folder / std::string(name), key);
}

void AddImage(RunConfig& config, std::optional<TestFile> image) {
    if (image) config.namedImages.push_back(std::move(*image));
}

// The UART firmware has a folder of its own: the test-firmware scan of
// OtherOptions/FW_DUT/<chip> takes every name holding "int" or "ext", so no
// name there is safe from it.
std::optional<TestFile> UartFirmware(const fs::path& programDir) {
    const auto files = ListFolderFiles(programDir / std::string(kUartFirmwareFolder), "bin");
    if (files.empty()) return std::nullopt;
    return ReadFile(files.back(), "UARTTestFile");
}

void MapFirmware(const ConfigModel& model, const fs::path& programDir, RunConfig& config) {
    const int family = ChipFamilyOfText(model.Text("TestFWICType"), 0);
    const fs::path folder = programDir / std::string(folders::kTestFirmware) / model.Text("TestFWICType");
    AddImage(config, UartFirmware(programDir));
    AddImage(config, NamedFile(folder, model.Text("DeFWFileName"), "DMWTestFile"));
    if (family != 1) AddImage(config, NamedFile(folder, model.Text("EncFWFileName"), "EncryptTestFile"));
    // The second family has no encrypted test firmware.
    config.program.m_bUiEncrypted = family != 1 && model.Number("TestFWType") == 1 ? 1 : 0;
}

// Mode control and key information: the page's plain files when it names
// both, else the engine's Efuse containers.
void MapKeyFiles(const ConfigModel& model, const fs::path& programDir, RunConfig& config) {
    const fs::path folder = programDir / std::string(folders::kEncVexlor);
    const auto mode = NamedFile(folder, model.Text("ModeCtrlFileName"));
    const auto key = NamedFile(folder, model.Text("KeyInfoFileName"));
    if (mode && key && mode->Size() == 4 && key->Size() == 172) {
        config.modeControlFile.assign(mode->Bytes().begin(), mode->Bytes().end());
        config.keyInfoFile.assign(key->Bytes().begin(), key->Bytes().end());
        config.program.m_wModeCtrl = static_cast<std::uint16_t>(config.modeControlFile[0] | config.modeControlFile[1] << 8);
        config.program.m_bModeCtrlEncrypted = (config.modeControlFile[2] | config.modeControlFile[3]) != 0;
        return;
    }
    if (mode || key)
        Log::Err("[RunConfig] the key files of {} are not a 4-byte mode control and a 172-byte key information; "
                 "the Efuse containers are used\n", folders::kEncVexlor);
    LoadModeControl(ModeControlPath(programDir), config.program.m_wModeCtrl, config.program.m_bModeCtrlEncrypted);
}

void MapNvds(const ConfigModel& model, const fs::path& programDir, RunConfig& config) {
    config.program.m_nNvdsStart = ParseNumber<std::uint32_t>(model.Text("NvdsAddr"), 16).value_or(0);
    config.program.m_nNvdsPages = Decimal<std::uint16_t>(model, "NvdsPageSize", 0);
    const std::string name = model.Text("JsonFileName");
    const fs::path file = programDir / std::string(folders::kNvds) / name;
    std::error_code ec;
    if (model.Number("NvdsEnable") && IsPlainFileName(name) && fs::is_regular_file(file, ec)) {
        config.nvdsFilesGiven = true;
        config.nvdsFiles = {file};
    }
    config.xtalToNvds = model.Number("XtalWriteNVDSEnable") != 0;
}

void MapFlash(const ConfigModel& model, const fs::path& programDir, RunConfig& config) {
    stProgramSettings& program = config.program;
    const int type = model.Number("WriteFlashType");
    // 0 internal flash, 2 the DUT's external flash through its pins; 1, the
    // board writing the flash directly, is the block's work.
    config.chipSteps.m_wFlashDownload = model.Number("WriteFlashEnable") && type != 1 ? 1 : 0;
    program.m_bExtFlash = type == 2 ? 1 : 0;
    program.m_bQuadFlash = static_cast<std::uint16_t>(std::clamp(model.Number("WriteFlashPinType"), 0, 3));
    for (std::size_t pin = 0; pin < 6; ++pin) {
        program.m_strFlashPins[3 * pin] = model.Text(kFlashPinKeys[3 * pin + 1]);
        program.m_strFlashPins[3 * pin + 1] = IndexText(model.Text(kFlashPinKeys[3 * pin]));
        program.m_strFlashPins[3 * pin + 2] = IndexText(model.Text(kFlashPinKeys[3 * pin + 2]));
    }
    const fs::path folder = programDir / std::string(folders::kFlashData);
    bool named = false;
    for (std::size_t row = 0; row < 5; ++row) {
        const std::string n = std::to_string(row + 1);
        const std::string name = model.Text("FlashDataBin" + n);
        if (!config.chipSteps.m_wFlashDownload || name.empty()) continue;
        named = true;
        const std::string address = Trim(model.Text("FlashDataAddr" + n));
        program.m_strFlashDataAddr[row] = address.rfind("0x", 0) == 0 || address.rfind("0X", 0) == 0 ? address : "0x" + address;
        program.m_strFlashDataBin[row] = name;
        if (auto file = NamedFile(folder, name)) config.flashData.push_back(std::move(*file));
    }
    if (!named) LoadFolderFiles(folder, config.flashData);
}

void MapCustomFirmware(const ConfigModel& model, const fs::path& programDir, RunConfig& config) {
    const bool local = model.Number("LocalCustomEnable") != 0;
    const bool pre = model.Number("PreCustomEnable") != 0;
    const auto& list = model.CustomFirmware();
    config.program.m_nCustomFwMode = pre ? 1 : 0;
    for (const CustomFwEntry& entry : list) {
        const ImageTrailer trailer = DecodeImageTrailer(entry.trailer);
        config.customRanges.emplace_back(fmt::format("{:08X}", trailer.loadAddress), trailer.imageSize);
    }
    if (pre || local) config.program.m_vecImageRanges = config.customRanges;
    if (!local) {
        LoadFolderFiles(programDir / "Customer", config.customerFirmware);
        return;
    }
    config.localCustom = true;
    const fs::path folder = programDir / std::string(folders::kCustomApp);
    std::vector<TestFile> loaded;
    const int format = model.Number("LocalCustomFormat");
    if (format == 1) {
        LoadEbinFiles(folder, loaded);
    } else if (format == 2) {
        std::int32_t kind = 0;
        LoadMergedBinFiles(folder, loaded, kind);
    } else {
        LoadFolderFiles(folder, loaded);
    }
    for (const CustomFwEntry& entry : list) {
        config.localCustomNames.push_back(entry.name);
        const auto found = std::find_if(loaded.begin(), loaded.end(),
                                        [&](const TestFile& f) { return f.m_strFileName == entry.name; });
        if (found != loaded.end()) config.customerFirmware.push_back(*found);
        std::array<std::uint8_t, 40> descriptor{};
        std::copy_n(entry.trailer.begin(), descriptor.size(), descriptor.begin());
        config.firmwareRecords[1].emplace_back(descriptor);
    }
    config.chipSteps.m_nFirmwareKind = 1;
    const int boot = model.Number("LocalCustomBoot");
    config.chipSteps.m_nFirmwareIndex[1] =
        boot >= 0 && static_cast<std::size_t>(boot) < list.size() ? static_cast<std::int16_t>(boot) : -1;
}

void MapChipSteps(const ConfigModel& model, RunConfig& config) {
    stChipStepSettings& steps = config.chipSteps;
    steps.m_wXtalLimit = Decimal<std::uint16_t>(model, "XtalLimit", 0);
    // Engine groups: GPIO_n is n; AON_n follows the family's GPIOs (32 or 34 on).
    const std::string pin = model.Text("XtalGPIO");
    const int gpioCount = ChipFamilyOfText(model.Text("TestFWICType"), 0) == 1 ? 34 : 32;
    const int index = ParseNumber<int>(IndexText(pin), 10).value_or(2);
    steps.m_wXtalGpio = static_cast<std::uint16_t>(pin.rfind("AON_", 0) == 0 ? gpioCount + index : index);
    steps.m_wXtalRepeatNum = Decimal<std::uint16_t>(model, "XtalRepeatNum", 0);
    steps.m_wXtalRepeatOffset = Decimal<std::uint16_t>(model, "XtalRepeatOffset", 0);
    steps.m_nRssiLimit = Decimal<std::int16_t>(model, "RSSILimit", -90);

    std::vector<std::string> items;
    if (model.Number("XtalEnable")) items.emplace_back("XtalTrim");
    if (model.Number("RSSIEnable")) items.emplace_back("RSSI");
    items.emplace_back("TestRecord");
    config.stationItems = std::map<std::string, std::vector<std::string>>{{std::string(kItemTableStation), items}};
}

void MapBdAddress(const ConfigModel& model, const fs::path& programDir, RunConfig& config) {
    config.chipSteps.m_wBdAddrProgram = model.Number("BDAddrEnable") ? 1 : 0;
    config.bdGiven = true;
    config.bdStart = model.Text("StartAddr");
    config.bdEnd = model.Text("EndAddr");
    config.bdSource = model.Number("BDAddrType") ? 1 : 0;
    config.bdSkipRepeated = model.Number("QuChongEnable") ? 1 : 0;
    const std::string name = model.Text("IniFileName");
    const fs::path file = programDir / std::string(folders::kBdAddr) / name;
    std::error_code ec;
    if (IsPlainFileName(name) && fs::is_regular_file(file, ec)) config.bdListFile = file;
}

// Settings no page holds: cfg.ini [RunConfig], safe defaults.
void MapStationSettings(const fs::path& programDir, RunConfig& config) {
    const fs::path cfg = programDir / "cfg.ini";
    const auto flag = [&](std::string_view key) {
        return static_cast<std::uint16_t>(platform::profile::GetInt(cfg, kRunConfigSection, key, 0) != 0 ? 1 : 0);
    };
    config.station = Trim(platform::profile::GetString(cfg, kRunConfigSection, "Station", "IQC"));
    if (config.station.empty()) config.station = "IQC";
    config.chipMode = Trim(platform::profile::GetString(cfg, kRunConfigSection, "ChipMode", "C0"));
    config.chipSteps.m_wBdFromEfuse = flag("BdToEfuse");
    config.chipSteps.m_bDataKey = static_cast<std::uint8_t>(flag("DataKey"));
    config.swdEnable = flag("SwdEnable");
    config.program.m_wStartPrefix = flag("StartPrefix");
}

} // namespace

RunConfig MapRunConfig(const ConfigModel& model, const fs::path& programDir) {
    RunConfig config;
    MapFirmware(model, programDir, config);
    MapKeyFiles(model, programDir, config);
    MapNvds(model, programDir, config);
    MapFlash(model, programDir, config);
    MapCustomFirmware(model, programDir, config);
    MapChipSteps(model, config);
    MapBdAddress(model, programDir, config);
    MapStationSettings(programDir, config);
    return config;
}

RunConfigPtr LoadRunConfig(const fs::path& programDir) {
    ConfigModel model;
    SilentReporter reporter;
    NoFileDialogs chooser;
    MirrorFile mirror(model, reporter, chooser, programDir);
    const bool loaded = mirror.OpenAtStart(UiLanguage::English);
    auto config = std::make_shared<RunConfig>(MapRunConfig(model, programDir));
    config->origin = loaded ? std::string(kMirrorFileName) : std::string("the pages' defaults (no readable ") +
                                                                 std::string(kMirrorFileName) + ")";
    return config;
}

void InstallRunConfigProvider() { SetRunConfigProvider(LoadRunConfig); }


} // namespace config
