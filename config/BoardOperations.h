#pragma once
// Small operations on one board port that the configuration download, the
// board maintenance commands, the programmer-unit update and the pages
// share: the reset pulse, the board's register update, the fixed
// external-flash command, chunked reads of board memory, the board's log
// area as a CSV file, its test-time records, its NVDS items, the programmer
// unit's calibration check, and the texts of a port slot's log window.
//
// Each takes the engine's port entry and talks through its board link. The
// caller holds the engine's device-list lock while it uses the entry, so no
// two of these run on one entry at once. A running tester does not take
// that lock: a port in a run is refused (false, and a line in the system
// log), so these requests never interleave with a run's.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct stApp;

// Times the operations wait.
inline constexpr int kBoardRecoveryWaitMs = 10000;
inline constexpr int kBoardRegisterSettleMs = 100;
inline constexpr int kBoardFixedCommandWaitMs = 800;
inline constexpr int kBoardDumpWaitMs = 800;
inline constexpr int kBoardEraseRecordsWaitMs = 500;
inline constexpr int kBoardItemWaitMs = 500;
inline constexpr int kBoardEfuseWaitMs = 500;

inline constexpr std::uint32_t kBoardConfigRegister = 0xA000C504;
inline constexpr std::size_t kBoardReadChunk = 1024;
// The board's log area: one 24-byte record per tested chip.
inline constexpr std::uint32_t kBoardLogAddress = 0x00FF8000;
inline constexpr std::size_t kBoardLogSize = 32768;
inline constexpr std::size_t kBoardLogRecordSize = 24;
// NVDS items: the largest item, and the request of BoardLogArea's operations.
inline constexpr std::uint16_t kBoardItemMax = 1024;
enum BoardItemOperation : int { kBoardItemInit = 0, kBoardItemRead = 1, kBoardItemWrite = 2 };

// The log window of a port slot (a Cascading slot's edit, a page's box).
class IPortSlotWindow {
public:
    virtual ~IPortSlotWindow() = default;
    // Appends the text at the end and shows the last line.
    virtual void AppendText(std::string_view text) = 0;
};

// A window that only keeps its text: for callers without a view, and tests.
class PortSlotText : public IPortSlotWindow {
public:
    void AppendText(std::string_view text) override { text_ += text; }
    const std::string& Text() const { return text_; }

private:
    std::string text_;
};

// Appends the text as one line: every bare LF becomes CR LF, CR LF is added.
// A null window is passed over. Returns true.
bool AppendPortSlotText(IPortSlotWindow* window, std::string_view text);

// True while the entry's port takes part in a run: the reference unit's
// entry is busy, its tester runs, or it was selected and has not ended.
bool PortInRun(const stApp& entry);

// The entry's board link when an operation may use it; null for an entry
// without a link or a port in a run (logged under the operation's name).
class Communicate;
Communicate* UsableBoardLink(stApp& entry, const char* operation);

// The reset pulse on the port's RTS line (purge, RTS off, 10 ms, purge, RTS
// on). A port without an open link is passed over. False only for a port in
// a run.
bool BoardResetPulse(stApp& entry);
// The external-flash pin setting the board needs before flash access.
bool BoardSendFixedCommand(stApp& entry);
// Reset pulse, baud check, recovery, then bit 19 of register 0xA000C504 set
// and bits 18 and 20 cleared. The register is written only after it was
// read; true when the write succeeded.
bool BoardRegisterSetBits(stApp& entry);
// The fixed command, then destination.size() bytes from address in chunks
// of 1024. Stops at the first failed chunk, or when stop is set between
// chunks (false). True when every chunk arrived whole.
bool BoardReadChunked(stApp& entry, std::uint32_t address, std::span<std::uint8_t> destination,
                      const std::atomic<bool>* stop = nullptr);
// The chunks alone, without the fixed command first; operation is the
// request's first byte (0x01 the board's store, 0x00 its flash, where the
// block lies).
bool BoardReadChunks(stApp& entry, std::uint32_t address, std::span<std::uint8_t> destination,
                     const std::atomic<bool>* stop = nullptr, std::uint8_t operation = 0x01);

// The CSV lines of a log area (no line ends): one per record up to the
// first erased one (0xFF in byte 0 or 1), 32 hex digits of bytes 0-15,
// ",", "0x%02x" of byte 19.
std::vector<std::string> BoardLogCsvLines(std::span<const std::uint8_t> area);
enum class LogCsvResult { Saved, Empty, NotSaved };
// Writes "ChipID,ErrNumber" and the lines, each ended by CR LF, into a new
// file <folder>/<port>_%Y%m%d%H%M%S.csv (port: the name's last level; the
// folder is made when missing).
// No lines: no file (Empty). An existing file is never replaced: a second
// save within the same second gets "-2", "-3"... A file that cannot be
// written whole is removed (NotSaved).
LogCsvResult WriteBoardLogCsv(const std::filesystem::path& folder, std::string_view portName,
                              std::span<const std::string> lines, std::filesystem::path* written = nullptr);

// Reads the board's log area into <folder>/<port>_%Y%m%d%H%M%S.csv
// (folder: <program folder>/Log): "ChipID,ErrNumber", then one line per
// record up to the first erased one (0xFF in byte 0 or 1): 32 hex digits of
// bytes 0-15, ",", "0x%02x" of byte 19; CR LF line ends. An existing file is
// never replaced: a second save within the same second gets "-2", "-3"...
// The message (170 saved, 98 empty area and no file, 171 not saved, 172 read
// failed) goes into text and the window. False when stop is set (nothing
// done) or the read failed.
bool SaveBoardLogsCsv(stApp& entry, IPortSlotWindow* window, std::string& text,
                      const std::atomic<bool>* stop = nullptr, const std::filesystem::path& folder = {});
// Erases the board's test-time records; message 173 on failure.
bool EraseTestRecords(stApp& entry, IPortSlotWindow* window);
// The board's NVDS items: kBoardItemInit prepares the area; kBoardItemRead
// copies the item into buffer (at most buffer.size() bytes: an item longer
// than the buffer, or a reply shorter than the length it reports, fails);
// kBoardItemWrite writes the first length bytes of buffer and succeeds when
// the item reads back equal. A length above 1024 fails; any other operation
// succeeds at once.
bool BoardLogArea(stApp& entry, std::span<std::uint8_t> buffer, std::uint16_t item, std::uint16_t length,
                  int operation);
// The programmer unit's calibration word (eFuse 0x12A): no reply gives
// message 175, a zero word 174; both false. True with an empty line.
bool ReadHxEfuse(stApp& entry, IPortSlotWindow* window);
