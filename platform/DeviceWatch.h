#pragma once
// Tells a thread that the serial ports under a device root may have changed,
// so that it can sleep until then instead of looking again and again: inotify
// on <root>/sys/class/tty and <root>/dev (entries made, removed, renamed or
// changed, such as a node whose rights are set after it appears) and, on the
// computer's own root, the kernel's device events of terminals.
#include <filesystem>
#include <stop_token>

namespace platform {

class DeviceWatch {
public:
    DeviceWatch();
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    // Watches the two folders under root; true when both are watched. Called
    // again it keeps the watches, or renews them after one was lost (its
    // folder removed, too many notifications queued) or for another root.
    // Until it returns true a caller must look on its own.
    bool Arm(const std::filesystem::path& root);
    bool Armed() const { return armed_; }

    // Waits up to timeoutMs (kInfinite: for ever) for a notification or a
    // Wake() and takes in every one that came. True when something came;
    // false on time-out, on a stop request or after a failed wait.
    bool Wait(int timeoutMs, std::stop_token stop = {});
    // Ends the current or the next Wait; any thread.
    void Wake();

private:
    bool TakeNotifications();
    void TakeKernelEvents(bool& any);
    void Disarm();

    int inotify_ = -1;
    int wake_ = -1;           // eventfd of Wake()
    int uevents_ = -1;        // kernel device events; open on the computer's own root only
    std::filesystem::path root_;
    int classWatch_ = -1;
    int devWatch_ = -1;
    bool armed_ = false;
};

} // namespace platform
