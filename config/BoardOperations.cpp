/*
 * Sends short requests over one board port's link, checks what comes back, and turns the outcome
 * into a return value and, for some operations, a message in the slot's window. Requests get the
 * link from LinkIfFree, which refuses a port in a run. Most exchanges use one buffer both ways:
 * request bytes go in at the front and the reply is read from the same array, so its length is
 * checked before data are used. Saving the log chains the fixed command, the chunked read,
 * BoardLogCsvLines and WriteBoardLogCsv, and each step needs the one before it to succeed.
 */
#include "config/BoardOperations.h"
#include "config/DownloadSupport.h"

#include <fcntl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <ctime>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "Common/GlobalFun.h"
#include "Common/Log.h"
#include "Common/MessageTable.h"
#include "engine/PortEntry.h"
#include "engine/protocol/BoardCommand.h"
#include "platform/FileDescriptor.h"
#include "platform/Paths.h"
#include "testing/ChipLayout.h"
#include "testing/PathPart.h"

namespace {

namespace fs = std::filesystem;

// Message rows of the operations.
constexpr int kMsgEmptyLog = 98;
constexpr int kMsgLogSaved = 170;
constexpr int kMsgLogNotSaved = 171;
constexpr int kMsgLogReadFailed = 172;
constexpr int kMsgEraseRecordsFailed = 173;
constexpr int kMsgHxNotCalibrated = 174;
constexpr int kMsgHxEfuseFailed = 175;

// The board's external-flash pin setting before flash access.
constexpr std::array<std::uint8_t, 20> kExtFlashPins{0x02, 0x00, 0x0F, 0x02, 0x00, 0x09, 0x02, 0x00, 0x08, 0x02,
                                                     0x00, 0x0E, 0x02, 0x00, 0x0D, 0x02, 0x00, 0x0C, 0x02, 0x01};
constexpr std::uint32_t kRegisterKeep = 0xFFEBFFFF;   // bits 18 and 20 cleared
constexpr std::uint32_t kRegisterSet = 0x00080000;    // bit 19 set
constexpr std::uint8_t kRegisterRead = 1;
constexpr std::uint8_t kRegisterWrite = 0;

constexpr std::uint8_t kDumpRead = 0x01;
// A dump reply's data begin at payload byte 7 (status first).
constexpr std::size_t kDumpReplyHeader = 7;
constexpr std::array<std::uint8_t, 3> kEraseTestRecords{0x00, 0xFF, 0x00};

constexpr std::uint8_t kItemWrite = 0x00;
constexpr std::uint8_t kItemRead = 0x01;
constexpr std::uint8_t kItemInit = 0x03;
constexpr std::uint32_t kItemAreaStart = 0x010FF000;
constexpr std::uint16_t kItemAreaPages = 1;
// An item reply: {status, operation, item (u16), length (u16), data}.
constexpr std::size_t kItemLengthAt = 4;
constexpr std::size_t kItemDataAt = 6;

// Read 8 eFuse bytes at 0x124; the calibration word (0x12A) is the last two,
// at bytes 12-13 of the reply (status first).
constexpr std::array<std::uint8_t, 5> kHxCalibrationRequest{0x01, 0x24, 0x01, 0x08, 0x00};
constexpr std::size_t kHxCalibrationWord = kEfuseReplyHeader + (0x12A - 0x124);

using config::GetLe16;
using config::PutLe16;
using config::PutLe32;

// A null pointer means the caller offers no way to cancel, so the operation runs to its end.
bool Stopped(const std::atomic<bool>* stop) { return stop && stop->load(); }

// The entry's link when the operation may use it: a port in a run is
// refused, so that no request of ours lands between a tester's.
Communicate* LinkIfFree(stApp& entry, const char* operation) {
    // This check comes first because the refusal below reads the port name through pApp. PortInRun
    // can be true for an entry without a tester, when nState is 0.
    if (!entry.pApp) return nullptr;
    if (PortInRun(entry)) {
        Log::Err("[{}] {}: the port is in a run, refused\n", operation, entry.pApp->m_strComName);
        return nullptr;
    }
    // The pointer is borrowed: m_pCom keeps ownership, so it must not be deleted or kept beyond
    // the entry's use.
    return entry.pApp->m_pCom.get();
}

// Prefers the name in the entry's info, falls back to the tester's, and is empty when there is
// neither.
std::string PortName(const stApp& entry) {
    if (!entry.info.strComName.empty()) return entry.info.strComName;
    return entry.pApp ? entry.pApp->m_strComName : std::string();
}

void Report(IPortSlotWindow* window, std::string* text, int row) {
    const std::string message = MessageText(row);
    if (text) *text = message;
    AppendPortSlotText(window, message);
}

// Reads an item into a reply buffer; the item's data and length are checked
// against what the reply carries. Nothing on failure.
std::optional<std::vector<std::uint8_t>> ReadItem(Communicate& link, std::uint16_t item) {
    // One array serves as request and reply. The request is five bytes: operation, item number and
    // the largest length wanted, both numbers little-endian.
    std::array<std::uint8_t, board::kReplyCapacity> reply{};
    reply[0] = kItemRead;
    PutLe16(&reply[1], item);
    PutLe16(&reply[3], kBoardItemMax);
    if (!link.GetNvds(reply, 5, kBoardItemWaitMs)) return std::nullopt;
    // The reported reply length is capped at the array's size, so the iterators built from it
    // below cannot pass the end.
    const std::size_t carried = std::min<std::size_t>(link.ReplyLength(), reply.size());
    if (carried < kItemDataAt) return std::nullopt;
    const std::uint16_t reported = GetLe16(&reply[kItemLengthAt]);
    // The check above guarantees at least 6 bytes, so the unsigned subtraction cannot wrap. With
    // 10 bytes carried, 4 are data; a reported length of 5 is rejected.
    if (reported > carried - kItemDataAt) {
        Log::Err("[BoardLogArea] item {:#06x}: the reply reports {} bytes and carries {}\n", item, reported,
                 carried - kItemDataAt);
        return std::nullopt;
    }
    return std::vector<std::uint8_t>(reply.begin() + kItemDataAt, reply.begin() + kItemDataAt + reported);
}

// The CSV file, created anew: an earlier save of the same second is kept.
platform::FileDescriptor CreateLogFile(const fs::path& folder, const std::string& stem, fs::path& path) {
    // Tries stem.csv, then stem-2.csv up to stem-99.csv. When all 99 names are taken the result
    // holds -1.
    for (int n = 1; n < 100; ++n) {
        path = folder / (n == 1 ? stem + ".csv" : fmt::format("{}-{}.csv", stem, n));
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        // Only a name already in use leads to another try. Any other error, such as a missing
        // folder, would repeat for each name, so it ends the loop with an invalid descriptor.
        if (fd >= 0 || errno != EEXIST) return platform::FileDescriptor(fd);
    }
    return platform::FileDescriptor(-1);
}

std::string LocalStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // The reentrant form fills our own struct, so another thread converting a time cannot
    // overwrite it.
    localtime_r(&now, &local);
    char stamp[32] = {};
    std::strftime(stamp, sizeof stamp, "_%Y%m%d%H%M%S", &local);
    return stamp;
}

