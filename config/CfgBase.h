#pragma once
// The "Basic Cfg" page without widgets: test firmware, test items, supply
// voltages, SoC model with its eFuse bits, and the custom firmware list.
// Every handler reads the page's controls by id, acts, and writes the
// members back; the controls are normally the model's own (ModelControls of
// Page::Basic), so the configuration model stays the one store. The page's
// view only forwards clicks and selections to the handlers and shows the
// controls' state afterwards.
//
// The chip family chosen here decides the dialog's addresses and the other
// pages' family-dependent lists: the model's ApplyChipFamily changes the
// family data, and the listeners registered here (the Optional and Flash
// pages) are told about every selection, whether it switched the family.
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigModel.h"
#include "config/Controls.h"
#include "config/CustomFwList.h"
#include "config/FolderImport.h"
#include "config/MirrorFile.h"
#include "config/PageCaptions.h"

namespace config {

// Control ids of the page.
namespace basic {
inline constexpr int kTestFwType = 1124;
inline constexpr int kExternalXo = 1046, kInternalClk = 1047;
inline constexpr int kUnencrypted = 1325, kEncrypted = 1326;
inline constexpr int kUnencryptedFw = 1332, kEncryptedFw = 1333, kModeCtrl = 1334, kKeyInfo = 1335;
inline constexpr int kImportUnencryptedFw = 1336, kImportEncryptedFw = 1337, kImportModeCtrl = 1338,
                     kImportKeyInfo = 1339;
inline constexpr int kXtalCal = 1341, kXtalLimit = 1346, kXtalIo = 1350, kXtalWriteNvds = 1571,
                     kXtalNum = 1626, kXtalOffset = 1628;
inline constexpr int kRssiTest = 1342, kRssiLimit = 1191, kExternalPa = 1567, kPaInput = 1570, kPaOutput = 1026,
                     kPaInputLabel = 1568, kPaOutputLabel = 1569;
inline constexpr int kRolling = 1183, kRollInit = 1193, kRollStep = 1194, kRollBurnAddr = 1197;
inline constexpr int kPwmVol = 1198, kUartVol = 1354, kFlashVol = 1276;
inline constexpr int kSocModel = 1357, kBit0 = 1360, kBit1 = 1621, kBit2 = 1362, kBit3 = 1363, kForceWrite = 1617,
                     kBitsLabel = 1359;
inline constexpr int kCustomGrid = 1367, kUpload = 1366, kLocalProgramming = 1371, kPreProgramming = 1372,
                     kBootSaveAddr = 1368, kBootSaveLabel = 1369, kBootSaveHexLabel = 1370;
inline constexpr int kFormatBin = 1158, kFormatEbin = 1161, kFormatMbin = 1612;
inline constexpr int kConvert = 1615, kToEbin = 1277, kToMbin = 1613, kDeleteOthers = 1616;
inline constexpr int kGroupTestFw = 1324, kGroupTestItems = 1340, kGroupVoltage = 1351, kGroupEfuse = 1358,
                     kGroupCustomFw = 1364;
} // namespace basic

std::span<const PageControl> BasicPageControls();

// What the Basic page tells the other pages after every test firmware
// selection and after a load: the Optional page enables Memory Check for
// TQ703x and clears and disables it for TQ704x; the Flash page offers
// "QSPI 2" only for TQ704x.
struct FamilyChange {
    std::string testFwType;   // the "Test FW Type:" text
    int chipFamily = 0;       // 1 TQ704x, 0 TQ703x
    // The family changed by the operator (any change of text but TQ7031 <->
    // TQ7035): the Flash page refreshes its pins with force, the Optional page
    // sets its default NVDS address. False for a reselection and for the
    // refresh after a load, which keep the loaded pins and NVDS start.
    bool switched = false;
};

// What may write to NVDS: the Optional page's "Program NVDS" and its BD
// address pair, the Basic page's crystal calibration pair.
struct NvdsWriters {
    bool programNvds = false;
    bool xtalCalibration = false;
    bool xtalWriteNvds = false;
    bool bdAddr = false;
    bool bdAddrWriteNvds = false;
};

// The Optional page's NVDS start and sector size edits (1404, 1406) are
// enabled when it programs NVDS, or crystal calibration writes to NVDS, or
// the BD address is written to NVDS.
bool NvdsEditsEnabled(const NvdsWriters& writers);
// The same over the model's values.
bool NvdsEditsEnabled(const ConfigModel& model);

class CCfgBase {
public:
    CCfgBase(ConfigModel& model, IControls& controls, std::filesystem::path programDir,
             IProgressReporter& reporter, IFileChooser& chooser, IReplaceConfirm& confirm);

