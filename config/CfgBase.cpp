// The Basic page's handlers, enable rules, family switch and custom firmware
// list.
#include "config/CfgBase.h"

#include "config/FirmwareConvert.h"

#include "Common/Log.h"
#include "config/FolderPicks.h"

namespace config {

namespace fs = std::filesystem;
using namespace basic;

namespace {

using K = ControlKind;

// Each row gives a control's id, kind, English text and Chinese text. A fifth value, where
// present, is the id of a separate label; OnBnClickedExternalPa uses two of these to switch the
// labels together with their lists.
constexpr PageControl kControls[] = {
    {kGroupTestFw, K::Group, "  Test Firmware Info  ", "  测试固件信息  "},
    {kTestFwType, K::List, "Test FW Type:", "测试固件类型："},
    {kExternalXo, K::Radio, "External XO FW", "外部晶振固件"},
    {kInternalClk, K::Radio, "Internal CLK FW", "内部时钟固件"},
    {kUnencrypted, K::Radio, "Unencrypted", "不加密"},
    {kEncrypted, K::Radio, "Encrypted", "加密"},
    {kUnencryptedFw, K::ReadOnlyEdit, "Unencrypted FW", "未加密固件"},
    {kEncryptedFw, K::ReadOnlyEdit, "Encrypted FW", "加密固件"},
    {kModeCtrl, K::ReadOnlyEdit, "ModeCtrl", "模式控制"},
    {kKeyInfo, K::ReadOnlyEdit, "KeyInfo", "密钥信息"},
    {kImportUnencryptedFw, K::Button, "Import .bin", "导入 .bin"},
    {kImportEncryptedFw, K::Button, "Import .bin", "导入 .bin"},
    {kImportModeCtrl, K::Button, "Import .bin", "导入 .bin"},
    {kImportKeyInfo, K::Button, "Import .bin", "导入 .bin"},

    {kGroupTestItems, K::Group, "  Test Items  ", "  测试项目  "},
    {kXtalCal, K::Check, "XTAL Calibration", "晶振校准"},
    {kXtalLimit, K::Edit, "XtalErrLimit: ≤", "晶振误差上限：≤"},
    {kXtalIo, K::List, "XtalIO:", "晶振引脚："},
    {kXtalWriteNvds, K::Check, "Write to NVDS", "写入 NVDS"},
    {kXtalNum, K::Edit, "XtalNum:", "校准次数："},
    {kXtalOffset, K::Edit, "XtalOffset:", "校准偏移："},
    {kRssiTest, K::Check, "RSSI Test", "RSSI 测试"},
    {kRssiLimit, K::Edit, "RSSI: ≥", "RSSI：≥"},
    {kExternalPa, K::Check, "External PA ", "外部功放"},
    {kPaInput, K::List, "Input I/O:", "输入引脚：", kPaInputLabel},
    {kPaOutput, K::List, "Output I/O:", "输出引脚：", kPaOutputLabel},
    {kRolling, K::Check, "Rolling", "滚动码"},
    {kRollInit, K::Edit, "InitValue:", "初始值："},
    {kRollStep, K::Edit, "Step:", "步长："},
    {kRollBurnAddr, K::Edit, "BurnAddr (0x)", "烧录地址 (0x)"},

    {kGroupVoltage, K::Group, "  Hardware voltage (1700 mV-3500 mV)  ", "  硬件电压（1700 mV-3500 mV）  "},
    {kPwmVol, K::Edit, "PWM_VOL (mV)", "PWM 电压 (mV)"},
    {kUartVol, K::Edit, "UART_VOL (mV)", "UART 电压 (mV)"},
    {kFlashVol, K::Edit, "FLASH_VOL (mV)", "Flash 电压 (mV)"},

    {kGroupEfuse, K::Group, "  eFuse  ", "  eFuse  "},
    {kSocModel, K::List, "DUT SoC Model:", "DUT 芯片型号："},
    {kBitsLabel, K::Label, "IO_LDO_SEL(1B/4b)", "IO_LDO_SEL（1B/4b）"},
    {kBit0, K::Check, "Bit0: IO_LDO Selector (3.3 V)", "Bit0：IO_LDO 电压选择（3.3 V）"},
    {kBit1, K::Check, "Bit1: IO_LDO_Bypass (VBAT)", "Bit1：IO_LDO 旁路（VBAT）"},
    {kBit2, K::Check, "Bit2: Inductance (1.5 μH)", "Bit2：电感（1.5 μH）"},
    {kBit3, K::Check, "Bit3: IO_PWR_SRC (External)", "Bit3：IO 供电来源（外部）"},
    {kForceWrite, K::Check, "Force Write", "强制写入"},

    {kGroupCustomFw, K::Group, "  Custom Firmware Info  ", "  客户固件信息  "},
    {kLocalProgramming, K::Check, "Local Programming", "本地烧录"},
    {kPreProgramming, K::Check, "Pre-programming", "预烧录"},
    {kFormatBin, K::Radio, ".bin", ".bin"},
    {kFormatEbin, K::Radio, ".ebin", ".ebin"},
    {kFormatMbin, K::Radio, ".mbin", ".mbin"},
    {kUpload, K::Button, "Upload Firmware", "加载固件"},
    {kCustomGrid, K::Grid, "", ""},
    {kBootSaveHexLabel, K::Label, "0x", "0x"},
    {kBootSaveAddr, K::Edit, "(Boot Save Address)", "（启动保存地址）", kBootSaveLabel},
    {kConvert, K::Button, "Convert", "转换"},
    {kToEbin, K::Radio, "bin->ebin", "bin->ebin"},
    {kToMbin, K::Radio, "bin->mbin", "bin->mbin"},
    {kDeleteOthers, K::Check, "Delete Others", "删除其他文件"},
};

// The controls that follow "Local Programming".
constexpr int kLocalControls[] = {kUpload,    kCustomGrid, kFormatBin, kFormatEbin, kFormatMbin,
                                  kToEbin,    kToMbin,     kDeleteOthers, kConvert};

// Holds the test firmware type that was last applied. SelectTestFirmware compares the new choice
// with it to detect a switch, and RefreshUi updates it too. It is one string for all dialogs, and
// LastTestFwType hands out a reference to it, so a caller that needs the old name later must copy
// it.
std::string& LastText() {
    static std::string text;   // the life of the process, not of one dialog
    return text;
}

// Moving between these two types, in either direction, does not count as a switch. Two equal names
// give false here, so the caller tests equality itself.
bool IsFirstFamilyPair(std::string_view a, std::string_view b) {
    return (a == "TQ7031" && b == "TQ7035") || (a == "TQ7035" && b == "TQ7031");
}

} // namespace

std::span<const PageControl> BasicPageControls() { return kControls; }

bool NvdsEditsEnabled(const NvdsWriters& w) {
    // A write box counts only together with its parent: a checked xtalWriteNvds under an unchecked
    // xtalCalibration does not enable the edits. One complete writer is enough.
    return w.programNvds || (w.xtalCalibration && w.xtalWriteNvds) || (w.bdAddr && w.bdAddrWriteNvds);
}

bool NvdsEditsEnabled(const ConfigModel& model) {
    return NvdsEditsEnabled(NvdsWriters{
        .programNvds = model.Number("NvdsEnable") != 0,
        .xtalCalibration = model.Number("XtalEnable") != 0,
        .xtalWriteNvds = model.Number("XtalWriteNVDSEnable") != 0,
        .bdAddr = model.Number("BDAddrEnable") != 0,
        .bdAddrWriteNvds = model.Number("BDAddrWriteNVDSEnable") != 0,
    });
}

CCfgBase::CCfgBase(ConfigModel& model, IControls& controls, fs::path programDir, IProgressReporter& reporter,
                   IFileChooser& chooser, IReplaceConfirm& confirm)
    : model_(model), controls_(controls), programDir_(std::move(programDir)), reporter_(reporter),
      chooser_(chooser), confirm_(confirm) {
    // Gives the grid the model's language before anything is shown in it.
    grid_.SetLanguage(model_.Language());
}

// Listeners are called directly, in the order added, from SelectTestFirmware and RefreshUi. They
// hear nothing while OnInitDialog runs.
void CCfgBase::AddFamilyListener(std::function<void(const FamilyChange&)> listener) {
    familyListeners_.push_back(std::move(listener));
}

// The listeners receive the result of NvdsEditsEnabled whenever OnBnClickedXtalWriteNvds runs,
// even if it has not changed.
void CCfgBase::AddNvdsEditsListener(std::function<void(bool)> listener) {
    nvdsListeners_.push_back(std::move(listener));
}

const std::string& CCfgBase::LastTestFwType() { return LastText(); }

fs::path CCfgBase::TestFirmwareFolder() const {
    const std::string chip = controls_.GetText(kTestFwType);
    const fs::path base = programDir_ / folders::kTestFirmware;
    // The list's text becomes a path level only when it is a plain file name; otherwise the base
    // folder is used, so the text cannot lead elsewhere. "TQ7031" gives the subfolder of that
    // name.
    return IsPlainFileName(chip) ? base / chip : base;
}

fs::path CCfgBase::KeyFileFolder() const { return programDir_ / folders::kEncVexlor; }

// ---- members ------------------------------------------------------------------

int CCfgBase::RadioIndex(std::initializer_list<int> ids) const {
    // Returns the position of the first checked button. A group with nothing checked yields 0, the
    // same as its first button.
    int index = 0;
    for (int id : ids) {
        if (controls_.GetCheck(id))
            return index;
        ++index;
    }
    return 0;
}

void CCfgBase::SetRadio(std::initializer_list<int> ids, int index) {
    // The radio that is set last, so a group over one value ends on it.
    int i = 0;
    for (int id : ids) {
        if (i != index)
            controls_.SetCheck(id, 0);
        ++i;
    }
    // With index 1 of three buttons, the first pass clears buttons 0 and 2 and this one sets
    // button 1. An index outside the group leaves all of them cleared.
    i = 0;
    for (int id : ids) {
        if (i == index)
            controls_.SetCheck(id, 1);
        ++i;
    }
}

void CCfgBase::EnableAll(std::initializer_list<int> ids, bool enable) {
    for (int id : ids)
        controls_.Enable(id, enable);
}

// Moves check boxes and radio groups between the controls and m_: true reads the controls, false
// writes them. Edits and lists are not covered; handlers use controls_ for those. A handler that
// ends with false must begin with true, or it would put stale members back over the user's latest
// clicks.
void CCfgBase::UpdateData(bool save) {
    struct CheckMember {
        int id;
        int Members::*member;
    };
    // Both directions walk this one table, so a new check box needs a single row here to be read
    // and written alike.
    static constexpr CheckMember kChecks[] = {
        {kXtalCal, &Members::m_bXtalCal},       {kXtalWriteNvds, &Members::m_bXtalWriteNvds},
        {kRssiTest, &Members::m_bRssiTest},     {kExternalPa, &Members::m_bExternalPa},
        {kRolling, &Members::m_bRolling},       {kBit0, &Members::m_bEfuseBit0},
        {kBit1, &Members::m_bEfuseBit1},        {kBit2, &Members::m_bEfuseBit2},
        {kBit3, &Members::m_bEfuseBit3},        {kForceWrite, &Members::m_bForceWrite},
        {kLocalProgramming, &Members::m_bLocalProgramming}, {kPreProgramming, &Members::m_bPreProgramming},
        {kDeleteOthers, &Members::m_bDeleteOthers},
    };
    if (save) {
        for (const CheckMember& c : kChecks)
            m_.*c.member = controls_.GetCheck(c.id) ? 1 : 0;
        // Radio groups are stored as positions, so the order of ids must match the one in the
        // SetRadio calls below. For the custom format, 2 means .mbin.
        m_.m_nClkType = RadioIndex({kExternalXo, kInternalClk});
        m_.m_nFwEncrypted = RadioIndex({kUnencrypted, kEncrypted});
        m_.m_nCustomFormat = RadioIndex({kFormatBin, kFormatEbin, kFormatMbin});
        m_.m_nConvertKind = RadioIndex({kToEbin, kToMbin});
        return;
    }
    for (const CheckMember& c : kChecks)
        controls_.SetCheck(c.id, m_.*c.member);
    SetRadio({kExternalXo, kInternalClk}, m_.m_nClkType);
    SetRadio({kUnencrypted, kEncrypted}, m_.m_nFwEncrypted);
    SetRadio({kFormatBin, kFormatEbin, kFormatMbin}, m_.m_nCustomFormat);
    SetRadio({kToEbin, kToMbin}, m_.m_nConvertKind);
}

// ---- building and refreshing ------------------------------------------------------

bool CCfgBase::OnInitDialog() {
    // While this is set, SelectTestFirmware neither applies the family to the model nor calls
    // listeners, FillPinCombos uses family 0, and the crystal handler skips the NVDS listeners. It
    // must stay set until the last step of the set-up.
    m_bInitialising = 1;
    m_ = Members{};
    // Writing the default members out first clears whatever the controls held; reading them back
    // then makes both sides agree.
    UpdateData(false);
    grid_.Clear();
    UpdateData(true);
    m_bResetEfuseBits = 1;

    const bool secondFamily = HasSecondFamilyFirmware(programDir_);
    std::vector<std::string> fwTypes = {"TQ7031", "TQ7035"};
    std::vector<std::string> models = {"Other", "TQ7035KD", "TQ7035KE", "TQ7031KB", "TQ7035KF"};
    // The extra type is offered only when its firmware is present. It goes in last, which gives
    // the model entry index 5, the position OnCbnSelchangeSocModel relies on.
    if (secondFamily) {
        fwTypes.emplace_back("TQ704x");
        models.emplace_back("TQ704x");
    }
    controls_.SetItems(kTestFwType, std::move(fwTypes));
    controls_.SetSelection(kTestFwType, 0);
    controls_.SetItems(kSocModel, std::move(models));
    controls_.SetSelection(kSocModel, 0);

    // Must follow the filling of the type list, since SelectTestFirmware takes the chip family
    // from that list's text.
    OnBnClickedExternalXoFw();
    OnBnClickedEncrypted();
    FillPinCombos();
    controls_.SetItems(kPaInput, PaPinItems());
    controls_.SetSelection(kPaInput, 3);
    controls_.SetItems(kPaOutput, PaPinItems());
    controls_.SetSelection(kPaOutput, 4);
    static constexpr std::pair<int, std::string_view> kDefaults[] = {
        {kXtalLimit, "100"}, {kXtalNum, "0"},       {kXtalOffset, "0"},    {kRssiLimit, "-90"}, {kRollInit, "0"},
        {kRollStep, "1"},    {kRollBurnAddr, ""},   {kPwmVol, "1800"},     {kUartVol, "1800"},  {kFlashVol, "1800"},
        {kBootSaveAddr, ""},
    };
    for (const auto& [id, text] : kDefaults)
        controls_.SetText(id, text);

    m_nChipFamily = ChipFamilyOfText(controls_.GetText(kTestFwType), m_nChipFamily);
    EnableAll({kEncryptedFw, kImportEncryptedFw}, m_nChipFamily == 0);
    RefreshUi(true);
    controls_.Enable(kExternalPa, false);
    m_bInitialising = 0;
    return true;
}

// Brings the page in line with its current values by running the click handlers in turn. With
// reloadFiles the firmware and key files are picked again from the program's folders; without it
// the names already in the edits stay.
void CCfgBase::RefreshUi(bool reloadFiles) {
    m_bReloadFiles = reloadFiles ? 1 : 0;
    OnCbnSelchangeSocModel();
    OnBnClickedRolling();
    OnBnClickedUnencrypted();
    // The order settles a conflict: if both programming boxes are checked, this handler clears the
    // other one first, and the pre-programming handler then finds its box unchecked. Local
    // programming wins.
    OnBnClickedLocalProgramming();
    OnBnClickedPreProgramming();
    UpdateData(true);
    controls_.Enable(kRssiLimit, m_.m_bRssiTest != 0);
    controls_.Enable(kExternalPa, false);
    OnBnClickedExternalPa();
    UpdateData(false);
    OnBnClickedXtalCalibration();
    if (reloadFiles) {
        // False marks this as a refresh, not a user's switch, so the XtalIO list is not refilled
        // and its selection survives.
        SelectTestFirmware(false);
        OnBnClickedEncrypted();
        SelectTestFirmware(false);
        // Runs again because the calls above may have changed the chip family, which decides which
        // eFuse controls are enabled.
        OnCbnSelchangeSocModel();
    } else {
        // The loaded names stay; what the family decides follows the loaded
        // family all the same.
        m_nChipFamily = ChipFamilyOfText(controls_.GetText(kTestFwType), m_nChipFamily);
        model_.ApplyChipFamily();
        EncryptionStates();
        // The last value is false, so listeners learn the family without treating a load as a
        // switch made by the user.
        const FamilyChange change{controls_.GetText(kTestFwType), m_nChipFamily, false};
        LastText() = change.testFwType;
        for (const auto& listener : familyListeners_)
            listener(change);
        OnCbnSelchangeSocModel();
    }
    ShowCustomFw();
    // From here on, clicks on Encrypted and Local Programming read files again, also after a
    // refresh that kept the names.
    m_bReloadFiles = 1;
}

void CCfgBase::RefreshAfterLoad(bool reloadFiles) {
    // Selecting a model normally zeroes the four eFuse bits. With the flag off during the refresh,
    // loaded bits survive; the earlier setting is put back afterwards.
    const int reset = m_bResetEfuseBits;
    m_bResetEfuseBits = 0;
    // Keeps OnBnClickedLocalProgramming from scanning the folder and replacing the custom firmware
    // list that was just loaded.
    customListLoaded_ = true;
    RefreshUi(reloadFiles);
    customListLoaded_ = false;
    m_bResetEfuseBits = reset;
}

// ---- mirror element ---------------------------------------------------------------

bool CCfgBase::WriteXmlNode(MirrorStore& store) {
    UpdateData(true);
    // The boot row is held by the grid, so it is copied into the model before the model is written
    // out.
    model_.SetNumber("LocalCustomBoot", grid_.GetBootIndex());
    WriteMirrorRoot(model_, store, "CfgBase");
    return true;
}

bool CCfgBase::ReadXmlNode(const MirrorDocument& doc) {
    ReadMirrorRoot(model_, doc, "CfgBase");
    // The custom list and its boot index have just been read into the model, so the grid is
    // rebuilt from them. The members are then taken from the controls, which leaves the two in
    // agreement.
    ShowCustomFw();
    UpdateData(true);
    return true;
}

// ---- test firmware ------------------------------------------------------------------

void CCfgBase::FillPinCombos() {
    // During set-up the family has not yet been applied to the model, so its shared value cannot
    // be used and the first family's pins are shown.
    const int family = m_bInitialising ? 0 : model_.Shared().m_nChipFamily;
    controls_.SetItems(kXtalIo, CrystalPinItems(family));
    // Refilling always returns to the third entry and drops the user's choice, so outside set-up
    // it is done only on a real switch.
    controls_.SetSelection(kXtalIo, 2);
}

// The firmware step comes first because it updates m_nChipFamily, which the model step reads.
void CCfgBase::OnCbnSelchangeTestFwType() {
    OnBnClickedExternalXoFw();
    OnCbnSelchangeSocModel();
}

void CCfgBase::OnBnClickedExternalXoFw() { SelectTestFirmware(true); }

void CCfgBase::OnBnClickedInternalClkFw() { OnBnClickedExternalXoFw(); }

// Applies the selected firmware type: family, file names, enable states, then listeners. With
// mayBeSwitch false, listeners are still called but never told of a switch.
void CCfgBase::SelectTestFirmware(bool mayBeSwitch) {
    UpdateData(true);
    const std::string text = controls_.GetText(kTestFwType);
    m_nChipFamily = ChipFamilyOfText(text, m_nChipFamily);
    if (!m_bInitialising)
        model_.ApplyChipFamily();   // the dialog's addresses and family
    PickTestFirmware(model_, programDir_);
    // In family 0 the encryption radio decides which firmware row is usable. Otherwise the
    // encrypted name is emptied and its row disabled, and the unencrypted row stays enabled
    // whatever the radio says.
    if (m_nChipFamily == 0) {
        EnableAll({kEncryptedFw, kImportEncryptedFw}, m_.m_nFwEncrypted == 1);
        EnableAll({kUnencryptedFw, kImportUnencryptedFw}, m_.m_nFwEncrypted == 0);
    } else {
        controls_.SetText(kEncryptedFw, "");
        EnableAll({kEncryptedFw, kImportEncryptedFw}, false);
        EnableAll({kUnencryptedFw, kImportUnencryptedFw}, true);
    }
    if (!m_bInitialising) {
        const std::string& last = LastText();
        // TQ7031 to TQ7035 is no switch, nor is the same text again; TQ7031 to TQ704x is one.
        // Since last refers to the shared string, this must be worked out before that string is
        // overwritten below.
        const bool switched = mayBeSwitch && text != last && !IsFirstFamilyPair(text, last);
        if (switched)
            FillPinCombos();
        const FamilyChange change{text, m_nChipFamily, switched};
        // Stored before the listeners run, so one that calls LastTestFwType already gets the new
        // name.
        LastText() = text;
        for (const auto& listener : familyListeners_)
            listener(change);
    }
    LastText() = text;
    UpdateData(false);
}

void CCfgBase::EncryptionStates() {
    UpdateData(true);
    const bool encrypted = m_.m_nFwEncrypted == 1;
    // These four follow the encryption radio in both families. The firmware rows are touched only
    // for family 0; for the other, the states set by SelectTestFirmware stand.
    EnableAll({kModeCtrl, kImportModeCtrl, kKeyInfo, kImportKeyInfo}, encrypted);
    if (m_nChipFamily == 0) {
        EnableAll({kUnencryptedFw, kImportUnencryptedFw}, !encrypted);
        EnableAll({kEncryptedFw, kImportEncryptedFw}, encrypted);
    }
}

void CCfgBase::OnBnClickedUnencrypted() { EncryptionStates(); }

void CCfgBase::OnBnClickedEncrypted() {
    EncryptionStates();
    // Picking replaces key file names, so it is skipped while a refresh is keeping the loaded
    // ones.
    if (m_bReloadFiles)
        PickKeyFiles(model_, programDir_);
}

bool CCfgBase::ImportInto(const fs::path& folder, int editId) {
    std::string name;
    const ImportResult result = ImportIntoFolder(chooser_, confirm_, folder, ".bin", name);
    // Any other result leaves the edit as it was and returns false, so a cancelled import does not
    // lose the previous name.
    if (result != ImportResult::Taken && result != ImportResult::Copied)
        return false;
    controls_.SetText(editId, name);
    return true;
}

// The folder is worked out at each click and so follows the firmware type selected at that moment.
bool CCfgBase::OnBnClickedImportUnencryptedFw() { return ImportInto(TestFirmwareFolder(), kUnencryptedFw); }
bool CCfgBase::OnBnClickedImportEncryptedFw() { return ImportInto(TestFirmwareFolder(), kEncryptedFw); }
bool CCfgBase::OnBnClickedImportModeCtrl() { return ImportInto(KeyFileFolder(), kModeCtrl); }
bool CCfgBase::OnBnClickedImportKeyInfo() { return ImportInto(KeyFileFolder(), kKeyInfo); }

// ---- test items ------------------------------------------------------------------------

void CCfgBase::OnBnClickedXtalCalibration() {
    UpdateData(true);
    // Unchecking the calibration only disables its details; their values stay and return when it
    // is checked again.
    EnableAll({kXtalLimit, kXtalIo, kXtalWriteNvds, kXtalNum, kXtalOffset}, m_.m_bXtalCal != 0);
    if (!m_bInitialising)
        OnBnClickedXtalWriteNvds();
}

void CCfgBase::OnBnClickedXtalWriteNvds() {
    UpdateData(true);
    // Asks the model, not only this page's boxes, because settings such as BDAddrEnable also
    // count.
    const bool enabled = NvdsEditsEnabled(model_);
    for (const auto& listener : nvdsListeners_)
        listener(enabled);
}

void CCfgBase::OnBnClickedRssiTest() {
    UpdateData(true);
    controls_.Enable(kRssiLimit, m_.m_bRssiTest != 0);
    controls_.Enable(kExternalPa, false);
    // The PA lists depend on the RSSI box as well, so their state is worked out again here.
    OnBnClickedExternalPa();
}

void CCfgBase::OnBnClickedExternalPa() {
    UpdateData(true);
    // Both boxes must be checked; either one alone leaves the lists and their labels disabled.
    EnableAll({kPaInput, kPaOutput, kPaInputLabel, kPaOutputLabel}, m_.m_bExternalPa && m_.m_bRssiTest);
}

void CCfgBase::OnBnClickedRolling() {
    UpdateData(true);
    EnableAll({kRollInit, kRollStep, kRollBurnAddr}, m_.m_bRolling != 0);
}

void CCfgBase::OnCbnSelchangeSocModel() {
    UpdateData(true);
    // Choosing a model starts the bits afresh, so bits chosen for one model do not carry over to
    // another. RefreshAfterLoad turns this off.
    if (m_bResetEfuseBits)
        m_.m_bEfuseBit0 = m_.m_bEfuseBit1 = m_.m_bEfuseBit2 = m_.m_bEfuseBit3 = 0;
    if (m_nChipFamily == 0) {
        EnableAll({kBit0, kBit1, kBit2, kBit3, kSocModel, kForceWrite}, true);
        // Entry 5 is TQ704x, which does not belong to family 0. Falling back to "Other" before the
        // index is read below makes the table's first row apply.
        if (controls_.GetSelection(kSocModel) == 5)
            controls_.SetSelection(kSocModel, 0);
    }
    // Bit0, Bit1, Bit2, Bit3 by model.
    static constexpr bool kBits[5][4] = {
        {false, false, true, false},   // Other
        {true, true, true, true},      // TQ7035KD
        {true, true, true, true},      // TQ7035KE
        {true, false, true, true},     // TQ7031KB
        {true, false, true, false},    // TQ7035KF
    };
    const int index = controls_.GetSelection(kSocModel);
    // Index 3 (TQ7031KB) leaves Bit1 disabled and the other three enabled. No selection, or entry
    // 5, has no row and changes nothing here.
    if (index >= 0 && index < 5) {
        const auto& bits = kBits[index];
        controls_.Enable(kBit0, bits[0]);
        controls_.Enable(kBit1, bits[1]);
        controls_.Enable(kBit2, bits[2]);
        controls_.Enable(kBit3, bits[3]);
    }
    // Comes after the table so that it has the last word: this family keeps Bit0, Bit1 and Force
    // Write usable whichever model was selected before.
    if (m_nChipFamily == 1) {
        EnableAll({kBit0, kBit1, kForceWrite}, true);
        EnableAll({kBit2, kBit3, kSocModel}, false);
        // The sixth entry exists only if OnInitDialog found the second family's firmware, so the
        // size is checked before selecting it.
        if (controls_.GetItems(kSocModel).size() > 5)
            controls_.SetSelection(kSocModel, 5);
    }
    UpdateData(false);
}

// ---- custom firmware list ---------------------------------------------------------------

void CCfgBase::ShowCustomFw() {
    ShowCustomFirmware(grid_, model_.CustomFirmware(), model_.Number("LocalCustomBoot"),
                       ChipFamilyOfText(controls_.GetText(kTestFwType), 0));
    // The grid may settle on another boot row than the one requested, so its own index is stored
    // back in the model.
    model_.SetNumber("LocalCustomBoot", grid_.GetBootIndex());
}

void CCfgBase::ClearCustomFw() {
    // List and grid are emptied together, so no row is left showing an entry that is gone.
    model_.CustomFirmware().clear();
    grid_.Clear();
}

void CCfgBase::OnBnClickedUploadFirmware() {
    ScanCustomFirmware(model_, programDir_, reporter_);
    ShowCustomFw();
}

void CCfgBase::OnBnClickedConvert() {
    UpdateData(true);
    // The namespace is spelled out because this member has the same name and would hide the free
    // function.
    config::OnBnClickedConvert(model_, programDir_, m_.m_nConvertKind, m_.m_bDeleteOthers != 0, chooser_, reporter_);
    ShowCustomFw();
    UpdateData(false);
}

void CCfgBase::OnBnClickedCustomFormat() {
    UpdateData(true);
    // A changed format calls for another scan, so each format button goes through the upload
    // handler.
    OnBnClickedUploadFirmware();
    UpdateData(false);
}

void CCfgBase::OnBnClickedLocalProgramming() {
    UpdateData(true);
    const bool on = m_.m_bLocalProgramming != 0;
    for (int id : kLocalControls)
        controls_.Enable(id, on);
    if (on) {
        // The member must be cleared along with the control: the closing UpdateData(false) writes
        // members out and would otherwise check the box again.
        m_.m_bPreProgramming = 0;
        controls_.SetCheck(kPreProgramming, 0);
        controls_.Enable(kBootSaveAddr, false);
        // Turning the option on scans for firmware, except during a refresh that keeps names or
        // just after a list was loaded.
        if (m_bReloadFiles && !customListLoaded_)
            OnBnClickedUploadFirmware();
    }
    UpdateData(false);
}

void CCfgBase::OnBnClickedPreProgramming() {
    UpdateData(true);
    if (m_.m_bPreProgramming) {
        controls_.Enable(kBootSaveAddr, true);
        // Mirrors the other handler: checking this box unchecks local programming and disables its
        // controls, so the two are never both on after a click.
        m_.m_bLocalProgramming = 0;
        controls_.SetCheck(kLocalProgramming, 0);
        for (int id : kLocalControls)
            controls_.Enable(id, false);
    } else {
        // The local controls are left alone here; OnBnClickedLocalProgramming has already set
        // their state.
        controls_.Enable(kBootSaveAddr, false);
    }
    UpdateData(false);
}

void CCfgBase::OnNMClickCustomFwGrid(int row, int column) {
    UpdateData(true);
    if (m_.m_nCustomFormat == 2 || !grid_.HasCell(row, column))
        return;   // a merged image fixes its own boot image
    // The model is updated only when the grid reports the click as accepted, so other clicks leave
    // the stored boot row as it was.
    if (grid_.Click(row, column))
        model_.SetNumber("LocalCustomBoot", grid_.GetBootIndex());
}

} // namespace config
