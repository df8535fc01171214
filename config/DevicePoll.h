#pragma once
// The Index page's device poll off the GUI thread: listing the board ports,
// probing the selected board and watching the engine's device list happen on
// one worker thread; the results go to a sink that the page turns into
// queued calls. The GUI thread only posts requests and never waits, neither
// for the worker nor for the engine's device-list lock.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/HostDeviceData.h"

namespace config {

// Wait before a probe, so that a board just reset or just plugged has settled.
inline constexpr int kDeviceStatusSettleMs = 500;
// The page's poll timer (timer 3).
inline constexpr int kDevicePollTimer = 3;
inline constexpr int kDevicePollMs = 100;

// What the poll needs of the engine.
class IDeviceSource {
public:
    virtual ~IDeviceSource() = default;
    // Names of the board bridge's serial ports, in list order.
    virtual std::vector<std::string> ListPorts() = 0;
    // The selected board's status; nullopt when no port entry has the name.
    // Busy: the port is in a run and is left alone.
    struct Probe {
        std::optional<ComStatus> status;
        bool busy = false;
    };
    virtual Probe ProbePort(const std::string& comName) = 0;
    // Takes the engine's device-list-changed flag (true when it was set).
    virtual bool TakeDeviceListChanged() = 0;
    // Whether the engine has any port entry.
    virtual bool HasEntries() = 0;
};

// The engine's device list (CLogicLayer) under its lock.
std::unique_ptr<IDeviceSource> MakeEngineDeviceSource();

// One answer of the worker.
struct DevicePollResult {
    bool listRefreshed = false;          // ports holds the new list; select its first
    std::vector<std::string> ports;
    bool probed = false;                 // status holds the probe of comName
    std::string comName;
    IDeviceSource::Probe probe;
    bool noEntries = false;              // the engine has no port entry
};

class DevicePoller {
public:
    // Called on the worker thread; never after Detach returned.
    using Sink = std::function<void(const DevicePollResult&)>;

    DevicePoller(std::unique_ptr<IDeviceSource> source, Sink sink, int settleMs = kDeviceStatusSettleMs);
    ~DevicePoller();   // stops and joins the worker
    DevicePoller(const DevicePoller&) = delete;
    DevicePoller& operator=(const DevicePoller&) = delete;

    // "Refresh": the port list, then the status of its first port.
    void RequestRefresh();
    // The status of one port (selection change).
    void RequestStatus(std::string comName);
    // A poll tick: the first one refreshes; later ones refresh when the
    // engine's device list changed, then report an empty engine list.
    void RequestTick();

    // No more results reach the sink; the worker ends after its current
    // request. Safe from the sink's owner while the worker runs.
    void Detach();
    bool Idle() const;

    // Hands a detached poller over to be joined off the GUI thread: the
    // poller ends in the background and is destroyed there.
    static void Retire(std::unique_ptr<DevicePoller> poller);

private:
    struct Pending {
        bool refresh = false;
        std::optional<std::string> status;
        bool tick = false;
        bool Any() const { return refresh || status || tick; }
    };
    void Run(std::stop_token stop);
    void Deliver(const DevicePollResult& result);
    DevicePollResult Refresh(std::stop_token stop);
    void Settle(std::stop_token stop);

    std::unique_ptr<IDeviceSource> source_;
    int settleMs_;
    mutable std::mutex mutex_;
    std::condition_variable_any wake_;
    Pending pending_;
    bool busy_ = false;
    bool firstTick_ = true;
    std::mutex sinkMutex_;
    Sink sink_;
    std::jthread worker_;   // last: starts after every member it uses
};

} // namespace config
