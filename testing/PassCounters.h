#pragma once
// The run, pass and fail counters of the station: totals over all ports and
// one set per port, kept in rsc.ini [User].
//
// All ports' sequences and the host's reset change them from their own
// threads. Every change and the save that follows it happen under the
// profile lock of rsc.ini, the lock that the BD address allocator takes for
// the same file, so neither ever writes back a section the other has just
// changed and two ports never lose an increment.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace platform {
class Event;
}

struct StatisticsCounts {
    std::int64_t pass = 0;
    std::int64_t fail = 0;
    std::int64_t all = 0;
    bool operator==(const StatisticsCounts&) const = default;
};

// The six counters as the tester sees them: the totals and one port's.
struct StatisticsView {
    StatisticsCounts total;
    StatisticsCounts port;
    bool operator==(const StatisticsView&) const = default;
};

class PassCounters {
public:
    // jig and port are 0-based; the keys of rsc.ini count from 1.
    struct PortId {
        int jig = 0;
        int port = 0;
        auto operator<=>(const PortId&) const = default;
    };

    explicit PassCounters(std::filesystem::path rscFile);
    PassCounters(const PassCounters&) = delete;
    PassCounters& operator=(const PassCounters&) = delete;

    // Reads the totals and the port's counters, the current values being the
    // defaults. A fail count that the file lacks (files of older versions)
    // is all minus pass, never below 0.
    void Load(PortId port);
    // Writes the totals and the port's counters in one replace of the file.
    // False when the file could not be written (the counters stay).
    bool Save(PortId port) const;
    // Adds the deltas and saves; returns the counters after the change.
    StatisticsView Add(PortId port, const StatisticsView& delta);
    // Sets the counters and saves; returns them.
    StatisticsView Set(PortId port, const StatisticsView& values);
    StatisticsView View(PortId port) const;

    // Changes whenever a counter changes: whoever shows the counters shows
    // them again only when this differs from what they last showed.
    std::uint64_t Generation() const { return generation_.load(); }
    // Events set on every change, so that a display waiting for something
    // else wakes when the counters change; unwatched before they go.
    void Watch(platform::Event& event);
    void Unwatch(platform::Event& event);
    const std::filesystem::path& File() const { return file_; }

private:
    bool SaveLocked(PortId port) const;
    StatisticsView ViewLocked(PortId port) const;
    void Changed(const StatisticsView& before, PortId port);

    const std::filesystem::path file_;
    StatisticsCounts total_;
    std::map<PortId, StatisticsCounts> ports_;
    std::atomic<std::uint64_t> generation_{0};
    std::mutex watchLock_;
    std::vector<platform::Event*> watchers_;
};

// The engine-wide counters over <program folder>/rsc.ini, made on first use.
PassCounters& SharedPassCounters();
