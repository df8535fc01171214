// The chip's firmware steps: download of firmware images and flash-data
// files frame by frame, the external flash's pins, the UART and test
// firmware with their start checks, the boot info and image info records,
// the address checks of images and flash data, and the customer firmware.
#include <algorithm>
#include <charconv>
#include <chrono>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Common/GlobalFun.h"
#include "Common/Log.h"
#include "engine/protocol/Communicate.h"
#include "platform/Event.h"
#include "testing/BleTester.h"
#include "testing/ChipLayout.h"
#include "testing/ELoger.h"
#include "testing/TestErrorCode.h"

namespace {

constexpr int kRequestMs = 1000;
constexpr std::size_t kFrameBytes = 1024;
constexpr std::size_t kFrameHeader = 7;          // type, address, length
constexpr int kFrameSettleMs = 200;             // before and after the frames of an image
constexpr int kUartFrameGapMs = 500;            // the ROM loader takes the UART firmware slowly
constexpr int kFrameGapMs = 10;
constexpr int kFirmwareStartMs = 800;           // a started firmware boots
constexpr int kOnlineSettleMs = 100;
constexpr int kUartOnlineMs = 300;
constexpr int kFirmwareTries = 3;
constexpr std::uint32_t kRomLoaderRate = 28800;  // a UART firmware still at this rate did not start
constexpr std::size_t kOnlineReplyBytes = 30;
constexpr std::size_t kIdentityBytes = 17;       // status, date, versions, load and run address
constexpr int kFlashSizeMs = 300;
constexpr std::uint32_t kFlashBase = 0x01000000;
constexpr std::uint32_t kInternalFlashEnd = 0x01100000;
constexpr std::uint32_t kPageSize = 4096;

constexpr std::size_t kImageInfoEntries = 10;
constexpr std::size_t kSysCfgHeader = 7;         // operation, address, length
constexpr std::size_t kSysCfgReplyHeader = 8;    // status and the request header
constexpr std::size_t kDumpReplyHeader = 7;      // a flash dump's data from payload byte 7
constexpr std::size_t kBootPartAt = 4;
constexpr std::size_t kImageInfoBuffer = kSysCfgReplyHeader + kImageInfoEntries * kImageDescriptorSize;

constexpr std::uint8_t kFrameInternal = 1;
constexpr std::uint8_t kFrameExternal = 17;
constexpr std::uint8_t kDataEndInternal = 2;
constexpr std::uint8_t kDataEndExternal = 18;
constexpr std::uint8_t kEraseSector = 1;
constexpr std::uint8_t kDumpRead = 1;

constexpr std::uint32_t kClockRegister = 0xA000C558;
constexpr std::uint32_t kClockGateRegister = 0xA000C590;
constexpr std::uint32_t kResetMaskRegister = 0xA000C544;

void PutLe16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

void PutLe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint32_t Sum(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (std::uint8_t b : bytes) sum += b;
    return sum;
}

// [a, a + an) and [b, b + bn) share a byte; empty ranges share none.
bool Overlaps(std::uint64_t a, std::uint64_t an, std::uint64_t b, std::uint64_t bn) {
    return an > 0 && bn > 0 && a < b + bn && b < a + an;
}

std::uint8_t DecimalByte(const std::string& text) {
    unsigned value = 0;
    const char* begin = text.data();
    while (begin < text.data() + text.size() && *begin == ' ') ++begin;
    std::from_chars(begin, text.data() + text.size(), value);
    return static_cast<std::uint8_t>(value);
}

// {operation, address, length} of the system-configuration request.
std::vector<std::uint8_t> SysCfgHeader(std::uint8_t operation, std::uint32_t address, std::uint16_t length) {
    std::vector<std::uint8_t> header{operation};
    PutLe32(header, address);
    PutLe16(header, length);
    return header;
}

} // namespace

// ---- shared pieces ---------------------------------------------------------

void BleTester::ResetFirmwareInfo() {
    m_imageInfo = {};
    m_imageInfoSet = {};
    m_bCustomerFw = true;
}

RunSettings BleTester::CurrentRunSettings() const {
    return Context().runSettings ? Context().runSettings() : RunSettings{};
}

bool BleTester::ChipModeC4() const { return CurrentRunSettings().chipMode == "C4"; }

// A wait that a stop of the port's sequence cuts short.
void BleTester::Pause(int ms) const {
    const auto begin = std::chrono::steady_clock::now();
    platform::Event never{true, false};
    never.Wait(ms, StopToken());
    m_pauseAskedMs += ms;
    m_pauseSpentUs += std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begin).count();
}

void BleTester::SetLoadFwText(const std::string& text) {
    if (Context().loger) Context().loger->SetValue("LoadFw", ResultValue::Text(text));
    AddDetail(Jig(), Port(), text);
}

const ImageTrailer* BleTester::SlotDescriptor(std::int32_t slot) const {
    if (slot < 0 || static_cast<std::size_t>(slot) >= kImageSlots || !m_imageInfoSet[slot]) return nullptr;
    return &m_imageInfo[slot];
}

bool BleTester::ParseFwImageInfo(std::span<const std::uint8_t> image, std::int32_t kind, ImageTrailer& record) {
    return ReadImageTrailer(image, static_cast<ImageKind>(kind), record);
}

int BleTester::ParsePinType(std::string_view text) {
    if (text.find("MSIO") != std::string_view::npos) return 2;
    if (text.find("AON") != std::string_view::npos) return 1;
    return 0;
}

