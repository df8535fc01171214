#include "platform/CrashHandler.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <system_error>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kSignalCount = sizeof kSignals / sizeof kSignals[0];
constexpr std::size_t kPathCapacity = 4096;
constexpr int kMaxFrames = 64;

// Everything the handler reads is prepared at installation: it may not
// allocate. Two path buffers let a new name be written while a crash on
// another thread still reads the old one.
char g_paths[2][kPathCapacity];
std::atomic<int> g_activePath{-1};  // -1: no report file

struct sigaction g_previous[kSignalCount];
bool g_installed = false;

// Stack overflow runs the handler on this stack (of the installing thread).
alignas(16) char g_altStack[64 * 1024];
bool g_ownAltStack = false;

std::atomic<long> g_crashingThread{0};

const char* SignalName(int signo)
{
    switch (signo) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
    }
}

// Async-signal-safe output helpers: no stdio, no allocation.
void PutText(int fd, const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(fd, text, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

void PutNumber(int fd, unsigned long value, unsigned base)
{
    char digits[32];
    char* end = digits + sizeof digits;
    char* p = end;
    *--p = '\0';
    do {
        *--p = "0123456789abcdef"[value % base];
        value /= base;
    } while (value != 0 && p > digits);
    PutText(fd, p);
}

void WriteReport(int signo, const siginfo_t* info)
{
    const int slot = g_activePath.load();
    if (slot < 0)
        return;
    const int fd = ::open(g_paths[slot], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    PutText(fd, "Fatal signal ");
    PutText(fd, SignalName(signo));
    PutText(fd, " (");
    PutNumber(fd, static_cast<unsigned long>(signo), 10);
    PutText(fd, ") in process ");
    PutNumber(fd, static_cast<unsigned long>(::getpid()), 10);
    if (info && (signo == SIGSEGV || signo == SIGBUS || signo == SIGFPE || signo == SIGILL)) {
        PutText(fd, " at address 0x");
        PutNumber(fd, reinterpret_cast<unsigned long>(info->si_addr), 16);
    }
    PutText(fd, ", time ");
    PutNumber(fd, static_cast<unsigned long>(::time(nullptr)), 10);
    PutText(fd, "\nBacktrace:\n");
    void* frames[kMaxFrames];
    const int count = ::backtrace(frames, kMaxFrames);
    ::backtrace_symbols_fd(frames, count, fd);
    ::fsync(fd);
    ::close(fd);
}

// The default action, unblocked, so the process ends with the same signal
// and its parent sees the real cause.
void DieWithSignal(int signo)
{
    struct sigaction action{};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signo, &action, nullptr);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signo);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signo);
    // A fault returns here only when it was sent from outside; returning
    // re-runs the faulting instruction, which now ends the process.
}

// A second thread that crashes while the first writes its report waits for
// the first to end the process, but never for ever.
void WaitForOtherReport()
{
    timespec pause{0, 100 * 1000 * 1000};
    for (int i = 0; i < 50; ++i)
        ::nanosleep(&pause, nullptr);
}

void OnFatalSignal(int signo, siginfo_t* info, void*)
{
    const int savedErrno = errno;
    const long self = ::syscall(SYS_gettid);
    long expected = 0;
    if (g_crashingThread.compare_exchange_strong(expected, self))
        WriteReport(signo, info);
    else if (expected != self)
        WaitForOtherReport();
    // expected == self: the report itself crashed; end at once.
    errno = savedErrno;
    DieWithSignal(signo);
}

bool StorePath(const std::filesystem::path& reportFile)
{
    std::error_code ec;
    // Absolute now: the handler must not depend on the current folder at the
    // time of the crash.
    std::filesystem::path absolute = std::filesystem::absolute(reportFile, ec);
    const std::string text = ec ? reportFile.string() : absolute.string();
    if (text.empty() || text.size() >= kPathCapacity) {
        g_activePath.store(-1);
        return false;
    }
    const int slot = g_activePath.load() == 0 ? 1 : 0;
    std::memcpy(g_paths[slot], text.c_str(), text.size() + 1);
    g_activePath.store(slot);
    return true;
}

void UseAlternateStack()
{
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE))
        return;  // one is there already (its owner keeps it)
    stack_t stack{};
    stack.ss_sp = g_altStack;
    stack.ss_size = sizeof g_altStack;
    g_ownAltStack = ::sigaltstack(&stack, nullptr) == 0;
}

void ReleaseAlternateStack()
{
    if (!g_ownAltStack)
        return;
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && current.ss_sp == g_altStack) {
        stack_t off{};
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
    }
    g_ownAltStack = false;
}

} // namespace

void InstallCrashHandler(const std::filesystem::path& reportFile)
{
    StorePath(reportFile);
    if (g_installed)
        return;
    // backtrace() loads libgcc on first use, which allocates: do it now.
    void* frames[2];
    ::backtrace(frames, 2);
    UseAlternateStack();
    struct sigaction action{};
    action.sa_sigaction = OnFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    for (int signo : kSignals)
        sigaddset(&action.sa_mask, signo);
    for (std::size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
    g_installed = true;
}

void UninstallCrashHandler()
{
    if (!g_installed)
        return;
    for (std::size_t i = 0; i < kSignalCount; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    ReleaseAlternateStack();
    g_installed = false;
}

} // namespace platform
