#include "platform/SerialPort.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <system_error>

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;

std::string ErrnoText(int error) { return std::system_category().message(error); }

// A deadline of "never" for negative time-outs.
Clock::time_point DeadlineAfter(int timeoutMs)
{
    return timeoutMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
}

// Milliseconds left for poll, rounded up so a short wait is never turned
// into a busy loop; -1 waits for ever.
int RemainingMs(Clock::time_point deadline)
{
    if (deadline == Clock::time_point::max()) return -1;
    const auto left = deadline - Clock::now();
    if (left <= Clock::duration::zero()) return 0;
    return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
}

void CloseFd(int fd)
{
    if (fd >= 0) ::close(fd);
}

// Drops the exclusive flag before the close: on a pseudo-terminal the flag
// outlives our descriptor and would lock out the next opener.
void ReleaseTerminal(int fd)
{
    if (fd < 0) return;
    ioctl(fd, TIOCNXCL);
    ::close(fd);
}

// Waits for room in the output queue; false on time-out or a failed line.
bool WaitWritable(int fd, Clock::time_point deadline)
{
    for (;;) {
        pollfd p{fd, POLLOUT, 0};
        const int r = poll(&p, 1, RemainingMs(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        return (p.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0 && (p.revents & POLLOUT) != 0;
    }
}

void ConsumeWake(int wakeFd)
{
    std::uint64_t count = 0;
    [[maybe_unused]] const auto n = ::read(wakeFd, &count, sizeof count);
}

// Reads what poll announced. 0 from read on a terminal means it was hung up.
// Returns the count, kReadError, or 0 when nothing was there after all.
int ReadAvailable(int fd, std::uint8_t* buffer, std::size_t capacity)
{
    const ssize_t n = ::read(fd, buffer, std::min<std::size_t>(capacity, INT_MAX));
    if (n > 0) return static_cast<int>(n);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
    return SerialPort::kReadError;
}

} // namespace

SerialPort::SerialPort() = default;

SerialPort::~SerialPort() { Close(); }

bool SerialPort::Fail(SerialError error, std::string text)
{
    error_ = error;
    errorText_ = std::move(text);
    return false;
}

bool SerialPort::Open(const std::string& devicePath, const SerialSettings& settings)
{
    Close();
    error_ = SerialError::kNone;
    errorText_.clear();
    const int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int e = errno;
        return Fail(e == EBUSY ? SerialError::kInUse : SerialError::kOpenFailed,
                    devicePath + ": " + ErrnoText(e));
    }
    // flock also holds against a second open from this very process and
    // against root, which TIOCEXCL lets through.
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int e = errno;
        CloseFd(fd);
        return Fail(e == EWOULDBLOCK ? SerialError::kInUse : SerialError::kOpenFailed,
                    devicePath + ": " + (e == EWOULDBLOCK ? std::string("in use") : ErrnoText(e)));
    }
    if (ioctl(fd, TIOCEXCL) != 0) {
        const int e = errno;
        CloseFd(fd);
        return Fail(SerialError::kOpenFailed, devicePath + ": not a serial port: " + ErrnoText(e));
    }
    std::string why;
    if (!ApplyLineSettings(fd, settings, why)) {
        ReleaseTerminal(fd);
        return Fail(SerialError::kSettingsRejected, devicePath + ": " + why);
    }
    const int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake < 0) {
        const int e = errno;
        ReleaseTerminal(fd);
        return Fail(SerialError::kOpenFailed, devicePath + ": no wake-up event: " + ErrnoText(e));
    }
    tcflush(fd, TCIOFLUSH);
    path_ = devicePath;
    wakeFd_ = wake;
    fd_ = fd;
    return true;
}

bool SerialPort::Apply(const SerialSettings& settings)
{
    const int fd = fd_;
    if (fd < 0) return Fail(SerialError::kOpenFailed, "port is not open");
    error_ = SerialError::kNone;
    errorText_.clear();
    tcflush(fd, TCIOFLUSH);
    std::string why;
    if (!ApplyLineSettings(fd, settings, why)) return Fail(SerialError::kSettingsRejected, path_ + ": " + why);
    return true;
}

void SerialPort::Purge()
{
    const int fd = fd_;
    if (fd >= 0) tcflush(fd, TCIOFLUSH);
}

bool SerialPort::Write(const std::uint8_t* data, std::size_t length, std::size_t* written, int timeoutMs)
{
    std::lock_guard lock(writeMutex_);
    const int fd = fd_;
    const auto deadline = DeadlineAfter(timeoutMs);
    std::size_t done = 0;
    bool ok = fd >= 0 && (data != nullptr || length == 0);
    while (ok && done < length) {
        const ssize_t n = ::write(fd, data + done, length - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n == 0 || errno == EAGAIN) {
            ok = WaitWritable(fd, deadline);
        } else {
            ok = false;
        }
    }
    // What is still queued would reach the board late and garble the next
    // request, so a write that did not finish leaves nothing behind.
    if (!ok && fd >= 0) tcflush(fd, TCOFLUSH);
    if (written != nullptr) *written = done;
    return ok;
}

int SerialPort::Read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs)
{
    const int fd = fd_;
    const int wake = wakeFd_;
    if (fd < 0 || wake < 0 || buffer == nullptr || capacity == 0) return kReadError;
    const auto deadline = DeadlineAfter(timeoutMs);
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
        const int r = poll(p, 2, RemainingMs(deadline));
        if (r < 0 && errno == EINTR) continue;
        if (r < 0) return kReadError;
        if ((p[1].revents & POLLIN) != 0) {
            ConsumeWake(wake);
            return kReadInterrupted;
        }
        if (r == 0) return 0;
        if ((p[0].revents & POLLIN) != 0) {
            const int n = ReadAvailable(fd, buffer, capacity);
            if (n != 0) return n;
        }
        if ((p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return kReadError;
        if (RemainingMs(deadline) == 0) return 0;
    }
}

void SerialPort::Interrupt()
{
    const int wake = wakeFd_;
    if (wake < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake, &one, sizeof one);
}

void SerialPort::Close()
{
    ReleaseTerminal(fd_.exchange(-1));
    CloseFd(wakeFd_.exchange(-1));
    path_.clear();
}

bool SerialPort::IsOpen() const { return fd_ >= 0; }

bool SerialPort::SetRts(bool on)
{
    const int fd = fd_;
    if (fd < 0) return false;
    int bits = TIOCM_RTS;
    return ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits) == 0;
}

int SerialPort::Handle() const { return fd_; }

} // namespace platform
