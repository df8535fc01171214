#pragma once
// The system log's file logger: one file System_YYYYMMDD.txt per day of
// creation, appended to, with lines "[date time.ms] [name] [level] text" and
// CR LF line ends.
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "Common/Log.h"

namespace spdlog {
class logger;
}

namespace Log {

// Whether a line of the type passes the filter level (1 errors only; 3
// errors and information; 5 nothing; any other level all four types).
bool LevelLets(int level, int type);

class CSpdLog final : public ILog {
public:
    // Opens <folder>/System_<today>.txt. When that fails, "Log init failed: "
    // and the reason go to standard output and every Write is dropped.
    CSpdLog(std::string name, const std::filesystem::path& folder);
    ~CSpdLog() override;
    CSpdLog(const CSpdLog&) = delete;
    CSpdLog& operator=(const CSpdLog&) = delete;

    bool Write(int type, const std::string& text) override;
    void SetLevel(int level) override;

    int Level() const { return level_.load(); }
    const std::string& Name() const { return name_; }
    const std::filesystem::path& FilePath() const { return path_; }
    bool HasFile() const { return logger_ != nullptr; }
    void Flush();

private:
    void FlushThread(std::stop_token stop);

    std::string name_;
    std::filesystem::path path_;
    // Each object owns its spdlog logger, kept out of spdlog's registry, so
    // that an old logger still held by a caller never collides with a new
    // one of the same name.
    std::shared_ptr<spdlog::logger> logger_;
    std::atomic<int> level_{3};
    std::mutex wakeMutex_;
    std::condition_variable_any wake_;
    std::jthread flushThread_;   // last: stopped and joined first
};

} // namespace Log
