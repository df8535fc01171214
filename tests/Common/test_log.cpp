// System log: line layout, level filter, append, lifetime, failure, threads.
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstdio>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Log.h"
#include "Common/SpdLog.h"
#include "platform/Paths.h"

namespace fs = std::filesystem;

namespace {

// Result of ParseLine. The fields may be filled even when it returns false, so use them only after
// true.
struct LineParts {
    std::string level;
    std::string text;
};

// "[YYYY-MM-DD HH:MM:SS.mmm] [LogAsFile] [<level>] <text>"; false when the
// line has another shape.
bool ParseLine(const std::string& line, LineParts& parts) {
    // A 'd' stands for one digit and every other character must match itself. This works because
    // the literal part, "LogAsFile" included, has no small d.
    const std::string shape = "[dddd-dd-dd dd:dd:dd.ddd] [LogAsFile] [";
    // Checked first so that line[i] stays in range in the loop.
    if (line.size() < shape.size())
        return false;
    for (std::size_t i = 0; i < shape.size(); ++i) {
        // isdigit is undefined for negative values, which a plain char can hold for bytes of 0x80
        // and up.
        bool ok = shape[i] == 'd' ? std::isdigit(static_cast<unsigned char>(line[i])) != 0 : line[i] == shape[i];
        if (!ok)
            return false;
    }
    // The level ends at the first "] " after the shape: "info] i3" gives level "info" and text
    // "i3". Later brackets belong to the text.
    auto close = line.find("] ", shape.size());
    if (close == std::string::npos)
        return false;
    parts.level = line.substr(shape.size(), close - shape.size());
    parts.text = line.substr(close + 2);
    return parts.level == "error" || parts.level == "warning" || parts.level == "info" || parts.level == "debug";
}

// Points the process-wide logger at a private folder for each test. Tests write, drop their own
// references, call ReleaseLogger and then read the file back through Lines or FileText.
class SystemLog : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zenta_log_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        // GetLogger keeps handing out the existing logger until it is released, so one left by an
        // earlier test would still be in use here.
        Log::ReleaseLogger();
        Log::SetLogFolder(dir_);
    }
    void TearDown() override {
        // The logger goes first, so that its file is closed before the folder is removed, and the
        // empty path then restores the default folder for later tests.
        Log::ReleaseLogger();
        Log::SetLogFolder({});
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // The file of the logger made for this test (closed loggers are flushed).
    std::string FileText() const {
        // Returns at the first entry, so it counts on the folder holding a single log file.
        for (const auto& entry : fs::directory_iterator(dir_)) {
            std::ifstream in(entry.path(), std::ios::binary);
            return std::string(std::istreambuf_iterator<char>(in), {});
        }
        return {};
    }
    // The lines without their CR LF; fails the test on a bare LF line end.
    std::vector<std::string> Lines() const {
        // Cuts at each CR LF and leaves start just behind the last one. For "a\r\nb" it ends at 3
        // while the size is 4, so the check below reports the unfinished "b".
        std::string text = FileText();
        std::vector<std::string> lines;
        std::size_t start = 0;
        for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(text.substr(start, end - start));
        EXPECT_EQ(start, text.size()) << "text after the last CR LF";
        return lines;
    }
    fs::path dir_;
};

TEST_F(SystemLog, LinesHaveTimeNameLevelAndCrLf) {
    auto log = Log::GetLogger();
    // Level 0 lets all four types through; the default level would drop two of these lines.
    log->SetLevel(0);
    log->Write(Log::Error, "e1");
    log->Write(Log::Warning, "w2");
    log->Write(Log::Info, "i3");
    log->Write(Log::Debug, "d4");
    // The logger closes only when its last reference is gone, so the test's own pointer must be
    // dropped as well as the shared one.
    log.reset();
    Log::ReleaseLogger();

    auto lines = Lines();
    ASSERT_EQ(lines.size(), 4u);
    const char* levels[] = {"error", "warning", "info", "debug"};
    const char* texts[] = {"e1", "w2", "i3", "d4"};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        LineParts parts;
        ASSERT_TRUE(ParseLine(lines[i], parts)) << lines[i];
        EXPECT_EQ(parts.level, levels[i]);
        EXPECT_EQ(parts.text, texts[i]);
    }
    // The file name carries the local date, so it is built with localtime_r and not from UTC.
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char name[32];
    std::strftime(name, sizeof name, "System_%Y%m%d.txt", &local);
    EXPECT_TRUE(fs::exists(dir_ / name));
}

