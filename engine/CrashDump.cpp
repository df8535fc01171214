#include "engine/CrashDump.h"

#include <system_error>

#include <fmt/format.h>

#include "Common/LibGlobals.h"
#include "Common/Log.h"
#include "platform/CrashHandler.h"

namespace CrashDump {
namespace {

constexpr const char* kFullWidthColon = "\xEF\xBC\x9A";   // U+FF1A
constexpr const char* kExtension = ".dmp";

std::tm LocalTimeNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

} // namespace

std::string DumpFileName(const std::string& name, const std::tm& t) {
    return fmt::format("[{:04d}-{:02d}-{:02d} {:02d}{}{:02d}{}{:02d}]{}{}", t.tm_year + 1900, t.tm_mon + 1,
                       t.tm_mday, t.tm_hour, kFullWidthColon, t.tm_min, kFullWidthColon, t.tm_sec, name,
                       kExtension);
}

} // namespace CrashDump

std::filesystem::path InstallCrashDump(std::string name) {
    const std::filesystem::path folder = Log::LogFolder();
    // The handler cannot make the folder at crash time; before the first log
    // line it may not exist yet.
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::filesystem::path report = folder / CrashDump::DumpFileName(name, CrashDump::LocalTimeNow());
    LibGlobals::Instance().SetCrashDumpFileName(report.string());
    platform::InstallCrashHandler(report);
    return report;
}

void UninstallCrashDump() { platform::UninstallCrashHandler(); }
