#pragma once
// The configuration download: the checked configuration (block, items, then
// the programmer unit's firmware) to one board or to every port at once, and
// the programmer unit's firmware update on its own ("Program").
//
// The caller takes a snapshot of the configuration on its own thread and
// hands it to a job; the job runs on a worker thread, holds the engine's
// device-list lock for its port phase and runs one thread per port. It
// reports through a sink (texts, colours, progress, results) whose GUI side
// only posts; nothing here waits on the GUI thread, and Interrupt never
// waits for the job: it asks the job's stop, which cuts every waiting
// request short, and the job reports its end.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "config/BoardMaintenance.h"
#include "config/ConfigBlock.h"
#include "config/ConfigModel.h"

struct stApp;
class CLogicLayer;

namespace config {

// ---- the board side ---------------------------------------------------------

inline constexpr std::uint32_t kConfigBlockAddress = kBoardBlockAddress;
inline constexpr std::size_t kDownloadFrameData = 1024;
inline constexpr int kDownloadFrameWaitMs = 800;
inline constexpr int kDownloadEraseWaitMs = 5000;
inline constexpr int kDownloadPauseMs = 10;
inline constexpr int kHxEfuseReadWaitMs = 500;
inline constexpr std::size_t kNvdsDownloadMax = 8192;
inline constexpr std::size_t kNameTableSize = 300;
// The board's log area, erased sector by sector by "Download Cfg Only".
inline constexpr std::uint16_t kLogSectorFirst = kLogFirstSector;
inline constexpr std::uint16_t kLogSectorLast = kLogFirstSector + kLogSectors - 1;
// The most ports a download serves: the engine's limit.
inline constexpr std::size_t kMaxDownloadPorts = 18;
inline constexpr int kReopenTries = 3;
inline constexpr int kReopenAfterFailureTries = 5;
inline constexpr int kReopenAfterFailureGapMs = 50;
// After Interrupt, how long the job may take to end before the user is
// told that it did not.
inline constexpr int kInterruptGraceMs = 10000;
// A slot's bar is posted at most this often.
inline constexpr int kProgressPostGapMs = 50;

// The programmer unit's firmware file: its 48-byte trailer lies this far
// before the end, marked 'L' 'V'; the encryption word of the unit's eFuse.
inline constexpr std::size_t kHxTrailerFromEnd = 904;
inline constexpr std::uint16_t kHxTrailerMarker = 0x564C;
inline constexpr std::size_t kHxTrailerStartBytes = 40;
inline constexpr std::size_t kHxEfuseSize = 512;
inline constexpr std::size_t kHxEncryptionWord = 338;
inline constexpr int kHxFrameGapMs = 10;

// One item as the board receives it: flag 0 is the board's address space
// (the configuration block), flag 1 every other item.
struct DownloadItemData {
    std::uint32_t address = 0;
    std::span<const std::uint8_t> bytes;
    std::uint8_t flag = 1;
};

// The item's bytes with the order of every 32-bit word reversed, in a
// zero-filled buffer of the size rounded up to 4 (a partial last word as if
// padded with zeros).
std::vector<std::uint8_t> WordSwappedCopy(std::span<const std::uint8_t> bytes);

// Sends one item: start, data frames of 1024 bytes (the last the rest),
// end with the byte sum. True when every frame was acknowledged and no stop
// was asked for. frameAcked runs after each acknowledged data frame.
bool DownloadItem(stApp& entry, const DownloadItemData& item, std::stop_token stop,
                  const std::function<void()>& frameAcked = {});

// The programmer unit's firmware image as the last good check loaded it.
struct HxImage {
    std::vector<std::uint8_t> bytes;
    std::uint32_t loadAddress = 0;
};

// Reads <programDir>/OtherOptions/FW_HX/<fileName> into image. 0 when good;
// else the message row: 179 when it cannot be read (or the name is not one
// plain file name), 178 when it is too short or its trailer's marker is
// wrong (a file of the right size is stored even then).
int CheckHxFirmwareFile(const std::filesystem::path& programDir, std::string_view fileName, HxImage& image);

// Updates the programmer unit behind one port: board preparation, the
// encryption word of its eFuse, then start, data frames 10 ms apart and end.
// error receives message 180 for an unencrypted unit. progress(frames sent,
// frames) after each frame when given.
bool ProgramHxFirmwareOnPort(stApp& entry, const HxImage& image, std::string& error, std::stop_token stop,
                             const std::function<void(std::size_t, std::size_t)>& progress = {});
// The HX step of a port's download: the update without progress; the error
// text stays empty unless a failure has one.
bool DownloadHxFirmwareStep(stApp& entry, const HxImage& image, std::string& error, std::stop_token stop);

// ---- reports ----------------------------------------------------------------

enum class SlotColour : std::uint8_t { White, Green, Red };
inline constexpr std::uint32_t kColourWhite = 0xFFFFFF;
inline constexpr std::uint32_t kColourGreen = 0x00FF00;
inline constexpr std::uint32_t kColourRed = 0x0000FF;
inline constexpr std::uint32_t kColourBarGreen = 0x16EA20;

// The slot of the single-port road: the Index page's progress box and the
// dialog's bar.
inline constexpr int kIndexSlot = -1;

struct DownloadReport {
    enum Kind : std::uint8_t {
        kReset,          // slot: white log, empty text, bar 0 of maximum, green bar
        kCaption,        // slot's check box captioned with text
        kSetText,        // slot's log replaced by text
        kAppend,         // text appended to the slot's log (lines end in CR LF)
        kProgress,       // slot's bar at value of maximum
        kLogColour,      // slot's log background
        kBarColour,      // slot's bar colour
        kResult,         // slot's result (value 1 success)
        kMessageBox,     // text shown in a message box (no time-out)
        kControls,       // value 1: controls enabled, 0 disabled
        kJobEnded,       // the job has ended (value 1: it was stopped)
    };
    Kind kind = kAppend;
    int slot = kIndexSlot;
    std::string text;
    int value = 0;
    int maximum = 0;
    SlotColour colour = SlotColour::White;
};

// Receives the reports from the job's threads; the GUI side posts each to
// its own thread and never blocks.
class IDownloadSink {
public:
    virtual ~IDownloadSink() = default;
    virtual void Post(DownloadReport report) = 0;
};

// ---- the job ----------------------------------------------------------------
class ConfigDownload;

// What a download reads, copied on the caller's thread.
struct DownloadSnapshot {
    DialogShared shared;
    bool cfgOnly = false;                 // "Download Cfg Only"
    std::string portName;                 // the Index page's port (single-port road)
    std::vector<bool> slotChecked;        // the Cascading page's check boxes
    std::size_t slotCount = 10;           // slots the page shows
    int progressMaximum = 100;
    std::string hxFileName;               // "HX FW:"
    std::filesystem::path programDir;     // empty: the program folder
    std::filesystem::path logFolder;      // empty: <program folder>/Log
    // The pages' values, for the checks that collect the block and items
    // into shared (BlockCollectionChecks); empty: shared is used as it is.
    std::shared_ptr<ConfigModel> model;
};
// The model's part of a snapshot: a copy of the model, its shared data,
// "Download Cfg Only" and the HX file name.
DownloadSnapshot SnapshotOf(const ConfigModel& model);

// The engine's port entries and the lock that guards them.
struct DownloadPortList {
    std::recursive_mutex* lock = nullptr;
    std::vector<std::unique_ptr<stApp>>* entries = nullptr;
    static DownloadPortList Of(CLogicLayer& engine);
};

class ConfigDownload {
public:
    // The checks before a download (the pages' collection into the block and
    // the cross-page check); both must pass. Default: pass.
    using Checks = std::function<bool(DownloadSnapshot& snapshot, std::stop_token stop)>;

