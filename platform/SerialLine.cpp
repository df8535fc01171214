// Line settings through termios2. The kernel's <asm/termbits.h> and glibc's
// <termios.h> both define struct termios, so this file must never include
// the latter (nor anything that pulls it in).
#include <asm/termbits.h>
#include <sys/ioctl.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <system_error>

#include "platform/SerialPort.h"

namespace platform {
namespace {

// Drivers round to the nearest rate their divider can make; more than this
// off and the two ends of the line no longer understand each other.
constexpr std::uint32_t kRateTolerancePercent = 3;

std::string ErrnoText(int error) { return std::system_category().message(error); }

bool CheckRange(const SerialSettings& s, std::string& error)
{
    if (s.baudRate == 0) {
        error = "baud rate 0 is not a line speed";
    } else if (s.byteSize < 5 || s.byteSize > 8) {
        error = "byte size " + std::to_string(s.byteSize) + " is not 5 to 8";
    } else if (s.parity > 2) {
        error = "parity code " + std::to_string(s.parity) + " is not supported";
    } else if (s.stopBits != 0 && s.stopBits != 2) {
        error = "stop-bit code " + std::to_string(s.stopBits) + " is not supported";
    } else {
        return true;
    }
    return false;
}

tcflag_t SizeFlag(std::uint8_t byteSize)
{
    switch (byteSize) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
    }
}

tcflag_t FramingFlags(const SerialSettings& s)
{
    tcflag_t flags = SizeFlag(s.byteSize);
    if (s.parity != 0) flags |= PARENB;
    if (s.parity == 1) flags |= PARODD;
    if (s.stopBits == 2) flags |= CSTOPB;
    return flags;
}

constexpr tcflag_t kFramingMask = CSIZE | PARENB | PARODD | CSTOPB;

// The flags cfmakeraw clears, plus the flow controls: XON/XOFF would eat or
// inject 0x11/0x13 in the binary frames, and RTS/CTS would stall a board
// that does not drive CTS.
void MakeRaw(struct termios2& t)
{
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CRTSCTS | CMSPAR);
    t.c_cflag |= CLOCAL | CREAD;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
}

void SetRate(struct termios2& t, std::uint32_t rate)
{
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = rate;
    t.c_ospeed = rate;
}

bool RateClose(std::uint32_t actual, std::uint32_t wanted)
{
    const std::uint64_t diff = actual > wanted ? actual - wanted : wanted - actual;
    return diff * 100 <= static_cast<std::uint64_t>(wanted) * kRateTolerancePercent;
}

// tcsetattr-style calls succeed when any part was taken; only a read-back
// tells whether the driver really runs the line as asked.
bool Verify(int fd, const SerialSettings& s, std::string& error)
{
    SerialSettings actual;
    if (!ReadLineSettings(fd, actual)) {
        error = "line settings cannot be read back: " + ErrnoText(errno);
        return false;
    }
    if (actual.byteSize != s.byteSize || actual.parity != s.parity || actual.stopBits != s.stopBits) {
        error = "driver refused the byte size, parity or stop bits";
        return false;
    }
    if (!RateClose(actual.baudRate, s.baudRate)) {
        error = "driver runs " + std::to_string(actual.baudRate) + " baud instead of " +
                std::to_string(s.baudRate);
        return false;
    }
    return true;
}

} // namespace

bool ReadLineSettings(int fd, SerialSettings& out)
{
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) return false;
    switch (t.c_cflag & CSIZE) {
    case CS5: out.byteSize = 5; break;
    case CS6: out.byteSize = 6; break;
    case CS7: out.byteSize = 7; break;
    default: out.byteSize = 8; break;
    }
    out.parity = (t.c_cflag & PARENB) == 0 ? 0 : ((t.c_cflag & PARODD) != 0 ? 1 : 2);
    out.stopBits = (t.c_cflag & CSTOPB) != 0 ? 2 : 0;
    out.baudRate = t.c_ospeed;
    return true;
}

bool ApplyLineSettings(int fd, const SerialSettings& settings, std::string& error)
{
    if (!CheckRange(settings, error)) return false;
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0) {
        error = "not a serial line: " + ErrnoText(errno);
        return false;
    }
    MakeRaw(t);
    t.c_cflag = (t.c_cflag & ~kFramingMask) | FramingFlags(settings);
    SetRate(t, settings.baudRate);
    if (ioctl(fd, TCSETS2, &t) != 0) {
        error = "line settings refused: " + ErrnoText(errno);
        return false;
    }
    return Verify(fd, settings, error);
}

} // namespace platform
