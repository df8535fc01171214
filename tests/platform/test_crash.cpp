/*
 * Crashes child processes on purpose and checks what the crash handler leaves behind. The parent
 * forks, the child installs the handler and faults, and the parent then examines the wait status
 * and the report file in a shared temporary folder. The handler is installed only inside children,
 * so the test runner keeps its own signal handling.
 */
#include "platform/CrashHandler.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform_test::ReadText;
using platform_test::TempFolder;

// Reads through a pointer the compiler cannot prove null, so the fault is a
// real one. The sanitizer's null check would end the process its own way.
__attribute__((no_sanitize("undefined"))) void DereferenceNull()
{
    // The volatile after the star makes the compiler reload the pointer, and the one before it
    // keeps the store from being dropped.
    volatile int* volatile pointer = nullptr;
    *pointer = 1;
}

// Each frame keeps a buffer alive, so the recursion runs off the stack long
// before the limit (which only keeps the compiler from seeing an endless loop).
volatile int g_depthLimit = 1 << 30;

__attribute__((noinline)) int Recurse(int depth)
{
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth >= g_depthLimit)
        return frame[0];
    // Using the frame after the call stops the compiler from turning the recursion into a loop. At
    // over 1 KiB a call, an 8 MiB stack is gone after roughly 8000 calls.
    return Recurse(depth + 1) + frame[0];
}

void OverflowStack()
{
    Recurse(0);
}

// Runs `body` in a child process and returns its wait status.
int StatusOfChild(const std::function<void()>& body)
{
    const pid_t child = fork();
    if (child == 0) {
        body();
        // _exit ends the child without running the destructors and exit handlers copied from the
        // parent, and keeps it from going on with the parent's remaining tests.
        _exit(0);
    }
    int status = 0;
    // With glibc, -1 satisfies neither WIFSIGNALED nor WIFEXITED, so a failed fork or wait fails
    // the caller's first assertion.
    if (child < 0 || waitpid(child, &status, 0) != child)
        return -1;
    return status;
}

struct CrashCase {
    const char* name;
    int signo;
    const char* signalName;
    void (*crash)();
};

class CrashHandlerTest : public ::testing::TestWithParam<CrashCase> {
protected:
    TempFolder folder_;
};

TEST_P(CrashHandlerTest, WritesAReportAndDiesWithTheSameSignal)
{
    const CrashCase& c = GetParam();
    const fs::path report = folder_.Path() / "crash.txt";
    const int status = StatusOfChild([&] {
        platform::InstallCrashHandler(report);
        c.crash();
    });
    // The child must die by the signal itself. A handler that wrote the report and then called
    // exit would fail here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), c.signo);
    const std::string text = ReadText(report);
    EXPECT_NE(text.find(c.signalName), std::string::npos) << text;
    const auto backtrace = text.find("Backtrace:\n");
    ASSERT_NE(backtrace, std::string::npos) << text;
    // The heading with its line break is 11 characters, so this asks for at least two more after
    // it.
    EXPECT_GT(text.size(), backtrace + 12) << "no frame lines:\n" << text;
}

INSTANTIATE_TEST_SUITE_P(
    Signals, CrashHandlerTest,
    ::testing::Values(CrashCase{"NullPointer", SIGSEGV, "SIGSEGV", DereferenceNull},
                      CrashCase{"StackOverflow", SIGSEGV, "SIGSEGV", OverflowStack},
                      CrashCase{"RaisedSegv", SIGSEGV, "SIGSEGV", [] { raise(SIGSEGV); }},
                      CrashCase{"Abort", SIGABRT, "SIGABRT", [] { std::abort(); }},
                      CrashCase{"RaisedFpe", SIGFPE, "SIGFPE", [] { raise(SIGFPE); }},
                      CrashCase{"RaisedBus", SIGBUS, "SIGBUS", [] { raise(SIGBUS); }},
                      CrashCase{"RaisedIll", SIGILL, "SIGILL", [] { raise(SIGILL); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CrashHandlerInstallTest, InstallingAgainMovesTheReportToTheNewName)
{
    TempFolder folder;
    const int status = StatusOfChild([&] {
        platform::InstallCrashHandler(folder.Path() / "first.txt");
        platform::InstallCrashHandler(folder.Path() / "second.txt");
        // Only the second path may receive the report; the first file must not even be created.
        raise(SIGSEGV);
    });
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV);
    EXPECT_FALSE(fs::exists(folder.Path() / "first.txt"));
    EXPECT_NE(ReadText(folder.Path() / "second.txt").find("SIGSEGV"), std::string::npos);
}

// Does nothing; only its address matters, as a mark to recognise after the uninstall.
void MarkerHandler(int) {}

TEST(CrashHandlerInstallTest, UninstallRestoresThePreviousHandlers)
{
    TempFolder folder;
    const int status = StatusOfChild([&] {
        struct sigaction marker{};
        marker.sa_handler = MarkerHandler;
        sigemptyset(&marker.sa_mask);
        sigaction(SIGBUS, &marker, nullptr);
        platform::InstallCrashHandler(folder.Path() / "crash.txt");
        platform::UninstallCrashHandler();
        struct sigaction now{};
        sigaction(SIGBUS, nullptr, &now);
        // The child reports through its exit code, because a failed expectation inside it would
        // not reach the parent's test results.
        _exit(now.sa_handler == MarkerHandler ? 0 : 3);
    });
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
