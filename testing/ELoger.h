#pragma once
// The result logger of one port: the named result values of the device under
// test, the column groups of the daily table, the table rows, the result
// text for the host, the record folder and its archive.
//
// The port's test sequence sets and writes the values; the host's thread
// reads them for the result text. All values and groups are guarded by the
// logger's own lock; files are written from a copy taken under it, so a
// reader never waits for the disk.
//
// Use by a port's tester: AddGroup once before the first run; per device
// PrepareDailyCsv, ClearValues, SetValue by the steps, then per recorded
// station BuildCsvRow(station) and ZipRecord(station) (which does nothing
// unless SaveType asks for an archive); GetResultText from any thread.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "testing/LoggerSettings.h"
#include "testing/RecordFiles.h"
#include "testing/ResultValue.h"
#include "testing/ZipWriter.h"

// (device key, value, message, data, code): the host's "SendMessageW".
using HostSendMessage = std::function<void(int key, int value, unsigned message, std::intptr_t data, int code)>;

// Window message and warning codes the logger sends to the host.
inline constexpr unsigned kLogerHostMessage = 1026;
inline constexpr int kLogerWarningCode = 9;
inline constexpr int kLogerWarnCannotSave = 0;   // "Test result can't be saved while log file opening!"

// Everything the logger takes from around it; an empty member gets its
// working default (process-wide settings, the first Ethernet adapter, the
// system clock, no host, the minizip writer).
struct ELogerEnvironment {
    std::function<ELogerSettings()> settings;
    std::function<std::string()> adapterAddress;
    std::function<std::chrono::system_clock::time_point()> now;
    HostSendMessage sendMessage;
    std::function<std::unique_ptr<IZipWriter>()> zipWriter;
};

class ELoger {
public:
    struct Port {
        std::uint16_t jig = 0;    // 0-based
        std::uint16_t port = 0;   // 0-based
    };

    // A logger with an empty stem, no groups and no values. Without a port
    // the stem is never set.
    explicit ELoger(std::optional<Port> port = std::nullopt, ELogerEnvironment environment = {});
    ELoger(const ELoger&) = delete;
    ELoger& operator=(const ELoger&) = delete;

    // Reads the station settings from cfg.ini in the program folder, then
    // Reset(orderName).
    void LoadConfig(std::string_view orderName);
    // Empties groups and values; a port's logger takes the stem
    // "<order name up to its first '.'>_Jig%02d_Port%02d" (numbers 1-based).
    void Reset(std::string_view orderName);
    std::string Stem() const;

    // Registers a column group (replacing one of that name, which clears the
    // values). An empty name does nothing.
    void AddGroup(const std::string& name, const std::vector<std::string>& keys);
    void SetValue(const std::string& key, ResultValue value);
    void ClearValues();
    std::optional<ResultValue> GetValue(const std::string& key) const;

    // Appends the device's row of group G to the daily table (with the header
    // block when the table is new), then writes the record folder as SaveType
    // asks. True when the row was written. A group that was never registered
    // writes no table.
    bool BuildCsvRow(const std::string& group);
    // Archives the record folder as SaveType asks; the folder is removed only
    // after the archive is complete. True when an archive was made.
    bool ZipRecord(const std::string& group);
    // Writes the record folder as SaveType asks (also done by BuildCsvRow).
    void WriteRecordFiles(const std::string& group);

    // Before a run: true when the daily table cannot be written (the caller
    // then falls back to the program folder).
    bool PrepareDailyCsv() const;
    // The daily table the next row goes to.
    std::filesystem::path DailyCsvPath() const;

    // Appends "|key=value" for each of G's keys that has a value, is not in
    // the text yet and is not "Result", then "\n".
    void GetResultText(const std::string& group, std::string& text) const;

private:
    struct Snapshot {
        std::string stem;
        std::optional<std::vector<std::string>> orderKeys;
        std::optional<std::vector<std::string>> groupKeys;
        ResultValueMap values;
    };

    Snapshot TakeSnapshot(const std::string& group) const;
    std::filesystem::path TablePath(const ELogerSettings& settings, const std::string& stem) const;
    bool WriteTable(const Snapshot& snap, const std::string& group, const ELogerSettings& settings);
    void WriteRecord(const Snapshot& snap, const std::string& group, const ELogerSettings& settings);
    std::string Date() const;
    std::string LogPrefix() const;
    void WarnHost(int data) const;

    const std::optional<Port> port_;
    ELogerEnvironment env_;
    mutable std::mutex mutex_;
    std::string stem_;
    std::map<std::string, std::vector<std::string>> groups_;
    ResultValueMap values_;
};
