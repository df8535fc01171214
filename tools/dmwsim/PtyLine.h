#pragma once
// The operating system's pseudo-terminals, as the pty transport needs them.
#include <cstdint>
#include <optional>
#include <string>

namespace dmwsim {

struct PtyPair {
    int master = -1;             // non-blocking
    int slave = -1;              // held open by the simulator, never read
    std::string slavePath;       // e.g. /dev/pts/7
};

// A new pseudo-terminal whose slave is in raw mode at 115200, so nothing is
// echoed back before a client sets its own line settings.
std::optional<PtyPair> OpenPty(std::string* error);
void ClosePty(PtyPair& pty);

// The line rate a client set on the slave, read through the master (the
// kernel hands a master's termios requests to its slave). 0 when unknown.
std::uint32_t PtyLineRate(int fd);

} // namespace dmwsim
