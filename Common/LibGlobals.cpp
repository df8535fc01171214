#include "Common/LibGlobals.h"

std::map<std::string, std::string> g_mapDlgValues;
std::vector<std::string> g_vecDlgCtrlNames;

LibGlobals& LibGlobals::Instance() {
    static LibGlobals globals;
    return globals;
}

StationSettings LibGlobals::Settings() const {
    std::lock_guard lock(mutex_);
    return settings_;
}

void LibGlobals::SetSettings(const StationSettings& settings) {
    std::lock_guard lock(mutex_);
    settings_ = settings;
}

void LibGlobals::UpdateSettings(const std::function<void(StationSettings&)>& change) {
    // Under the lock for the whole step, so that two concurrent updates of
    // different settings cannot undo each other. The change works on a copy:
    // a throwing callable leaves the settings as they were.
    std::lock_guard lock(mutex_);
    StationSettings copy = settings_;
    change(copy);
    settings_ = std::move(copy);
}

std::string LibGlobals::CrashDumpFileName() const {
    std::lock_guard lock(mutex_);
    return crashDumpFileName_;
}

void LibGlobals::SetCrashDumpFileName(const std::string& name) {
    std::lock_guard lock(mutex_);
    crashDumpFileName_ = name;
}

void LibGlobals::SetTestItem(const std::string& name, std::int32_t value) {
    std::lock_guard lock(mutex_);
    testItems_[name] = value;
}

std::optional<std::int32_t> LibGlobals::TestItem(const std::string& name) const {
    std::lock_guard lock(mutex_);
    auto it = testItems_.find(name);
    if (it == testItems_.end())
        return std::nullopt;
    return it->second;
}

void LibGlobals::Reset() {
    std::lock_guard lock(mutex_);
    settings_ = StationSettings{};
    crashDumpFileName_.clear();
    testItems_.clear();
}
