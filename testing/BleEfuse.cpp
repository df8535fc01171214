// The eFuse composition of the chip: the eFuse data files and the production
// information (BD address, crystal value) put into a new eFuse image, each
// field as a main and a second copy; the data key; and the eFuse burn.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Common/EbinContainer.h"
#include "Common/GlobalFun.h"
#include "Common/Log.h"
#include "engine/ProjectFiles.h"
#include "engine/protocol/Communicate.h"
#include "engine/protocol/KeyDumps.h"
#include "platform/System.h"
#include "testing/BleTester.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kModeControlName = "\\Efuse\\Mode_control.ebin";
constexpr const char* kKeyInfoName = "\\Efuse\\Encrypt_key_info.ebin";
// The smallest file accepted: two bytes of mode control followed by two bytes of encryption word.
constexpr std::size_t kModeControlWords = 4;    // mode-control word and encryption word
constexpr std::size_t kCrcSize = 4;

// The production block: BD address (least significant byte first) and the
// crystal register value, at 292-299 and again at 52-59.
constexpr std::size_t kProductionBlock = 8;
constexpr std::size_t kProductionMain = 292;
constexpr std::size_t kProductionSecond = 52;
constexpr std::size_t kXtalInBlock = 6;
constexpr std::size_t kBdAddrBytes = 6;

// Mode control and key information: 336-511, second copy 96-271.
constexpr std::size_t kKeyAreaMain = 336;
constexpr std::size_t kKeyAreaSecond = 96;
constexpr std::size_t kKeyAreaSize = 176;
// Key information starts four bytes into each key area (336 + 4 and 96 + 4) and runs to its end,
// at 512 and 272. Both copies share one inner layout, so the offsets must be moved together.
constexpr std::size_t kKeyInfoMain = 340;
constexpr std::size_t kKeyInfoSecond = 100;
constexpr std::size_t kKeyInfoSize = 172;      // CRC-32 and 168 bytes
constexpr std::size_t kDataKeyAt = 4;          // the data key opens the 168 bytes
constexpr std::size_t kDataKeySize = 16;

// Leaves 526 - 5 = 521 bytes for data. BurnEfuse limits the length by kEfuseImageSize, so that
// constant must not grow past this room.
constexpr std::size_t kEfuseRequestSize = 526;
constexpr std::size_t kEfuseRequestHeader = 5;
constexpr int kEfuseWriteMs = 500;

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
// Least significant byte first, the order in which Le32 reads the CRC back.
void PutLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

bool AllZero(const std::uint8_t* p, std::size_t n) {
    return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

// A name below the program folder: separators of either kind, never leaving it.
bool BelowFolder(const fs::path& relative) {
    if (relative.empty()) return false;
    // Compares whole path components: "a/../b" is refused although it would stay inside, while a
    // file called "a..b" passes.
    return std::none_of(relative.begin(), relative.end(), [](const fs::path& part) { return part == ".."; });
}

} // namespace

// Delivers the plain content of a named file. Bytes from the step settings are handed over as they
// are, with neither decryption nor filler removal; a file on disk goes through both. The data is
// cleared first, so it is empty after a failure.
bool BleTester::ReadBinFile(const std::string& name, std::vector<std::uint8_t>& data) {
    static constexpr const char* kName = "BleTester::ReadBinFile";
    data.clear();
    // Key files the configuration names stand in for the Efuse containers.
    const std::vector<std::uint8_t>* named = name == kModeControlName ? &m_stepSettings.modeControlFile
                                             : name == kKeyInfoName   ? &m_stepSettings.keyInfoFile
                                                                      : nullptr;
    if (named && !named->empty()) {
        data = *named;
        return true;
    }
    // Dropping the root part matters because joining a rooted path with the program folder would
    // replace that folder instead of extending it.
    const fs::path relative = PathFromText(name).relative_path();
    if (!BelowFolder(relative)) {
        LogText(Log::Error, kName, fmt::format("BinFile [{}] Open Fail", name));
        return false;
    }
    const fs::path path = ProgramFolder() / relative;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        const bool denied = errno == EACCES;
        LogText(Log::Error, kName, denied ? fmt::format("BinFile [{}] No Premisson", name) : fmt::format("BinFile [{}] Open Fail", name));
        return false;
    }
    const std::vector<std::uint8_t> container{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::uint8_t> plain;
    if (in.bad() || !DecryptEbin(container, plain) || plain.size() < kEbinFillerBytes) {
        LogText(Log::Error, kName, fmt::format("BinFile [{}] Open Fail", name));
        return false;
    }
    // The decrypted content ends in filler, which has to go before callers compare sizes or
    // compute a CRC. The size test above keeps this subtraction from wrapping.
    plain.resize(plain.size() - kEbinFillerBytes);
    data = std::move(plain);
    return true;
}

