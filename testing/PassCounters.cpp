#include "testing/PassCounters.h"

#include <algorithm>
#include <charconv>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Common/Log.h"
#include "Common/TextUtil.h"
#include "platform/Event.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

namespace {

constexpr const char* kSection = "User";

struct Keys {
    std::string pass, fail, all;
};

Keys TotalKeys() { return {"Total_Pass", "Total_Fail", "Total_All"}; }

Keys PortKeys(PassCounters::PortId id) {
    const int jig = id.jig + 1;
    const int port = id.port + 1;
    return {fmt::format("Pass_J{}_P{}", jig, port), fmt::format("Fail_J{}_P{}", jig, port),
            fmt::format("All_J{}_P{}", jig, port)};
}

// Leading decimal digits with an optional sign, as the profile's integer
// read takes them, but without its range limit.
std::optional<std::int64_t> ParseCount(std::string_view text) {
    text = TrimWhite(text);
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end == text.data())
        return std::nullopt;
    return value;
}

std::optional<std::int64_t> ReadCount(const std::filesystem::path& file, const std::string& key) {
    return ParseCount(platform::profile::GetString(file, kSection, key, ""));
}

StatisticsCounts ReadCounts(const std::filesystem::path& file, const Keys& keys, StatisticsCounts current) {
    StatisticsCounts read;
    read.pass = ReadCount(file, keys.pass).value_or(current.pass);
    read.all = ReadCount(file, keys.all).value_or(current.all);
    read.fail = ReadCount(file, keys.fail).value_or(std::max<std::int64_t>(0, read.all - read.pass));
    return read;
}

void AddPairs(std::vector<std::pair<std::string, std::string>>& out, const Keys& keys,
              const StatisticsCounts& counts) {
    out.emplace_back(keys.pass, fmt::format("{}", counts.pass));
    out.emplace_back(keys.all, fmt::format("{}", counts.all));
    out.emplace_back(keys.fail, fmt::format("{}", counts.fail));
}

StatisticsCounts Sum(const StatisticsCounts& a, const StatisticsCounts& b) {
    return {a.pass + b.pass, a.fail + b.fail, a.all + b.all};
}

} // namespace

PassCounters::PassCounters(std::filesystem::path rscFile) : file_(std::move(rscFile)) {}

void PassCounters::Load(PortId port) {
    std::lock_guard lock(platform::profile::FileLock(file_));
    const StatisticsView before = ViewLocked(port);
    total_ = ReadCounts(file_, TotalKeys(), total_);
    ports_[port] = ReadCounts(file_, PortKeys(port), ports_[port]);
    Changed(before, port);
}

bool PassCounters::Save(PortId port) const {
    std::lock_guard lock(platform::profile::FileLock(file_));
    return SaveLocked(port);
}

StatisticsView PassCounters::Add(PortId port, const StatisticsView& delta) {
    std::lock_guard lock(platform::profile::FileLock(file_));
    const StatisticsView before = ViewLocked(port);
    total_ = Sum(total_, delta.total);
    ports_[port] = Sum(ports_[port], delta.port);
    Changed(before, port);
    SaveLocked(port);
    return ViewLocked(port);
}

StatisticsView PassCounters::Set(PortId port, const StatisticsView& values) {
    std::lock_guard lock(platform::profile::FileLock(file_));
    const StatisticsView before = ViewLocked(port);
    total_ = values.total;
    ports_[port] = values.port;
    Changed(before, port);
    SaveLocked(port);
    return ViewLocked(port);
}

StatisticsView PassCounters::View(PortId port) const {
    std::lock_guard lock(platform::profile::FileLock(file_));
    return ViewLocked(port);
}

bool PassCounters::SaveLocked(PortId port) const {
    std::vector<std::pair<std::string, std::string>> values;
    const StatisticsView view = ViewLocked(port);
    AddPairs(values, TotalKeys(), view.total);
    AddPairs(values, PortKeys(port), view.port);
    if (platform::profile::WriteStrings(file_, kSection, values))
        return true;
    Log::Err("[J{}P{}] [PassCounters::Save] [counters not written to {}]\n", port.jig, port.port,
             file_.string());
    return false;
}

StatisticsView PassCounters::ViewLocked(PortId port) const {
    const auto it = ports_.find(port);
    return {total_, it == ports_.end() ? StatisticsCounts{} : it->second};
}

void PassCounters::Changed(const StatisticsView& before, PortId port) {
    if (before == ViewLocked(port))
        return;
    generation_.fetch_add(1);
    std::lock_guard lock(watchLock_);
    for (platform::Event* event : watchers_)
        event->Set();
}

void PassCounters::Watch(platform::Event& event) {
    std::lock_guard lock(watchLock_);
    watchers_.push_back(&event);
}

void PassCounters::Unwatch(platform::Event& event) {
    std::lock_guard lock(watchLock_);
    std::erase(watchers_, &event);
}

PassCounters& SharedPassCounters() {
    static PassCounters counters(platform::ProgramDir() / "rsc.ini");
    return counters;
}
