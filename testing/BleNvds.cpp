// The NVDS steps of the chip: the items of the project's NVDS item files,
// the trimmed crystal word and the user key, each written and read back.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Common/GlobalFun.h"
#include "Common/Log.h"
#include "engine/protocol/Communicate.h"
#include "engine/protocol/KeyDumps.h"
#include "testing/BleTester.h"
#include "testing/TestErrorCode.h"

namespace fs = std::filesystem;

namespace {

constexpr int kNvdsInitMs = 1000;
constexpr int kNvdsItemMs = 500;
constexpr std::size_t kNvdsResultBuffer = 2048;   // result value holding a section image
constexpr std::size_t kUserKeyBytes = 16;

std::string ImageText(const NvdsImage& image) {
    std::string text(kNvdsResultBuffer, '\0');
    std::copy(image.Buffer().begin(), image.Buffer().end(), text.begin());
    return text;
}

} // namespace

void BleTester::AddTimeDetail(const char* text) {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    AddDetail(Jig(), Port(), fmt::format("[{:02}:{:02}:{:02}]{}", local.tm_hour, local.tm_min, local.tm_sec, text));
}

void BleTester::FindJsonFiles(const std::string& folder, const std::string& pattern, std::vector<std::string>& files) {
    // The pattern is always "\*.json": the listing matches the extension
    // without regard to case and is sorted by name.
    (void)pattern;
    const fs::path dir = ProgramFolder() / PathFromText(folder).relative_path();
    for (const fs::path& file : FindNvdsItemFiles(dir)) files.push_back(file.string());
}

bool BleTester::NvdsRequest(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs) {
    Communicate* link = Context().link;
    if (!link) return false;
    // A write {0, tag, ...} or read {1, tag, ...} of the key item carries
    // the key in its frame or its reply.
    const bool keyItem = length >= 3 && (buffer[0] == 0 || buffer[0] == 1) &&
                         (buffer[1] | buffer[2] << 8) == kUserKeyNvdsTag;
    std::optional<Communicate::MaskedDumps> masked;
    if (keyItem) masked.emplace(*link, board::NvdsKeyDumpMask());
    return link->GetNvds(buffer, length, timeoutMs);
}

