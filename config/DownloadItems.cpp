// The frames of one download item and of the programmer unit's firmware
// update, and the check of that firmware's file.
#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <mutex>

#include "Common/GlobalFun.h"
#include "Common/Log.h"
#include "Common/MessageTable.h"
#include "config/BoardOperations.h"
#include "config/ConfigBlock.h"
#include "config/Download.h"
#include "config/DownloadSupport.h"
#include "engine/PortEntry.h"
#include "engine/protocol/Communicate.h"
#include "testing/ChipLayout.h"

namespace config {

namespace {

constexpr int kMsgHxFormat = 178;
constexpr int kMsgHxMissing = 179;
constexpr int kMsgHxUnencrypted = 180;

constexpr std::uint8_t kStartFlash = 0, kStartStore = 1;
constexpr std::uint8_t kFrameFlash = 1, kFrameStore = 17;
constexpr std::uint8_t kEndFlash = 2, kEndStore = 18;
constexpr std::uint8_t kHxStart = 0, kHxFrame = 1, kHxEnd = 1;
constexpr std::size_t kFrameHeader = 7;

constexpr std::uint32_t kRegisterKeep = 0xFFEBFFFF;   // bits 18 and 20 cleared
constexpr std::uint32_t kRegisterSet = 0x00080000;    // bit 19 set

// One data frame {type, address, n, n bytes} through the link.
bool SendFrame(Communicate& link, std::vector<std::uint8_t>& frame, std::uint8_t type, std::uint32_t address,
               std::span<const std::uint8_t> data) {
    frame[0] = type;
    PutLe32(&frame[1], address);
    PutLe16(&frame[5], static_cast<std::uint16_t>(data.size()));
    std::copy(data.begin(), data.end(), frame.begin() + kFrameHeader);
    return link.GetProgramFlash(std::span(frame).first(kFrameHeader + data.size()), kDownloadFrameWaitMs);
}

std::size_t FrameCount(std::size_t length) { return (length + kDownloadFrameData - 1) / kDownloadFrameData; }

std::span<const std::uint8_t> FrameData(std::span<const std::uint8_t> bytes, std::size_t frame) {
    const std::size_t at = frame * kDownloadFrameData;
    return bytes.subspan(at, std::min(kDownloadFrameData, bytes.size() - at));
}

// Clears the short-read mode however the frames end.
struct ShortReadScope {
    explicit ShortReadScope(Communicate& link) : link(link) { link.SetShortRead(true); }
    ~ShortReadScope() { link.SetShortRead(false); }
    Communicate& link;
};

} // namespace

bool PauseFor(std::stop_token stop, int ms) {
    std::mutex mutex;
    std::condition_variable_any cv;
    std::unique_lock lock(mutex);
    cv.wait_for(lock, stop, std::chrono::milliseconds(ms), [] { return false; });
    return !stop.stop_requested();
}

Communicate* DownloadLink(stApp& entry) { return entry.pApp ? entry.pApp->m_pCom.get() : nullptr; }

std::vector<std::uint8_t> WordSwappedCopy(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> out(RoundUp4(bytes.size()), 0);
    ReverseWordBytes(bytes, out, static_cast<std::uint32_t>(bytes.size()));
    return out;
}

bool DownloadItem(stApp& entry, const DownloadItemData& item, std::stop_token stop,
                  const std::function<void()>& frameAcked) {
    Communicate* link = DownloadLink(entry);
    if (!link || stop.stop_requested()) return false;
    const bool store = item.flag != 0;
    const auto length = static_cast<std::uint32_t>(item.bytes.size());
    std::array<std::uint8_t, 9> start{store ? kStartStore : kStartFlash};
    PutLe32(&start[1], item.address);
    PutLe32(&start[5], length);
    if (!link->GetProgramStart(start, kDownloadFrameWaitMs) || stop.stop_requested()) return false;
    {
        ShortReadScope shortRead(*link);
        std::vector<std::uint8_t> frame(kFrameHeader + kDownloadFrameData);
        for (std::size_t i = 0; i < FrameCount(length); ++i) {
            const auto address = item.address + static_cast<std::uint32_t>(i * kDownloadFrameData);
            if (!SendFrame(*link, frame, store ? kFrameStore : kFrameFlash, address, FrameData(item.bytes, i)))
                return false;
            if (frameAcked) frameAcked();
            if (stop.stop_requested()) return false;
        }
    }
    std::array<std::uint8_t, 5> end{store ? kEndStore : kEndFlash};
    PutLe32(&end[1], ByteSum(item.bytes, 0, static_cast<std::ptrdiff_t>(length)));
    return link->GetProgramEnd(end, kDownloadFrameWaitMs) && !stop.stop_requested();
}

int CheckHxFirmwareFile(const std::filesystem::path& programDir, std::string_view fileName, HxImage& image) {
    // Only a plain file name of the firmware folder.
    if (fileName.empty() || fileName == "." || fileName == ".." ||
        fileName.find_first_of("/\\") != std::string_view::npos || fileName.find('\0') != std::string_view::npos) {
        Log::Err("[CheckHxFirmwareFile] \"{}\" is not a file name of the HX firmware folder\n", fileName);
        return kMsgHxMissing;
    }
    const std::filesystem::path path = programDir / std::string(folders::kHxFirmware) / std::string(fileName);
    std::ifstream in(path, std::ios::binary);
    if (!in) return kMsgHxMissing;
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return kMsgHxMissing;
    if (bytes.size() < kHxTrailerFromEnd) return kMsgHxFormat;
    const std::uint8_t* trailer = bytes.data() + bytes.size() - kHxTrailerFromEnd;
    image.loadAddress = GetLe32(trailer + 12);
    image.bytes = std::move(bytes);
    return GetLe16(trailer) == kHxTrailerMarker ? 0 : kMsgHxFormat;
}

bool ProgramHxFirmwareOnPort(stApp& entry, const HxImage& image, std::string& error, std::stop_token stop,
                             const std::function<void(std::size_t, std::size_t)>& progress) {
    error.clear();
    Communicate* link = DownloadLink(entry);
    if (!link || PortInRun(entry) || image.bytes.size() < kHxTrailerFromEnd) return false;
    // Preparation: each step is tried, none depends on the one before.
    BoardResetPulse(entry);
    link->IspBaudCheck();
    link->RecoveryDev(kBoardRecoveryWaitMs);
    std::uint32_t value = 0;
    if (link->WRRD_REG(1, kBoardConfigRegister, value)) {
        value = (value & kRegisterKeep) | kRegisterSet;
        link->WRRD_REG(0, kBoardConfigRegister, value);
    }
    if (stop.stop_requested()) return false;

    std::array<std::uint8_t, kEfuseReplyHeader + kHxEfuseSize> efuse{};
    efuse[0] = 1;   // read 512 bytes from offset 0
    PutLe16(&efuse[3], static_cast<std::uint16_t>(kHxEfuseSize));
    if (!link->GetEfuse(efuse, 5, kHxEfuseReadWaitMs) || link->ReplyLength() < efuse.size()) efuse.fill(0);
    if (GetLe16(&efuse[kEfuseReplyHeader + kHxEncryptionWord]) == 0) {
        error = MessageText(kMsgHxUnencrypted);
        return false;
    }
    if (stop.stop_requested()) return false;

    std::array<std::uint8_t, 1 + kHxTrailerStartBytes> start{kHxStart};
    const std::uint8_t* trailer = image.bytes.data() + image.bytes.size() - kHxTrailerFromEnd;
    std::copy_n(trailer, kHxTrailerStartBytes, start.begin() + 1);
    if (!link->GetProgramStart(start, kDownloadFrameWaitMs)) return false;

    const std::size_t frames = FrameCount(image.bytes.size());
    std::vector<std::uint8_t> frame(kFrameHeader + kDownloadFrameData);
    {
        ShortReadScope shortRead(*link);
        for (std::size_t i = 0; i < frames; ++i) {
            if (!PauseFor(stop, kHxFrameGapMs)) return false;
            const auto address = image.loadAddress + static_cast<std::uint32_t>(i * kDownloadFrameData);
            if (!SendFrame(*link, frame, kHxFrame, address, FrameData(image.bytes, i))) return false;
            if (progress) progress(i + 1, frames);
            if (stop.stop_requested()) return false;
        }
    }
    std::array<std::uint8_t, 5> end{kHxEnd};
    PutLe32(&end[1], ByteSum(image.bytes, 0, static_cast<std::ptrdiff_t>(image.bytes.size())));
    return link->GetProgramEnd(end, kDownloadFrameWaitMs) && !stop.stop_requested();
}

bool DownloadHxFirmwareStep(stApp& entry, const HxImage& image, std::string& error, std::stop_token stop) {
    error.clear();
    if (stop.stop_requested()) return false;
    std::string failure;
    const bool ok = ProgramHxFirmwareOnPort(entry, image, failure, stop);
    if (!ok) error = failure;
    Log::Inf("leave hx download\n");
    return ok && !stop.stop_requested();
}

} // namespace config
