#pragma once
// The library's crash report: its file name, fixed when the handler is
// installed, and the installation over the platform's fatal-signal handler.
#include <ctime>
#include <filesystem>
#include <string>

namespace CrashDump {

// The dump name the library installs itself with.
inline constexpr const char* kDumpName = "dumpfile";

// "[YYYY-MM-DD HH：MM：SS]" + name + ".dmp", the separators of the time being
// full-width colons (UTF-8).
std::string DumpFileName(const std::string& name, const std::tm& localTime);

} // namespace CrashDump

// Names the report after the local time of this call, places it in the
// system log's folder and installs the handler. A crash while it is
// installed writes (or replaces) that one report. Returns the report's path,
// also kept as the library's crash-dump file name.
std::filesystem::path InstallCrashDump(std::string name);
// Restores the previous handlers (at library unload).
void UninstallCrashDump();
