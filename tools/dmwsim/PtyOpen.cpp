/*
 * Opens a pseudo-terminal pair through the POSIX calls and sets its slave to raw mode. On failure
 * it closes whatever was opened and reports the step that failed.
 */
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

#include "tools/dmwsim/PtyLine.h"

namespace dmwsim {

namespace {

// Has to run straight after the failing call, before another one changes errno. Its constant false
// lets it end an || chain.
bool Fail(std::string* error, const char* step) {
    if (error) *error = fmt::format("{} failed: {}", step, std::strerror(errno));
    return false;
}

bool MakeRaw(int fd) {
    // Starts from the current settings, since cfmakeraw changes only some of the fields.
    termios tio{};
    if (tcgetattr(fd, &tio) != 0) return false;
    cfmakeraw(&tio);
    cfsetispeed(&tio, B115200);
    cfsetospeed(&tio, B115200);
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

} // namespace

std::optional<PtyPair> OpenPty(std::string* error) {
    PtyPair pty;
    pty.master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (pty.master < 0) {
        Fail(error, "posix_openpt");
        return std::nullopt;
    }
    char name[128] = {};
    // The slave can be opened only after grantpt and unlockpt. The && chain stops at the first
    // failure, so error names that step.
    bool ok = (grantpt(pty.master) == 0 || Fail(error, "grantpt")) &&
              (unlockpt(pty.master) == 0 || Fail(error, "unlockpt")) &&
              (ptsname_r(pty.master, name, sizeof name) == 0 || Fail(error, "ptsname_r"));
    if (ok) {
        pty.slavePath = name;
        // On Linux, reading a master with no open slave fails with EIO; holding this descriptor
        // avoids that between clients.
        pty.slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        ok = (pty.slave >= 0 || Fail(error, "open of the slave")) && (MakeRaw(pty.slave) || Fail(error, "tcsetattr"));
    }
    if (!ok) {
        ClosePty(pty);
        return std::nullopt;
    }
    return pty;
}

void ClosePty(PtyPair& pty) {
    if (pty.slave >= 0) close(pty.slave);
    if (pty.master >= 0) close(pty.master);
    // Resetting both to -1 makes a second call do nothing instead of closing a number that may be
    // reused.
    pty.slave = -1;
    pty.master = -1;
}

} // namespace dmwsim
