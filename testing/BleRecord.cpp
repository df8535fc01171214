// The test record step of the chip: it confirms the chip on the jig is the
// one the run identified, writes the flash data, composes and burns the
// eFuse image and checks it read back, writes the NVDS items, crystal value
// and user key, erases the test firmware, downloads the customer firmware
// and restarts the chip into its image.
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Common/GlobalFun.h"
#include "Common/Log.h"
#include "engine/protocol/Communicate.h"
#include "engine/protocol/KeyDumps.h"
#include "testing/BleTester.h"
#include "testing/ChipLayout.h"
#include "testing/ELoger.h"
#include "testing/TestErrorCode.h"

namespace {

using Image = std::array<std::uint8_t, kEfuseImageSize>;

constexpr const char* kName = "BleTester::TestRecord";
constexpr int kOnlineMs = 1000;
constexpr int kResetSettleMs = 800;
constexpr int kBaudAfterResetMs = 500;
constexpr std::size_t kOnlineBuffer = 300;
constexpr std::size_t kEfuseRequestBuffer = 522;
constexpr std::size_t kKeyAreaMain = 336;
constexpr std::size_t kKeyAreaSecond = 96;
constexpr std::uint16_t kKeyAreaBytes = 176;
constexpr std::uint16_t kProductionBytes = 8;
constexpr std::uint16_t kFlagWordBytes = 4;
constexpr std::size_t kKeyInfoMain = 340;
constexpr std::size_t kKeyInfoSecond = 100;
constexpr std::size_t kKeyInfoBytes = 172;
constexpr std::size_t kCrcBytes = 4;
constexpr std::size_t kDataKeyBytes = 16;
constexpr int kKindModeControl = 2;
constexpr int kKindDataKey = 4;

constexpr const char* kModeControlFile = "\\Efuse\\Mode_control.ebin";
constexpr const char* kKeyInfoFile = "\\Efuse\\Encrypt_key_info.ebin";

bool AllZero(const std::uint8_t* p, std::size_t n) {
    return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// An eFuse image as a result value: hexadecimal, with the key information
// masked, since it holds the chip's keys.
std::string ImageText(const Image& image) {
    std::string text;
    text.reserve(image.size() * 2);
    for (std::size_t i = 0; i < image.size(); ++i) {
        const bool key = (i >= kKeyInfoMain && i < kKeyInfoMain + kKeyInfoBytes) ||
                         (i >= kKeyInfoSecond && i < kKeyInfoSecond + kKeyInfoBytes);
        text += key ? std::string("**") : fmt::format("{:02X}", image[i]);
    }
    return text;
}

bool ReadEfuseImage(Communicate* link, Image& out) {
    std::vector<std::uint8_t> request(kEfuseRequestBuffer, 0);
    request[0] = 1;   // read, offset 0, 512 bytes
    request[3] = static_cast<std::uint8_t>(kEfuseImageSize);
    request[4] = static_cast<std::uint8_t>(kEfuseImageSize >> 8);
    std::optional<Communicate::MaskedDumps> masked;
    if (link) masked.emplace(*link, board::EfuseDumpMask(0, kEfuseImageSize));
    if (!link || !link->GetEfuse(request, 5, kEfuseWaitMs) || link->ReplyLength() < kEfuseReplyHeader + kEfuseImageSize)
        return false;
    std::copy_n(request.begin() + kEfuseReplyHeader, kEfuseImageSize, out.begin());
    return true;
}

} // namespace

// Compares an eFuse data file with the images at its offsets: the write
// image where this run composed it, and always the read-back image. The
// leading CRC word is left out (and the data key behind it for kind 4); the
// mode-control file (kind 2) is compared by its two words.
bool BleTester::RetestCheck(EfuseItem& file, int kind, const std::uint8_t* writeImage, const std::uint8_t* readBack) {
    static constexpr const char* kCheck = "BleTester::RetestCheck";
    LogText(Log::Info, kCheck, "EnterFunction");
    bool result = (!file.data.empty() || ReadBinFile(file.name, file.data)) && writeImage && readBack;
    std::size_t from = 0;
    std::size_t count = 0;
    std::size_t lead = 0;   // image bytes before the item's offsets that belong to it
    if (kind == kKindModeControl) {
        lead = 2;
        count = 4;
    } else {
        from = kCrcBytes + (kind == kKindDataKey ? kDataKeyBytes : 0);
        count = file.length > from ? file.length - from : 0;
    }
    result = result && file.data.size() >= from + count;
    for (const std::size_t offset : {std::size_t{file.mainOffset}, std::size_t{file.secondOffset}}) {
        if (!result || count == 0) break;
        result = offset >= lead && offset - lead + from + count <= kEfuseImageSize;
        if (!result) break;
        const std::size_t at = offset - lead + from;
        const auto expected = file.data.begin() + static_cast<std::ptrdiff_t>(from);
        if (!AllZero(writeImage + at, count))
            result = std::equal(expected, expected + static_cast<std::ptrdiff_t>(count), writeImage + at);
        result = result && std::equal(expected, expected + static_cast<std::ptrdiff_t>(count), readBack + at);
    }
    LogValue(Log::Info, kCheck, "LeaveFunction", result, LogType::Bool);
    return result;
}

// A chip whose eFuse holds a BD address must hold the run's.
bool BleTester::ProduRetestCheck(const std::uint8_t* readBack) {
    if (!readBack || AllZero(readBack + kEfuseBdOffset, kEfuseBdBytes) || !IsValidMacText(m_strBdAddr)) return true;
    std::vector<std::string> parts;
    if (SplitString(m_strBdAddr, ":", parts) != static_cast<int>(kEfuseBdBytes)) return false;
    for (std::size_t i = 0; i < kEfuseBdBytes; ++i)
        if (readBack[kEfuseBdOffset + kEfuseBdBytes - 1 - i] != static_cast<std::uint8_t>(HexStrToUInt(parts[i]))) return false;
    return true;
}

bool BleTester::TestRecord() {
    LogText(Log::Info, kName, "EnterFunction");
    if (!Errors().Empty()) {
        LogValue(Log::Error, kName, "LeaveFunction: Error Num", static_cast<std::int64_t>(Errors().Count()),
                 LogType::Integer);
        AddDetail(Jig(), Port(), "Skip TestRecord Item");
        return true;
    }
    Communicate* link = Context().link;
    const BleFirmwareSettings& settings = m_fwSettings;
    const bool encrypt = settings.program.m_bUiEncrypted != 0;
    const bool dataKey = settings.dataKey != 0;
    const auto logFlag = [&](const char* label, bool value) { LogValue(Log::Info, kName, label, value, LogType::Bool); };

    Image pre{}, write{}, readBack{};
    std::array<std::uint8_t, kOnlineBuffer> online{};
    bool dutOnline = false, efuseRead = true, uidEqual = true, flashData = true, preEncrypt = true,
         encryptKey = true, modeControl = true, productInfo = true, nvds = true, eraseFlash = true,
         customerFw = true, reset = true, writeEfuse = false, copiesAgree = true;
    // Whether this step's burns were only skipped (a station other than OQC).
    m_bEfuseWriteSkipped = false;

    // 1-4: the chip on the jig is the one the run identified.
    dutOnline = link && link->GetDUTOnline(online, kOnlineMs);
    logFlag("DUT Online", dutOnline);
    bool ok = dutOnline;
    if (ok) {
        efuseRead = ReadEfuseImage(link, pre);
        ok = efuseRead;
    }
    if (ok) {
        const std::uint8_t* started = m_byEfuse[0].data() + kEfuseUidOffset;
        uidEqual = !AllZero(started, kEfuseUidBytes) && std::equal(started, started + kEfuseUidBytes, pre.begin() + kEfuseUidOffset);
        logFlag("Compare UID", uidEqual);
        ok = uidEqual;
    }
    // 5: flash data.
    if (ok) {
        LogValue(Log::Info, kName, "Flash Download Enable", settings.flashDownload, LogType::Integer);
        if (settings.flashDownload) {
            LogText(Log::Info, kName, "Flash Data Begin");
            flashData = FlashDataRW();
            m_fProgress += 0.1f;
            if (ITesterPanel* panel = Panel()) panel->SetProgress(Jig(), Port(), m_fProgress);
            ok = flashData;
        }
    }
    // 6: mode control and key information.
    EfuseItem modeItem{kModeControlFile, 2, 2, 338, 98, 1, pre.data(), write.data(), {}};
    EfuseItem keyItem{kKeyInfoFile, 172, 44, 340, 100, 2, pre.data(), write.data(), {}};
    bool keyWritten = false;
    std::uint32_t keyCrc = 0;
    // The data key's record, for its cell: never the key itself.
    enum class DataKey { NotGenerated, GenerateFailed, Generated, ReadBackPass, ReadBackFail } dataKeyState =
        DataKey::NotGenerated;
    if (ok) {
        logFlag("UI Config Encrypt Key Info", encrypt);
        if (encrypt) {
            bool modeNeeds = false, keyNeeds = false;
            modeControl = CombineEfuse(modeItem, modeNeeds);
            encryptKey = CombineEfuse(keyItem, keyNeeds);
            preEncrypt = modeNeeds == keyNeeds;
            ok = modeControl && encryptKey && preEncrypt;
            if (ok && modeNeeds && keyNeeds) {
                if (dataKey) {
                    encryptKey = ReCombineDataKey(write.data(), keyCrc);
                    dataKeyState = encryptKey ? DataKey::Generated : DataKey::GenerateFailed;
                }
                keyWritten = encryptKey && dataKey;
                writeEfuse = true;
                encryptKey = encryptKey && WriteEfuseOffset(kKeyAreaSecond, kKeyAreaBytes, write.data() + kKeyAreaSecond) &&
                             WriteEfuseOffset(kKeyAreaMain, kKeyAreaBytes, write.data() + kKeyAreaMain);
                ok = encryptKey;
            }
        }
    }
    // 7: production information.
    bool productNeeds = false;
    if (ok) {
        productInfo = ProduInfoEfuse(pre.data(), write.data(), productNeeds);
        if (productInfo && productNeeds) {
            writeEfuse = true;
            productInfo = WriteEfuseOffset(kEfuseBdOffset, kProductionBytes, write.data() + kEfuseBdOffset) &&
                          WriteEfuseOffset(kEfuseBdCopyOffset, kProductionBytes, write.data() + kEfuseBdCopyOffset);
            if (productInfo && !AllZero(write.data() + kEfuseBdOffset, kEfuseBdBytes) && !EfuseWriteSkipped())
                m_bBdAddrInEfuse = true;
        }
        ok = productInfo;
    }
    // A burn that was skipped left the chip as it was: the read-back is not
    // compared with the composed image as if it had been written.
    const bool burnSkipped = EfuseWriteSkipped();
    // 8-9: read back.
    if (ok) {
        logFlag("Is Write Efuse", writeEfuse);
        if (writeEfuse && burnSkipped) {
            // At the level of the "True" it stands for, so every log that shows one shows the other.
            LogString(Log::Info, kName, "Write Efuse Result", "Skipped");
            AddDetail(Jig(), Port(), kEfuseBurnSkippedDetail);
        } else if (writeEfuse) {
            logFlag("Write Efuse Result", true);
        }
        if (burnSkipped)
            LogText(Log::Warning, kName, "Efuse burn skipped: read-back not compared with the write image");
        efuseRead = ReadEfuseImage(link, readBack);
        ok = efuseRead;
    }
    // The two copies of every block must agree whenever either holds data:
    // an interrupted burn, of this run or an earlier one, leaves them
    // different or one of them blank. Judged with the blocks below, before
    // the step goes on.
    if (ok) {
        copiesAgree = EfuseCopiesAgree(readBack.data());
        logFlag("ReadBack Copies Agree", copiesAgree);
    }
    // 10: mode control and key information as burnt.
    if (ok && encrypt && !burnSkipped) {
        modeControl = modeControl && RetestCheck(modeItem, kKindModeControl, write.data(), readBack.data());
        logFlag("ReadBack ModeCtrlFlag", modeControl);
        if (keyWritten) {
            const bool crcOk = Le32(readBack.data() + kKeyInfoMain) == keyCrc && Le32(write.data() + kKeyInfoMain) == keyCrc;
            logFlag("ReadBack Random CRC32", crcOk);
            encryptKey = encryptKey && crcOk;
            dataKeyState = crcOk ? DataKey::ReadBackPass : DataKey::ReadBackFail;
        }
        encryptKey = encryptKey &&
                     RetestCheck(keyItem, dataKey ? kKindDataKey : 0, write.data(), readBack.data());
        logFlag("ReadBack EncryptKeyFlag", encryptKey);
        ok = modeControl && encryptKey;
    }
    // 11-12: production information as burnt.
    if (ok) {
        if (writeEfuse && !burnSkipped) {
            const auto burnt = [&](std::size_t main, std::size_t second, std::size_t n) {
                return AllZero(write.data() + main, n) ||
                       (std::equal(write.begin() + main, write.begin() + main + n, readBack.begin() + main) &&
                        std::equal(write.begin() + second, write.begin() + second + n, readBack.begin() + second));
            };
            const bool bd = burnt(kEfuseBdOffset, kEfuseBdCopyOffset, kEfuseBdBytes);
            const bool xtal = burnt(kEfuseXtalOffset, kEfuseXtalCopyOffset, 2);
            logFlag("ReadBack BDAddr", bd);
            logFlag("ReadBack XTAL", xtal);
            productInfo = bd && xtal;
        }
        productInfo = productInfo && ProduRetestCheck(readBack.data());
        logFlag("ReadBack ProdInfo", productInfo);
        logFlag("Product RetestCheck", productInfo);
        ok = productInfo;
    }
    ok = ok && copiesAgree;
    // 13: NVDS, crystal and key, erase, customer firmware, flag words.
    if (ok && efuseRead && productInfo && modeControl && encryptKey) {
        nvds = JsonRW();
        m_fProgress += 0.1f;
        if (ITesterPanel* panel = Panel()) panel->SetProgress(Jig(), Port(), m_fProgress);
        nvds = nvds && Wr_Xtal_Nvds() && Wr_User_Key();
        // Only a step that ran can fail with its own reason.
        if (nvds) eraseFlash = EraseFlash();
        ok = nvds && eraseFlash;
        if (ok && settings.firmwareKind == 1) {
            customerFw = m_bChipEncrypted ? EraseImageInfo() && SetCustomerFW() : SetCustomerFW();
            if (ITesterPanel* panel = Panel()) panel->SetProgress(Jig(), Port(), m_fProgress);
            ok = customerFw;
        }
        if (ok && encrypt && !burnSkipped && Le32(readBack.data() + kKeyAreaSecond) == 0 && Le32(readBack.data() + kKeyAreaMain) == 0 &&
            (!AllZero(write.data() + kKeyAreaSecond, kFlagWordBytes) || !AllZero(write.data() + kKeyAreaMain, kFlagWordBytes))) {
            Image flags{};
            modeControl = WriteEfuseOffset(kKeyAreaSecond, kFlagWordBytes, write.data() + kKeyAreaSecond) &&
                          WriteEfuseOffset(kKeyAreaMain, kFlagWordBytes, write.data() + kKeyAreaMain) &&
                          ReadEfuseImage(link, flags) &&
                          std::equal(flags.begin() + kKeyAreaSecond, flags.begin() + kKeyAreaSecond + kFlagWordBytes,
                                     write.begin() + kKeyAreaSecond) &&
                          std::equal(flags.begin() + kKeyAreaMain, flags.begin() + kKeyAreaMain + kFlagWordBytes,
                                     write.begin() + kKeyAreaMain);
            ok = modeControl;
        }
    }
    // 14: restart into the image.
    const std::int16_t kind = settings.firmwareKind;
    if (kind == 0 || kind == 1) {
        const std::int16_t index = settings.firmwareIndex[static_cast<std::size_t>(kind)];
        const auto& records = settings.firmwareRecords[static_cast<std::size_t>(kind)];
        if (index >= 0 && static_cast<std::size_t>(index) < records.size() && records[static_cast<std::size_t>(index)]) {
            const ImageDescriptor& record = *records[static_cast<std::size_t>(index)];
            Pause(kResetSettleMs);
            if (ok) {
                reset = ResetBootInfo(std::span<const std::uint8_t, kBootInfoSize>(record.data() + 4, kBootInfoSize));
                if (reset && settings.autoBaudAfterReset) {
                    Pause(kBaudAfterResetMs);
                    reset = AdaptBaudRate();
                }
                ok = reset;
            }
        }
    }
    // 15-18: the outcome.
    const bool result = ok && dutOnline && efuseRead && copiesAgree && uidEqual && flashData && preEncrypt &&
                        encryptKey && modeControl && productInfo && nvds && eraseFlash && customerFw && reset;
    if (result) {
        AddDetail(Jig(), Port(), "TestRecord=Pass");
    } else {
        AddDetail(Jig(), Port(), "TestRecord=Fail");
        PushError(kErrTestRecord);
    }
    std::string reasons;
    const std::pair<bool, const char*> checks[] = {
        {dutOnline, "Get Dut Online Error/"},     {efuseRead, "Read Efuse Error/"},
        {copiesAgree, kEfuseCopyMismatchReason},
        {uidEqual, "Compare Chip UID Error/"},    {flashData, "Flash Data Error/"},
        {preEncrypt, "Efuse Pre Encrypt Info Error/"}, {encryptKey, "Encrypt_key Bin Error/"},
        {modeControl, "Mode_control Bin Error/"}, {productInfo, "Product_info Error/"},
        {nvds, "Nvds Error/"},                    {eraseFlash, "Erase Flash Error/"},
        {customerFw, "Customer FW Error/"},       {reset, "Reset Chip Error/"},
    };
    for (const auto& [passed, reason] : checks)
        if (!passed) reasons += reason;
    if (!reasons.empty()) {
        AddDetail(Jig(), Port(), reasons);
        LogText(Log::Error, kName, reasons);
    }
    SetResult("TestRecord", ResultValue::Pass(result));
    SetResult("Dut_Online", ResultValue::Pass(dutOnline));
    SetResult("Read_Efuse", ResultValue::Pass(efuseRead));
    SetResult("Compare_Chip_UID", ResultValue::Pass(uidEqual));
    SetResult("WriteEfuseFlag", ResultValue::Pass(writeEfuse));
    static constexpr const char* kDataKeyTexts[] = {"Not Generated", "Generate Fail", "Generated, ReadBack Not Checked",
                                                    "Generated, ReadBack Pass", "Generated, ReadBack Fail"};
    SetResult("DataKeyRandom", ResultValue::Text(kDataKeyTexts[static_cast<int>(dataKeyState)]));
    SetResult("FailLog", ResultValue::Text(reasons));
    SetResult("PreEfuseData", ResultValue::Text(ImageText(pre)));
    SetResult("WriteEfuseData", ResultValue::Text(ImageText(write)));
    SetResult("ReadBackEfuseData", ResultValue::Text(ImageText(readBack)));
    // The composed image held the data key: it lives no longer than the run's step.
    write.fill(0);
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}
