#pragma once
// The system log: one process-wide logger reached by name ("LogAsFile").
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <fmt/format.h>

namespace Log {

enum Type { Error = 1, Warning = 2, Info = 3, Debug = 4 };

class ILog {
public:
    virtual bool Write(int type, const std::string& text) = 0;
    virtual void SetLevel(int level) = 0;
    virtual ~ILog() = default;
};

inline constexpr const char* kLoggerName = "LogAsFile";
inline constexpr std::size_t kMaxLine = 4096;   // longer lines are cut

// The one logger; created on first use (the first caller's name stays). The
// returned pointer stays valid while the caller holds it, even across
// ReleaseLogger().
std::shared_ptr<ILog> GetLogger(const std::string& name = kLoggerName);
// Drops the process's logger; a later GetLogger() creates a new one.
void ReleaseLogger();
// Folder in which the next logger creates System_YYYYMMDD.txt
// (default: <program folder>/Log).
void SetLogFolder(const std::filesystem::path& folder);
std::filesystem::path LogFolder();

// The filter level for the cfg.ini value [RunLogInfo] LogLevel: 0 errors
// only (1), 1 errors and information (3), 2 nothing (5); any other value
// leaves the level as it is (no value).
std::optional<int> LevelForSetting(int cfgValue);

// Formats with a bounded buffer and writes through GetLogger(). Outside text
// always goes in as an argument, never as the format string.
template <class... Args>
void Write(int type, fmt::format_string<Args...> format, Args&&... args) {
    char buffer[kMaxLine];
    auto result = fmt::format_to_n(buffer, sizeof buffer, format, std::forward<Args>(args)...);
    GetLogger()->Write(type, std::string(buffer, result.size < sizeof buffer ? result.size : sizeof buffer));
}
template <class... Args> void Err(fmt::format_string<Args...> f, Args&&... a) { Write(Error, f, std::forward<Args>(a)...); }
template <class... Args> void Inf(fmt::format_string<Args...> f, Args&&... a) { Write(Info, f, std::forward<Args>(a)...); }

} // namespace Log
