#include "config/DevicePoll.h"

#include <atomic>
#include <chrono>

#include "Common/Log.h"
#include "Common/VirtualSerialPort.h"
#include "config/BoardOperations.h"
#include "engine/LogicLayer.h"
#include "engine/PortEntry.h"

namespace config {
namespace {

class EngineDeviceSource final : public IDeviceSource {
public:
    std::vector<std::string> ListPorts() override {
        std::vector<std::string> names;
        VirtualSerialPort::ListUsbComNames(names);
        return names;
    }

    Probe ProbePort(const std::string& comName) override {
        CLogicLayer* engine = CLogicLayer::GetInstance();
        std::lock_guard lock(engine->m_csApp);
        stApp* found = nullptr;
        for (const auto& entry : engine->m_vecApp)
            if (entry && entry->info.strComName == comName) found = entry.get();
        Probe probe;
        if (!found) return probe;
        if (PortInRun(*found)) {
            Log::Inf("[CCfgIndex::UpdateDeviceStatus] {} is in a run; its status is not checked\n", comName);
            probe.busy = true;
            return probe;
        }
        probe.status = EntryComProbe(*found);
        return probe;
    }

    bool TakeDeviceListChanged() override {
        return CLogicLayer::GetInstance()->m_nDeviceListChanged.exchange(0) != 0;
    }

    bool HasEntries() override {
        CLogicLayer* engine = CLogicLayer::GetInstance();
        std::lock_guard lock(engine->m_csApp);
        for (const auto& entry : engine->m_vecApp)
            if (entry) return true;
        return false;
    }
};

// Detached pollers still finishing a probe; joined here, never on the GUI
// thread, and at the latest when the process ends.
class Retirement {
public:
    static Retirement& Get() {
        static Retirement retirement;
        return retirement;
    }
    void Add(std::unique_ptr<DevicePoller> poller) {
        std::lock_guard lock(mutex_);
        // Joining a reaper that has finished costs nothing.
        std::erase_if(reapers_, [](const Reaper& r) { return r.done->load(); });
        auto done = std::make_shared<std::atomic<bool>>(false);
        reapers_.push_back({done, std::jthread([p = std::move(poller), done]() mutable {
                                p.reset();
                                *done = true;
                            })});
    }

private:
    struct Reaper {
        std::shared_ptr<std::atomic<bool>> done;
        std::jthread thread;
    };
    std::mutex mutex_;
    std::vector<Reaper> reapers_;
};

} // namespace

std::unique_ptr<IDeviceSource> MakeEngineDeviceSource() { return std::make_unique<EngineDeviceSource>(); }

DevicePoller::DevicePoller(std::unique_ptr<IDeviceSource> source, Sink sink, int settleMs)
    : source_(std::move(source)), settleMs_(settleMs), sink_(std::move(sink)),
      worker_([this](std::stop_token stop) { Run(stop); }) {}

DevicePoller::~DevicePoller() {
    Detach();
    worker_.request_stop();
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
}

void DevicePoller::RequestRefresh() {
    {
        std::lock_guard lock(mutex_);
        pending_.refresh = true;
    }
    wake_.notify_all();
}

void DevicePoller::RequestStatus(std::string comName) {
    {
        std::lock_guard lock(mutex_);
        pending_.status = std::move(comName);
    }
    wake_.notify_all();
}

void DevicePoller::RequestTick() {
    {
        std::lock_guard lock(mutex_);
        // A tick that arrives while one waits adds nothing.
        pending_.tick = true;
    }
    wake_.notify_all();
}

void DevicePoller::Detach() {
    std::lock_guard lock(sinkMutex_);
    sink_ = nullptr;
    worker_.request_stop();
    wake_.notify_all();
}

bool DevicePoller::Idle() const {
    std::lock_guard lock(mutex_);
    return !busy_ && !pending_.Any();
}

void DevicePoller::Retire(std::unique_ptr<DevicePoller> poller) {
    if (!poller) return;
    poller->Detach();
    Retirement::Get().Add(std::move(poller));
}

void DevicePoller::Deliver(const DevicePollResult& result) {
    std::lock_guard lock(sinkMutex_);
    if (sink_) sink_(result);
}

void DevicePoller::Settle(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, stop, std::chrono::milliseconds(settleMs_), [] { return false; });
}

DevicePollResult DevicePoller::Refresh(std::stop_token stop) {
    DevicePollResult result;
    result.listRefreshed = true;
    result.ports = source_->ListPorts();
    result.probed = true;
    // An empty list leaves no name to find: "No device" without a probe.
    if (result.ports.empty()) return result;
    Settle(stop);
    if (stop.stop_requested()) {
        result.probed = false;
        return result;
    }
    result.comName = result.ports.front();
    result.probe = source_->ProbePort(result.comName);
    return result;
}

void DevicePoller::Run(std::stop_token stop) {
    while (!stop.stop_requested()) {
        Pending work;
        {
            std::unique_lock lock(mutex_);
            busy_ = false;
            if (!wake_.wait(lock, stop, [this] { return pending_.Any(); })) return;
            work = std::exchange(pending_, {});
            busy_ = true;
        }
        bool refresh = work.refresh;
        if (work.tick) {
            const bool changed = source_->TakeDeviceListChanged();
            refresh = refresh || firstTick_ || changed;
            firstTick_ = false;
        }
        if (refresh) {
            Deliver(Refresh(stop));
        } else if (work.status) {
            DevicePollResult result;
            result.comName = *work.status;
            Settle(stop);
            if (stop.stop_requested()) return;
            result.probed = true;
            result.probe = source_->ProbePort(result.comName);
            Deliver(result);
        }
        if (work.tick && !stop.stop_requested() && !source_->HasEntries()) {
            DevicePollResult result;
            result.noEntries = true;
            Deliver(result);
        }
    }
    std::lock_guard lock(mutex_);
    busy_ = false;
}

} // namespace config