    ConfigDownload(DownloadPortList ports, IDownloadSink& sink);
    // Asks the stop and waits for the job.
    ~ConfigDownload();
    ConfigDownload(const ConfigDownload&) = delete;
    ConfigDownload& operator=(const ConfigDownload&) = delete;

    void SetChecks(Checks checks);

    // "DOWNLOAD": the port named snapshot.portName. False, with nothing
    // sent, while a job runs.
    bool OnBnClickedDownload(DownloadSnapshot snapshot);
    // "Download Cfg - Parallel": every port entry, the n-th in slot n.
    bool StartParallelDownload(DownloadSnapshot snapshot);
    // "Program": the programmer unit's firmware on the port named
    // snapshot.portName.
    bool ProgramHxFirmware(DownloadSnapshot snapshot);
    // "Interrupt": asks the job's stop and returns at once. The stop holds
    // until the job has ended; the job then reports "Interrupt download".
    // When it has not ended within kInterruptGraceMs, message 109 is shown.
    void InterruptDownload();

    bool Busy() const { return busy_; }
    // Waits until no job runs (tests, shutdown); false on time-out.
    bool WaitIdle(int timeoutMs);
    // Ports whose last download failed: reopened before the next.
    std::set<std::string> FailedPorts() const;

private:
    enum class Road { Single, Parallel, Program };
    struct Slot;
    bool Start(Road road, DownloadSnapshot snapshot);
    void DownloadWorker(Road road, DownloadSnapshot snapshot, std::stop_token stop);
    void PortPhase(Road road, DownloadSnapshot& snapshot, const HxImage& image, std::stop_token stop,
                   std::vector<char>& results);
    bool DownloadPort(stApp& entry, int slot, bool checked, const DownloadSnapshot& snapshot, const HxImage& image,
                      std::stop_token stop);
    bool PortSequence(stApp& entry, Slot& out, const DownloadSnapshot& snapshot, const HxImage& image,
                      std::stop_token stop);
    bool ProgramHxWorker(DownloadSnapshot& snapshot, std::stop_token stop);
    void ReportInterrupted(Road road, const DownloadSnapshot& snapshot, std::size_t ports);
    void Post(DownloadReport report) { sink_.Post(std::move(report)); }
    void MarkFailed(const std::string& port, bool failed);
    bool FailedBefore(const std::string& port) const;

    DownloadPortList ports_;
    IDownloadSink& sink_;
    Checks checks_;

    std::mutex mutex_;                 // the job's state below
    std::condition_variable_any ended_;
    std::atomic<bool> busy_{false};
    std::jthread worker_;
    std::jthread watchdog_;
    mutable std::mutex failedMutex_;
    std::set<std::string> failed_;
};

// The checks before a download that the block collection gives: the chain
// and, when it passed and no stop came, the cross-page check, both on the
// snapshot's copy of the model; what they collect becomes the snapshot's
// block and items, the progress range its bar's maximum. Their lines go to
// the progress box, their refusals to message boxes. A snapshot without a
// model passes as it is.
std::function<bool(DownloadSnapshot&, std::stop_token)> BlockCollectionChecks(IDownloadSink& sink);

} // namespace config