TEST(LogLevel, FilterTableAndSettingMapping) {
    // Bits of types 1..4 that pass each level.
    struct Case { int level; unsigned passes; } cases[] = {
        {1, 0b0001}, {3, 0b0101}, {5, 0b0000}, {0, 0b1111}, {2, 0b1111}, {4, 0b1111}, {7, 0b1111},
    };
    for (const auto& c : cases) {
        for (int type = 1; type <= 4; ++type)
            EXPECT_EQ(Log::LevelLets(c.level, type), ((c.passes >> (type - 1)) & 1) != 0) << c.level << "/" << type;
        // Types outside 1..4 are refused even by levels that pass all four real ones.
        EXPECT_FALSE(Log::LevelLets(c.level, 0));
        EXPECT_FALSE(Log::LevelLets(c.level, 5));
    }
    // Settings 0, 1 and 2 map to levels 1, 3 and 5; the unknown setting 7 gives no level, which
    // leaves the choice to the caller.
    EXPECT_EQ(Log::LevelForSetting(0), 1);
    EXPECT_EQ(Log::LevelForSetting(1), 3);
    EXPECT_EQ(Log::LevelForSetting(2), 5);
    EXPECT_EQ(Log::LevelForSetting(7), std::nullopt);
}

// Only types 1 and 3 reach the file, as in the row for level 3 of the filter table. Write returns
// true for dropped lines too, so its result doesn't tell whether a line was kept.
TEST_F(SystemLog, DefaultLevelDropsWarningsDebugAndUnknownTypes) {
    auto log = Log::GetLogger();
    for (int type : {1, 2, 3, 4, 0, 9})
        EXPECT_TRUE(log->Write(type, "t" + std::to_string(type)));
    log.reset();
    Log::ReleaseLogger();
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("[error] t1"), std::string::npos);
    EXPECT_NE(lines[1].find("[info] t3"), std::string::npos);
}

TEST_F(SystemLog, SecondLoggerOfTheDayAppends) {
    Log::Inf("first {}", 1);
    // Closes the first logger, so the next call opens the same day's file again. Opening it with
    // truncation would lose "first 1".
    Log::ReleaseLogger();
    Log::Inf("second {}", 2);
    Log::ReleaseLogger();
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("first 1"), std::string::npos);
    EXPECT_NE(lines[1].find("second 2"), std::string::npos);
}

// While a logger exists, a different name passed to GetLogger is ignored. ReleaseLogger gives up
// only the shared reference: the held logger still writes, and its line lands in the same file as
// the new one's.
TEST_F(SystemLog, FirstNameStaysAndHeldLoggerOutlivesRelease) {
    auto held = Log::GetLogger();
    EXPECT_EQ(Log::GetLogger("Other"), held);
    Log::ReleaseLogger();
    auto fresh = Log::GetLogger();
    EXPECT_NE(fresh, held);
    EXPECT_TRUE(held->Write(Log::Info, "old"));
    EXPECT_TRUE(fresh->Write(Log::Info, "new"));
    held.reset();
    fresh.reset();
    Log::ReleaseLogger();
    std::string text = FileText();
    EXPECT_NE(text.find("[LogAsFile] [info] old"), std::string::npos);
    EXPECT_NE(text.find("[LogAsFile] [info] new"), std::string::npos);
}

TEST_F(SystemLog, OutsideTextIsNeverAFormatAndLongLinesAreCut) {
    // Text from outside goes in as an argument, never as the format string. If it were parsed, the
    // last field would ask for a width of 99999.
    Log::Inf("{}", "{} %s %n {:>99999}");
    Log::Err("{}", std::string(5000, 'x'));
    Log::ReleaseLogger();
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("[info] {} %s %n {:>99999}"), std::string::npos);
    LineParts parts;
    ASSERT_TRUE(ParseLine(lines[1], parts));
    // The limit counts the message alone, without the time, name and level in front: of 5000
    // characters exactly kMaxLine remain.
    EXPECT_EQ(parts.text, std::string(Log::kMaxLine, 'x'));
}