    // Listeners, called in the order added.
    void AddFamilyListener(std::function<void(const FamilyChange&)> listener);
    void AddNvdsEditsListener(std::function<void(bool enabled)> listener);

    // Builds the page: lists, default texts, the grid, then RefreshUi(TRUE).
    bool OnInitDialog();
    // Re-derives every enable state after values changed underneath; with
    // reloadFiles the test firmware, key files and custom list come from the
    // folders again. Never a family switch.
    void RefreshUi(bool reloadFiles);
    // The dialog's refresh after a mirror load: loaded eFuse bits survive,
    // and the custom list the load has just built (scanned at open) is
    // shown, not scanned a second time.
    void RefreshAfterLoad(bool reloadFiles);

    // The element CfgBase of the mirror file.
    bool WriteXmlNode(MirrorStore& store);
    bool ReadXmlNode(const MirrorDocument& doc);

    void FillPinCombos();

    // Handlers.
    void OnCbnSelchangeTestFwType();
    void OnBnClickedExternalXoFw();
    void OnBnClickedInternalClkFw();
    void OnBnClickedUnencrypted();
    void OnBnClickedEncrypted();
    // The four Import buttons; false when nothing changed.
    bool OnBnClickedImportUnencryptedFw();
    bool OnBnClickedImportEncryptedFw();
    bool OnBnClickedImportModeCtrl();
    bool OnBnClickedImportKeyInfo();
    void OnBnClickedXtalCalibration();
    void OnBnClickedXtalWriteNvds();
    void OnBnClickedRssiTest();
    void OnBnClickedExternalPa();
    void OnBnClickedRolling();
    void OnCbnSelchangeSocModel();
    // Custom firmware list.
    void OnBnClickedUploadFirmware();
    // "Convert": bin->ebin or bin->mbin of the CustomApp images.
    void OnBnClickedConvert();
    void OnBnClickedCustomFormat();
    void OnBnClickedLocalProgramming();
    void OnBnClickedPreProgramming();
    void OnNMClickCustomFwGrid(int row, int column);
    void ClearCustomFw();
    int GetBootIndex() const { return grid_.GetBootIndex(); }

    const CustomFwGrid& Grid() const { return grid_; }
    int ChipFamily() const { return m_nChipFamily; }
    bool Initialising() const { return m_bInitialising != 0; }
    std::filesystem::path TestFirmwareFolder() const;
    std::filesystem::path KeyFileFolder() const;

    // The "Test FW Type:" text the last selection saw, shared by every page
    // of the process.
    static const std::string& LastTestFwType();

private:
    struct Members {
        int m_nClkType = 0;
        int m_nFwEncrypted = 0;
        int m_bXtalCal = 1;
        int m_bXtalWriteNvds = 0;
        int m_bRssiTest = 1;
        int m_bExternalPa = 0;
        int m_bRolling = 0;
        int m_bEfuseBit0 = 0, m_bEfuseBit1 = 0, m_bEfuseBit2 = 0, m_bEfuseBit3 = 0;
        int m_bForceWrite = 0;
        int m_bLocalProgramming = 0;
        int m_bPreProgramming = 0;
        int m_nCustomFormat = 0;
        int m_nConvertKind = 1;   // 0 bin->ebin, 1 bin->mbin
        int m_bDeleteOthers = 0;
    };

    // Reads the controls into the members (save) or writes them back.
    void UpdateData(bool save);
    int RadioIndex(std::initializer_list<int> ids) const;
    void SetRadio(std::initializer_list<int> ids, int index);
    void EnableAll(std::initializer_list<int> ids, bool enable);
    // The selection; a refresh after a load is no switch.
    void SelectTestFirmware(bool mayBeSwitch);
    void EncryptionStates();
    void ShowCustomFw();
    bool ImportInto(const std::filesystem::path& folder, int editId);

    ConfigModel& model_;
    IControls& controls_;
    std::filesystem::path programDir_;
    IProgressReporter& reporter_;
    IFileChooser& chooser_;
    IReplaceConfirm& confirm_;
    std::vector<std::function<void(const FamilyChange&)>> familyListeners_;
    std::vector<std::function<void(bool)>> nvdsListeners_;

    Members m_;
    int m_nChipFamily = 0;
    int m_bInitialising = 0;
    int m_bReloadFiles = 1;
    int m_bResetEfuseBits = 0;
    bool customListLoaded_ = false;
    CustomFwGrid grid_;
};

} // namespace config