void BleTester::FailDownload(std::int32_t slot, const std::string& text) {
    SetLoadFwText(text);
    LogText(Log::Error, "BleTester::Download", text);
    PushError(slot == kSlotCustomFirmware ? kErrSlot2FirmwareDownload : kErrFirmwareDownload);
}

// ---- firmware download -----------------------------------------------------

bool BleTester::ProgramStart_Fw_C1(const TestFile& image, const std::int32_t* kind, const std::int32_t* slot) {
    static constexpr const char* kName = "BleTester::ProgramStart_Fw_C1";
    LogText(Log::Info, kName, "EnterFunction");
    LogString(Log::Info, kName, "Test Firmware File Name", image.m_strFileName);
    const std::int32_t s = slot ? *slot : -1;
    std::string failure;
    ImageTrailer descriptor;
    if (s < kSlotTestFirmware || s > kSlotUartFirmware || !kind) {
        failure = "Error of Program Start";
    } else if (!ParseFwImageInfo(image.Bytes(), *kind, descriptor)) {
        // Nothing is sent for an image that cannot hold its trailer.
        failure = kErrorFileLength;
    } else {
        m_imageInfo[s] = descriptor;
        m_imageInfoSet[s] = true;
        if (s == kSlotTestFirmware && !NvdsAddrCheck()) {
            AddDetail(Jig(), Port(), "NVDS Address Check Fail");
            PushError(kErrFirmwareAddressConflict);
            LogValue(Log::Info, kName, "LeaveFunction", false, LogType::Bool);
            return false;
        }
        const auto& program = m_fwSettings.program;
        bool fits = true;
        if (program.m_nCustomFwMode != 0 && s == kSlotTestFirmware && m_bChipEncrypted)
            fits = EncFwAddrCheck(descriptor);
        else if (s != kSlotCustomFirmware)
            fits = FwAddrCheck(descriptor.loadAddress, descriptor.imageSize, program.m_vecImageRanges);
        Communicate* link = Context().link;
        if (!fits) {
            failure = "Firmware address conflict";
        } else if (!ImageChecksumMatches(image.Bytes(), static_cast<ImageKind>(*kind), descriptor)) {
            failure = "Error of CheckSum";
        } else {
            const bool prefixed =
                ChipModeC4() || program.m_wStartPrefix != 0 || !link || link->AutoBaudRate() != 1;
            const std::vector<std::uint8_t> payload = FirmwareStartPayload(descriptor, prefixed);
            if (!link || !link->GetProgramStart(payload, kRequestMs)) failure = "Error of Program Start";
        }
    }
    if (!failure.empty()) FailDownload(s, failure);
    LogValue(Log::Info, kName, "LeaveFunction", failure.empty(), LogType::Bool);
    return failure.empty();
}

