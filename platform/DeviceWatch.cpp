#include "platform/DeviceWatch.h"

#include <linux/netlink.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <condition_variable>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string_view>
#include <system_error>

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
// The watch is gone or notifications were dropped: it must be set up anew.
constexpr std::uint32_t kWatchLost = IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT | IN_Q_OVERFLOW;

void CloseFd(int& fd)
{
    if (fd >= 0) ::close(fd);
    fd = -1;
}

bool IsSystemRoot(const fs::path& root)
{
    std::error_code ec;
    return fs::equivalent(root, "/", ec);
}

// The kernel's broadcast of device events; -1 where it cannot be received
// (a container without it, say): the folders' notifications still come.
int OpenKernelEvents()
{
    const int fd = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (fd < 0) return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = 1;   // the kernel's own events
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A kernel event is "ACTION@DEVPATH" and then "KEY=VALUE" fields, each
// ended by a zero byte. Only terminals matter here.
bool IsTerminalEvent(std::string_view message)
{
    while (!message.empty()) {
        const std::size_t end = message.find('\0');
        const std::string_view field = message.substr(0, end);
        if (field == "SUBSYSTEM=tty") return true;
        if (end == std::string_view::npos) break;
        message.remove_prefix(end + 1);
    }
    return false;
}

} // namespace

DeviceWatch::DeviceWatch()
{
    inotify_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    wake_ = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
}

DeviceWatch::~DeviceWatch()
{
    CloseFd(uevents_);
    CloseFd(wake_);
    CloseFd(inotify_);
}

void DeviceWatch::Disarm()
{
    if (classWatch_ >= 0) inotify_rm_watch(inotify_, classWatch_);
    if (devWatch_ >= 0) inotify_rm_watch(inotify_, devWatch_);
    classWatch_ = devWatch_ = -1;
    armed_ = false;
}

bool DeviceWatch::Arm(const fs::path& root)
{
    if (armed_ && root == root_) return true;
    Disarm();
    if (root != root_) {
        CloseFd(uevents_);
        if (IsSystemRoot(root)) uevents_ = OpenKernelEvents();
        root_ = root;
    }
    if (inotify_ < 0 || wake_ < 0) return false;
    classWatch_ = inotify_add_watch(inotify_, (root / "sys" / "class" / "tty").c_str(), kFolderEvents);
    devWatch_ = inotify_add_watch(inotify_, (root / "dev").c_str(), kFolderEvents);
    armed_ = classWatch_ >= 0 && devWatch_ >= 0;
    if (!armed_) Disarm();
    return armed_;
}

// Reads every queued notification; true when there was one. A watch that
// was lost (or a dropped notification) disarms, so the next Arm renews it.
bool DeviceWatch::TakeNotifications()
{
    bool any = false;
    alignas(inotify_event) std::array<char, 4096> buffer;
    for (;;) {
        const ssize_t n = ::read(inotify_, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        any = true;
        for (ssize_t at = 0; at + static_cast<ssize_t>(sizeof(inotify_event)) <= n;) {
            inotify_event event;
            std::memcpy(&event, buffer.data() + at, sizeof event);
            // Removing a watch queues IN_IGNORED for it: only the current
            // watches (or an overflow, which names none) count.
            const bool current = event.wd == classWatch_ || event.wd == devWatch_;
            if ((event.mask & IN_Q_OVERFLOW) != 0 || (current && (event.mask & kWatchLost) != 0)) armed_ = false;
            at += static_cast<ssize_t>(sizeof(inotify_event) + event.len);
        }
    }
    if (!armed_) Disarm();
    return any;
}

void DeviceWatch::TakeKernelEvents(bool& any)
{
    std::array<char, 8192> buffer;
    for (;;) {
        sockaddr_nl sender{};
        socklen_t senderSize = sizeof sender;
        const ssize_t n = recvfrom(uevents_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&sender),
                                   &senderSize);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == ENOBUFS) {   // events were dropped: look in any case
            any = true;
            continue;
        }
        if (n <= 0) return;
        // Only the kernel's own messages count (sender 0).
        if (sender.nl_pid == 0 && IsTerminalEvent({buffer.data(), static_cast<std::size_t>(n)})) any = true;
    }
}

bool DeviceWatch::Wait(int timeoutMs, std::stop_token stop)
{
    if (wake_ < 0) {
        // Without its event (out of descriptors) the watch is never armed
        // and nothing but the stop can end the wait early.
        std::mutex lock;
        std::condition_variable_any never;
        std::unique_lock held(lock);
        if (timeoutMs < 0)
            never.wait(held, stop, [] { return false; });
        else
            never.wait_for(held, stop, std::chrono::milliseconds(timeoutMs), [] { return false; });
        return false;
    }
    std::stop_callback onStop(stop, [this] { Wake(); });
    using Clock = std::chrono::steady_clock;
    const auto deadline = timeoutMs < 0 ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!stop.stop_requested()) {
        int left = -1;
        if (timeoutMs >= 0) {
            const auto rest = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            left = rest > 0 ? static_cast<int>(rest) : 0;
        }
        pollfd fds[3] = {{wake_, POLLIN, 0}, {inotify_, POLLIN, 0}, {uevents_, POLLIN, 0}};
        const int r = poll(fds, 3, left);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        bool any = false;
        if ((fds[0].revents & POLLIN) != 0) {
            std::uint64_t count = 0;
            any = ::read(wake_, &count, sizeof count) > 0;
        }
        if ((fds[1].revents & POLLIN) != 0 && TakeNotifications()) any = true;
        // Other devices' events alone do not end the wait.
        if ((fds[2].revents & POLLIN) != 0) TakeKernelEvents(any);
        if (any) return !stop.stop_requested();
    }
    return false;
}

void DeviceWatch::Wake()
{
    if (wake_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = ::write(wake_, &one, sizeof one);
}

} // namespace platform
