#pragma once
// The Optional page's logic without widgets: start mode, I/O level after
// testing, power-off delay, BD address programming, NVDS programming,
// encryption choice, watchdog, beeper and memory check. Every handler works
// on the page's controls by id; the values behind them live in the
// configuration model (ModelControls binds them), so the block collection
// and the mirror file read what the page shows.
#include <filesystem>

#include "config/CfgBase.h"
#include "config/ConfigModel.h"

namespace config {

class IControls;
class IFileChooser;
class IProgressReporter;
class IReplaceConfirm;

namespace extra_ids {
inline constexpr int kByBoardButton = 1530;
inline constexpr int kOnChipEnHigh = 1063;
inline constexpr int kOnGpioEdge = 1064;
inline constexpr int kStartGpio = 1124;
inline constexpr int kStartEdge = 1026;
inline constexpr int kIoLevel = 1377;
inline constexpr int kIoLevelGpio = 1378;
inline constexpr int kIoLevelEdge = 1025;
inline constexpr int kPoweroffDelay = 1181;
inline constexpr int kDelaySeconds = 1381;
inline constexpr int kProgrammingBdAddr = 1385;
inline constexpr int kBdAddrWriteNvds = 1262;
inline constexpr int kBdAddrManual = 1048;
inline constexpr int kBdAddrAutoRead = 1161;
inline constexpr int kStartAddrFirst = 1388;   // six fields 1388-1393
inline constexpr int kEndAddrFirst = 1394;     // six fields 1394-1399
inline constexpr int kRemoveDuplicate = 1400;
inline constexpr int kBdAddrListName = 1555;
inline constexpr int kImportIni = 1556;
inline constexpr int kProgramNvds = 1402;
inline constexpr int kNvdsStart = 1404;
inline constexpr int kNvdsSectorSize = 1406;
inline constexpr int kNvdsFileName = 1409;
inline constexpr int kImportJson = 1410;
inline constexpr int kVexlorEncryption = 1182;
inline constexpr int kCustomEncryption = 1183;
inline constexpr int kCustomAlgorithmName = 1541;
inline constexpr int kImportCustomAlgorithm = 1539;
inline constexpr int kWdt = 1561;
inline constexpr int kWdtLevelLabel = 1559;
inline constexpr int kWdtLevel = 1560;
inline constexpr int kWdtCycleLabel = 1562;
inline constexpr int kWdtCycle = 1563;
inline constexpr int kWdtCycleRange = 1564;
inline constexpr int kSoundOnSuccess = 1597;
inline constexpr int kSuccessDurationLabel = 1598;
inline constexpr int kSuccessDuration = 1602;
inline constexpr int kSoundOnFailure = 1263;
inline constexpr int kFailureDurationLabel = 1599;
inline constexpr int kFailureDuration = 1029;
inline constexpr int kMemoryCheck = 1607;
inline constexpr int kMemoryCheckName = 1610;
inline constexpr int kImportMemoryCheck = 1609;
} // namespace extra_ids

// The Basic page's ids the NVDS rules read.
namespace basic_ids {
inline constexpr int kXtalCalibration = basic::kXtalCal;
inline constexpr int kXtalWriteNvds = basic::kXtalWriteNvds;
} // namespace basic_ids

// Default NVDS start of edit 1404 per family.
inline constexpr std::string_view kNvdsDefaultFirstFamily = "0107E000";
inline constexpr std::string_view kNvdsDefaultSecondFamily = "0027E000";

// Only the decimal digits of a text (edit 1406 takes nothing else).
std::string DigitsOnly(std::string_view text);

class CCfgExtra {
public:
    // controls: this page's; basic: the Basic page's (its "XTAL
    // Calibration" and "Write to NVDS"). programDir: the host program's
    // folder, below which the page's folders lie.
    CCfgExtra(ConfigModel& model, IControls& controls, const IControls& basic, std::filesystem::path programDir,
              IProgressReporter& reporter, IFileChooser& chooser, IReplaceConfirm& confirm);

    // First show of the page over the values the model holds (defaults, or
    // what the dialog's opening load read and picked): enable states only,
    // no folder listing (the opening load did the picks).
    void OnInitDialog();
    // Enable states after a mirror load; file names read stay (no listing).
    void RefreshUi();

    // A click on a check box, radio or button of the page; false for an id
    // that has no handler.
    bool OnBnClicked(int id);
    void OnBnClickedByBoardButton();
    void OnBnClickedOnChipEnHigh();
    void OnBnClickedOnGpioEdge();
    void OnBnClickedIoLevel();
    void OnBnClickedPoweroffDelay();
    void OnBnClickedProgrammingBdAddr();   // also the two mode radios
    void OnBnClickedBdAddrWriteNvds();
    void OnBnClickedImportIni();
    void OnBnClickedProgramNvds();
    void OnBnClickedImportJson();
    void OnBnClickedVexlorEncryption();
    void OnBnClickedCustomEncryption();
    void OnBnClickedImportCustomAlgorithmFw();
    void OnBnClickedWdt();
    void OnBnClickedSoundOnSuccess();
    void OnBnClickedSoundOnFailure();
    void OnBnClickedMemoryCheck();
    void OnBnClickedImportMemoryCheckFw();
    // Edit 1406 changed: anything but digits is taken out again.
    void OnEnChangeNvdsSectorSize();

    // Edits 1404 and 1406 by the three NVDS users (also the Basic page's).
    void UpdateNvdsAddressControls();
    // Edit 1404 gets the family's default NVDS start.
    void SetDefaultNvdsAddress();

    // The chip family hook. Changed: the operator switched the family on
    // the Basic page (TQ7031 <-> TQ7035 is no change): the NVDS start
    // becomes the family's default, and for TQ704x Memory Check is cleared
    // and disabled. Loaded: a mirror load decided the family: the loaded
    // NVDS start stays, the Memory Check rule applies.
    void OnChipFamilyChanged(int family);
    void OnChipFamilyLoaded(int family);

    // Files the check-and-collect chain reads: the names shown, in their
    // folders; empty when no name is shown.
    std::filesystem::path BdAddrListPath() const;
    std::filesystem::path CustomAlgorithmPath() const;
    std::filesystem::path MemoryCheckPath() const;

    bool Initialising() const { return initialising_; }
    bool FolderListing() const { return folderListing_; }

private:
    void EnableIds(std::initializer_list<int> ids, bool enable);
    void ApplyStartModeAtInit();
    // Every group's enable rule on the values shown (the handlers in turn).
    void ApplyEnableRules();
    void ApplyFamilyRules();
    void SetFamily(int family);
    std::filesystem::path InFolder(std::string_view folder, int nameId) const;
    bool Checked(int id) const;

    ConfigModel& model_;
    IControls& controls_;
    const IControls& basic_;
    std::filesystem::path programDir_;
    IProgressReporter& reporter_;
    IFileChooser& chooser_;
    IReplaceConfirm& confirm_;
    bool initialising_ = false;
    bool folderListing_ = true;
};

} // namespace config
