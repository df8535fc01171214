#pragma once
// Fatal-signal handler: writes a crash report with a backtrace to the file
// named at installation, then lets the process die with the same signal.
#include <filesystem>

namespace platform {

// Installs the handler for SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT.
// The report file name is fixed here, because nothing may be allocated inside
// the handler; a relative name is made absolute now. Calling it again
// replaces the name. A later crash replaces an earlier report. The
// alternate signal stack (for stack overflows) is set up for the calling
// thread. Install and uninstall from one thread at a time.
void InstallCrashHandler(const std::filesystem::path& reportFile);
// Restores the previous handlers (before the library is unloaded).
void UninstallCrashHandler();

} // namespace platform
