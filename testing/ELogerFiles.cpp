// The file side of the result logger: daily table rows, record folders and
// their archives.
#include <system_error>

#include "Common/GlobalFun.h"
#include "Common/Log.h"
#include "Common/TextUtil.h"
#include "testing/DailyTable.h"
#include "testing/ELoger.h"

namespace fs = std::filesystem;

namespace {

// A table line (cells and its LF) is at most this long.
constexpr std::size_t kMaxRowChars = 10239;

std::string KeysLine(const std::vector<std::string>& keys) {
    std::string line;
    for (const std::string& key : keys)
        line += CsvCellText(key) + ",";
    return line;
}

std::string CellsLine(const std::vector<std::string>& keys, const ResultValueMap& values) {
    std::string line;
    for (const std::string& key : keys) {
        if (const auto it = values.find(key); it != values.end()) {
            std::string text = FormatResultValue(it->second);
            line += CsvCellText(IsSecretKey(key) ? MaskKeyText(text) : text);
        }
        line += ",";
    }
    return line;
}

std::string Ended(std::string line) {
    line.resize(Utf8CutLength(line, kMaxRowChars - 1));
    return line + "\n";
}

// Line 1 the ORDER keys, line 2 the ORDER cells, line 3 empty, line 4 the
// device group's keys.
std::string HeaderBlock(const std::optional<std::vector<std::string>>& orderKeys,
                        const std::vector<std::string>& groupKeys, const ResultValueMap& values) {
    const std::vector<std::string> none;
    const auto& order = orderKeys ? *orderKeys : none;
    return Ended(KeysLine(order)) + Ended(CellsLine(order, values)) + "\n" + Ended(KeysLine(groupKeys));
}

} // namespace

fs::path ELoger::TablePath(const ELogerSettings& settings, const std::string& stem) const {
    return settings.logDir / "Log" / DailyTableFileName(settings.stationId, stem, env_.adapterAddress(), Date());
}

fs::path ELoger::DailyCsvPath() const { return TablePath(env_.settings(), Stem()); }

bool ELoger::PrepareDailyCsv() const {
    const fs::path table = DailyCsvPath();
    if (TableIsWritable(table))
        return false;
    Log::Err("{} [ELoger::PrepareDailyCsv] The daily table cannot be written: {}\n", LogPrefix(), table.string());
    return true;
}

bool ELoger::BuildCsvRow(const std::string& group) {
    const Snapshot snap = TakeSnapshot(group);
    const ELogerSettings settings = env_.settings();
    const bool written = WriteTable(snap, group, settings);
    WriteRecord(snap, group, settings);
    return written;
}

bool ELoger::WriteTable(const Snapshot& snap, const std::string& group, const ELogerSettings& settings) {
    if (!snap.groupKeys) {
        Log::Err("{} [ELoger::WriteCsv] No column group {}; no row written\n", LogPrefix(), group);
        return false;
    }
    CreateDirectoryTree(settings.logDir / "Log");
    const fs::path table = TablePath(settings, snap.stem);
    const TableAppend result = AppendTableRow(table, HeaderBlock(snap.orderKeys, *snap.groupKeys, snap.values),
                                              Ended(CellsLine(*snap.groupKeys, snap.values)));
    if (result == TableAppend::Written)
        return true;
    Log::Err("{} [ELoger::WriteCsv] The row could not be {}: {}\n", LogPrefix(),
             result == TableAppend::CannotOpen ? "saved, the table does not open" : "written completely",
             table.string());
    WarnHost(kLogerWarnCannotSave);
    return false;
}

void ELoger::WriteRecordFiles(const std::string& group) {
    WriteRecord(TakeSnapshot(group), group, env_.settings());
}

void ELoger::WriteRecord(const Snapshot& snap, const std::string& group, const ELogerSettings& settings) {
    if (!SaveTypeWantsRecord(settings.saveType, DeviceFailed(snap.values)))
        return;
    const auto folder = RecordFolderFor(settings.dataDir, group, Date(), snap.stem, snap.values);
    if (!folder)
        return;
    if (!WriteRecordFolder(folder->recordFolder, snap.values))
        Log::Err("{} [ELoger::WriteRecordFiles] A record file could not be written in {}\n", LogPrefix(),
                 folder->recordFolder.string());
}

bool ELoger::ZipRecord(const std::string& group) {
    const Snapshot snap = TakeSnapshot(group);
    const ELogerSettings settings = env_.settings();
    if (!SaveTypeWantsArchive(settings.saveType, DeviceFailed(snap.values)))
        return false;
    const auto folder = RecordFolderFor(settings.dataDir, group, Date(), snap.stem, snap.values);
    if (!folder)
        return false;
    const auto writer = env_.zipWriter();
    const int result = ZipFolder(folder->recordFolder, folder->startTime + ".zip", folder->deviceFolder, *writer);
    if (result != 0) {
        Log::Err("{} [ELoger::ZipRecord] Archive of {} failed ({}); the record folder stays\n", LogPrefix(),
                 folder->recordFolder.string(), result);
        return false;
    }
    if (!DeleteDirectoryTree(folder->recordFolder))
        Log::Err("{} [ELoger::ZipRecord] Archived record folder could not be removed: {}\n", LogPrefix(),
                 folder->recordFolder.string());
    return true;
}
