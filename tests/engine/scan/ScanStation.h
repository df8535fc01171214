#pragma once
// A station without ports for scan tests: runs the device manager's cycle
// over made-up scans with entries that are plain records.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/DeviceScan.h"

namespace scan_test {

inline stPortInfo Port(std::string name, std::string location = {}) {
    stPortInfo port;
    port.strComName = std::move(name);
    port.strLocation = std::move(location);
    port.strDevicePath = "/dev/" + port.strComName;
    return port;
}

// Ports on the hub ports given: ttyUSB<20 + p> at 1-1.<p>.
inline std::vector<stPortInfo> Hub(const std::vector<int>& hubPorts) {
    std::vector<stPortInfo> ports;
    for (int p : hubPorts) ports.push_back(Port("ttyUSB" + std::to_string(p + 20), "1-1." + std::to_string(p)));
    return ports;
}

// What one entry must be after the cycles of a case.
struct Expect {
    const char* location;
    int jig;
    int port;
    int role;
    std::optional<bool> admit;   // none: not checked
};

struct Entry {
    stPortInfo info;
    PortAssignment assigned;
};

class ScanStation {
public:
    explicit ScanStation(StationLayout layout = {}, int limit = DutLimit::kDefaultLimit)
        : scanner(layout, limit) {}

    // One cycle: gone ports first, then the new ones, then the drop of
    // records without an entry. count < -1 means "the scan's size".
    ScanResult Cycle(std::vector<stPortInfo> scan, int count = -2) {
        const int n = count < -1 ? static_cast<int>(scan.size()) : count;
        ScanResult result = scanner.Next(kept, n, std::move(scan), [this](const stPortInfo& k) {
            return dead.count(k.strComName) > 0;
        });
        for (const auto& port : result.gone) {
            entries.erase(port.strComName);
            dead.erase(port.strComName);
            ++removals;
        }
        for (const auto& port : result.added) Add(port);
        kept = result.working;
        scanner.Settle(kept, [this](const std::string& name) { return entries.count(name) > 0; });
        return result;
    }

    // True when no two entries share a device key.
    bool KeysDistinct() const {
        std::set<std::uint32_t> keys;
        for (const auto& [name, entry] : entries)
            if (!keys.insert(DeviceKey(entry.assigned.jig, entry.assigned.port)).second) return false;
        return true;
    }

    const Entry* At(const std::string& location) const {
        for (const auto& [name, entry] : entries)
            if (entry.info.strLocation == location) return &entry;
        return nullptr;
    }

    // Exactly the expected entries, each with its number, role and admission
    // (the record carries the same number).
    void ExpectEntries(const std::vector<Expect>& expected) const {
        ASSERT_EQ(entries.size(), expected.size());
        for (const Expect& e : expected) {
            const Entry* entry = At(e.location);
            ASSERT_NE(entry, nullptr) << e.location;
            EXPECT_EQ(entry->assigned.jig, e.jig) << e.location;
            EXPECT_EQ(entry->assigned.port, e.port) << e.location;
            EXPECT_EQ(entry->assigned.role, e.role) << e.location;
            if (e.admit) EXPECT_EQ(entry->assigned.admit, *e.admit) << e.location;
            EXPECT_EQ(entry->info.nJig, e.jig) << e.location;
            EXPECT_EQ(entry->info.nPort, e.port) << e.location;
        }
    }

    DeviceScanner scanner;
    std::vector<stPortInfo> kept;
    std::map<std::string, Entry> entries;
    std::set<std::string> dead;        // links that have lost their port
    std::set<std::string> failOpen;    // ports that do not open
    std::vector<std::string> messages; // DUT-limit messages sent
    int removals = 0;

private:
    void Add(const stPortInfo& port) {
        if (!scanner.Limit().Allows(entries.size())) {
            if (auto message = scanner.Limit().Refuse(port.strComName)) messages.push_back(*message);
            return;
        }
        if (failOpen.count(port.strComName) > 0) return;
        const auto assigned = scanner.Assign(port);
        if (assigned) entries[port.strComName] = Entry{port, *assigned};
    }
};

} // namespace scan_test