// Reads up to byte 19, so the caller must pass at least 20 readable bytes. A byte 19 of 5 ends the
// line with ",0x05".
std::string RecordLine(const std::uint8_t* record) {
    std::string line;
    for (std::size_t i = 0; i < 16; ++i) line += fmt::format("{:02x}", record[i]);
    line += fmt::format(",0x{:02x}", record[19]);
    return line;
}

} // namespace

bool AppendPortSlotText(IPortSlotWindow* window, std::string_view text) {
    if (!window) return true;
    std::string line;
    line.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The look-back at the previous character keeps an existing CR LF from gaining a second
        // CR. For example "a\nb" is sent as "a\r\nb\r\n", and an empty text as a bare "\r\n".
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) line += '\r';
        line += text[i];
    }
    line += "\r\n";
    window->AppendText(line);
    return true;
}

Communicate* UsableBoardLink(stApp& entry, const char* operation) { return LinkIfFree(entry, operation); }

bool PortInRun(const stApp& entry) {
    // This answer needs no tester object, so it also holds for an entry whose pApp is null.
    if (entry.nState == 0) return true;
    const CApp* app = entry.pApp.get();
    // A selected port counts as busy until m_bRunEnded is set, even at moments when IsTesting() is
    // false.
    return app && (app->IsTesting() || (app->m_bSelected && !app->m_bRunEnded));
}

