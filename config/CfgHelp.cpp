// The Others page: HX encryption, the boot-address tool, documents.
#include "config/CfgHelp.h"

#include <algorithm>
#include <cctype>

#include <fmt/format.h>

#include "Common/GlobalFun.h"
#include "Common/Log.h"
#include "Common/MessageTable.h"
#include "Common/Utility.h"
#include "config/BoardOperations.h"
#include "config/Controls.h"
#include "config/FolderPicks.h"
#include "config/MirrorFile.h"
#include "config/FolderImport.h"
#include "engine/LogicLayer.h"
#include "engine/PortEntry.h"
#include "engine/ProjectFiles.h"
#include "engine/protocol/Communicate.h"
#include "engine/protocol/KeyDumps.h"

namespace config {

namespace fs = std::filesystem;
using namespace help_ids;
using namespace help_rows;

namespace {

constexpr std::uint8_t kEfuseWrite = 0;
constexpr std::uint8_t kEfuseRead = 1;
constexpr std::size_t kEfuseRequestHeader = 5;   // operation, offset, count
constexpr std::size_t kEfuseReplyHeader = 6;     // status, then the request header
constexpr std::uint8_t kReplyOk = 1;
constexpr std::size_t kModeCtrlWordBytes = 4;

std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

void PutLe32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

void EfuseHeader(std::span<std::uint8_t> buffer, std::uint8_t operation, std::uint16_t offset, std::uint16_t count) {
    buffer[0] = operation;
    buffer[1] = static_cast<std::uint8_t>(offset);
    buffer[2] = static_cast<std::uint8_t>(offset >> 8);
    buffer[3] = static_cast<std::uint8_t>(count);
    buffer[4] = static_cast<std::uint8_t>(count >> 8);
}

// One port: 0 when written, else the error row.
int EncryptOnePort(stApp& entry, const HxEncryptRecord& record) {
    if (!BoardRegisterSetBits(entry))
        return kHxDfuFailed;
    Communicate* link = entry.pApp ? entry.pApp->m_pCom.get() : nullptr;
    if (!link || PortInRun(entry))
        return kHxReadFailed;
    std::array<std::uint8_t, kEfuseReplyHeader + kModeCtrlWordBytes> word{};
    EfuseHeader(word, kEfuseRead, kHxEncryptOffset, kModeCtrlWordBytes);
    if (!link->GetEfuse(word, kEfuseRequestHeader, kHxEfuseWaitMs) || word[0] != kReplyOk ||
        link->ReplyLength() < word.size())
        return kHxReadFailed;
    if (std::any_of(word.begin() + kEfuseReplyHeader, word.end(), [](std::uint8_t b) { return b != 0; }))
        return kHxEncrypted;
    std::array<std::uint8_t, kEfuseRequestHeader + kHxEncryptRecordBytes> burn{};
    EfuseHeader(burn, kEfuseWrite, kHxEncryptOffset, kHxEncryptRecordBytes);
    std::copy(record.begin(), record.end(), burn.begin() + kEfuseRequestHeader);
    bool written = false;
    {
        // The key information stays out of the frame dumps.
        Communicate::MaskedDumps masked(*link, board::EfuseDumpMask(kHxEncryptOffset, kHxEncryptRecordBytes));
        written = link->GetEfuse(burn, burn.size(), kHxEfuseWaitMs) && burn[0] == kReplyOk;
    }
    std::fill(burn.begin(), burn.end(), 0);
    return written ? 0 : kHxWriteFailed;
}

} // namespace

int ReadHxEncryptRecord(const fs::path& modeCtrl, const fs::path& keyInfo, HxEncryptRecord& record) {
    std::vector<std::uint8_t> mode, key;
    std::error_code ec;
    if (modeCtrl.empty() || !fs::is_regular_file(modeCtrl, ec) || !ReadProjectFile(modeCtrl, mode))
        return kModeCtrlMissing;
    if (mode.size() != kModeCtrlBytes)
        return kModeCtrlSize;
    if (keyInfo.empty() || !fs::is_regular_file(keyInfo, ec) || !ReadProjectFile(keyInfo, key))
        return kKeyInfoMissing;
    if (key.size() != kKeyInfoBytes) {
        std::fill(key.begin(), key.end(), 0);
        return kKeyInfoSize;
    }
    std::copy(mode.begin(), mode.end(), record.begin());
    std::copy(key.begin(), key.end(), record.begin() + kModeCtrlBytes);
    std::fill(key.begin(), key.end(), 0);
    return 0;
}

HxEncryptResult RunHxEncrypt(const DeviceList& list, std::string_view comName, const HxEncryptRecord& record) {
    HxEncryptResult result;
    const std::size_t found = ForEachNamedEntry(list, comName, [&](stApp& entry) {
        const int row = EncryptOnePort(entry, record);
        BoardResetPulse(entry);   // after success and failure alike
        if (row == 0)
            result.done = true;
        else
            result.row = row;
        Log::Inf("[CCfgHelp] HX encryption on {}: {}\n", comName, row == 0 ? "written" : MessageText(row, 0));
        return true;
    });
    if (result.done)
        result.row = kHxWritten;
    else if (found == 0)
        result.row = kComNotFound;
    return result;
}

// ---- boot-address tool ------------------------------------------------------------

std::string TargetNotHexText(int language) {
    return language == 1 ? "目标地址：0x 必须为十六进制！\n" : "Target Address: 0x must be hexadecimal!\n";
}

std::string CheckTargetAddress(std::string_view text) {
    const int language = g_nLanguage;
    if (text.empty())
        return MessageText(kTargetEmpty, language);
    std::string errors;
    if (text.size() > 8)
        errors += MessageText(kTargetTooLong, language);
    const bool hex = std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (!hex)
        errors += TargetNotHexText(language);
    if (errors.empty() && std::stoul(std::string(text), nullptr, 16) % 4096 != 0)
        errors += MessageText(kTargetNotAligned, language);
    return errors;
}

std::string ModifiedImageName(std::string_view name, std::uint32_t oldLoadAddress, std::string_view target) {
    const std::string old = fmt::format("{:08x}", oldLoadAddress);
    std::string renamed(name);
    bool replaced = false;
    for (std::size_t at = renamed.find(old); at != std::string::npos; at = renamed.find(old, at + target.size())) {
        renamed.replace(at, old.size(), target);
        replaced = true;
    }
    if (replaced && renamed != name)
        return renamed;
    renamed = std::string(name);
    renamed.insert(renamed.size() >= 4 ? renamed.size() - 4 : renamed.size(), "_New");
    return renamed;
}

// ---- documents ---------------------------------------------------------------------

// ---- the page ----------------------------------------------------------------------

CCfgHelp::CCfgHelp(ConfigModel& model, IControls& controls, fs::path programDir, IProgressReporter& reporter,
                   IFileChooser& chooser, IReplaceConfirm& confirm, IReferenceOpener& opener,
                   std::function<bool()> isInternalDomain)
    : model_(model), controls_(controls), programDir_(std::move(programDir)), reporter_(reporter), chooser_(chooser),
      confirm_(confirm), opener_(opener),
      isInternalDomain_(isInternalDomain ? std::move(isInternalDomain) : std::function<bool()>(IsInternalDomain)) {}

void CCfgHelp::SetHxEncryptTarget(const IControls* indexControls, std::function<DeviceList()> list,
                                  std::atomic<bool>* running, std::function<void(HxEncryptResult)> post) {
    index_ = indexControls;
    if (list)
        list_ = std::move(list);
    running_ = running;
    post_ = std::move(post);
}

void CCfgHelp::OnInitDialog() {
    const bool internal = isInternalDomain_();
    for (const int id : kHxEncryptionIds)
        controls_.Enable(id, internal);
    controls_.Enable(kModifyAddress, !image_.empty());
}

void CCfgHelp::RefreshHxFirmwareFile() { controls_.SetText(kHxFirmwareName, PickHxFirmwareName(programDir_)); }

bool CCfgHelp::OnBnClicked(int id) {
    switch (id) {
    case kImportEncryptedBin: OnBnClickedImportEncryptedBin(); return true;
    case kProgram: OnBnClickedProgram(); return true;
    case kImportModeCtrl: OnBnClickedImportModeCtrlFile(); return true;
    case kImportKeyInfo: OnBnClickedImportKeyInfoFile(); return true;
    case kEncryptHxFw: OnBnClickedEncryptHxFw(); return true;
    case kImportImage: OnBnClickedImportBin(); return true;
    case kModifyAddress: OnBnClickedModifyAddress(); return true;
    case kIspDiagram:
    case kConfigErrorCode:
    case kTestErrorCode: OpenDocument(id); return true;
    default: return false;
    }
}

void CCfgHelp::OnBnClickedImportEncryptedBin() {
    std::string name;
    const ImportResult result = ImportIntoFolder(chooser_, confirm_, programDir_ / folders::kHxFirmware, ".bin", name);
    if (result == ImportResult::Taken || result == ImportResult::Copied)
        controls_.SetText(kHxFirmwareName, name);
}

void CCfgHelp::OnBnClickedImportModeCtrlFile() {
    if (const auto chosen = chooser_.ChooseOpen(programDir_ / folders::kEncVexlor, ".bin")) {
        controls_.SetText(kModeCtrlName, chosen->filename().string());
        modeCtrlPath_ = *chosen;
    } else {
        modeCtrlPath_.clear();
    }
}

void CCfgHelp::OnBnClickedImportKeyInfoFile() {
    if (const auto chosen = chooser_.ChooseOpen(programDir_ / folders::kEncVexlor, ".bin")) {
        controls_.SetText(kKeyInfoName, chosen->filename().string());
        keyInfoPath_ = *chosen;
    } else {
        keyInfoPath_.clear();
    }
}

bool CCfgHelp::OnBnClickedEncryptHxFw() {
    if (job_.Busy())
        return false;
    HxEncryptRecord record{};
    if (const int row = ReadHxEncryptRecord(modeCtrlPath_, keyInfoPath_, record)) {
        reporter_.Message(row);
        return false;
    }
    const std::string comName = index_ ? index_->GetText(kIndexComCombo) : std::string();
    if (running_)
        *running_ = true;
    const bool started = job_.Start([list = list_(), comName, record, running = running_, post = post_](
                                        std::stop_token, const std::atomic<bool>&) mutable {
        HxEncryptResult result;
        if (list.lock) {
            std::lock_guard lock(*list.lock);
            result = RunHxEncrypt(list, comName, record);
        } else {
            result.row = kComNotFound;
        }
        std::fill(record.begin(), record.end(), 0);
        if (running)
            *running = false;
        if (post)
            post(result);
    });
    if (!started && running_)
        *running_ = false;
    std::fill(record.begin(), record.end(), 0);
    return started;
}

void CCfgHelp::OnHxEncryptFinished(const HxEncryptResult& result) {
    reporter_.Progress(result.row);
    reporter_.Message(result.row);
}

void CCfgHelp::OnBnClickedImportBin() {
    const auto chosen = chooser_.ChooseOpen(programDir_, ".bin");
    if (!chosen || chosen->empty())
        return;
    controls_.SetText(kImageName, chosen->filename().string());
    imagePath_ = *chosen;
    image_.clear();
    controls_.Enable(kModifyAddress, false);
    std::vector<std::uint8_t> bytes;
    if (!ReadProjectFile(*chosen, bytes) || bytes.size() < kImageTrailerBytes) {
        reporter_.Message(kAbnormalImage);
        return;
    }
    image_ = std::move(bytes);
    controls_.SetText(kTargetAddress, fmt::format("{:08x}", Le32(image_, image_.size() - 36)));
    controls_.Enable(kModifyAddress, true);
}

bool CCfgHelp::OnBnClickedModifyAddress() {
    const std::string target = controls_.GetText(kTargetAddress);
    const std::string errors = CheckTargetAddress(target);
    if (!errors.empty()) {
        reporter_.Message(kError, errors);
        return false;
    }
    if (image_.size() < kImageTrailerBytes)
        return false;
    const std::size_t t = image_.size() - kImageTrailerBytes;
    const std::uint32_t marker = std::uint32_t{image_[t]} | std::uint32_t{image_[t + 1]} << 8;
    const std::uint32_t sum = ByteSum(image_, 0, static_cast<std::ptrdiff_t>(t));
    const std::uint32_t load = Le32(image_, t + 12);
    if (marker != kImageTrailerMarker || Le32(image_, t + 8) != sum || load == Le32(image_, t + 16)) {
        reporter_.Message(kImageCheckFailed);
        return false;
    }
    const std::uint32_t address = static_cast<std::uint32_t>(std::stoul(target, nullptr, 16));
    std::vector<std::uint8_t> modified = image_;
    PutLe32(modified, t + 12, address);
    const fs::path out = imagePath_.parent_path() / ModifiedImageName(imagePath_.filename().string(), load, target);
    if (!ReplaceFileAtomically(out, modified)) {
        Log::Err("[CCfgHelp] the modified image \"{}\" could not be written\n", out.string());
        return false;
    }
    image_ = std::move(modified);
    controls_.Enable(kModifyAddress, false);
    reporter_.Message(kAddressModified);
    return true;
}

bool CCfgHelp::OpenDocument(int id) {
    const bool chinese = model_.Language() == UiLanguage::Chinese;
    const fs::path folder = programDir_ / "OtherOptions" / "Reference" / (chinese ? "Ch" : "En");
    const int row = id == kIspDiagram ? kDocIsp : id == kConfigErrorCode ? kDocDownloadCfg : kDocProductLineTest;
    const std::string word = MessageText(row, chinese ? 1 : 0);
    for (const fs::path& file : ListFolderFiles(folder, id == kIspDiagram ? "pdf" : "xlsx"))
        if (file.filename().string().find(word) != std::string::npos)
            return opener_.Open(file);
    return false;
}

} // namespace config
