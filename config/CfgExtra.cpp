// The Optional page's enable cascades, folder picks and imports.
#include "config/CfgExtra.h"

#include "config/Controls.h"
#include "config/FolderPicks.h"
#include "config/MirrorFile.h"
#include "config/FolderImport.h"

namespace config {

namespace fs = std::filesystem;
using namespace extra_ids;

std::string DigitsOnly(std::string_view text) {
    std::string digits;
    for (const char c : text)
        if (c >= '0' && c <= '9')
            digits += c;
    return digits;
}

CCfgExtra::CCfgExtra(ConfigModel& model, IControls& controls, const IControls& basic, fs::path programDir,
                     IProgressReporter& reporter, IFileChooser& chooser, IReplaceConfirm& confirm)
    : model_(model), controls_(controls), basic_(basic), programDir_(std::move(programDir)), reporter_(reporter),
      chooser_(chooser), confirm_(confirm) {}

bool CCfgExtra::Checked(int id) const { return controls_.GetCheck(id) != 0; }

void CCfgExtra::EnableIds(std::initializer_list<int> ids, bool enable) {
    for (const int id : ids)
        controls_.Enable(id, enable);
}

void CCfgExtra::ApplyStartModeAtInit() {
    // CHIP_EN and GPIO edge exclude each other; a file holding both keeps
    // CHIP_EN.
    if (Checked(kOnChipEnHigh))
        controls_.SetCheck(kOnGpioEdge, 0);
    OnBnClickedOnGpioEdge();
    OnBnClickedOnChipEnHigh();
}

void CCfgExtra::ApplyEnableRules() {
    ApplyStartModeAtInit();
    OnBnClickedIoLevel();
    OnBnClickedProgrammingBdAddr();
    OnBnClickedPoweroffDelay();
    OnBnClickedProgramNvds();
    OnBnClickedCustomEncryption();
    OnBnClickedWdt();
    OnBnClickedSoundOnSuccess();
    OnBnClickedSoundOnFailure();
    OnBnClickedMemoryCheck();
}

void CCfgExtra::OnInitDialog() {
    initialising_ = true;
    const bool listing = folderListing_;
    folderListing_ = false;   // the opening load has made the folder picks
    ApplyEnableRules();
    // Its value comes from the mirror file only.
    controls_.Enable(kVexlorEncryption, false);
    folderListing_ = listing;
    initialising_ = false;
    ApplyFamilyRules();
    UpdateNvdsAddressControls();
}

void CCfgExtra::RefreshUi() {
    folderListing_ = false;
    ApplyEnableRules();
    OnEnChangeNvdsSectorSize();
    ApplyFamilyRules();
    folderListing_ = true;
}

bool CCfgExtra::OnBnClicked(int id) {
    switch (id) {
    case kByBoardButton: OnBnClickedByBoardButton(); return true;
    case kOnChipEnHigh: OnBnClickedOnChipEnHigh(); return true;
    case kOnGpioEdge: OnBnClickedOnGpioEdge(); return true;
    case kIoLevel: OnBnClickedIoLevel(); return true;
    case kPoweroffDelay: OnBnClickedPoweroffDelay(); return true;
    case kProgrammingBdAddr:
    case kBdAddrManual:
    case kBdAddrAutoRead: OnBnClickedProgrammingBdAddr(); return true;
    case kBdAddrWriteNvds: OnBnClickedBdAddrWriteNvds(); return true;
    case kImportIni: OnBnClickedImportIni(); return true;
    case kProgramNvds: OnBnClickedProgramNvds(); return true;
    case kImportJson: OnBnClickedImportJson(); return true;
    case kVexlorEncryption: OnBnClickedVexlorEncryption(); return true;
    case kCustomEncryption: OnBnClickedCustomEncryption(); return true;
    case kImportCustomAlgorithm: OnBnClickedImportCustomAlgorithmFw(); return true;
    case kWdt: OnBnClickedWdt(); return true;
    case kSoundOnSuccess: OnBnClickedSoundOnSuccess(); return true;
    case kSoundOnFailure: OnBnClickedSoundOnFailure(); return true;
    case kMemoryCheck: OnBnClickedMemoryCheck(); return true;
    case kImportMemoryCheck: OnBnClickedImportMemoryCheckFw(); return true;
    default: return false;
    }
}

// ---- start mode --------------------------------------------------------------

void CCfgExtra::OnBnClickedByBoardButton() {
    // The board button cannot be cleared while it is the only start mode.
    if (!Checked(kOnChipEnHigh) && !Checked(kOnGpioEdge))
        controls_.SetCheck(kByBoardButton, 1);
}

void CCfgExtra::OnBnClickedOnChipEnHigh() {
    if (!Checked(kOnChipEnHigh))
        return;
    controls_.SetCheck(kOnGpioEdge, 0);
    EnableIds({kStartGpio, kStartEdge}, false);
}

void CCfgExtra::OnBnClickedOnGpioEdge() {
    const bool edge = Checked(kOnGpioEdge);
    EnableIds({kStartGpio, kStartEdge}, edge);
    if (edge)
        controls_.SetCheck(kOnChipEnHigh, 0);
}

// ---- I/O level and delay ----------------------------------------------------------

void CCfgExtra::OnBnClickedIoLevel() { EnableIds({kIoLevelGpio, kIoLevelEdge}, Checked(kIoLevel)); }

void CCfgExtra::OnBnClickedPoweroffDelay() { controls_.Enable(kDelaySeconds, Checked(kPoweroffDelay)); }

// ---- BD address ---------------------------------------------------------------------

void CCfgExtra::OnBnClickedProgrammingBdAddr() {
    const bool p = Checked(kProgrammingBdAddr);
    const bool autoRead = Checked(kBdAddrAutoRead);
    EnableIds({kRemoveDuplicate, kBdAddrListName, kImportIni}, p && autoRead);
    for (int id = kStartAddrFirst; id < kEndAddrFirst + 6; ++id)
        controls_.Enable(id, p && !autoRead);
    EnableIds({kBdAddrManual, kBdAddrAutoRead, kBdAddrWriteNvds}, p);
    if (folderListing_)
        controls_.SetText(kBdAddrListName, PickBdAddrListName(programDir_));
    if (!initialising_)
        UpdateNvdsAddressControls();
}

void CCfgExtra::OnBnClickedBdAddrWriteNvds() { UpdateNvdsAddressControls(); }

void CCfgExtra::UpdateNvdsAddressControls() {
    const bool enable = NvdsEditsEnabled(NvdsWriters{
        .programNvds = Checked(kProgramNvds),
        .xtalCalibration = basic_.GetCheck(basic_ids::kXtalCalibration) != 0,
        .xtalWriteNvds = basic_.GetCheck(basic_ids::kXtalWriteNvds) != 0,
        .bdAddr = Checked(kProgrammingBdAddr),
        .bdAddrWriteNvds = Checked(kBdAddrWriteNvds),
    });
    EnableIds({kNvdsStart, kNvdsSectorSize}, enable);
}

// ---- NVDS -------------------------------------------------------------------------------

void CCfgExtra::OnBnClickedProgramNvds() {
    // Each "Write to NVDS" alone, without its parent check box.
    const bool otherUser =
        !initialising_ && (Checked(kBdAddrWriteNvds) || basic_.GetCheck(basic_ids::kXtalWriteNvds) != 0);
    const bool program = Checked(kProgramNvds);
    EnableIds({kNvdsStart, kNvdsSectorSize}, program || otherUser);
    EnableIds({kNvdsFileName, kImportJson}, program);
    if (folderListing_)
        controls_.SetText(kNvdsFileName, PickNvdsFileName(programDir_));
}

void CCfgExtra::OnEnChangeNvdsSectorSize() {
    const std::string text = controls_.GetText(kNvdsSectorSize);
    const std::string digits = DigitsOnly(text);
    if (digits != text)
        controls_.SetText(kNvdsSectorSize, digits);
}

void CCfgExtra::SetDefaultNvdsAddress() {
    const bool second = !initialising_ && model_.Shared().m_nChipFamily == 1;
    controls_.SetText(kNvdsStart, second ? kNvdsDefaultSecondFamily : kNvdsDefaultFirstFamily);
}

// ---- encryption, WDT, beeper, memory check ---------------------------------------------

void CCfgExtra::OnBnClickedVexlorEncryption() {
    if (Checked(kVexlorEncryption)) {
        controls_.SetCheck(kCustomEncryption, 0);
        EnableIds({kCustomAlgorithmName, kImportCustomAlgorithm}, false);
    }
}

void CCfgExtra::OnBnClickedCustomEncryption() {
    const bool custom = Checked(kCustomEncryption);
    if (custom)
        controls_.SetCheck(kVexlorEncryption, 0);
    EnableIds({kCustomAlgorithmName, kImportCustomAlgorithm}, custom);
    if (folderListing_)
        controls_.SetText(kCustomAlgorithmName, PickCustomEncryptionName(programDir_, reporter_));
}

void CCfgExtra::OnBnClickedWdt() {
    EnableIds({kWdtLevelLabel, kWdtCycleLabel, kWdtCycleRange, kWdtLevel, kWdtCycle}, Checked(kWdt));
}

void CCfgExtra::OnBnClickedSoundOnSuccess() {
    EnableIds({kSuccessDurationLabel, kSuccessDuration}, Checked(kSoundOnSuccess));
}

void CCfgExtra::OnBnClickedSoundOnFailure() {
    EnableIds({kFailureDurationLabel, kFailureDuration}, Checked(kSoundOnFailure));
}

void CCfgExtra::OnBnClickedMemoryCheck() {
    EnableIds({kMemoryCheckName, kImportMemoryCheck}, Checked(kMemoryCheck));
    if (folderListing_)
        controls_.SetText(kMemoryCheckName, PickMemoryCheckName(programDir_, reporter_));
}

// ---- imports ----------------------------------------------------------------------------

namespace {
void ImportInto(IControls& controls, IFileChooser& chooser, IReplaceConfirm& confirm, const fs::path& folder,
                std::string_view extension, int nameId) {
    std::string name;
    const ImportResult result = ImportIntoFolder(chooser, confirm, folder, extension, name);
    if (result == ImportResult::Taken || result == ImportResult::Copied)
        controls.SetText(nameId, name);
}
} // namespace

void CCfgExtra::OnBnClickedImportIni() {
    ImportInto(controls_, chooser_, confirm_, programDir_ / folders::kBdAddr, ".ini", kBdAddrListName);
}

void CCfgExtra::OnBnClickedImportJson() {
    ImportInto(controls_, chooser_, confirm_, programDir_ / folders::kNvds, ".json", kNvdsFileName);
}

void CCfgExtra::OnBnClickedImportCustomAlgorithmFw() {
    ImportInto(controls_, chooser_, confirm_, programDir_ / folders::kEncCustom, ".bin", kCustomAlgorithmName);
}

void CCfgExtra::OnBnClickedImportMemoryCheckFw() {
    ImportInto(controls_, chooser_, confirm_, programDir_ / folders::kCkMemory, ".bin", kMemoryCheckName);
}

fs::path CCfgExtra::InFolder(std::string_view folder, int nameId) const {
    const std::string name = controls_.GetText(nameId);
    return IsPlainFileName(name) ? programDir_ / folder / name : fs::path();
}

fs::path CCfgExtra::BdAddrListPath() const { return InFolder(folders::kBdAddr, kBdAddrListName); }
fs::path CCfgExtra::CustomAlgorithmPath() const { return InFolder(folders::kEncCustom, kCustomAlgorithmName); }
fs::path CCfgExtra::MemoryCheckPath() const { return InFolder(folders::kCkMemory, kMemoryCheckName); }

// ---- chip family -------------------------------------------------------------------------

void CCfgExtra::SetFamily(int family) {
    DialogShared& shared = model_.Shared();
    if (shared.m_nChipFamily != family) {
        shared.m_nChipFamily = family;
        shared.familyAddresses = FamilyAddresses(family);
    }
}

void CCfgExtra::ApplyFamilyRules() {
    // The second family has no memory check.
    const bool second = model_.Shared().m_nChipFamily == 1;
    if (second)
        controls_.SetCheck(kMemoryCheck, 0);
    controls_.Enable(kMemoryCheck, !second);
    EnableIds({kMemoryCheckName, kImportMemoryCheck}, Checked(kMemoryCheck));
}

void CCfgExtra::OnChipFamilyChanged(int family) {
    SetFamily(family);
    SetDefaultNvdsAddress();
    ApplyFamilyRules();
}

void CCfgExtra::OnChipFamilyLoaded(int family) {
    SetFamily(family);
    ApplyFamilyRules();
}

} // namespace config