// Checks one item completely before it touches the new image, then places it in both copies if the
// chip's present image is blank there. Returning true does not mean that something was placed:
// combined is set only in that case and is never reset here, so one flag can gather the result of
// several items.
bool BleTester::CombineEfuse(EfuseItem& item, bool& combined) {
    static constexpr const char* kName = "BleTester::CombineEfuse";
    LogText(Log::Info, kName, "EnterFunction");
    LogString(Log::Info, kName, "BinFile Name", item.name);
    const auto leave = [&](bool result) {
        LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
        return result;
    };
    const bool haveData = ReadBinFile(item.name, item.data);
    const bool modeControl = item.name == kModeControlName;
    const std::vector<std::uint8_t>& data = item.data;

    bool sound = haveData && item.current && item.newImage;
    // The whole item must lie inside the image, both copies (and for the
    // mode-control file the word before them).
    const std::size_t lead = modeControl ? 2 : 0;
    // The blank test of a type 2 item spans checkLength while the copy spans length, so the larger
    // of the two has to fit.
    const std::size_t extent = std::max<std::size_t>(item.length, item.type == 2 ? item.checkLength : 0);
    // For mode control both offsets point at the encryption word; the mode-control word sits two
    // bytes lower, so an offset below 2 would reach in front of the image.
    for (std::size_t offset : {std::size_t{item.mainOffset}, std::size_t{item.secondOffset}})
        sound = sound && offset >= lead && offset + extent <= kEfuseImageSize;
    if (sound && modeControl) {
        // Both words are read, so a shorter file is refused.
        sound = data.size() >= kModeControlWords && item.length == 2;
    } else if (sound) {
        sound = data.size() == item.length;
    }
    if (sound && (item.type == 0 || item.type == 2 || item.type == 4)) {
        // The first four bytes hold the CRC-32 of everything after them: in a 172-byte file it
        // covers the last 168. The size test comes first because subspan needs those four bytes to
        // exist.
        sound = data.size() >= kCrcSize &&
                Le32(data.data()) == CalcCrc32(std::span(data).subspan(kCrcSize), data.size() - kCrcSize);
    }
    if (!sound) {
        LogText(Log::Error, kName, "Binfile Error");
        return leave(false);
    }
    // The mode-control word goes into the new image before the blank test, so it is there even
    // when the encryption word is left alone below.
    if (modeControl) {
        std::copy_n(data.begin(), 2, item.newImage + item.mainOffset - 2);
        std::copy_n(data.begin(), 2, item.newImage + item.secondOffset - 2);
    }

    const std::size_t n = item.type == 2 ? item.checkLength : item.length;
    // One non-zero byte in either copy counts as programmed, and the new image then keeps what it
    // holds at these offsets.
    if (!AllZero(item.current + item.mainOffset, n) || !AllZero(item.current + item.secondOffset, n)) {
        LogText(Log::Info, kName, "Not Need Combine");
        return leave(true);
    }
    // These two types are only checked for presence and are never filled in from the file: a blank
    // area is an error.
    if (item.type == 3 || item.type == 4) {
        LogText(Log::Error, kName, "ATE Data is Empty");
        return leave(false);
    }
    combined = true;
    // Skips the mode-control word already placed, leaving the two bytes of the encryption word
    // that length 2 stands for.
    const std::uint8_t* from = data.data() + (modeControl ? 2 : 0);
    std::copy_n(from, item.length, item.newImage + item.mainOffset);
    std::copy_n(from, item.length, item.newImage + item.secondOffset);
    LogText(Log::Info, kName, "Combine Finish");
    return leave(true);
}