bool BoardResetPulse(stApp& entry) {
    if (!entry.pApp) return true;
    if (PortInRun(entry)) {
        Log::Err("[BoardResetPulse] {}: the port is in a run, refused\n", entry.pApp->m_strComName);
        return false;
    }
    // A missing or closed link still ends in true, so success here does not prove that a pulse was
    // sent.
    if (Communicate* link = entry.pApp->m_pCom.get(); link && link->IsOpen()) link->PulseRts();
    return true;
}

bool BoardSendFixedCommand(stApp& entry) {
    Communicate* link = LinkIfFree(entry, "BoardSendFixedCommand");
    return link && link->GetExtFlashCfg(kExtFlashPins, kBoardFixedCommandWaitMs);
}

bool BoardRegisterSetBits(stApp& entry) {
    Communicate* link = LinkIfFree(entry, "BoardRegisterSetBits");
    // The link is fetched before the pulse: BoardResetPulse alone would report success for an
    // entry without a link.
    if (!link || !BoardResetPulse(entry)) return false;
    if (!link->IspBaudCheck() || !link->RecoveryDev(kBoardRecoveryWaitMs)) return false;
    std::uint32_t value = 0;
    // The new value is built from the old one, so a failed read must end here; writing anyway
    // would wipe the other bits.
    if (!link->WRRD_REG(kRegisterRead, kBoardConfigRegister, value)) return false;
    // A register of 0x00140001 becomes 0x00000001 after the mask and 0x00080001 after the OR; bits
    // other than 18 to 20 pass through unchanged.
    value = (value & kRegisterKeep) | kRegisterSet;
    const bool written = link->WRRD_REG(kRegisterWrite, kBoardConfigRegister, value);
    // The wait is taken whether or not the write succeeded; the result is kept aside until it is
    // over.
    std::this_thread::sleep_for(std::chrono::milliseconds(kBoardRegisterSettleMs));
    return written;
}

bool BoardReadChunked(stApp& entry, std::uint32_t address, std::span<std::uint8_t> destination,
                      const std::atomic<bool>* stop) {
    return BoardSendFixedCommand(entry) && BoardReadChunks(entry, address, destination, stop);
}

bool BoardReadChunks(stApp& entry, std::uint32_t address, std::span<std::uint8_t> destination,
                     const std::atomic<bool>* stop, std::uint8_t operation) {
    Communicate* usable = LinkIfFree(entry, "BoardReadChunks");
    if (!usable) return false;
    Communicate& link = *usable;
    std::array<std::uint8_t, kDumpReplyHeader + kBoardReadChunk> reply{};
    // On failure or stop, the chunks copied so far remain in destination, so its content counts
    // only when the result is true. An empty destination succeeds without a request.
    for (std::size_t at = 0; at < destination.size(); at += kBoardReadChunk) {
        if (Stopped(stop)) return false;
        // The last chunk is cut to what is left: 2500 bytes are read as 1024, 1024 and 452.
        const std::size_t length = std::min(kBoardReadChunk, destination.size() - at);
        // Clears the previous chunk's reply, since the buffer is reused and would otherwise still
        // hold old data behind the new request.
        reply.fill(0);
        reply[0] = operation;
        PutLe32(&reply[1], address + static_cast<std::uint32_t>(at));
        PutLe16(&reply[5], static_cast<std::uint16_t>(length));
        if (!link.GetDumpFlash(reply, 7, kBoardDumpWaitMs)) return false;
        // Header and data must both have arrived: a last chunk of 452 bytes needs a reply of at
        // least 459. Checking before the copy keeps zero filler from passing as board data.
        if (link.ReplyLength() < kDumpReplyHeader + length) {
            Log::Err("[BoardReadChunked] {}: {} bytes at {:#010x} came back short ({} bytes)\n", PortName(entry),
                     length, address + at, link.ReplyLength());
            return false;
        }
        std::copy_n(reply.begin() + kDumpReplyHeader, length, destination.begin() + static_cast<std::ptrdiff_t>(at));
    }
    return true;
}

