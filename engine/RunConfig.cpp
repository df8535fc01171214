// The engine's run configuration: the provider, the snapshot the runs take,
// the configuration check before a start and the ports' limit lines.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "Common/Log.h"
#include "Common/Notifier.h"
#include "engine/LogicLayer.h"
#include "engine/RunConfigSource.h"
#include "platform/Paths.h"

namespace {

constexpr const char* kTextLocalCustomFile = "check local custom fw file fail!\n";
constexpr const char* kTextFwEncrypt = "check fw file encrypt fail!\n";
constexpr const char* kTextCustomAddr = "check custom fw file addr fail!\n";
constexpr const char* kTextCustomPermission = "check custom fw file permisson fail!\n";
constexpr const char* kTextSwdEnable = "check swd en fail!\n";
constexpr const char* kTextFlashDataCount = "flashdata file cnt error!\n";
constexpr const char* kTextFlashDataFile = "check flashdata file!\n";

constexpr int kImageKindEncrypted = 1;
constexpr int kImageKindPlain = 2;

std::mutex& ProviderLock() {
    static std::mutex lock;
    return lock;
}

RunConfigProvider& Provider() {
    static RunConfigProvider provider;
    return provider;
}

std::optional<std::uint32_t> HexAddress(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Every range has an address and a length, and no two overlap.
bool RangesSound(const std::vector<std::pair<std::string, std::uint32_t>>& ranges) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> spans;
    for (const auto& [text, length] : ranges) {
        const auto start = HexAddress(text);
        if (!start || length == 0) return false;
        spans.emplace_back(*start, std::uint64_t{*start} + length);
    }
    std::sort(spans.begin(), spans.end());
    for (std::size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second) return false;
    return true;
}

bool HasItem(const RunConfig& config, std::string_view item, bool fallback) {
    if (!config.stationItems) return fallback;
    return std::any_of(config.stationItems->begin(), config.stationItems->end(), [&](const auto& station) {
        return std::find(station.second.begin(), station.second.end(), item) != station.second.end();
    });
}

} // namespace

void SetRunConfigProvider(RunConfigProvider provider) {
    std::lock_guard lock(ProviderLock());
    Provider() = std::move(provider);
}

RunConfigProvider GetRunConfigProvider() {
    std::lock_guard lock(ProviderLock());
    return Provider();
}

std::string RunLimitLines(const RunConfig& config, int maxXoChange) {
    std::string lines;
    const stChipStepSettings& steps = config.chipSteps;
    if (HasItem(config, "XtalTrim", steps.m_wXtalLimit != 0))
        lines += fmt::format("XtalTrim: [{}, {}]  MaxXoOffsetChange {}\n", kXtalSystickCentre - steps.m_wXtalLimit,
                             kXtalSystickCentre + steps.m_wXtalLimit, maxXoChange);
    if (HasItem(config, "RSSI", steps.m_nRssiLimit != 0)) lines += fmt::format("RSSI: MinRssi {}\n", steps.m_nRssiLimit);
    return lines;
}

void CLogicLayer::ReloadRunConfig() {
    const RunConfigProvider provider = GetRunConfigProvider();
    if (!provider) return;
    RunConfigPtr config;
    try {
        config = provider(platform::ProgramDir());
    } catch (const std::exception& e) {
        Log::Err("[CLogicLayer::ReloadRunConfig] the run configuration could not be loaded: {}\n", e.what());
        return;
    }
    if (config) SetRunConfig(std::move(config));
}

void CLogicLayer::SetRunConfig(RunConfigPtr config) {
    if (!config) return;
    if (config->bdGiven) {
        std::lock_guard lock(m_csBdAddress);
        const std::filesystem::path list = config->bdListFile.empty() ? m_bdAddressFile : config->bdListFile;
        if (m_pBdAddress && list != m_bdListFile) {
            m_pBdAddress = std::make_unique<BdAddressAllocator>(platform::ProgramDir() / "rsc.ini", list);
            if (!m_pBdAddress->Load())
                Log::Err("[CLogicLayer::ReloadRunConfig] {}\n", BdAddressAllocator::kTextStateUnreadable);
            m_bdListFile = list;
        }
        if (m_pBdAddress) {
            m_pBdAddress->SetSource(config->bdSource);
            m_pBdAddress->SetSkipRepeated(config->bdSkipRepeated);
            m_pBdAddress->SetRange(config->bdStart, config->bdEnd);
        }
    }
    {
        std::lock_guard lock(m_csRunConfig);
        m_runConfig = config;
    }
    Log::Inf("[CLogicLayer::ReloadRunConfig] run configuration from {}: station {}\n", config->origin,
             config->station);
    std::lock_guard lock(m_csApp);
    for (const auto& entry : m_vecApp)
        if (entry->pApp && entry->pApp->m_nRole == 1) ShowPortInfo(entry->pApp->m_nJig, entry->pApp->m_nPort);
}