TEST_F(SystemLog, UnwritableFolderReportsOnceAndDropsLines) {
    fs::create_directories(dir_);
    std::ofstream(dir_ / "plain-file") << "x";
    // No folder can be created below a plain file, whatever rights the user has, so setup fails
    // even for root.
    Log::SetLogFolder(dir_ / "plain-file" / "Log");
    ::testing::internal::CaptureStdout();
    // The first GetLogger call must come after the capture starts, or the failure report would
    // miss it.
    auto log = Log::GetLogger();
    bool written = log->Write(Log::Error, "lost");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(written);
    // rfind with position 0 can match only at the very start, so this tests for the prefix. The
    // size check after it makes sure a reason follows.
    EXPECT_EQ(out.rfind("Log init failed: ", 0), 0u) << out;
    EXPECT_GT(out.size(), std::string("Log init failed: \n").size());
    EXPECT_EQ(out.back(), '\n');
    std::vector<fs::path> entries(fs::directory_iterator(dir_), fs::directory_iterator{});
    EXPECT_EQ(entries.size(), 1u);   // only the plain file
}

TEST_F(SystemLog, ConcurrentWritersKeepWholeLines) {
    constexpr int kThreads = 8;
    constexpr int kLines = 200;
    {
        // The inner scope ends by joining every jthread, so all 1600 lines are written before the
        // logger is released and the file is read.
        std::vector<std::jthread> writers;
        for (int t = 0; t < kThreads; ++t)
            writers.emplace_back([t] {
                for (int i = 0; i < kLines; ++i)
                    Log::Inf("writer {} line {} {}", t, i, std::string(100, 'a' + t));
            });
    }
    Log::ReleaseLogger();
    auto lines = Lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(kThreads * kLines));
    // Next expected line number for each writer. Writers may interleave freely, but the lines of
    // one writer must come as 0, 1, 2 and so on up to 199.
    std::vector<int> next(kThreads, 0);
    for (const auto& line : lines) {
        LineParts parts;
        ASSERT_TRUE(ParseLine(line, parts)) << line;
        int t = -1, i = -1;
        const std::string& rest = parts.text;
        ASSERT_EQ(std::sscanf(rest.c_str(), "writer %d line %d", &t, &i), 2) << rest;
        // Must hold before t is used as an index into next.
        ASSERT_TRUE(t >= 0 && t < kThreads);
        EXPECT_EQ(i, next[t]++) << "lines of one writer out of order";
        // The tail is 100 copies of the writer's own letter, so a piece of another writer's line
        // inside this one would show.
        EXPECT_EQ(rest, "writer " + std::to_string(t) + " line " + std::to_string(i) + " " +
                            std::string(100, static_cast<char>('a' + t)));
    }
}

// Nothing is released here: the line must reach the disk while the logger stays open. The pause
// lets the first second pass before the write, and the loop then polls for about 3 seconds, so a
// slow machine doesn't fail at once.
TEST_F(SystemLog, InfoReachesFileWithoutCloseAfterFirstSecond) {
    auto log = Log::GetLogger();
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    log->Write(Log::Info, "flushed");
    bool seen = false;
    for (int i = 0; i < 300 && !seen; ++i) {
        seen = FileText().find("flushed") != std::string::npos;
        if (!seen)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_TRUE(seen);
}

// Runs without the fixture, so it has to put the default folder back itself at the end.
TEST(LogFolder, DefaultsToLogBesideTheProgram) {
    Log::SetLogFolder({});
    EXPECT_EQ(Log::LogFolder(), platform::ProgramDir() / "Log");
    Log::SetLogFolder("/tmp/elsewhere");
    EXPECT_EQ(Log::LogFolder(), fs::path("/tmp/elsewhere"));
    Log::SetLogFolder({});
}

} // namespace
