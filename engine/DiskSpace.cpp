#include "engine/DiskSpace.h"

#include "Common/Log.h"
#include "platform/System.h"

namespace {

bool TooLittleRoom(const std::string& folder, const FreeBytesFunction& freeBytes) {
    if (folder.empty()) return false;
    return (freeBytes(folder) >> 20) < kMinFreeMiB;
}

} // namespace

bool IsDiskFull(const StationSettings& settings, CLibHelper* host,
                const FreeBytesFunction& freeBytes) {
    if (!TooLittleRoom(settings.DataDir, freeBytes) && !TooLittleRoom(settings.LogDir, freeBytes))
        return false;
    Log::Err("[IsDiskFull] Less than {} MiB free under \"{}\" or \"{}\"\n", kMinFreeMiB,
             settings.DataDir, settings.LogDir);
    if (host)
        host->GetSendMsgCallbackFunction("SendMessageW")(0, 0, kHostMessage, kWarnDiskFull,
                                                         kHostCodeWarning);
    return true;
}

bool CheckDiskSpace(CLibHelper* host) {
    return IsDiskFull(CurrentSettings(), host,
                      [](const std::filesystem::path& p) { return platform::FreeDiskBytes(p); });
}
