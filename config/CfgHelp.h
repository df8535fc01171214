#pragma once
// The Others page's logic without widgets: repeat count and test logs,
// the HX unit's firmware file, the HX encryption (its board work on a
// worker thread), the boot-address tool and the reference documents.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "config/BoardJobs.h"
#include "config/ConfigModel.h"

struct stApp;

namespace config {

class IControls;
class IFileChooser;
class IProgressReporter;
class IReplaceConfirm;

namespace help_ids {
inline constexpr int kRepeatCount = 1511;
inline constexpr int kPrintTestLogs = 1624;
inline constexpr int kHxFirmwareName = 1514;
inline constexpr int kImportEncryptedBin = 1515;
inline constexpr int kProgram = 1516;
inline constexpr int kModeCtrlName = 1547;
inline constexpr int kKeyInfoName = 1550;
inline constexpr int kImportModeCtrl = 1548;
inline constexpr int kImportKeyInfo = 1549;
inline constexpr int kEncryptHxFw = 1551;
inline constexpr int kImageName = 1518;
inline constexpr int kImportImage = 1519;
inline constexpr int kTargetAddress = 1521;
inline constexpr int kModifyAddress = 1522;
inline constexpr int kIspDiagram = 1542;
inline constexpr int kConfigErrorCode = 1524;
inline constexpr int kTestErrorCode = 1525;
// The Index page's port list.
inline constexpr int kIndexComCombo = 1286;
} // namespace help_ids

// What the internal domain unlocks.
inline constexpr std::array<int, 5> kHxEncryptionIds = {1547, 1548, 1549, 1550, 1551};

namespace help_rows {
inline constexpr int kModeCtrlSize = 6;
inline constexpr int kModeCtrlMissing = 7;
inline constexpr int kKeyInfoSize = 8;
inline constexpr int kKeyInfoMissing = 9;
inline constexpr int kComNotFound = 126;
inline constexpr int kAbnormalImage = 181;
inline constexpr int kAddressModified = 182;
inline constexpr int kImageCheckFailed = 183;
inline constexpr int kTargetEmpty = 184;
inline constexpr int kTargetTooLong = 185;
inline constexpr int kTargetNotAligned = 186;
inline constexpr int kError = 187;
inline constexpr int kDocDownloadCfg = 188;
inline constexpr int kDocProductLineTest = 189;
inline constexpr int kDocIsp = 190;
inline constexpr int kHxWriteFailed = 191;
inline constexpr int kHxEncrypted = 192;
inline constexpr int kHxReadFailed = 193;
inline constexpr int kHxDfuFailed = 194;
inline constexpr int kHxWritten = 195;
} // namespace help_rows

// ---- HX encryption ---------------------------------------------------------------

inline constexpr std::size_t kModeCtrlBytes = 4;
inline constexpr std::size_t kKeyInfoBytes = 172;
inline constexpr std::size_t kHxEncryptRecordBytes = kModeCtrlBytes + kKeyInfoBytes;
inline constexpr std::uint16_t kHxEncryptOffset = 0x0150;
inline constexpr int kHxEfuseWaitMs = 500;
using HxEncryptRecord = std::array<std::uint8_t, kHxEncryptRecordBytes>;

struct HxEncryptResult {
    bool done = false;   // written on a port
    int row = 0;         // the message: 195 when done, else the last error (126: no such port)
};

// The mode-control and key files into the record; 0 when both are sound,
// else the message row (7, 6, 9, 8).
int ReadHxEncryptRecord(const std::filesystem::path& modeCtrl, const std::filesystem::path& keyInfo,
                        HxEncryptRecord& record);

// On every entry named comName: the register update, the 4-byte read at
// 0x150, the 176-byte write when they are all 0, and the reset pulse after
// either. The caller holds the list's lock.
HxEncryptResult RunHxEncrypt(const DeviceList& list, std::string_view comName, const HxEncryptRecord& record);

// ---- boot-address tool -----------------------------------------------------------

inline constexpr std::size_t kImageTrailerBytes = 48;
inline constexpr std::uint16_t kImageTrailerMarker = 0x564C;

// The error lines of a target address text (184, 185, "must be
// hexadecimal", 186 in that order); empty when it passes.
std::string CheckTargetAddress(std::string_view text);
// The second line's text in a language (0 English, 1 Chinese).
std::string TargetNotHexText(int language);
// The new image's file name: every "%08x" of the old load address in the
// name replaced by the target text; without one (or when that gives the
// name itself), "_New" before the last four characters.
std::string ModifiedImageName(std::string_view name, std::uint32_t oldLoadAddress, std::string_view target);

// ---- reference documents -------------------------------------------------------

// How the page opens a document: the views hand it to the desktop's viewer
// through the one document opener of the user interface.
class IReferenceOpener {
public:
    virtual ~IReferenceOpener() = default;
    virtual bool Open(const std::filesystem::path& document) = 0;
};

// ---- the page ----------------------------------------------------------------------

class CCfgHelp {
public:
    CCfgHelp(ConfigModel& model, IControls& controls, std::filesystem::path programDir, IProgressReporter& reporter,
             IFileChooser& chooser, IReplaceConfirm& confirm, IReferenceOpener& opener,
             std::function<bool()> isInternalDomain = {});