bool SaveBoardLogsCsv(stApp& entry, IPortSlotWindow* window, std::string& text, const std::atomic<bool>* stop,
                      const fs::path& folder) {
    if (Stopped(stop)) return false;
    std::vector<std::uint8_t> area(kBoardLogSize, 0xFF);
    if (!BoardReadChunked(entry, kBoardLogAddress, area, stop)) {
        // A cancelled read also comes back false. Testing stop again separates it from a real
        // failure, so cancelling leaves no message.
        if (Stopped(stop)) return false;
        Report(window, &text, kMsgLogReadFailed);
        return false;
    }
    const fs::path logFolder = folder.empty() ? platform::ProgramDir() / "Log" : folder;
    // The result of this function reflects the read alone: Empty and NotSaved also return true,
    // and only the message tells them apart.
    switch (WriteBoardLogCsv(logFolder, PortName(entry), BoardLogCsvLines(area))) {
    case LogCsvResult::Saved: Report(window, &text, kMsgLogSaved); break;
    case LogCsvResult::Empty: Report(window, &text, kMsgEmptyLog); break;
    case LogCsvResult::NotSaved: Report(window, &text, kMsgLogNotSaved); break;
    }
    return true;
}

std::vector<std::string> BoardLogCsvLines(std::span<const std::uint8_t> area) {
    std::vector<std::string> lines;
    // The bound admits whole records only. The 32768-byte area holds 1365 of them (32760 bytes),
    // and the last 8 bytes are never looked at.
    for (std::size_t at = 0; at + kBoardLogRecordSize <= area.size(); at += kBoardLogRecordSize) {
        const std::uint8_t* record = area.data() + at;
        if (record[0] == 0xFF || record[1] == 0xFF) break;
        lines.push_back(RecordLine(record));
    }
    return lines;
}

LogCsvResult WriteBoardLogCsv(const fs::path& folder, std::string_view portName, std::span<const std::string> lines,
                              fs::path* written) {
    std::error_code ec;
    // An error here is not examined; if the folder is unusable, creating the file fails below and
    // gives NotSaved.
    fs::create_directories(folder, ec);
    if (lines.empty()) return LogCsvResult::Empty;
    // The whole file is built first and written at once.
    std::string content = "ChipID,ErrNumber\r\n";
    for (const std::string& line : lines) content += line + "\r\n";
    // Keeps the last path level, so "/dev/ttyUSB0" contributes "ttyUSB0" and its slashes cannot
    // alter the target folder.
    const std::string port = CleanPathPart(fs::path(std::string(portName)).filename().string());
    fs::path path;
    platform::FileDescriptor file = CreateLogFile(folder, port + LocalStamp(), path);
    if (file.Get() < 0) {
        Log::Err("[WriteBoardLogCsv] {}: cannot create a log file in {}\n", portName, folder.string());
        return LogCsvResult::NotSaved;
    }
    const bool ok = WriteAll(file.Get(), content.data(), content.size(), false);
    ::close(file.Release());
    if (!ok) {
        Log::Err("[WriteBoardLogCsv] {}: writing {} failed\n", portName, path.string());
        // Removing the partial file keeps a truncated log from being taken for a complete one. The
        // error_code form does not throw if the removal fails too.
        fs::remove(path, ec);
        return LogCsvResult::NotSaved;
    }
    if (written) *written = path;
    return LogCsvResult::Saved;
}

