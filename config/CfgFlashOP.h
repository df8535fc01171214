#pragma once
// The Flash page's logic without widgets: flash-data programming (target,
// SPI / QSPI wiring of the DUT pins from the allowed-pin table, speed),
// the five flash-data rows, the erase groups and the completion of the
// flash-data items. Handlers work on the page's controls by id; the values
// live in the configuration model, the rows' bytes in its download table.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>

#include "config/ConfigBlock.h"
#include "config/ConfigModel.h"

namespace config {

class IControls;
class IFileChooser;
class IProgressReporter;
class IReplaceConfirm;

namespace flash_ids {
inline constexpr int kFlashProgramming = 1418;
inline constexpr int kInternalFlash = 1419;
inline constexpr int kDirectExternal = 1420;
inline constexpr int kDutTransit = 1277;
inline constexpr int kSpeedLabel = 1557;
inline constexpr int kSpeed = 1124;
inline constexpr int kSpi = 1421;
inline constexpr int kQspi0 = 1422;
inline constexpr int kQspi1 = 1423;
inline constexpr int kQspi2 = 1046;
inline constexpr int kMosiLabel = 1426;
inline constexpr int kMisoLabel = 1427;
inline constexpr int kIo2Label = 1428;
inline constexpr int kIo3Label = 1429;
inline constexpr int kPinAreaFirst = 1421;   // every id 1421-1453
inline constexpr int kPinAreaLast = 1453;
inline constexpr int kPinListFirst = 1436;   // type, pin, mux of CS, CLK, MOSI, MISO, IO2, IO3
inline constexpr int kStartAddressFirst = 1464;   // rows 1-5: 1464-1468
inline constexpr int kFileNameFirst = 1469;       // 1469-1473
inline constexpr int kImportFirst = 1474;         // 1474-1478
inline constexpr int kClearBinFiles = 1479;
inline constexpr int kEraseInternal = 1063;
inline constexpr int kEraseInternalAll = 1262;
inline constexpr int kEraseExternal = 1064;
inline constexpr int kEraseExternalAll = 1263;
inline constexpr std::array<int, 6> kEraseInternalEdits = {1488, 1489, 1490, 1491, 1492, 1493};
inline constexpr std::array<int, 6> kEraseExternalEdits = {1185, 1201, 1202, 1204, 1205, 1500};
// A signal's lists.
constexpr int TypeList(int signal) { return kPinListFirst + 3 * signal; }
constexpr int PinList(int signal) { return kPinListFirst + 3 * signal + 1; }
constexpr int MuxList(int signal) { return kPinListFirst + 3 * signal + 2; }
} // namespace flash_ids

inline constexpr int kFlashDataRows = 5;

class CCfgFlashOP {
public:
    CCfgFlashOP(ConfigModel& model, IControls& controls, std::filesystem::path programDir,
                IProgressReporter& reporter, IFileChooser& chooser, IReplaceConfirm& confirm);

    // The pin mode the pin lists were last filled for, for the whole process.
    static int s_nLastPinMode;

    // First show over the values the model holds (defaults or the opening
    // load): the post-load refresh.
    void OnInitDialog();
    // After a mirror load: enable rules, the lists of the loaded pin mode
    // and the family in force showing the loaded texts where they hold
    // them. The load itself has reread the rows' files.
    void OnMirrorLoaded();

    bool OnBnClicked(int id);      // false for an id without a handler
    bool OnCbnSelchange(int id);   // the six pin lists

    void UpdateFlashControls();
    void UpdateEraseInternalControls();
    void UpdateEraseExternalControls();

    // Refills the pin lists when the pin mode differs from the last fill or
    // force is set; rows and labels follow the mode; the "QSPI 2" radio is
    // enabled only for TQ704x with "DUT Transit Ext Flash".
    void RefreshPinMode(bool force);
    // The lists for the pin mode, from the allowed-pin table.
    void FillPinLists();
    void FillSpiPinLists() { FillPinListsFor(0); }
    void FillQspi0PinLists() { FillPinListsFor(1); }
    void FillQspi1PinLists() { FillPinListsFor(2); }
    void FillQspi2PinLists() { FillPinListsFor(3); }
    void ShowQspiRows(bool show);
    // A pin chosen in a signal's list: its type and mux follow. The first
    // family's rules, and the second's.
    void SyncPinChoice(int signal);
    void SyncPinChoiceFamily2(int signal);

    // Import of row 1-5 from FlashData (a file from elsewhere is copied in).
    void OnBnClickedImportBin(int row);
    void OnBnClickedClearBinFiles();
    // Reads one file into row 0-4's item; message 76 for internal flash
    // under 1 KiB. An unreadable file changes nothing.
    void LoadFlashDataFile(const std::filesystem::path& path, int row);
    void ReloadFlashDataFiles();

    // Completes row's item (0-4, taken modulo 256) and its descriptor: the
    // download address moves on by the previous size rounded up to 4 KiB.
    void BuildFlashDataTable(std::uint32_t targetAddress, std::span<FlashDataDescriptor, kFlashDataRows> descriptors,
                             std::uint32_t& downloadAddress, std::uint32_t& previousSize, std::uint8_t row);

    // The chip family hook: the operator switched the family on the Basic
    // page (TQ7031 <-> TQ7035 is no change): the pin lists are refilled
    // for it and "QSPI 2" follows.
    void OnChipFamilyChanged(int family);

    int PinMode() const;
    int ProgrammingType() const;
    bool Initialising() const { return initialising_; }

private:
    void FillPinListsFor(int pinMode);
    int Family() const;
    void EnableRange(int first, int last, bool enable);

    ConfigModel& model_;
    IControls& controls_;
    std::filesystem::path programDir_;
    IProgressReporter& reporter_;
    IFileChooser& chooser_;
    IReplaceConfirm& confirm_;
    bool initialising_ = false;
};

} // namespace config
