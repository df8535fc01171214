#include "testing/RecordFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "Common/GlobalFun.h"
#include "testing/PathPart.h"

namespace fs = std::filesystem;

namespace {

constexpr std::array<const char*, 3> kNvdsAreas = {"USER_Parameters", "ROM_Parameters", "SDK_Parameters"};

const ResultValue* Find(const ResultValueMap& values, const std::string& key) {
    const auto it = values.find(key);
    return it == values.end() ? nullptr : &it->second;
}

std::string TextValue(const ResultValueMap& values, const std::string& key) {
    const ResultValue* value = Find(values, key);
    return value && value->type == ResultType::Text ? FormatResultValue(*value) : std::string();
}

// One level below the data folder: ":" becomes "-", then it is cleaned.
std::string RecordLevel(std::string_view text) {
    std::string level(text);
    std::replace(level.begin(), level.end(), ':', '-');
    return CleanPathPart(level);
}

bool WriteFileFromStart(const fs::path& file, const std::string& content) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = WriteAll(fd, content.data(), content.size(), true);
    ::close(fd);
    return written;
}

} // namespace

bool SaveTypeWantsRecord(std::int32_t saveType, bool failed) {
    switch (saveType) {
    case 0: return false;
    case 2:
    case 4: return failed;
    default: return true;
    }
}

bool SaveTypeWantsArchive(std::int32_t saveType, bool failed) {
    return saveType == 3 || (saveType == 4 && failed);
}

bool DeviceFailed(const ResultValueMap& values) {
    const ResultValue* result = Find(values, "Result");
    return !result || !result->Passed();
}

std::optional<RecordFolder> RecordFolderFor(const fs::path& dataDir, std::string_view group, std::string_view date,
                                            std::string_view stem, const ResultValueMap& values) {
    const std::string bdAddress = RecordLevel(TextValue(values, "BdAddress"));
    const std::string startTime = RecordLevel(TextValue(values, "StartTime"));
    if (bdAddress.empty() || startTime.empty())
        return std::nullopt;
    RecordFolder folder;
    folder.deviceFolder = dataDir / RecordLevel(std::string(group) + "DB") / RecordLevel(date) /
                          RecordLevel(stem) / bdAddress;
    folder.recordFolder = folder.deviceFolder / startTime;
    folder.startTime = startTime;
    return folder;
}

std::string RecordFileContent(const ResultValueMap& values, std::string_view kind) {
    std::string content;
    for (const char* area : kNvdsAreas) {
        const std::string prefix = std::string(area) + ":" + std::string(kind);
        const ResultValue* data = Find(values, prefix);
        if (!data || data->type != ResultType::Text)
            continue;
        const ResultValue* length = Find(values, prefix + "Len");
        const std::int32_t claimed = length ? length->number : 0;
        const std::size_t count =
            std::min({static_cast<std::size_t>(std::max<std::int32_t>(claimed, 0)), kMaxNvdsAreaBytes, data->text.size()});
        content += area;
        content += "\t\n";
        content.append(data->text, 0, count);
    }
    return content;
}

bool WriteRecordFolder(const fs::path& folder, const ResultValueMap& values) {
    CreateDirectoryTree(folder);
    bool all = true;
    for (const char* kind : {kWriteNvdsFile, kReadBackNvdsFile})
        all = WriteFileFromStart(folder / (std::string(kind) + ".bin"), RecordFileContent(values, kind)) && all;
    return all;
}