// Builds the eight production bytes from the crystal value and the BD address, each only where
// both copies in the current image are zero. The two are judged separately, so a bad address makes
// the result false while a crystal value is still placed. Both pointers must reach at least to
// offset 299.
bool BleTester::ProduInfoEfuse(const std::uint8_t* current, std::uint8_t* newImage, bool& combined) {
    static constexpr const char* kName = "BleTester::ProduInfoEfuse";
    LogText(Log::Info, kName, "EnterFunction");
    bool result = true;
    std::array<std::uint8_t, kProductionBlock> block{};

    if (Le16(current + kProductionMain + kXtalInBlock) == 0 && Le16(current + kProductionSecond + kXtalInBlock) == 0 &&
        m_nXtalFreq != 0) {
        combined = true;
        // Takes nine bits starting at bit 10. A value of 0x48C00 gives 0x123, stored as 0x23 and
        // then 0x01.
        const auto xo = static_cast<std::uint16_t>((m_nXtalFreq >> 10) & 0x1FF);
        block[kXtalInBlock] = static_cast<std::uint8_t>(xo);
        block[kXtalInBlock + 1] = static_cast<std::uint8_t>(xo >> 8);
        LogText(Log::Info, kName, "Xtal Combine Finish");
    }

    const bool blankBd = AllZero(current + kProductionMain, kBdAddrBytes) && AllZero(current + kProductionSecond, kBdAddrBytes);
    // A blank address alone is not enough: one of the two settings must ask for it, otherwise the
    // address bytes stay zero without an error.
    if (blankBd && (m_stepSettings.macKeyEnable || m_stepSettings.bdFromEfuse != 0)) {
        // Only a well-formed address is ever burnt.
        std::vector<std::string> parts;
        if (IsValidMacText(m_strBdAddr) && SplitString(m_strBdAddr, ":", parts) == 6) {
            combined = true;
            // The text has the most significant byte first and the block has it last:
            // "11:22:33:44:55:66" puts 0x66 at index 0 and 0x11 at index 5.
            for (std::size_t i = 0; i < kBdAddrBytes; ++i)
                block[kBdAddrBytes - 1 - i] = static_cast<std::uint8_t>(HexStrToUInt(parts[i]));
            LogText(Log::Info, kName, "BDAddr Combine Finish");
        } else {
            LogText(Log::Error, kName, "BdAddr Error");
            result = false;
        }
    }

    // Written in every case, so a field that was not combined is zero in the new image, whatever
    // stood there before.
    std::copy(block.begin(), block.end(), newImage + kProductionMain);
    std::copy(block.begin(), block.end(), newImage + kProductionSecond);
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

// Puts a fresh random data key into the key information of the new image. The other key
// information must already be in place, since the CRC computed here covers it as well. On failure
// neither the image nor crc is changed.
bool BleTester::ReCombineDataKey(std::uint8_t* newImage, std::uint32_t& crc) {
    static constexpr const char* kName = "BleTester::ReCombineDataKey";
    LogText(Log::Info, kName, "EnterFunction");
    std::array<std::uint8_t, kDataKeySize> key{};
    bool result = newImage && platform::RandomBytes(key.data(), key.size());
    if (result) {
        std::uint8_t* info = newImage + kKeyInfoMain;
        std::copy(key.begin(), key.end(), info + kDataKeyAt);
        // The key changes the checked bytes, so the CRC is renewed after the key is in and before
        // the block is copied. It covers the 168 bytes from 344 to 511 and is stored at 340; the
        // second copy then takes all 172 bytes, CRC included.
        crc = CalcCrc32(std::span<const std::uint8_t>(info + kCrcSize, kKeyInfoSize - kCrcSize), kKeyInfoSize - kCrcSize);
        PutLe32(info, crc);
        std::copy_n(info, kKeyInfoSize, newImage + kKeyInfoSecond);
        LogText(Log::Info, kName, "DataKey Combine Finish");
    } else {
        LogText(Log::Error, kName, "DataKey Generate Error");
    }
    // The key lives on only in the image that is burnt.
    std::fill(key.begin(), key.end(), std::uint8_t{0});
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

// Sends one range of data to the chip and tells three outcomes apart: written, skipped because of
// the station, and failed. The range is checked before the station, so a bad offset or length
// fails at every station.
BleTester::EfuseWrite BleTester::BurnEfuse(std::uint16_t offset, std::uint16_t length, const std::uint8_t* data) {
    static constexpr const char* kName = "BleTester::WriteEfuseOffset";
    LogText(Log::Info, kName, "EnterFunction");
    // Offset and length must be multiples of four. The sum is formed as size_t, and a null pointer
    // is accepted only with length 0.
    if (offset % 4 != 0 || length % 4 != 0 || offset + static_cast<std::size_t>(length) > kEfuseImageSize ||
        (length > 0 && !data)) {
        LogText(Log::Error, kName, fmt::format("Offset:{:02x}, Len:{} refused", offset, length));
        LogValue(Log::Info, kName, "LeaveFunction", false, LogType::Bool);
        return EfuseWrite::Failed;
    }
    EfuseWrite outcome = EfuseWrite::Written;
    if (m_stepSettings.station != "OQC") {
        // Nothing is burnt away from the OQC station; say so rather than
        // report a write that never happened.
        m_bEfuseWriteSkipped = true;
        LogText(Log::Warning, kName,
                fmt::format("Offset:{:02x}, Len:{} skipped: station is not OQC", offset, length));
        outcome = EfuseWrite::Skipped;
    } else {
        // The header is a zero byte, then offset and length, low byte first. Eight bytes at offset
        // 292 give 00 24 01 08 00 followed by the data, 13 bytes in all.
        std::array<std::uint8_t, kEfuseRequestSize> request{};
        request[0] = 0;
        request[1] = static_cast<std::uint8_t>(offset);
        request[2] = static_cast<std::uint8_t>(offset >> 8);
        request[3] = static_cast<std::uint8_t>(length);
        request[4] = static_cast<std::uint8_t>(length >> 8);
        std::copy_n(data, length, request.begin() + kEfuseRequestHeader);
        Communicate* link = Context().link;
        // Declared outside the if so that the object lives until the branch ends and therefore
        // spans the GetEfuse call.
        std::optional<Communicate::MaskedDumps> masked;
        if (link) {
            masked.emplace(*link, board::EfuseDumpMask(offset, length));
            // Sent is burnt as far as the BD address goes, answered or not.
            m_bEfuseBurnSent = true;
        }
        // A missing link counts as a failure, and only the header and the used data are sent, not
        // the whole request buffer.
        if (!link || !link->GetEfuse(request, kEfuseRequestHeader + length, kEfuseWriteMs)) {
            LogText(Log::Error, kName, fmt::format("Offset:{:02x}, Len:{}", offset, length));
            outcome = EfuseWrite::Failed;
        }
    }
    LogValue(Log::Info, kName, "LeaveFunction", outcome != EfuseWrite::Failed, LogType::Bool);
    return outcome;
}

// A skipped burn returns true here; a caller that must know whether anything was sent needs the
// outcome of BurnEfuse.
bool BleTester::WriteEfuseOffset(std::uint16_t offset, std::uint16_t length, const std::uint8_t* data) {
    return BurnEfuse(offset, length, data) != EfuseWrite::Failed;
}

// Compares the production block and the key area with their second copies, CRC and data key
// included. Bytes outside these ranges are not looked at, and two blank copies agree. The image
// must hold at least 512 bytes.
bool BleTester::EfuseCopiesAgree(const std::uint8_t* image) {
    return std::equal(image + kProductionMain, image + kProductionMain + kProductionBlock, image + kProductionSecond) &&
           std::equal(image + kKeyAreaMain, image + kKeyAreaMain + kKeyAreaSize, image + kKeyAreaSecond);
}
