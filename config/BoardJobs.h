#pragma once
// Board work of the dialog's pages off the GUI thread: the device list the
// jobs search (the engine's, or a test's), and a runner that keeps one job
// at a time on its own worker thread. A job takes the device-list lock
// itself, only for as long as it talks to boards, and reports through the
// page's sink, whose implementation posts to the GUI thread.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

struct stApp;

namespace config {

// The port entries and the lock that guards them.
struct DeviceList {
    std::recursive_mutex* lock = nullptr;
    std::vector<std::unique_ptr<stApp>>* entries = nullptr;
};
// CLogicLayer's m_csApp and m_vecApp.
DeviceList EngineDeviceList();

// Calls f(entry) for every entry whose port name equals name, in list
// order, while f returns true. The caller holds the list's lock. Returns
// how many entries matched.
std::size_t ForEachNamedEntry(const DeviceList& list, std::string_view name,
                              const std::function<bool(stApp&)>& f);

// One job at a time on a worker thread. Interrupt sets the stop flag that
// the job checks between steps and ends its waits; the destructor
// interrupts and joins.
class BoardJobRunner {
public:
    using Job = std::function<void(std::stop_token, const std::atomic<bool>& stop)>;

    BoardJobRunner() = default;
    ~BoardJobRunner();
    BoardJobRunner(const BoardJobRunner&) = delete;
    BoardJobRunner& operator=(const BoardJobRunner&) = delete;

    // False (nothing started) while a job runs.
    bool Start(Job job);
    void Interrupt();
    bool Busy() const { return running_.load(); }
    // Waits until no job runs (tests, closing).
    void Wait();

private:
    std::mutex mutex_;
    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    std::jthread worker_;
};

// Waits ms unless the token asks to stop first; true when the wait was
// cut short.
bool WaitOrStop(std::stop_token token, int ms);

} // namespace config