bool BleTester::ProgramFlash_Fw_C1(const TestFile& image, const std::int32_t* slot) {
    static constexpr const char* kName = "BleTester::ProgramFlash_Fw_C1";
    LogText(Log::Info, kName, "EnterFunction");
    const std::int32_t s = slot ? *slot : -1;
    const std::span<const std::uint8_t> bytes = image.Bytes();
    const std::size_t frames = (bytes.size() + kFrameBytes - 1) / kFrameBytes;
    const ImageTrailer* descriptor = SlotDescriptor(s);
    Communicate* link = Context().link;
    bool result = false;
    if (frames < 2) {
        LogText(Log::Error, kName, kErrorFileLength);
    } else if (!descriptor || !link) {
        LogText(Log::Error, kName, "No start address");
    } else {
        Pause(kFrameSettleMs);
        link->SetShortRead(true);
        result = true;
        std::vector<std::uint8_t> payload;
        payload.reserve(kFrameHeader + kFrameBytes);
        for (std::size_t i = 0; i < frames && result; ++i) {
            const std::size_t at = i * kFrameBytes;
            const std::size_t length = std::min(kFrameBytes, bytes.size() - at);
            payload.clear();
            payload.push_back(kFrameInternal);
            PutLe32(payload, descriptor->loadAddress + static_cast<std::uint32_t>(at));
            PutLe16(payload, static_cast<std::uint16_t>(length));
            payload.insert(payload.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
            Pause(s == kSlotUartFirmware ? kUartFrameGapMs : kFrameGapMs);
            if (!link->GetProgramFlash(payload, kRequestMs)) {
                LogValue(Log::Error, kName, "FrameNum", static_cast<std::int64_t>(i), LogType::Integer);
                result = false;
            }
        }
        link->SetShortRead(false);
    }
    if (!result) FailDownload(s, "Error of Program Flash");
    Pause(kFrameSettleMs);
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

bool BleTester::ProgramEnd_Fw_C1(const TestFile& image, const std::int32_t* slot) {
    static constexpr const char* kName = "BleTester::ProgramEnd_Fw_C1";
    LogText(Log::Info, kName, "EnterFunction");
    const std::int32_t s = slot ? *slot : -1;
    const bool run = !ChipModeC4() && (s == kSlotTestFirmware || s == kSlotUartFirmware);
    std::vector<std::uint8_t> payload{static_cast<std::uint8_t>(run ? 1 : 0)};
    PutLe32(payload, Sum(image.Bytes()));
    Communicate* link = Context().link;
    const bool result = link && link->GetProgramEnd(payload, kRequestMs);
    if (!result) FailDownload(s, "Error of Program End");
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

bool BleTester::DownloadImage(const TestFile& image, std::int32_t kind, std::int32_t slot) {
    return ProgramStart_Fw_C1(image, &kind, &slot) && ProgramFlash_Fw_C1(image, &slot) &&
           ProgramEnd_Fw_C1(image, &slot);
}

// ---- flash data ------------------------------------------------------------

const std::string* BleTester::FlashDataAddress(const TestFile& file) const {
    const auto& program = m_fwSettings.program;
    for (std::size_t i = 0; i < program.m_strFlashDataBin.size(); ++i)
        if (!file.m_strFileName.empty() && file.m_strFileName == program.m_strFlashDataBin[i])
            return &program.m_strFlashDataAddr[i];
    return nullptr;
}

bool BleTester::ProgramStart_Data_DMW(const TestFile& file) {
    static constexpr const char* kName = "BleTester::ProgramStart_Data_DMW";
    LogText(Log::Info, kName, "EnterFunction");
    LogString(Log::Info, kName, "Test Firmware File Name", file.m_strFileName);
    const std::string* address = FlashDataAddress(file);
    if (!address) return true;
    std::vector<std::uint8_t> payload{static_cast<std::uint8_t>(m_fwSettings.program.m_bExtFlash ? 1 : 0)};
    PutLe32(payload, HexStrToUInt(*address));
    PutLe32(payload, static_cast<std::uint32_t>(file.Size()));
    Communicate* link = Context().link;
    const bool result = link && link->GetProgramStart(payload, kRequestMs);
    if (!result) {
        PushError(kErrFlashDataDownload);
        SetLoadFwText("Error of Program Start(Data)");
        LogText(Log::Error, kName, "Error of Program Start(Data)");
    }
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

bool BleTester::ProgramFlash_Data_DMW(const TestFile& file) {
    static constexpr const char* kName = "BleTester::ProgramFlash_Data_DMW";
    LogText(Log::Info, kName, "EnterFunction");
    const std::string* addressText = FlashDataAddress(file);
    if (!addressText) return true;
    const std::uint32_t address = HexStrToUInt(*addressText);
    const bool external = m_fwSettings.program.m_bExtFlash != 0;
    const std::span<const std::uint8_t> bytes = file.Bytes();
    const std::size_t frames = (bytes.size() + kFrameBytes - 1) / kFrameBytes;
    Communicate* link = Context().link;
    bool result = link && frames > 0;
    std::size_t failedFrame = 0;
    if (result) {
        link->SetShortRead(true);
        std::vector<std::uint8_t> payload;
        for (std::size_t i = 0; i < frames && result; ++i) {
            const std::size_t at = i * kFrameBytes;
            const std::size_t length = std::min(kFrameBytes, bytes.size() - at);
            payload.assign(1, external ? kFrameExternal : kFrameInternal);
            PutLe32(payload, address + static_cast<std::uint32_t>(at));
            PutLe16(payload, static_cast<std::uint16_t>(length));
            payload.insert(payload.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                           bytes.begin() + static_cast<std::ptrdiff_t>(at + length));
            if (!link->GetProgramFlash(payload, kRequestMs)) {
                failedFrame = i;
                result = false;
            }
        }
        link->SetShortRead(false);
    }
    if (!result) {
        PushError(kErrFlashDataDownload);
        SetLoadFwText("Error of Program Flash(Data)");
        LogValue(Log::Error, kName, "Error of Program Flash(Data),FrameNum", static_cast<std::int64_t>(failedFrame),
                 LogType::Integer);
    }
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

bool BleTester::ProgramEnd_Data_DMW(const TestFile& file) {
    static constexpr const char* kName = "BleTester::ProgramEnd_Data_DMW";
    LogText(Log::Info, kName, "EnterFunction");
    if (!FlashDataAddress(file)) return true;
    std::vector<std::uint8_t> payload{m_fwSettings.program.m_bExtFlash ? kDataEndExternal : kDataEndInternal};
    PutLe32(payload, Sum(file.Bytes()));
    Communicate* link = Context().link;
    const bool result = link && link->GetProgramEnd(payload, kRequestMs);
    if (!result) {
        PushError(kErrFlashDataDownload);
        SetLoadFwText("Error of Program End(Data)");
        LogText(Log::Error, kName, "Error of Program End(Data)");
    }
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

bool BleTester::ProgramExtFlashCfg() {
    static constexpr const char* kName = "BleTester::ProgramExtFlashCfg";
    LogText(Log::Info, kName, "EnterFunction");
    const auto& program = m_fwSettings.program;
    const bool quad = program.m_bQuadFlash != 0;
    std::vector<std::uint8_t> payload(20, 0);
    payload[0] = quad ? 2 : 1;
    const std::size_t pins = quad ? 6 : 4;   // CS, CLK, SI, SO, then IO2, IO3
    for (std::size_t pin = 0; pin < pins; ++pin) {
        payload[1 + 3 * pin] = static_cast<std::uint8_t>(ParsePinType(program.m_strFlashPins[3 * pin]));
        payload[2 + 3 * pin] = DecimalByte(program.m_strFlashPins[3 * pin + 1]);
        payload[3 + 3 * pin] = DecimalByte(program.m_strFlashPins[3 * pin + 2]);
    }
    payload[19] = quad && program.m_bQuadFlash != 1 ? 1 : 0;
    Communicate* link = Context().link;
    const bool result = link && link->GetExtFlashCfg(payload, kRequestMs);
    if (!result) {
        PushError(kErrExtFlashConfig);
        SetLoadFwText("Error of Program External Flash Config");
        LogText(Log::Error, kName, "Error of Program External Flash Config");
    }
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

// Flash-data files must not overlap one another nor, in the internal flash,
// the image ranges or the NVDS area.
bool BleTester::FlashDataAddrCheck() {
    static constexpr const char* kName = "BleTester::FlashDataAddrCheck";
    const auto& program = m_fwSettings.program;
    const bool external = program.m_bExtFlash != 0;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> placed;
    bool result = true;
    for (const TestFile& file : m_fwSettings.flashData) {
        const std::string* addressText = FlashDataAddress(file);
        if (!addressText) continue;
        const std::uint64_t start = HexStrToUInt(*addressText);
        const std::uint64_t size = static_cast<std::uint64_t>(file.Size());
        for (const auto& [otherStart, otherSize] : placed)
            result = result && !Overlaps(start, size, otherStart, otherSize);
        if (!external) {
            for (const auto& [text, length] : program.m_vecImageRanges)
                result = result && !Overlaps(start, size, HexStrToUInt(text), length);
            result = result && !Overlaps(start, size, program.m_nNvdsStart,
                                         static_cast<std::uint64_t>(program.m_nNvdsPages) * kPageSize);
        }
        if (!result) {
            LogString(Log::Error, kName, "Flash Data Address Conflict", file.m_strFileName);
            break;
        }
        placed.emplace_back(start, size);
    }
    if (!result) {
        PushError(kErrFlashDataDownload);
        SetLoadFwText("Flash Data Address Conflict");
    }
    return result;
}

// Checks the layout, then downloads every configured flash-data file and
// reads the internal flash back.
bool BleTester::FlashDataRW() {
    static constexpr const char* kName = "BleTester::FlashDataRW";
    LogText(Log::Info, kName, "EnterFunction");
    bool result = FlashDataAddrCheck();
    const bool external = m_fwSettings.program.m_bExtFlash != 0;
    if (result && external) result = ProgramExtFlashCfg();
    Communicate* link = Context().link;
    for (const TestFile& file : m_fwSettings.flashData) {
        if (!result) break;
        const std::string* addressText = FlashDataAddress(file);
        if (!addressText) continue;
        result = ProgramStart_Data_DMW(file) && ProgramFlash_Data_DMW(file) && ProgramEnd_Data_DMW(file);
        if (!result || external) continue;
        const std::uint32_t address = HexStrToUInt(*addressText);
        const std::span<const std::uint8_t> bytes = file.Bytes();
        std::vector<std::uint8_t> buffer(kDumpReplyHeader + kFrameBytes);
        for (std::size_t at = 0; at < bytes.size() && result; at += kFrameBytes) {
            const std::size_t length = std::min(kFrameBytes, bytes.size() - at);
            const std::vector<std::uint8_t> request =
                SysCfgHeader(kDumpRead, address + static_cast<std::uint32_t>(at), static_cast<std::uint16_t>(length));
            std::fill(buffer.begin(), buffer.end(), 0);
            std::copy(request.begin(), request.end(), buffer.begin());
            result = link && link->GetDumpFlash(buffer, request.size(), kRequestMs) &&
                     link->ReplyLength() >= kDumpReplyHeader + length &&
                     std::equal(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                bytes.begin() + static_cast<std::ptrdiff_t>(at + length),
                                buffer.begin() + kDumpReplyHeader);
        }
        if (!result) {
            PushError(kErrFlashDataDownload);
            SetLoadFwText("Error of Read Back Flash Data");
            LogString(Log::Error, kName, "Error of Read Back Flash Data", file.m_strFileName);
        }
    }
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

// ---- address checks --------------------------------------------------------

bool BleTester::FwAddrCheck(std::uint32_t start, std::uint32_t size,
                            const std::vector<std::pair<std::string, std::uint32_t>>& ranges) {
    for (const auto& [text, length] : ranges) {
        const std::uint32_t rangeStart = HexStrToUInt(text);
        if (Overlaps(start, size, rangeStart, length)) {
            LogText(Log::Error, "BleTester::FwAddrCheck",
                    fmt::format("Addr:{:08x}, Size:{} overlaps Addr:{:08x}, Size:{}", start, size, rangeStart, length));
            return false;
        }
    }
    return true;
}

// An encrypted chip of a custom-firmware project keeps the boot info of its
// image: it must be readable, and the test firmware must stay clear of the
// project's ranges.
bool BleTester::EncFwAddrCheck(const ImageTrailer& descriptor) {
    std::array<std::uint8_t, kSysCfgReplyHeader + kBootInfoSize> buffer{};
    return ReadBootInfo(buffer) &&
           FwAddrCheck(descriptor.loadAddress, descriptor.imageSize, m_fwSettings.program.m_vecImageRanges);
}

bool BleTester::CheckNvdsFitsFlash() {
    const auto& program = m_fwSettings.program;
    const std::uint64_t pages = program.m_nNvdsPages;
    std::uint64_t end = kInternalFlashEnd;
    if (ChipModeC4()) {
        std::array<std::uint8_t, 16> buffer{};
        Communicate* link = Context().link;
        if (!link || !link->GetFlashSize(buffer, kFlashSizeMs) || link->ReplyLength() < 9 || buffer[0] != 1)
            return false;
        end = static_cast<std::uint64_t>(Le32(&buffer[5])) + kFlashBase;
    }
    if (program.m_nNvdsStart > end) return false;
    return (end - program.m_nNvdsStart) / kPageSize >= pages;
}

bool BleTester::NvdsAddrCheck() {
    static constexpr const char* kName = "BleTester::NvdsAddrCheck";
    LogText(Log::Info, kName, "EnterFunction");
    const auto& program = m_fwSettings.program;
    const auto& ranges = program.m_nCustomFwMode == 1 ? m_fwSettings.customRanges : program.m_vecImageRanges;
    const std::uint32_t start = program.m_nNvdsStart;
    const std::uint32_t size = static_cast<std::uint32_t>(program.m_nNvdsPages) * kPageSize;
    bool result = CheckNvdsFitsFlash();
    if (!result) LogText(Log::Error, kName, "NVDS area does not fit the flash");
    result = result && FwAddrCheck(start, size, ranges);
    if (const ImageTrailer* firmware = SlotDescriptor(kSlotTestFirmware);
        result && firmware && Overlaps(firmware->loadAddress, firmware->imageSize, start, size)) {
        LogText(Log::Error, kName,
                fmt::format("NVDS StartAddr:{:08x}, PageSize:{}, TestFW SaveAddr:{:08x}, ImageSize:{}", start,
                            program.m_nNvdsPages, firmware->loadAddress, firmware->imageSize));
        result = false;
    }
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

// ---- chip firmware ---------------------------------------------------------

bool BleTester::GetFirmware(const std::string& name, const TestFile** out) {
    if (out) *out = nullptr;
    for (const TestFile& file : m_fwSettings.namedImages) {
        if (file.m_strName != name) continue;
        if (file.Size() <= 0) break;
        if (out) *out = &file;
        return true;
    }
    AddDetail(Jig(), Port(), "Firmware exception");
    PushError(kErrFirmwareMissing);
    return false;
}

bool BleTester::IsFwEncVaild(const std::int32_t* slot, const std::int32_t* kind) {
    static constexpr const char* kName = "BleTester::IsFwEncVaild";
    const std::int32_t s = slot ? *slot : -1;
    const std::int32_t k = kind ? *kind : 0;
    std::string message;
    if (k == static_cast<std::int32_t>(ImageKind::None)) {
        message = "Error of Check Firmware ENCRYPTED. Firmware Type is TYPE_FW_BIN_ERROR!";
    } else {
        const bool firmwareEncrypted = k == static_cast<std::int32_t>(ImageKind::Encrypted);
        const auto& program = m_fwSettings.program;
        const bool ui = program.m_bUiEncrypted != 0;
        bool ok = !ui || program.m_bModeCtrlEncrypted;
        const char* type = "Firmware Type: Test Firmware.";
        if (s == kSlotCustomFirmware) {
            type = "Firmware Type: Custom Firmware.";
            if (ok) ok = ui ? firmwareEncrypted : !m_bChipEncrypted && !firmwareEncrypted;
        } else {
            if (s == kSlotUartFirmware) type = "Firmware Type: Uart Firmware.";
            if (ok) ok = ui ? firmwareEncrypted == m_bChipEncrypted : !m_bChipEncrypted && !firmwareEncrypted;
        }
        const auto yes = [](bool v) { return v ? "Yes" : "No"; };
        if (!ok)
            message = fmt::format("Error of Check Firmware Encrypted. {} UI Config Encrypted: {}. Mode Control File "
                                  "Encrypted: {}. EFuse Encrypted : {}. Firmware Ecrypted : {}.",
                                  type, yes(ui), yes(program.m_bModeCtrlEncrypted), yes(m_bChipEncrypted),
                                  yes(firmwareEncrypted));
    }
    if (message.empty()) return true;
    SetLoadFwText(message);
    LogText(Log::Error, kName, message);
    return false;
}

void BleTester::RegisterSequence() {
    Communicate* link = Context().link;
    if (!link) return;
    std::uint32_t v = 0;
    const auto read = [&] { link->WRRD_REG(1, kClockRegister, v); };
    const auto write = [&](std::uint32_t address, std::uint32_t value) {
        std::uint32_t word = value;
        link->WRRD_REG(0, address, word);
    };
    read();
    write(kClockRegister, v & ~(1u << 24));
    write(kClockGateRegister, 0x000000FF);
    read();
    write(kClockRegister, v | (1u << 25));
    write(kResetMaskRegister, ~(1u << 6));
    read();
    write(kClockRegister, v & 0x07FFFFFF);
    read();
    write(kClockRegister, v | (1u << 24));
}

// The started test firmware must answer; its identity becomes result values.
bool BleTester::FirmwareRuns() {
    static constexpr const char* kName = "BleTester::SetFlashFirmware";
    Communicate* link = Context().link;
    Pause(kFirmwareStartMs);
    CheckDevOnline();
    Pause(kOnlineSettleMs);
    if (m_bChipEncrypted && !AdaptBaudRate()) {
        PushError(kErrFirmwareNotRunning);
        return false;
    }
    bool running = false;
    for (int tries = 0; tries < kFirmwareTries && link && !running;) {
        const std::int32_t type = link->AutoBaudRate();
        m_nDevType.store(type);
        if (type == 4 || type == 3) {
            running = true;
        } else {
            ++tries;
        }
    }
    if (!running) {
        PushError(kErrFirmwareNotRunning);
        AddTimeDetail("Test Firmware Run Error");
        LogText(Log::Error, kName, "Test Firmware Run Error");
        return false;
    }
    std::array<std::uint8_t, kOnlineReplyBytes> reply{};
    if (link->GetDUTOnline(reply, kRequestMs) && link->ReplyLength() >= kIdentityBytes) {
        const auto word = [&](std::size_t high, std::size_t low) {
            return static_cast<unsigned>(reply[high] << 8 | reply[low]);
        };
        SetResult("TestFwGenerateDate", ResultValue::Text(fmt::format("{:x}", Le32(&reply[1]))));
        SetResult("TestFwMajorVersion", ResultValue::Text(fmt::format("{:02x}", word(6, 5))));
        SetResult("TestFwMinorVersion", ResultValue::Text(fmt::format("{:02x}", word(8, 7))));
        SetResult("TestFwLoadAddr", ResultValue::Text(fmt::format("0x{:03x}", Le32(&reply[9]))));
        SetResult("TestFwRunAddr", ResultValue::Text(fmt::format("0x{:03x}", Le32(&reply[13]))));
    }
    return true;
}

bool BleTester::WriteTestFirmware(const TestFile& image, bool showTimes) {
    static constexpr const char* kName = "BleTester::SetFlashFirmware";
    if (showTimes) AddTimeDetail("Write Test Firmware Begin");
    LogText(Log::Info, kName, "Write Test Firmware");
    std::int32_t kind = static_cast<std::int32_t>(GetImageKind(image.Bytes()));
    LogValue(Log::Info, kName, "Test Firmware BinType", kind, LogType::Integer);
    std::int32_t slot = kSlotTestFirmware;
    bool result = IsFwEncVaild(&slot, &kind) && DownloadImage(image, kind, slot);
    const bool c4 = ChipModeC4();
    if (c4) {
        std::array<std::uint8_t, kSysCfgReplyHeader + kBootInfoSize> buffer{};
        if (const ImageTrailer* descriptor = SlotDescriptor(kSlotTestFirmware))
            FillBootInfo(&buffer[kSysCfgHeader], descriptor->bytes.data());
        if (result) result = WriteBootInfo(buffer);
        RegisterSequence();
    }
    LogValue(Log::Info, kName, "Write Test Firmware Result ", result, LogType::Bool);
    if (showTimes) AddTimeDetail("Write Test Firmware End");
    if (result) result = FirmwareRuns();
    if (m_nDevType.load() == 3) {
        LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
        return result;
    }
    if (result) {
        const ImageTrailer* descriptor = SlotDescriptor(kSlotTestFirmware);
        result = descriptor && ResetImageInfo(std::span<const std::uint8_t, kImageDescriptorSize>(
                                   descriptor->bytes.data(), kImageDescriptorSize));
    }
    const auto& program = m_fwSettings.program;
    if (result && program.m_nCustomFwMode == 0) {
        result = CheckPreCustomFWValid();
        const std::int16_t index = program.m_nBootInfoIndex;
        if (result && index >= 0 && static_cast<std::size_t>(index) < m_fwSettings.bootInfos.size()) {
            std::array<std::uint8_t, kSysCfgReplyHeader + kBootInfoSize> buffer{};
            const BootInfoRecord& record = m_fwSettings.bootInfos[static_cast<std::size_t>(index)];
            std::copy(record.begin(), record.end(), buffer.begin() + kSysCfgHeader);
            result = WriteBootInfo(buffer);
        }
        if (result && c4) result = EraseTestFwArea();
    } else if (result && program.m_nCustomFwMode == 1) {
        if (c4) result = EraseBootInfo() && EraseTestFwArea();
        else if (!m_bChipEncrypted) result = EraseBootInfo();
    }
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

bool BleTester::SetFlashFirmware(const TestFile& firmware, const std::string& name) {
    LogString(Log::Info, "BleTester::SetFlashFirmware", "Firmware", name);
    return WriteTestFirmware(firmware, true);
}

bool BleTester::SetChipFirmware() {
    static constexpr const char* kName = "BleTester::SetChipFirmware";
    LogText(Log::Info, kName, "EnterFunction");
    const int role = Context().role ? Context().role() : kRoleDut;
    bool result = false;
    if (role != kRoleDut) {
        SetLoadFwText("App Role Error");
        LogValue(Log::Error, kName, "App Role", role, LogType::Integer);
    } else {
        const char* name =
            m_fwSettings.program.m_bUiEncrypted && m_bChipEncrypted ? "EncryptTestFile" : "DMWTestFile";
        const TestFile* image = nullptr;
        if (!GetFirmware(name, &image)) {
            PushError(kErrFirmwareDownload);
            SetLoadFwText("Error of Get Test File");
            LogText(Log::Error, kName, "Error of Get Test File");
        } else {
            result = SetFlashFirmware(*image, name);
        }
    }
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

bool BleTester::SetUartFirmware() {
    static constexpr const char* kName = "BleTester::SetUartFirmware";
    LogText(Log::Info, kName, "EnterFunction");
    const TestFile* image = nullptr;
    if (!GetFirmware("UARTTestFile", &image)) {
        PushError(kErrFirmwareDownload);
        SetLoadFwText("Error of Get Uart Bin File");
        LogText(Log::Error, kName, "Error of Get Uart Bin File");
        LogValue(Log::Info, kName, "LeaveFunction", false, LogType::Bool);
        return false;
    }
    const std::int32_t kind = static_cast<std::int32_t>(GetImageKind(image->Bytes()));
    LogValue(Log::Info, kName, "Uart Firmware BinType", kind, LogType::Integer);
    AddTimeDetail("Write UART Firmware Begin");
    bool result = DownloadImage(*image, kind, kSlotUartFirmware);
    AddTimeDetail("Write UART Firmware End");
    LogValue(Log::Info, kName, "Write Uart Firmware Result ", result, LogType::Bool);
    Communicate* link = Context().link;
    if (result) {
        link->IsDevOnline(nullptr, kUartOnlineMs);
        Pause(kUartOnlineMs);
        if (!AdaptBaudRate()) {
            PushError(kErrFirmwareNotRunning);
            result = false;
        }
    }
    if (result) {
        int slowTries = 0;
        while (slowTries < kFirmwareTries && link->GetBaudRate() == kRomLoaderRate) ++slowTries;
        if (slowTries == kFirmwareTries) {
            PushError(kErrFirmwareNotRunning);
            AddTimeDetail("Uart Firmware Run Error");
            LogValue(Log::Error, kName, "Uart Firmware Run Error", false, LogType::Bool);
            std::array<std::uint8_t, 512> table{};
            if (ReadImageInfo(table))
                LogHex(Log::Error, kName, "ImageInfo",
                       std::span<const std::uint8_t>(table).subspan(kSysCfgReplyHeader, 400));
            result = false;
        } else {
            const bool erased = EraseBootInfo();
            const ImageTrailer* descriptor = SlotDescriptor(kSlotUartFirmware);
            const bool reset = descriptor && ResetImageInfo(std::span<const std::uint8_t, kImageDescriptorSize>(
                                                 descriptor->bytes.data(), kImageDescriptorSize));
            result = erased && reset;
        }
    }
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

bool BleTester::InitChip() {
    static constexpr const char* kName = "BleTester::InitChip";
    LogText(Log::Info, kName, "EnterFunction");
    const bool custom = m_fwSettings.program.m_nCustomFwMode != 0;
    bool result = true;
    if (ChipModeC4()) {
        result = EraseBootInfo() && (!custom || EraseImageInfo());
    } else if (!m_bStop.load() && !m_bChipEncrypted) {
        // An encrypted chip keeps its download mode and boot records: the
        // entry steps are skipped for it.
        result = EnterDFU() && AdaptBaudRate() && EraseBootInfo() && (!custom || EraseImageInfo()) &&
                 SetUartFirmware();
    }
    result = result && PreSetChipFirmware() && SetChipFirmware() && PostSetChipFirmware();
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

// A custom-firmware-free project may name a boot info of a firmware that was
// programmed before: that firmware must be in the image info table.
bool BleTester::CheckPreCustomFWValid() {
    static constexpr const char* kName = "BleTester::CheckPreCustomFWValid";
    const std::int16_t index = m_fwSettings.program.m_nBootInfoIndex;
    if (index < 0 || static_cast<std::size_t>(index) >= m_fwSettings.bootInfos.size()) return true;
    const BootInfoRecord& record = m_fwSettings.bootInfos[static_cast<std::size_t>(index)];
    std::array<std::uint8_t, kImageInfoBuffer> table{};
    Communicate* link = Context().link;
    if (!ReadImageInfo(table) || !link || link->ReplyLength() < kImageInfoBuffer) {
        SetLoadFwText("Read ImageInfo Error");
        return false;
    }
    for (std::size_t i = 0; i < kImageInfoEntries; ++i) {
        const auto entry = table.begin() + static_cast<std::ptrdiff_t>(kSysCfgReplyHeader + i * kImageDescriptorSize);
        if (std::equal(record.begin(), record.end(), entry + kBootPartAt)) return true;
    }
    PushError(kErrCustomFirmwareCheck);
    SetLoadFwText("Pre Custom Firmware Not Found");
    LogText(Log::Error, kName, "Pre Custom Firmware Not Found");
    return false;
}

// Erases the sectors the test firmware was written to.
bool BleTester::EraseTestFwArea() {
    static constexpr const char* kName = "BleTester::EraseTestFwArea";
    LogText(Log::Info, kName, "EnterFunction");
    const ImageTrailer* descriptor = SlotDescriptor(kSlotTestFirmware);
    Communicate* link = Context().link;
    bool result = descriptor && link;
    if (result && descriptor->imageSize > 0) {
        const std::uint64_t first = descriptor->loadAddress / kPageSize;
        const std::uint64_t last = (static_cast<std::uint64_t>(descriptor->loadAddress) + descriptor->imageSize - 1) / kPageSize;
        for (std::uint64_t sector = first; sector <= last && result; ++sector) {
            std::array<std::uint8_t, 16> buffer{kEraseSector, static_cast<std::uint8_t>(sector),
                                                static_cast<std::uint8_t>(sector >> 8)};
            result = sector <= 0xFFFF && link->GetEraseFlash(buffer, 3, kRequestMs);
        }
    }
    if (!result) {
        SetLoadFwText("Error of Erase Test Firmware");
        LogText(Log::Error, kName, "Error of Erase Test Firmware");
    }
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

// The test record's erase: the test firmware's area, unless the chip mode
// erased it already after the download.
bool BleTester::EraseFlash() {
    if (ChipModeC4() || !SlotDescriptor(kSlotTestFirmware)) return true;
    return EraseTestFwArea();
}

bool BleTester::SetCustomerFW() {
    static constexpr const char* kName = "BleTester::SetCustomerFW";
    LogText(Log::Info, kName, "EnterFunction");
    bool result = true;
    for (const TestFile& image : m_fwSettings.customerFirmware) {
        std::int32_t kind = static_cast<std::int32_t>(GetImageKind(image.Bytes()));
        std::int32_t slot = kSlotCustomFirmware;
        if (!IsFwEncVaild(&slot, &kind)) {
            PushError(kErrSlot2FirmwareDownload);
            result = false;
        } else {
            result = DownloadImage(image, kind, slot);
        }
        if (!result) break;
    }
    m_bCustomerFw = result;
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

// ---- boot info and image info records -------------------------------------

int BleTester::FillBootInfo(std::uint8_t* destination, const std::uint8_t* entry) {
    std::copy_n(entry + kBootPartAt, kBootInfoSize, destination);
    return static_cast<int>(kBootInfoSize);
}

bool BleTester::ReadBootInfo(std::span<std::uint8_t> buffer) {
    static constexpr const char* kName = "BleTester::ReadBootInfo";
    LogText(Log::Info, kName, "EnterFunction");
    Communicate* link = Context().link;
    bool result = buffer.size() >= kSysCfgReplyHeader + kBootInfoSize && link;
    if (result) {
        const auto header = SysCfgHeader(0, kBootInfoAddress, static_cast<std::uint16_t>(kBootInfoSize));
        std::copy(header.begin(), header.end(), buffer.begin());
        result = link->GetSystemCfg(buffer, kSysCfgHeader + kBootInfoSize, kRequestMs);
    }
    if (!result) {
        PushError(kErrImageInfoRead);
        SetLoadFwText("Error of Read Boot Info");
        LogText(Log::Info, kName, "Error of Read Boot Info");
    }
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

bool BleTester::WriteBootInfo(std::span<std::uint8_t> buffer) {
    static constexpr const char* kName = "BleTester::WriteBootInfo";
    LogText(Log::Info, kName, "EnterFunction");
    Communicate* link = Context().link;
    bool result = buffer.size() >= kSysCfgHeader + kBootInfoSize && link;
    if (result) {
        const auto header = SysCfgHeader(1, kBootInfoAddress, static_cast<std::uint16_t>(kBootInfoSize));
        std::copy(header.begin(), header.end(), buffer.begin());
        result = link->GetSystemCfg(buffer, kSysCfgHeader + kBootInfoSize, kRequestMs);
    }
    if (!result) {
        PushError(kErrBootInfoWrite);
        SetLoadFwText("Error of Write Boot Info");
        LogText(Log::Error, kName, "Error of Write Boot Info");
    }
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

bool BleTester::ResetBootInfo(std::span<const std::uint8_t, kBootInfoSize> bootInfo) {
    static constexpr const char* kName = "BleTester::ResetBootInfo";
    LogText(Log::Info, kName, "EnterFunction");
    m_fProgress += 0.1f;
    if (ITesterPanel* panel = Panel()) panel->SetProgress(Jig(), Port(), m_fProgress);
    std::array<std::uint8_t, 32> buffer{};
    std::copy(bootInfo.begin(), bootInfo.end(), buffer.begin());
    Communicate* link = Context().link;
    const bool result = link && link->GetReset(buffer, kBootInfoSize, kRequestMs);
    if (!result) {
        PushError(kErrBootInfoReset);
        SetLoadFwText("Error of Rest");
        LogText(Log::Error, kName, "Error of Rest");
    }
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

bool BleTester::ResetImageInfo(std::span<const std::uint8_t, kImageDescriptorSize> entry) {
    static constexpr const char* kName = "BleTester::ResetImageInfo";
    LogText(Log::Info, kName, "EnterFunction");
    if (std::all_of(entry.begin() + kBootPartAt, entry.begin() + kBootPartAt + 4, [](std::uint8_t b) { return b == 0; }))
        return true;
    std::array<std::uint8_t, kImageInfoBuffer> table{};
    Communicate* link = Context().link;
    // The table read pushes its own error code when it gets no reply.
    if (!ReadImageInfo(table) || !link || link->ReplyLength() < kImageInfoBuffer) {
        SetLoadFwText("Read ImageInfo Error");
        LogText(Log::Error, kName, "Read ImageInfo Error");
        return false;
    }
    bool result = false;
    bool found = false;
    for (std::size_t i = 0; i < kImageInfoEntries && !found; ++i) {
        const auto at = table.begin() + static_cast<std::ptrdiff_t>(kSysCfgReplyHeader + i * kImageDescriptorSize);
        if (!std::equal(entry.begin(), entry.end(), at)) continue;
        found = true;
        std::vector<std::uint8_t> request = SysCfgHeader(
            1, kImageInfoAddress + static_cast<std::uint32_t>(i * kImageDescriptorSize), kImageDescriptorSize);
        request.insert(request.end(), kImageDescriptorSize, 0xFF);
        const std::size_t length = request.size();
        request.resize(length + 1, 0);
        result = link->GetSystemCfg(request, length, kRequestMs);
        if (!result) {
            PushError(kErrImageInfoErase);
            SetLoadFwText("Error of Erase ImageInfo");
            LogText(Log::Error, kName, "Error of Erase ImageInfo");
        }
    }
    if (!found) {
        if (m_fwSettings.program.m_bUiEncrypted) {
            result = true;
        } else {
            PushError(kErrImageInfoErase);
            SetLoadFwText("Not Found ImageInfo");
            LogText(Log::Error, kName, "Not Found ImageInfo");
        }
    }
    LogText(Log::Info, kName, "LeaveFunction");
    return result;
}