bool BleTester::JsonRW() {
    static constexpr const char* kName = "BleTester::JsonRW";
    LogText(Log::Info, kName, "EnterFunction");
    bool result = true;
    std::vector<std::string> files;
    if (m_stepSettings.nvdsFilesGiven) {
        for (const fs::path& file : m_stepSettings.nvdsFiles) files.push_back(file.string());
    } else {
        FindJsonFiles("\\NVDS", "\\*.json", files);
    }

    // Every file is checked whole before the first request, so a bad file
    // leaves the device untouched; items of several files join per section.
    NvdsItemSet set;
    for (const std::string& file : files) {
        const NvdsFileResult loaded = LoadNvdsItemFile(file, set);
        if (loaded == NvdsFileResult::Loaded) continue;
        result = false;
        if (loaded == NvdsFileResult::LoadError) {
            AddTimeDetail("NVDS File Load Error");
            LogText(Log::Error, kName, kNvdsLoadErrorText);
        } else if (loaded == NvdsFileResult::ParamError) {
            AddTimeDetail(kNvdsParamErrorText);
            LogText(Log::Error, kName, kNvdsParamErrorText);
        } else {
            LogText(Log::Error, kName, "NVDS File Open Error");
        }
        break;
    }
    if (result && !files.empty()) {
        for (NvdsSection section : kNvdsSections) {
            if (!NVDSFlash(section, set.Items(section))) {
                result = false;
                break;
            }
        }
    }
    if (files.empty()) {
        AddTimeDetail("NVDS File Not Exist");
        LogText(Log::Error, kName, "NVDS File Not Exist");
    }
    if (!result) {
        PushError(kErrNvdsItems);
        LogText(Log::Error, kName, "NVDS Write Error");
    }
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

bool BleTester::NVDSFlash(NvdsSection section, const std::vector<NvdsItem>& items) {
    static constexpr const char* kName = "BleTester::NVDSFlash";
    LogText(Log::Info, kName, "EnterFunction");
    bool result = true;
    NvdsImage written;
    NvdsImage readBack;
    if (items.empty()) {
        LogText(Log::Error, kName, "Item size Error");
    } else {
        std::array<std::uint8_t, 7> init = NvdsInitRequest(m_stepSettings.nvdsStart, m_stepSettings.nvdsPages);
        if (!NvdsRequest(init, init.size(), kNvdsInitMs)) {
            LogText(Log::Error, kName, "Init NVDS Cfg Error");
            result = false;
        }
    }
    for (std::size_t i = 0; result && i < items.size(); ++i) {
        const NvdsItem& item = items[i];
        const std::vector<std::uint8_t> record = NvdsRecord(item);
        const std::vector<std::uint8_t> request = NvdsWriteRequest(item);
        // Item files are checked against the section image on loading; an
        // item that still does not fit is refused here rather than overrun.
        if (request.size() > kNvdsRequestBufferSize || !written.Append(record)) {
            LogText(Log::Error, kName, fmt::format("ID:0x{:04x} too long for the section", item.tag));
            result = false;
            break;
        }
        std::vector<std::uint8_t> buffer(kNvdsRequestBufferSize, 0);
        std::copy(request.begin(), request.end(), buffer.begin());
        bool same = false;
        const std::array<std::uint8_t, 5> readRequest = NvdsReadRequest(item.tag);
        if (NvdsRequest(buffer, request.size(), kNvdsItemMs)) {
            std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
            std::copy(readRequest.begin(), readRequest.end(), buffer.begin());
            if (NvdsRequest(buffer, readRequest.size(), kNvdsItemMs)) {
                const std::size_t replied = std::min<std::size_t>(Context().link->ReplyLength(), buffer.size());
                const auto got = NvdsReplyRecord(std::span(buffer).first(replied), item.data.size());
                readBack.Append(got);
                same = got.size() == record.size() && std::equal(got.begin(), got.end(), record.begin());
            } else {
                readBack.Append(std::span(readRequest).subspan(2, 2));
            }
        } else {
            readBack.Append(std::span(readRequest).subspan(2, 2));
        }
        if (!same) {
            LogText(Log::Error, kName, fmt::format("ID:0x{:04x} ", item.tag));
            result = false;
        }
    }
    const std::string name(NvdsSectionName(section));
    SetResult(name + ":WriteNVDS", ResultValue::Text(ImageText(written)));
    SetResult(name + ":WriteNVDSLen", ResultValue::Decimal(written.Count()));
    SetResult(name + ":ReadBackNVDS", ResultValue::Text(ImageText(readBack)));
    SetResult(name + ":ReadBackNVDSLen", ResultValue::Decimal(readBack.Count()));
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

// Prepares the NVDS area, writes one item and reads it back for comparison.
bool BleTester::WriteNvdsItem(const NvdsItem& item) {
    std::array<std::uint8_t, 7> init = NvdsInitRequest(m_stepSettings.nvdsStart, m_stepSettings.nvdsPages);
    if (!NvdsRequest(init, init.size(), kNvdsInitMs)) return false;
    const std::vector<std::uint8_t> request = NvdsWriteRequest(item);
    std::vector<std::uint8_t> buffer(kNvdsRequestBufferSize, 0);
    if (request.size() > buffer.size()) return false;
    std::copy(request.begin(), request.end(), buffer.begin());
    if (!NvdsRequest(buffer, request.size(), kNvdsItemMs)) return false;
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    const std::array<std::uint8_t, 5> readRequest = NvdsReadRequest(item.tag);
    std::copy(readRequest.begin(), readRequest.end(), buffer.begin());
    if (!NvdsRequest(buffer, readRequest.size(), kNvdsItemMs)) return false;
    const std::size_t replied = std::min<std::size_t>(Context().link->ReplyLength(), buffer.size());
    const auto got = NvdsReplyRecord(std::span(buffer).first(replied), item.data.size());
    const std::vector<std::uint8_t> record = NvdsRecord(item);
    const bool same = got.size() == record.size() && std::equal(got.begin(), got.end(), record.begin());
    // The record holds the value, so it is scrubbed before the buffer goes.
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    return same;
}

bool BleTester::Wr_Xtal_Nvds() {
    static constexpr const char* kName = "BleTester::Wr_Xtal_Nvds";
    LogText(Log::Info, kName, "EnterFunction");
    bool result = true;
    if (!m_stepSettings.xtalToNvds) {
        LogText(Log::Info, kName, "Xtal Not To NVDS");   // the configuration keeps it out of NVDS
    } else if (m_nXtalFreq == 0) {
        LogText(Log::Info, kName, "No Xtal Value");   // no trim in this run: nothing to store
    } else {
        NvdsItem item{kXtalNvdsTag, std::vector<std::uint8_t>(4)};
        UIntToBytesLE(m_nXtalFreq, item.data, 4);
        result = WriteNvdsItem(item);
        if (!result) LogText(Log::Error, kName, fmt::format("ID:0x{:04x} ", item.tag));
    }
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

bool BleTester::Wr_User_Key() {
    static constexpr const char* kName = "BleTester::Wr_User_Key";
    LogText(Log::Info, kName, "EnterFunction");
    bool result = true;
    if (m_strKey.empty()) {
        LogText(Log::Info, kName, "No User Key");
    } else {
        LogKey(Log::Info, kName, "User Key", m_strKey);
        NvdsItem item{kUserKeyNvdsTag, std::vector<std::uint8_t>(kUserKeyBytes)};
        // The host's key comes as byte pairs joined by "-".
        std::string digits = m_strKey;
        std::erase(digits, '-');
        const bool hex = digits.size() == 2 * kUserKeyBytes &&
                         std::all_of(digits.begin(), digits.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
        if (!hex || !TypedTextToBytes(static_cast<int>(kUserKeyBytes), item.data, "stream", digits)) {
            LogText(Log::Error, kName, "User Key Error");
            result = false;
        } else {
            result = WriteNvdsItem(item);
            if (!result) LogText(Log::Error, kName, fmt::format("ID:0x{:04x} ", item.tag));
        }
        std::fill(item.data.begin(), item.data.end(), std::uint8_t{0});
        std::fill(digits.begin(), digits.end(), '\0');
    }
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}
