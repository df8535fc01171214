// The identity and entry steps of a run: what the chip's eFuse and NVDS say
// about it, download mode, the baud-rate search, the boot and image records,
// and the return of an unused BD address.
#include <fstream>
#include <mutex>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "Common/GlobalFun.h"
#include "Common/Log.h"
#include "engine/protocol/Communicate.h"
#include "engine/protocol/KeyDumps.h"
#include "platform/Paths.h"
#include "testing/CFPTester.h"
#include "testing/ChipLayout.h"
#include "testing/ELoger.h"
#include "testing/TestErrorCode.h"
#include "testing/TesterLogLines.h"

namespace {

constexpr int kNvdsAreaWaitMs = 1000;
constexpr int kNvdsKeyWaitMs = 500;
constexpr std::uint16_t kNvdsKeyItem = 0x4000;
constexpr std::size_t kKeyBytes = 16;
constexpr std::size_t kNvdsKeyReplyOffset = 6;
constexpr std::uint32_t kDfuProbeAddress = 0x30010000;
constexpr int kFlashRecordWaitMs = 1000;
constexpr std::uint16_t kBootInfoBytes = 32;
constexpr std::uint16_t kImageInfoBytes = 400;
constexpr int kBaudRateRounds = 3;

void PutLe16(std::vector<std::uint8_t>& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// {operation, address, length} of the system-configuration request, then
// `fill` bytes of 0xFF for an erase.
std::vector<std::uint8_t> FlashRecordRequest(std::uint8_t operation, std::uint32_t address, std::uint16_t length,
                                             std::size_t fill) {
    std::vector<std::uint8_t> request{operation};
    PutLe32(request, address);
    PutLe16(request, length);
    request.insert(request.end(), fill, 0xFF);
    return request;
}

// Position bytes of a port's MAC and key slots.
std::array<std::uint8_t, 3> SlotPosition(int jig, int port) {
    return {static_cast<std::uint8_t>(jig + 1), static_cast<std::uint8_t>((port + 1) / 10),
            static_cast<std::uint8_t>((port + 1) % 10)};
}

// Appends go through one lock, so lines of two ports never interleave.
std::mutex& RecycleFileLock() {
    static std::mutex lock;
    return lock;
}

} // namespace

bool CFPTester::GetChipUID(std::string& text) {
    constexpr const char* kFunction = "CFPTester::GetChipUID";
    std::vector<std::uint8_t> buffer(kEfuseReplyHeader + kEfuseImageSize + 4, 0);
    buffer[0] = 1;   // read
    buffer[1] = 0;
    buffer[2] = 0;
    buffer[3] = static_cast<std::uint8_t>(kEfuseImageSize);
    buffer[4] = static_cast<std::uint8_t>(kEfuseImageSize >> 8);
    std::optional<Communicate::MaskedDumps> masked;
    if (m_context.link) masked.emplace(*m_context.link, board::EfuseDumpMask(0, kEfuseImageSize));
    // A reply shorter than the image it was asked for is no image.
    if (!m_context.link || !m_context.link->GetEfuse(buffer, 5, kEfuseWaitMs) ||
        m_context.link->ReplyLength() < kEfuseReplyHeader + kEfuseImageSize) {
        text = "Fail to get chip uid";
        LogValue(Log::Info, kFunction, "Read Efuse", 0, LogType::Bool);
        return false;
    }
    std::copy_n(buffer.begin() + kEfuseReplyHeader, kEfuseImageSize, m_byEfuse[0].begin());
    const auto uid = std::span<const std::uint8_t>(m_byEfuse[0]).subspan(kEfuseUidOffset, kEfuseUidBytes);
    bool result = false;
    if (std::all_of(uid.begin(), uid.end(), [](std::uint8_t b) { return b == 0; })) {
        text = "chip uid is empty";
        PushError(kErrChipUidEmpty);
        AddDetail(Jig(), Port(), "Chip UID Error");
    } else {
        text.clear();
        for (const std::uint8_t b : uid)
            text += fmt::format("{:02X}", b);
        result = true;
    }
    LogString(Log::Info, kFunction, "Chip UID", text);
    return result;
}

bool CFPTester::GetBDAddr(std::string& text) {
    const auto& efuse = m_byEfuse[0];
    const std::uint16_t xtal = static_cast<std::uint16_t>(efuse[kEfuseXtalOffset] | efuse[kEfuseXtalOffset + 1] << 8);
    m_bNoXtal = xtal == 0;
    if (xtal != 0)
        m_nXtal = xtal;
    std::array<std::uint8_t, 6> address{};
    std::copy_n(efuse.begin() + kEfuseBdOffset, address.size(), address.begin());
    m_bNoEfuseBdAddr = std::all_of(address.begin(), address.end(), [](std::uint8_t b) { return b == 0; });
    text = m_bNoEfuseBdAddr ? std::string()
                            : fmt::format("{:02X}:{:02X}:{:02X}:{:02X}:{:02X}:{:02X}", address[5], address[4],
                                          address[3], address[2], address[1], address[0]);
    if (m_context.publishMac)
        m_context.publishMac(Jig(), Port(), address);
    std::array<std::uint8_t, 10> slot{};
    const auto position = SlotPosition(Jig(), Port());
    std::copy(position.begin(), position.end(), slot.begin());
    std::copy(address.begin(), address.end(), slot.begin() + position.size());
    LogHex(Log::Info, "CFPTester::GetBDAddr", "Get Mac Info", slot);
    return true;
}

bool CFPTester::GetNvdsKey() {
    const auto [start, pages] = m_context.nvdsArea ? m_context.nvdsArea() : std::pair<std::uint32_t, std::uint16_t>{};
    bool result = false;
    std::vector<std::uint8_t> buffer(64, 0);
    if (m_context.link) {
        std::vector<std::uint8_t> area{3};
        PutLe32(area, start);
        PutLe16(area, pages);
        std::copy(area.begin(), area.end(), buffer.begin());
        if (m_context.link->GetNvds(buffer, area.size(), kNvdsAreaWaitMs)) {
            std::vector<std::uint8_t> read{1};
            PutLe16(read, kNvdsKeyItem);
            PutLe16(read, static_cast<std::uint16_t>(kKeyBytes));
            std::fill(buffer.begin(), buffer.end(), 0);
            std::copy(read.begin(), read.end(), buffer.begin());
            const Communicate::MaskedDumps masked(*m_context.link, board::NvdsKeyDumpMask());
            result = m_context.link->GetNvds(buffer, read.size(), kNvdsKeyWaitMs) &&
                     m_context.link->ReplyLength() >= kNvdsKeyReplyOffset + kKeyBytes;
        }
    }
    std::optional<std::array<std::uint8_t, kKeyBytes>> key;
    std::array<std::uint8_t, 20> slot{};
    const auto position = SlotPosition(Jig(), Port());
    std::copy(position.begin(), position.end(), slot.begin());
    if (result) {
        key.emplace();
        std::copy_n(buffer.begin() + kNvdsKeyReplyOffset, kKeyBytes, key->begin());
        std::copy(key->begin(), key->end(), slot.begin() + position.size());
    }
    if (m_context.publishKey)
        m_context.publishKey(Jig(), Port(), key);
    LogHex(Log::Info, "CFPTester::GetNvdsKey", kLogNameKeySlot, slot);
    return result;
}

bool CFPTester::EnterDFU() {
    constexpr const char* kFunction = "CFPTester::EnterDFU";
    LogText(Log::Info, kFunction, "EnterFunction");
    std::vector<std::uint8_t> buffer;
    PutLe32(buffer, kDfuProbeAddress);
    PutLe16(buffer, 2);
    const std::size_t length = buffer.size();
    buffer.resize(32, 0);
    const bool result = m_context.link && m_context.link->GetReadRam(buffer, length, kFlashRecordWaitMs);
    if (!result) {
        AddDetail(Jig(), Port(), "Error of Enter DFU");
        LogText(Log::Error, kFunction, "Error of Enter DFU");
    }
    LogValue(Log::Info, kFunction, "LeaveFunction", result, LogType::Bool);
    return result;
}

bool CFPTester::AdaptBaudRate() {
    constexpr const char* kFunction = "CFPTester::AdaptBaudRate";
    LogText(Log::Info, kFunction, "EnterFunction");
    bool result = false;
    for (int round = 0; round < kBaudRateRounds && m_context.link && !result; ++round)
        result = m_context.link->AutoBaudRate() != 0;
    if (!result) {
        if (m_context.loger)
            m_context.loger->SetValue("FailLog", ResultValue::Text("AdaptBaud Rate Fail"));
        AddDetail(Jig(), Port(), "AdaptBaud Rate Fail");
        LogText(Log::Error, kFunction, "AdaptBaud Rate Fail");
    }
    LogValue(Log::Info, kFunction, "LeaveFunction", result, LogType::Bool);
    return result;
}

bool CFPTester::ReadImageInfo(std::span<std::uint8_t> buffer) {
    constexpr const char* kFunction = "CFPTester::ReadImageInfo";
    if (buffer.size() < kImageInfoRequestBytes)
        return false;
    LogText(Log::Info, kFunction, "EnterFunction");
    const std::vector<std::uint8_t> request = FlashRecordRequest(0, kImageInfoAddress, kImageInfoBytes, 0);
    std::copy(request.begin(), request.end(), buffer.begin());
    const bool result = m_context.link && m_context.link->GetSystemCfg(buffer, request.size(), kFlashRecordWaitMs);
    if (!result) {
        PushError(kErrImageInfoRead);
        AddDetail(Jig(), Port(), "Error of Read ImageInfo");
    }
    LogValue(Log::Info, kFunction, "LeaveFunction", result, LogType::Bool);
    return result;
}

namespace {

bool WriteFlashRecord(Communicate* link, std::uint32_t address, std::uint16_t length) {
    std::vector<std::uint8_t> buffer = FlashRecordRequest(1, address, length, length);
    const std::size_t requestLength = buffer.size();
    return link && link->GetSystemCfg(buffer, requestLength, kFlashRecordWaitMs);
}

} // namespace

bool CFPTester::EraseBootInfo() {
    constexpr const char* kFunction = "CFPTester::EraseBootInfo";
    LogText(Log::Info, kFunction, "EnterFunction");
    const bool result = WriteFlashRecord(m_context.link, kBootInfoAddress, kBootInfoBytes);
    if (!result) {
        PushError(kErrBootInfoWrite);
        AddDetail(Jig(), Port(), "Error of Erase Boot Info");
        LogText(Log::Error, kFunction, "Error of Erase Boot Info");
    }
    LogValue(Log::Info, kFunction, "LeaveFunction", result, LogType::Bool);
    return result;
}

bool CFPTester::EraseImageInfo() {
    constexpr const char* kFunction = "CFPTester::EraseImageInfo";
    LogText(Log::Info, kFunction, "EnterFunction");
    const bool result = WriteFlashRecord(m_context.link, kImageInfoAddress, kImageInfoBytes);
    if (!result) {
        PushError(kErrImageInfoErase);
        AddDetail(Jig(), Port(), "Error of Clear All ImageInfo");
        LogText(Log::Error, kFunction, "Error of Clear All ImageInfo");
    }
    LogValue(Log::Info, kFunction, "LeaveFunction", result, LogType::Bool);
    return result;
}

bool CFPTester::RecycleBDAddr() {
    if (m_strBdAddr.empty() || !IsValidMacText(m_strBdAddr))
        return false;
    const std::filesystem::path folder =
        (m_context.programDir.empty() ? platform::ProgramDir() : m_context.programDir) / "RecycleAddr";
    const std::string line = m_strBdAddr + "\n";
    bool written = false;
    {
        std::lock_guard lock(RecycleFileLock());
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        std::ofstream file(folder / "recycle_bd_address.ini", std::ios::binary | std::ios::app);
        if (file) {
            file.write(line.data(), static_cast<std::streamsize>(line.size()));
            file.flush();
            written = static_cast<bool>(file);
        }
    }
    if (!written)
        LogString(Log::Error, "CFPTester::RecycleBDAddr", "Recycle file not written, address lost", m_strBdAddr);
    if (m_context.loger)
        m_context.loger->SetValue("RecycleFlag", ResultValue::Pass(written));
    return written;
}
