#include "Common/SpdLog.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>

#include <fmt/format.h>
#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>

#include "platform/Worker.h"

namespace Log {

namespace {

constexpr const char* kPattern = "[%Y-%m-%d %H:%M:%S.%e] [%n] [%l] %v";

std::string TodayFileName() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return fmt::format("System_{:04d}{:02d}{:02d}.txt", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

spdlog::level::level_enum SpdLevel(int type) {
    switch (type) {
    case Error: return spdlog::level::err;
    case Warning: return spdlog::level::warn;
    case Info: return spdlog::level::info;
    default: return spdlog::level::debug;
    }
}

std::shared_ptr<spdlog::logger> OpenFileLogger(const std::string& name, const std::filesystem::path& path) {
    try {
        auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(path.string(), false);
        auto logger = std::make_shared<spdlog::logger>(name, std::move(sink));
        logger->set_formatter(
            std::make_unique<spdlog::pattern_formatter>(kPattern, spdlog::pattern_time_type::local, "\r\n"));
        // Filtering is ours (SetLevel); spdlog passes everything it gets.
        logger->set_level(spdlog::level::trace);
        // No line flushes by itself until the flush thread's first pass.
        logger->flush_on(spdlog::level::off);
        return logger;
    } catch (const std::exception& e) {
        std::fputs(fmt::format("Log init failed: {}\n", e.what()).c_str(), stdout);
        std::fflush(stdout);
    }
    return nullptr;
}

} // namespace

std::optional<int> LevelForSetting(int cfgValue) {
    switch (cfgValue) {
    case 0: return 1;
    case 1: return 3;
    case 2: return 5;
    default: return std::nullopt;
    }
}

bool LevelLets(int level, int type) {
    if (type < Error || type > Debug)
        return false;
    switch (level) {
    case 1: return type == Error;
    case 3: return type == Error || type == Info;
    case 5: return false;
    default: return true;
    }
}

CSpdLog::CSpdLog(std::string name, const std::filesystem::path& folder)
    : name_(std::move(name)), path_(folder / TodayFileName()) {
    logger_ = OpenFileLogger(name_, path_);
    if (logger_)
        flushThread_ = std::jthread([this](std::stop_token stop) { FlushThread(stop); });
}

CSpdLog::~CSpdLog() {
    if (flushThread_.joinable()) {
        flushThread_.request_stop();
        flushThread_.join();
    }
    Flush();
}

bool CSpdLog::Write(int type, const std::string& text) {
    if (!logger_ || !LevelLets(level_.load(), type))
        return true;
    // The text goes in as the message, never as a format string.
    logger_->log(SpdLevel(type), spdlog::string_view_t(text.data(), text.size()));
    return true;
}

void CSpdLog::SetLevel(int level) { level_.store(level); }

void CSpdLog::Flush() {
    if (logger_)
        logger_->flush();
}

void CSpdLog::FlushThread(std::stop_token stop) {
    platform::SetThreadName("log-flush");
    std::unique_lock lock(wakeMutex_);
    for (;;) {
        wake_.wait_for(lock, stop, std::chrono::seconds(1), [] { return false; });
        if (stop.stop_requested())
            return;
        // From the first second on, info and above reach the file as written;
        // debug lines follow with each pass.
        logger_->flush_on(spdlog::level::info);
        logger_->flush();
    }
}

} // namespace Log
