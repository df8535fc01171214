#include "config/BoardJobs.h"

#include <chrono>
#include <condition_variable>

#include "engine/LogicLayer.h"
#include "engine/PortEntry.h"

namespace config {

DeviceList EngineDeviceList() {
    CLogicLayer* engine = CLogicLayer::GetInstance();
    return DeviceList{&engine->m_csApp, &engine->m_vecApp};
}

std::size_t ForEachNamedEntry(const DeviceList& list, std::string_view name,
                              const std::function<bool(stApp&)>& f) {
    if (!list.entries || name.empty()) return 0;
    std::size_t matched = 0;
    for (const auto& entry : *list.entries) {
        if (!entry || entry->info.strComName != name) continue;
        ++matched;
        if (!f(*entry)) break;
    }
    return matched;
}

BoardJobRunner::~BoardJobRunner() {
    Interrupt();
    Wait();
}

bool BoardJobRunner::Start(Job job) {
    std::lock_guard lock(mutex_);
    if (running_.load()) return false;
    if (worker_.joinable()) worker_.join();   // the last job has ended
    stop_ = false;
    running_ = true;
    worker_ = std::jthread([this, job = std::move(job)](std::stop_token token) {
        job(token, stop_);
        running_ = false;
    });
    return true;
}

void BoardJobRunner::Interrupt() {
    stop_ = true;
    std::lock_guard lock(mutex_);
    worker_.request_stop();
}

void BoardJobRunner::Wait() {
    std::lock_guard lock(mutex_);
    if (worker_.joinable()) worker_.join();
}

bool WaitOrStop(std::stop_token token, int ms) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, token, std::chrono::milliseconds(ms), [] { return false; });
    return token.stop_requested();
}

} // namespace config
