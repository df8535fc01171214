// The crash report is named after the local time of its installation and
// lands in the system log's folder when a process crashes; the shared
// library installs it when it is loaded and removes it when it is unloaded.
#include "engine/CrashDump.h"

#include "Common/LibGlobals.h"
#include "Common/Log.h"
#include "tests/platform/TempFolder.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <ctime>
#include <functional>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform_test::ReadText;
using platform_test::TempFolder;

std::tm Time(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

struct NameCase {
    std::tm time;
    const char* name;
    const char* expected;
};

TEST(CrashDumpName, FollowsTheTimeFormatWithFullWidthColons) {
    const NameCase cases[] = {
        {Time(2026, 12, 31, 9, 5, 7), "dumpfile", "[2026-12-31 09\xEF\xBC\x9A" "05\xEF\xBC\x9A" "07]dumpfile.dmp"},
        {Time(2027, 1, 2, 23, 59, 0), "dumpfile", "[2027-01-02 23\xEF\xBC\x9A" "59\xEF\xBC\x9A" "00]dumpfile.dmp"},
        {Time(999, 10, 10, 0, 0, 59), "x", "[0999-10-10 00\xEF\xBC\x9A" "00\xEF\xBC\x9A" "59]x.dmp"},
    };
    for (const auto& c : cases) EXPECT_EQ(CrashDump::DumpFileName(c.name, c.time), c.expected);
}

// Runs `body` in a child process and returns its wait status.
int StatusOfChild(const std::function<void()>& body) {
    const pid_t child = fork();
    if (child == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return status;
}

// The fault is a real one, not a raised signal.
__attribute__((no_sanitize("undefined"))) void DereferenceNull() {
    volatile int* volatile pointer = nullptr;
    *pointer = 1;
}

std::set<std::string> NamesBetween(std::time_t first, std::time_t last) {
    std::set<std::string> names;
    for (std::time_t t = first; t <= last; ++t) {
        std::tm local{};
        localtime_r(&t, &local);
        names.insert(CrashDump::DumpFileName(CrashDump::kDumpName, local));
    }
    return names;
}

std::vector<fs::path> FilesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) files.push_back(entry.path());
    return files;
}

constexpr int kWrongStoredName = 3;

TEST(CrashDumpInstall, ACrashLeavesTheReportUnderItsNameInTheLogFolder) {
    TempFolder temp;
    const fs::path logFolder = temp.Path() / "not yet made";
    const std::time_t before = std::time(nullptr);
    const int status = StatusOfChild([&] {
        Log::SetLogFolder(logFolder);
        const fs::path report = InstallCrashDump(CrashDump::kDumpName);
        if (LibGlobals::Instance().CrashDumpFileName() != report.string() || report.parent_path() != logFolder)
            _exit(kWrongStoredName);
        DereferenceNull();
    });
    const std::time_t after = std::time(nullptr);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    const auto files = FilesIn(logFolder);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(NamesBetween(before, after).count(files[0].filename().string()), 1u) << files[0];
    const std::string text = ReadText(files[0]);
    EXPECT_NE(text.find("SIGSEGV"), std::string::npos) << text;
    EXPECT_NE(text.find("Backtrace:"), std::string::npos) << text;
}

TEST(CrashDumpInstall, AfterUninstallACrashLeavesNoReport) {
    TempFolder temp;
    const int status = StatusOfChild([&] {
        Log::SetLogFolder(temp.Path());
        InstallCrashDump(CrashDump::kDumpName);
        UninstallCrashDump();
        std::abort();   // a signal that sanitizers leave to the default action
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_TRUE(FilesIn(temp.Path()).empty());
}

// What the library's load and unload do to the fatal-signal handler, as a
// host process sees it. Each case runs in its own child process.
constexpr int kLoadFailed = 4;
constexpr int kHandlerNotInstalled = 5;
constexpr int kUnloadFailed = 6;
constexpr int kHandlerNotRestored = 7;

void* LoadLibraryIn(const fs::path& programDir) {
    setenv("ZENTA_PROGRAM_DIR", programDir.c_str(), 1);
    void* library = dlopen(ZENTA_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library) _exit(kLoadFailed);
    return library;
}

bool IsMapped(const char* path) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(path) != std::string::npos) return true;
    return false;
}

using Handler = void (*)(int, siginfo_t*, void*);

Handler CurrentHandler(int signal) {
    struct sigaction current{};
    sigaction(signal, nullptr, &current);
    return current.sa_sigaction;
}

TEST(LibraryCrashDump, ACrashInAHostWithTheLibraryLoadedLeavesTheReportInItsLogFolder) {
    TempFolder temp;
    const std::time_t before = std::time(nullptr);
    const int status = StatusOfChild([&] {
        LoadLibraryIn(temp.Path());
        DereferenceNull();
    });
    const std::time_t after = std::time(nullptr);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGSEGV);

    const auto files = FilesIn(temp.Path() / "Log");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_EQ(NamesBetween(before, after).count(files[0].filename().string()), 1u) << files[0];
    EXPECT_NE(ReadText(files[0]).find("SIGSEGV"), std::string::npos);
}

TEST(LibraryCrashDump, UnloadingTheLibraryRestoresTheHostsHandlers) {
    TempFolder temp;
    const int status = StatusOfChild([&] {
        const Handler hosts = CurrentHandler(SIGSEGV);
        void* library = LoadLibraryIn(temp.Path());
        if (CurrentHandler(SIGSEGV) == hosts) _exit(kHandlerNotInstalled);
        if (dlclose(library) != 0 || IsMapped(ZENTA_LIBRARY_PATH)) _exit(kUnloadFailed);
        if (CurrentHandler(SIGSEGV) != hosts) _exit(kHandlerNotRestored);
        std::abort();   // handled by the report while the library was loaded
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit code " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    EXPECT_EQ(WTERMSIG(status), SIGABRT);
    EXPECT_TRUE(FilesIn(temp.Path() / "Log").empty());
}

} // namespace