RunConfigPtr CLogicLayer::RunConfiguration() {
    {
        std::lock_guard lock(m_csRunConfig);
        if (m_runConfig) return m_runConfig;
    }
    // No configuration loaded: the engine's own members as they stand.
    auto config = std::make_shared<RunConfig>();
    config->origin = "the engine's settings";
    config->program = m_program;
    config->chipSteps = m_chipSteps;
    config->flashData = m_vecFlashDataFiles;
    config->customerFirmware = m_vecCustomerFiles;
    if (CSys* sys = m_pSys.get()) {
        config->station = sys->m_strStation;
        config->chipMode = sys->m_strCode;
        for (const char* name : {"DMWTestFile", "EncryptTestFile", "UARTTestFile"}) {
            const SysSlot* slot = sys->FindSlot(name);
            if (!slot || !slot->buffer) continue;
            TestFile image;
            image.m_strName = name;
            image.m_strFileName = slot->text;
            image.m_pData = std::make_shared<const std::vector<std::uint8_t>>(slot->buffer.get(),
                                                                              slot->buffer.get() + slot->size);
            config->namedImages.push_back(std::move(image));
        }
    }
    return config;
}

void CLogicLayer::ShowPortInfo(int jig, int port) {
    const RunConfigPtr config = RunConfiguration();
    const CSys* sys = m_pSys.get();
    Panel().SetOrderText(jig, port, "Order Name: " + (sys ? sys->m_strOrderName : std::string()));
    Panel().SetPortBottomInfo(jig, port, "SMT");
    Panel().SetDetailText(jig, port, RunLimitLines(*config, sys ? sys->m_nNumber : 0));
}

// The messages of every failed check are shown together.
std::string CLogicLayer::CheckRunConfig(const RunConfig& config) {
    std::string message;
    if (config.localCustom) {
        bool present = config.customerFirmware.size() == config.localCustomNames.size();
        for (const std::string& name : config.localCustomNames)
            present = present && std::any_of(config.customerFirmware.begin(), config.customerFirmware.end(),
                                              [&](const TestFile& f) { return f.m_strFileName == name && f.Size() > 0; });
        if (!present) message += kTextLocalCustomFile;
        const int wanted = config.program.m_bUiEncrypted ? kImageKindEncrypted : kImageKindPlain;
        if (!std::all_of(config.customerFirmware.begin(), config.customerFirmware.end(),
                         [&](const TestFile& f) { return GetImageKind(f) == wanted; }))
            message += kTextFwEncrypt;
        if (config.customRanges.size() != config.localCustomNames.size() || !RangesSound(config.customRanges))
            message += kTextCustomAddr;
        const std::filesystem::path folder = platform::ProgramDir() / "CustomApp";
        if (!std::all_of(config.localCustomNames.begin(), config.localCustomNames.end(), [&](const std::string& name) {
                // An image of a merged file has no file of its own.
                std::error_code ec;
                const std::filesystem::path file = folder / name;
                return !std::filesystem::exists(file, ec) || ::access(file.c_str(), R_OK) == 0;
            }))
            message += kTextCustomPermission;
    } else if (config.chipMode == "C4" && config.swdEnable) {
        message += kTextSwdEnable;
    }
    std::size_t configured = 0;
    bool filesPresent = true;
    for (const auto& name : config.program.m_strFlashDataBin) {
        if (name.empty()) continue;
        ++configured;
        const auto found = std::find_if(config.flashData.begin(), config.flashData.end(),
                                        [&](const TestFile& file) { return file.m_strFileName == name; });
        if (found == config.flashData.end() || found->Size() == 0) filesPresent = false;
    }
    if (configured > 0) {
        if (config.flashData.size() != configured) message += kTextFlashDataCount;
        else if (!filesPresent) message += kTextFlashDataFile;
    }
    return message;
}

bool CLogicLayer::CheckBeforeTest() {
    const std::string message = CheckRunConfig(*RunConfiguration());
    if (message.empty()) return true;
    Log::Err("[CLogicLayer::CheckBeforeTest] {}", message);
    ShowMessageBox(message, 0);
    return false;
}