    // Where "Encrypt HX FW" finds its port and hands its result: the Index
    // page's controls (port list 1286), the device list, the Index page's
    // download running flag, and post, which must call
    // OnHxEncryptFinished on the GUI thread later (a queued call).
    // The device list is asked for at each click.
    void SetHxEncryptTarget(const IControls* indexControls, std::function<DeviceList()> list,
                            std::atomic<bool>* running, std::function<void(HxEncryptResult)> post);

    // Encryption controls by the internal domain; "Modify Address" waits
    // for an image.
    void OnInitDialog();
    // Edit 1514 from OtherOptions/FW_HX (a name holding "enc").
    void RefreshHxFirmwareFile();

    bool OnBnClicked(int id);
    void OnBnClickedImportEncryptedBin();
    // "Program": the programmer-unit update, started by whoever owns the
    // download (the dialog).
    void OnBnClickedProgram() {
        if (onProgram) onProgram();
    }
    std::function<void()> onProgram;
    void OnBnClickedImportModeCtrlFile();
    void OnBnClickedImportKeyInfoFile();
    // Checks both files here; the board work runs on the worker, which
    // takes the device-list lock and posts its result. False when nothing
    // was started (a file refused, or a run still on).
    bool OnBnClickedEncryptHxFw();
    void OnHxEncryptFinished(const HxEncryptResult& result);
    void OnBnClickedImportBin();
    bool OnBnClickedModifyAddress();
    // 1542, 1524, 1525: the first document of the interface language's
    // folder whose name holds the button's word.
    bool OpenDocument(int id);

    const std::filesystem::path& ModeCtrlPath() const { return modeCtrlPath_; }
    const std::filesystem::path& KeyInfoPath() const { return keyInfoPath_; }
    BoardJobRunner& EncryptJob() { return job_; }

private:
    ConfigModel& model_;
    IControls& controls_;
    std::filesystem::path programDir_;
    IProgressReporter& reporter_;
    IFileChooser& chooser_;
    IReplaceConfirm& confirm_;
    IReferenceOpener& opener_;
    std::function<bool()> isInternalDomain_;
    const IControls* index_ = nullptr;
    std::function<DeviceList()> list_ = EngineDeviceList;
    std::atomic<bool>* running_ = nullptr;
    std::function<void(HxEncryptResult)> post_;
    std::filesystem::path modeCtrlPath_, keyInfoPath_;
    std::filesystem::path imagePath_;
    std::vector<std::uint8_t> image_;
    BoardJobRunner job_;   // last: its worker ends before what lies above
};

} // namespace config
