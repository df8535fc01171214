// termios2 lives in the kernel's header, which cannot share a file with the
// C library's <termios.h>.
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include "tools/dmwsim/PtyLine.h"

namespace dmwsim {

std::uint32_t PtyLineRate(int fd) {
    struct termios2 tio {};
    if (fd < 0 || ioctl(fd, TCGETS2, &tio) != 0) return 0;
    return tio.c_ospeed;
}

} // namespace dmwsim
