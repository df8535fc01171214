// The requests of the board command set, all through Transact.
#include <algorithm>
#include <tuple>

#include "Common/Log.h"
#include "engine/protocol/BoardFrame.h"
#include "engine/protocol/Communicate.h"
#include "engine/protocol/EfuseImage.h"
#include "platform/Paths.h"

using namespace board;

namespace {

std::uint32_t ReadLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void WriteLe32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

bool Communicate::CallerRequest(const char* name, std::uint16_t command, std::size_t frameBuffer,
                                ReplyEvent event, std::span<std::uint8_t> buffer, std::size_t length,
                                int timeoutMs) {
    if (length > buffer.size()) {
        Log::Write(Log::Error, "[J{}P{}][{}] payload length {} exceeds its buffer of {} bytes",
                   owner_.jig, owner_.port, name, length, buffer.size());
        return false;
    }
    const Request request{name, command, buffer.first(length), frameBuffer, event, kMaxSends, timeoutMs};
    return TransactCopy(request, buffer);
}

// --- online family (0x0001) ----------------------------------------------------

bool Communicate::IsDevOnline(OnlineReply* out, int timeoutMs) {
    std::lock_guard tx(txMutex_);
    const Request request{"Communicate::IsDevOnline", kCmdOnline, {}, kSmallFrame, kOnlineEvent, 1, timeoutMs};
    const bool answered = Transact(request);
    if (answered && out) {
        std::lock_guard rx(rxMutex_);
        (*out)[0] = replyStatus_;
        (*out)[1] = replyLen_ != 0 ? 1 : 0;
        (*out)[2] = replyLen_ >= 256 ? 1 : 0;
        (*out)[3] = static_cast<std::uint8_t>(onlineStatus_ & 0xFF);
    }
    events_[kOnlineEvent].Reset();
    return answered;
}

bool Communicate::GetFWVersion(FirmwareVersion* out, int timeoutMs) {
    std::lock_guard tx(txMutex_);
    const Request request{"Communicate::GetFWVersion", kCmdOnline, {}, kSmallFrame, kOnlineEvent, 1, timeoutMs};
    // The version is the five bytes behind the status.
    const bool answered = Transact(request) && ReplyHolds(1 + std::tuple_size_v<FirmwareVersion>, request.name);
    if (answered && out) {
        std::lock_guard rx(rxMutex_);
        std::copy_n(replyData_.begin() + 1, out->size(), out->begin());
    }
    events_[kOnlineEvent].Reset();
    return answered;
}

bool Communicate::GetDUTOnline(std::span<std::uint8_t> out, int timeoutMs) {
    std::lock_guard tx(txMutex_);
    {
        std::lock_guard rx(rxMutex_);
        onlineStatus_ = 0;
    }
    const Request request{"Communicate::GetDUTOnline", kCmdOnline, {}, kSmallFrame, kDutEvent, 1, timeoutMs};
    const bool answered = TransactCopy(request, out);
    events_[kOnlineEvent].Reset();
    return answered;
}

bool Communicate::GetInfo(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs) {
    std::lock_guard tx(txMutex_);
    const bool answered =
        CallerRequest("Communicate::GetInfo", kCmdOnline, kInfoFrame, kInfoEvent, buffer, length, timeoutMs);
    events_[kInfoEvent].Reset();
    return answered;
}

bool Communicate::SyncDevice(std::uint8_t* status) {
    std::lock_guard tx(txMutex_);
    // The board resynchronises on a full-size block that starts like an
    // online request and carries neither length nor checksum.
    std::array<std::uint8_t, kLargeFrame> block{};
    block[0] = kMagic0;
    block[1] = kMagic1;
    WriteLe16(&block[2], kCmdOnline);
    events_[kSyncEvent].Reset();
    DumpFrame("Communicate::SyncDevice", block);
    for (int send = 0; send < kSyncMaxSends; ++send) {
        if (Aborted()) break;
        if (SendAndWait(block, kSyncEvent, 1, kSyncWaitMs)) {
            std::lock_guard rx(rxMutex_);
            if (status) *status = replyStatus_;
            return true;
        }
    }
    Log::Write(Log::Error, "[J{}P{}][Communicate::SyncDevice] no answer after {} sends", owner_.jig,
               owner_.port, kSyncMaxSends);
    return false;
}

// --- single-send requests with fixed payloads ------------------------------------

bool Communicate::DUT_Isp_Check() {
    std::lock_guard tx(txMutex_);
    static constexpr std::uint8_t kProbe[] = {'T', 'Q', '7', '0', '3', 'x'};
    const Request request{"Communicate::DUT_Isp_Check", kCmdIspCheck, kProbe, kSmallFrame, kIspEvent, 1,
                          kIspCheckWaitMs};
    const bool answered = Transact(request);
    events_[kIspEvent].Reset();
    return answered;
}

bool Communicate::SetHxRestDUT(std::span<std::uint8_t> buffer, int timeoutMs) {
    if (buffer.empty()) return false;
    std::lock_guard tx(txMutex_);
    const Request request{"Communicate::SetHxRestDUT", kCmdHxResetDut, buffer.first(1), kSmallFrame,
                          kHxResetEvent, 1, timeoutMs};
    const bool answered = TransactCopy(request, buffer);
    events_[kHxResetEvent].Reset();
    return answered;
}

bool Communicate::GetFlashSize(std::span<std::uint8_t> buffer, int timeoutMs) {
    if (buffer.empty()) return false;
    std::lock_guard tx(txMutex_);
    const Request request{"Communicate::GetFlashSize", kCmdFlashSize, buffer.first(1), kSmallFrame,
                          kResetEvent, 1, timeoutMs};
    const bool answered = TransactCopy(request, buffer);
    events_[kResetEvent].Reset();
    return answered;
}

bool Communicate::WRRD_REG(std::uint8_t operation, std::uint32_t address, std::uint32_t& value) {
    std::lock_guard tx(txMutex_);
    static constexpr std::uint8_t kRead = 1;
    std::array<std::uint8_t, 9> payload{};
    payload[0] = operation;
    WriteLe32(&payload[1], address);
    WriteLe32(&payload[5], value);
    const std::size_t length = operation == kRead ? 5 : 9;
    const Request request{"Communicate::WRRD_REG", kCmdRegister, std::span(payload).first(length),
                          kSmallFrame, kEfuseEvent, 1, kRegisterWaitMs};
    // The value is the four bytes behind the status.
    if (!Transact(request) || !ReplyHolds(5, request.name)) return false;
    std::lock_guard rx(rxMutex_);
    value = ReadLe32(&replyData_[1]);
    return true;
}

bool Communicate::RecoveryDev(int timeoutMs) {
    std::lock_guard tx(txMutex_);
    const Request request{"Communicate::RecoveryDev", kCmdRecovery, {}, kSmallFrame, kResetEvent, 1, timeoutMs};
    const bool answered = Transact(request);
    events_[kResetEvent].Reset();
    return answered;
}

bool Communicate::GetOfflineEfuse(std::span<std::uint8_t> out, int timeoutMs) {
    const Request request{"Communicate::GetOfflineEfuse", kCmdOfflineEfuse, {}, kSmallFrame,
                          kOfflineEfuseEvent, 1, timeoutMs};
    return TransactCopy(request, out);
}

// --- acknowledged requests with the caller's payload ------------------------------

bool Communicate::GetExtFlashCfg(std::span<const std::uint8_t> payload, int timeoutMs) {
    return Transact({"Communicate::GetExtFlashCfg", kCmdExtFlashCfg, payload, kMediumFrame, kExtFlashCfgEvent,
                     kMaxSends, timeoutMs});
}

bool Communicate::GetProgramStart(std::span<const std::uint8_t> payload, int timeoutMs) {
    return Transact({"Communicate::GetProgramStart", kCmdProgramStart, payload, kMediumFrame,
                     kProgramStartEvent, kMaxSends, timeoutMs});
}

bool Communicate::GetProgramFlash(std::span<const std::uint8_t> payload, int timeoutMs) {
    return Transact({"Communicate::GetProgramFlash", kCmdProgramFlash, payload, kLargeFrame,
                     kProgramFlashEvent, kMaxSends, timeoutMs});
}

bool Communicate::GetProgramEnd(std::span<const std::uint8_t> payload, int timeoutMs) {
    return Transact({"Communicate::GetProgramEnd", kCmdProgramEnd, payload, kSmallFrame, kProgramEndEvent,
                     kMaxSends, timeoutMs});
}

// --- requests whose reply is copied back into the caller's buffer -----------------

bool Communicate::GetReset(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs) {
    return CallerRequest("Communicate::GetReset", kCmdReset, kMediumFrame, kResetEvent, buffer, length, timeoutMs);
}

bool Communicate::GetWriteRam(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs) {
    return CallerRequest("Communicate::GetWriteRam", kCmdWriteRam, kLargeFrame, kWriteRamEvent, buffer, length,
                         timeoutMs);
}

bool Communicate::GetReadRam(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs) {
    return CallerRequest("Communicate::GetReadRam", kCmdReadRam, kSmallFrame, kReadRamEvent, buffer, length,
                         timeoutMs);
}

bool Communicate::GetDumpFlash(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs) {
    return CallerRequest("Communicate::GetDumpFlash", kCmdDumpFlash, kSmallFrame, kDumpFlashEvent, buffer, length,
                         timeoutMs);
}

bool Communicate::GetEraseFlash(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs) {
    return CallerRequest("Communicate::GetEraseFlash", kCmdEraseFlash, kEraseFrame, kEraseFlashEvent, buffer,
                         length, timeoutMs);
}

bool Communicate::GetUpdateFlash(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs) {
    return CallerRequest("Communicate::GetUpdateFlash", kCmdUpdateFlash, kLargeFrame, kUpdateFlashEvent, buffer,
                         length, timeoutMs);
}

bool Communicate::GetSystemCfg(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs) {
    return CallerRequest("Communicate::GetSystemCfg", kCmdSystemCfg, kLargeFrame, kSystemCfgEvent, buffer, length,
                         timeoutMs);
}

bool Communicate::GetNvds(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs) {
    return CallerRequest("Communicate::GetNvds", kCmdNvds, kLargeFrame, kNvdsEvent, buffer, length, timeoutMs);
}

bool Communicate::GetRSSI(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs) {
    return CallerRequest("Communicate::GetRSSI", kCmdRssi, kSmallFrame, kRssiEvent, buffer, length, timeoutMs);
}

bool Communicate::GetXtalTrim(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs) {
    return CallerRequest("Communicate::GetXtalTrim", kCmdXtalTrim, kSmallFrame, kXtalTrimEvent, buffer, length,
                         timeoutMs);
}

// --- eFuse ----------------------------------------------------------------------------

std::filesystem::path Communicate::EfuseFile() const {
    if (!owner_.efuseFile.empty()) return owner_.efuseFile;
    return platform::ProgramDir() / "Efuse" / "Efuse.bin";
}

bool Communicate::GetEfuse(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs) {
    std::lock_guard tx(txMutex_);
    if (owner_.offlineEfuse && owner_.offlineEfuse()) {
        bool served = false;
        const bool ok = OfflineEfuse(buffer, length, served);
        if (served) return ok;
    }
    const bool answered =
        CallerRequest("Communicate::GetEfuse", kCmdEfuse, kEraseFrame, kEfuseEvent, buffer, length, timeoutMs);
    Log::Write(Log::Info, "Get UID baudrate {}\n", GetBaudRate());
    return answered;
}

// Serves a read or write from the image file. served stays false when the
// board must answer instead (no valid image, or neither read nor write).
bool Communicate::OfflineEfuse(std::span<std::uint8_t> buffer, std::size_t length, bool& served) {
    static constexpr std::size_t kRequestHeader = 5;   // operation, offset, count
    static constexpr std::size_t kReplyHeader = 6;     // status, 1, offset, count
    served = false;
    if (length < kRequestHeader || length > buffer.size()) return false;
    const std::uint8_t operation = buffer[0];
    if (operation != 0 && operation != 1) return false;
    const std::size_t offset = ReadLe16(&buffer[1]);
    const std::size_t count = ReadLe16(&buffer[3]);
    const bool isRead = operation == 1;
    const std::size_t needed = isRead ? kReplyHeader + count : kRequestHeader + count;
    const std::size_t available = isRead ? buffer.size() : length;
    if (offset + count > kEfuseBytes || needed > available) {
        Log::Write(Log::Error, "[J{}P{}][Communicate::GetEfuse] offline {} of {} bytes at offset {} refused",
                   owner_.jig, owner_.port, isRead ? "read" : "write", count, offset);
        served = true;
        return false;
    }
    EfuseImage image{};
    if (isRead) {
        if (!ReadEfuseFile(EfuseFile(), image)) return false;
        buffer[0] = 1;
        buffer[1] = 1;
        WriteLe16(&buffer[2], static_cast<std::uint16_t>(offset));
        WriteLe16(&buffer[4], static_cast<std::uint16_t>(count));
        std::copy_n(image.begin() + offset, count, buffer.begin() + kReplyHeader);
    } else {
        std::copy_n(buffer.begin() + kRequestHeader, count, image.begin() + offset);
        if (!WriteEfuseFile(EfuseFile(), image)) return false;
        buffer[0] = 1;
        buffer[1] = 0;
    }
    served = true;
    return true;
}
