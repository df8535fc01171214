#pragma once
// The Index page's board maintenance commands, on the board of the port
// named by the COM combo: the commands of the command entry (a range of
// the board's flash, or a field of the configuration block stored on the
// board, shown as hex in the progress box), "Read Logs" (the board's log
// area into a CSV file) and "Erase Logs". Each board command runs as a job
// on the page's worker; the worker takes the device-list lock itself, only
// while it talks to the board, and reports through the sink.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/BlockLayout.h"
#include "config/BoardJobs.h"

namespace config {

// Message rows of the commands.
namespace maintenance_rows {
inline constexpr int kLogSaved = 97;
inline constexpr int kLogEmpty = 98;
inline constexpr int kLogNotSaved = 99;
inline constexpr int kLogReadFailed = 100;
inline constexpr int kEraseStart = 121;
inline constexpr int kEraseFailed = 122;
inline constexpr int kNvdsInitFailed = 123;
inline constexpr int kLogOffsetFailed = 124;
inline constexpr int kEraseDone = 125;
inline constexpr int kComNotFound = 126;
inline constexpr int kExternCommandRefused = 198;
} // namespace maintenance_rows

// The board areas the commands read.
inline constexpr std::size_t kBoardBlockSize = 1024;
inline constexpr std::uint32_t kBoardItemAreaAddress = 0x010FF000;
inline constexpr std::size_t kBoardItemAreaSize = 4096;
inline constexpr std::size_t kExternReadMax = 65536;
// The log area's sectors and the log offset item.
inline constexpr std::uint16_t kLogFirstSector = 0x0FF8;
inline constexpr int kLogSectors = 8;
inline constexpr std::uint16_t kLogOffsetItem = 0x4004;
inline constexpr std::uint16_t kNvdsAreaItem = 0xF000;
inline constexpr int kSectorEraseWaitMs = 5000;

// A command typed into the command entry, without regard to case.
struct MaintenanceCommand {
    enum Kind {
        None,           // empty or no command word: the box is emptied
        InternalFlash,  // "read-internal-flash:N": field N of the stored block
        ExternFlash,    // "read-extern-flash:addr:0x<hex>:<length>"
        Refused,        // "read-extern-flash" with a bad address or length
    };
    Kind kind = None;
    std::string field;          // InternalFlash: the text behind the last ':'
    std::uint32_t address = 0;  // ExternFlash
    std::uint32_t length = 0;
};
// The address is 1-8 hex digits behind "addr:0x"; the length behind the
// last ':' is decimal or "0x" hex, 1 to 64 KiB.
MaintenanceCommand ParseMaintenanceCommand(std::string_view text);

// Where a field of the stored block lies; any other text, "0" included,
// is the whole first 1024 bytes.
struct BlockField {
    std::size_t offset = 0;
    std::size_t count = kBoardBlockSize;
};
BlockField DisplayField(std::string_view field);

// "%02x " for each byte, CR LF before every 16th byte but the first.
std::string FormatBoardBytes(std::span<const std::uint8_t> bytes);

// ---- board commands (each takes the list's lock itself) ---------------------

// The text of the field for the first-to-last entry named comName: register
// update, the read (field "0": 4096 bytes at 0x010FF000 in 1024-byte reads;
// else the 1024 bytes at 0x01002000), then the reset pulse. Nothing when no
// entry matched or a read failed (the search ends there, with no pulse).
std::optional<std::string> RunDisplayCommand(const DeviceList& list, std::string_view comName,
                                             std::string_view field, const std::atomic<bool>* stop = nullptr);
// Reads destination.size() bytes at address from every entry named
// comName: register update, fixed command, 1024-byte reads, reset pulse. A
// failed entry ends the search. False while stop is set, when stop ends a
// read, when no entry matched, or when the last read failed.
bool ReadBoardFlash(const DeviceList& list, std::string_view comName, std::uint32_t address,
                    std::span<std::uint8_t> destination, const std::atomic<bool>* stop = nullptr);

// What the commands show. The implementation posts each call to the GUI
// thread; every call comes from the worker.
class IMaintenanceSink {
public:
    virtual ~IMaintenanceSink() = default;
    // Replaces the whole text of the progress box.
    virtual void SetBoxText(std::string text) = 0;
    // Appends lines (CR LF between them) and a line end.
    virtual void AppendBoxLines(std::string lines) = 0;
    // The library's message box.
    virtual void ShowMessage(std::string text) = 0;
    // DOWNLOAD, "Read Logs" and "Erase Logs" are disabled while busy.
    virtual void SetBusy(bool busy) = 0;
};

class BoardMaintenance {
public:
    // logFolder: where Read Logs writes; empty: <program folder>/Log.
    BoardMaintenance(DeviceList list, IMaintenanceSink& sink, std::filesystem::path logFolder = {});
    ~BoardMaintenance();

    // "Clear Display Info" with the command entry's text. Returns false when
    // a command could not start because a job runs.
    bool OnClearDisplayInfo(std::string_view command, std::string comName);
    bool OnReadLogs(std::string comName);
    bool OnEraseLogs(std::string comName);

    // Ends the running job at its next step (the dialog closes).
    void Interrupt() { runner_.Interrupt(); }
    bool Busy() const { return runner_.Busy(); }
    void Wait() { runner_.Wait(); }

private:
    bool StartJob(std::function<void(const std::atomic<bool>&)> body);
    void ReadLogs(const std::string& comName, const std::atomic<bool>& stop);
    void EraseLogs(const std::string& comName, const std::atomic<bool>& stop);

    DeviceList list_;
    IMaintenanceSink& sink_;
    std::filesystem::path logFolder_;
    BoardJobRunner runner_;   // last: joined before the members it uses go
};

} // namespace config
