#pragma once
// The per-device record folder: what SaveType asks for, where the folder
// lies and what its two NVDS files hold.
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "testing/ResultValue.h"

using ResultValueMap = std::map<std::string, ResultValue>;

// SaveType: 0 nothing, 1 every device, 2 failed devices, 3 every device with
// archive, 4 failed devices with archive; other values save every device
// without archive.
bool SaveTypeWantsRecord(std::int32_t saveType, bool failed);
bool SaveTypeWantsArchive(std::int32_t saveType, bool failed);

// A device counts as failed when its Result value is false or missing.
bool DeviceFailed(const ResultValueMap& values);

struct RecordFolder {
    std::filesystem::path deviceFolder;   // dataDir/<G>DB/<date>/<stem>/<BdAddress>
    std::filesystem::path recordFolder;   // deviceFolder/<StartTime>
    std::string startTime;                // the cleaned StartTime level
};

// The record folder of the device from its BdAddress and StartTime values;
// nothing when either is missing or empty. Below dataDir every ":" becomes
// "-" and each level is cleaned, so no value can lead out of dataDir.
std::optional<RecordFolder> RecordFolderFor(const std::filesystem::path& dataDir, std::string_view group,
                                            std::string_view date, std::string_view stem,
                                            const ResultValueMap& values);

inline constexpr const char* kWriteNvdsFile = "WriteNVDS";
inline constexpr const char* kReadBackNvdsFile = "ReadBackNVDS";
inline constexpr std::size_t kMaxNvdsAreaBytes = 2048;

// Content of the record file `kind` (kWriteNvdsFile or kReadBackNvdsFile):
// for each NVDS area that has data, in the order USER, ROM, SDK, the area's
// name, a tab and LF, then its bytes (the "<area>:<kind>Len" count, at most
// kMaxNvdsAreaBytes and at most the bytes held).
std::string RecordFileContent(const ResultValueMap& values, std::string_view kind);

// Writes both files into the folder (created as needed), each replacing an
// earlier file from its start. False when a file could not be written.
bool WriteRecordFolder(const std::filesystem::path& folder, const ResultValueMap& values);