bool EraseTestRecords(stApp& entry, IPortSlotWindow* window) {
    Communicate* link = LinkIfFree(entry, "EraseTestRecords");
    std::array<std::uint8_t, 16> request{};
    std::copy(kEraseTestRecords.begin(), kEraseTestRecords.end(), request.begin());
    // The buffer is 16 bytes but only the first 3 are the request. A refused port, a missing link
    // and a failed exchange all end in the same message.
    if (link && link->GetEraseFlash(request, kEraseTestRecords.size(), kBoardEraseRecordsWaitMs)) return true;
    Report(window, nullptr, kMsgEraseRecordsFailed);
    return false;
}

bool BoardLogArea(stApp& entry, std::span<std::uint8_t> buffer, std::uint16_t item, std::uint16_t length,
                  int operation) {
    // Applies to each operation, even those that make no other use of length. The write relies on
    // it, as its request array has room for exactly this many data bytes.
    if (length > kBoardItemMax) return false;
    if (operation != kBoardItemInit && operation != kBoardItemRead && operation != kBoardItemWrite) return true;
    Communicate* link = LinkIfFree(entry, "BoardLogArea");
    if (!link) return false;
    if (operation == kBoardItemInit) {
        // Seven bytes are sent: the operation, a 32-bit start address and a 16-bit page count.
        std::array<std::uint8_t, 16> request{kItemInit};
        PutLe32(&request[1], kItemAreaStart);
        PutLe16(&request[5], kItemAreaPages);
        return link->GetNvds(request, 7, kBoardItemWaitMs);
    }
    if (operation == kBoardItemRead) {
        const auto data = ReadItem(*link, item);
        if (!data) return false;
        // The part that fits is copied even when the call then fails: a 12-byte item and an 8-byte
        // buffer give 8 bytes and false.
        const std::size_t copied = std::min(data->size(), buffer.size());
        std::copy_n(data->begin(), copied, buffer.begin());
        if (copied < data->size()) {
            Log::Err("[BoardLogArea] item {:#06x} of {} bytes cut to the caller's {}\n", item, data->size(),
                     buffer.size());
            return false;
        }
        return true;
    }
    if (buffer.size() < length) return false;
    std::array<std::uint8_t, 5 + kBoardItemMax> request{kItemWrite};
    PutLe16(&request[1], item);
    PutLe16(&request[3], length);
    std::copy_n(buffer.begin(), length, request.begin() + 5);
    if (!link->GetNvds(request, 5u + length, kBoardItemWaitMs)) return false;
    const auto back = ReadItem(*link, item);
    // The stored item may be longer than what was written; only the first length bytes are
    // compared.
    return back && back->size() >= length && std::equal(buffer.begin(), buffer.begin() + length, back->begin());
}

bool ReadHxEfuse(stApp& entry, IPortSlotWindow* window) {
    Communicate* link = LinkIfFree(entry, "ReadHxEfuse");
    std::array<std::uint8_t, 64> reply{};
    std::copy(kHxCalibrationRequest.begin(), kHxCalibrationRequest.end(), reply.begin());
    // The short circuit matters: the link is tested before use, and the reply length only after a
    // successful exchange. The length must cover both bytes of the calibration word.
    if (!link || !link->GetEfuse(reply, kHxCalibrationRequest.size(), kBoardEfuseWaitMs) ||
        link->ReplyLength() < kHxCalibrationWord + 2) {
        Report(window, nullptr, kMsgHxEfuseFailed);
        return false;
    }
    if (GetLe16(&reply[kHxCalibrationWord]) == 0) {
        Report(window, nullptr, kMsgHxNotCalibrated);
        return false;
    }
    AppendPortSlotText(window, "");
    return true;
}
