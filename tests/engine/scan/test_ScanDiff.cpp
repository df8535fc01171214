// The rescan's set differences, the drop of records without an entry and
// the DUT-limit report.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ScanStation.h"

using namespace scan_test;

namespace {

using Names = std::vector<std::string>;

Names NamesOf(const std::vector<stPortInfo>& ports) {
    Names names;
    for (const auto& port : ports) names.push_back(port.strComName);
    return names;
}

// Ports named "<name>@<location>"; without "@" the location is "1-1.<name's digits>".
std::vector<stPortInfo> Ports(const Names& specs) {
    std::vector<stPortInfo> ports;
    for (const auto& spec : specs) {
        const auto at = spec.find('@');
        if (at != std::string::npos) {
            ports.push_back(Port(spec.substr(0, at), spec.substr(at + 1)));
            continue;
        }
        ports.push_back(Port(spec, "1-1." + spec.substr(spec.find_first_of("0123456789"))));
    }
    return ports;
}

struct DiffCase {
    const char* name;
    Names kept;
    int count;          // < -1: the scan's size
    Names scan;
    Names dead;         // kept ports whose link has lost its port
    Names added;
    Names gone;
    Names working;
    Names clashes;
};
void PrintTo(const DiffCase& c, std::ostream* os) { *os << c.name; }

class ScanDiffCases : public ::testing::TestWithParam<DiffCase> {};

TEST_P(ScanDiffCases, GivesTheSortedNewAndGoneSets) {
    const DiffCase& c = GetParam();
    const auto scan = Ports(c.scan);
    const int count = c.count < -1 ? static_cast<int>(scan.size()) : c.count;
    const Names dead = c.dead;
    const ScanResult result = ScanDiff(Ports(c.kept), count, scan, [&](const stPortInfo& k) {
        return std::find(dead.begin(), dead.end(), k.strComName) != dead.end();
    });
    EXPECT_EQ(NamesOf(result.added), c.added);
    EXPECT_EQ(NamesOf(result.gone), c.gone);
    EXPECT_EQ(NamesOf(result.working), c.working);
    EXPECT_EQ(NamesOf(result.clashes), c.clashes);
    EXPECT_EQ(result.Changed(), !c.added.empty() || !c.gone.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Scans, ScanDiffCases,
    ::testing::Values(
        // Port names compare by bytes: ttyUSB10 before ttyUSB9.
        DiffCase{"TwoNewPortsInNameOrder", {}, -2, {"ttyUSB9", "ttyUSB10"}, {},
                 {"ttyUSB10", "ttyUSB9"}, {}, {"ttyUSB10", "ttyUSB9"}, {}},
        DiffCase{"SameSetInAnotherOrderChangesNothing", {"ttyUSB0", "ttyUSB1"}, -2, {"ttyUSB1", "ttyUSB0"}, {},
                 {}, {}, {"ttyUSB0", "ttyUSB1"}, {}},
        DiffCase{"OneGoneOneNew", {"ttyUSB0", "ttyUSB1"}, -2, {"ttyUSB2", "ttyUSB0"}, {},
                 {"ttyUSB2"}, {"ttyUSB1"}, {"ttyUSB0", "ttyUSB2"}, {}},
        DiffCase{"FailedScanLosesEveryPort", {"ttyUSB0", "ttyUSB1"}, -1, {}, {},
                 {}, {"ttyUSB0", "ttyUSB1"}, {}, {}},
        DiffCase{"EmptyScanLosesEveryPort", {"ttyUSB0"}, 0, {}, {}, {}, {"ttyUSB0"}, {}, {}},
        DiffCase{"CountZeroIgnoresTheRecords", {"ttyUSB0"}, 0, {"ttyUSB0"}, {}, {}, {"ttyUSB0"}, {}, {}},
        DiffCase{"DeadLinkOfAPresentPortRenewsIt", {"ttyUSB0", "ttyUSB1"}, -2, {"ttyUSB0", "ttyUSB1"}, {"ttyUSB1"},
                 {"ttyUSB1"}, {"ttyUSB1"}, {"ttyUSB0", "ttyUSB1"}, {}},
        DiffCase{"DeadLinkOfAnAbsentPortIsGoneOnce", {"ttyUSB0", "ttyUSB1"}, -2, {"ttyUSB0"}, {"ttyUSB1"},
                 {}, {"ttyUSB1"}, {"ttyUSB0"}, {}},
        DiffCase{"NameAtAnotherPositionIsRenewed", {"ttyUSB0@1-1.1"}, -2, {"ttyUSB0@1-1.3"}, {},
                 {"ttyUSB0"}, {"ttyUSB0"}, {"ttyUSB0"}, {}},
        DiffCase{"SecondRecordOfANameClashes", {}, -2, {"ttyUSB0@1-1.1", "ttyUSB0@1-1.2"}, {},
                 {"ttyUSB0"}, {}, {"ttyUSB0"}, {"ttyUSB0"}},
        DiffCase{"SecondPortAtAPositionClashes", {}, -2, {"ttyUSB4@1-1.1", "ttyUSB3@1-1.1"}, {},
                 {"ttyUSB3"}, {}, {"ttyUSB3"}, {"ttyUSB4"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ScanDiff, RenumberedPortIsRenewedUnderItsNewNumber) {
    stPortInfo kept = Port("ttyUSB0", "1-1.2");
    kept.nPort = 0;
    stPortInfo fresh = kept;
    fresh.nPort = 1;
    const ScanResult result = ScanDiff({kept}, 1, {fresh}, {});
    ASSERT_EQ(result.gone.size(), 1u);
    ASSERT_EQ(result.added.size(), 1u);
    EXPECT_EQ(result.gone[0].nPort, 0);   // delApp finds the old entry by its number
    EXPECT_EQ(result.added[0].nPort, 1);
}

TEST(DropUnentered, KeepsOnlyRecordsWithAnEntry) {
    std::vector<stPortInfo> kept = Ports({"ttyUSB0", "ttyUSB1", "ttyUSB2"});
    DropUnentered(kept, [](const std::string& name) { return name != "ttyUSB1"; });
    EXPECT_EQ(NamesOf(kept), (Names{"ttyUSB0", "ttyUSB2"}));
}

// --- cycles of a station --------------------------------------------------------

TEST(ScanCycle, PortThatFailsToOpenIsTriedAgainEveryCycle) {
    ScanStation station;
    station.failOpen = {"ttyUSB1"};
    const auto scan = Ports({"ttyUSB0", "ttyUSB1"});
    EXPECT_EQ(NamesOf(station.Cycle(scan).added), (Names{"ttyUSB0", "ttyUSB1"}));
    EXPECT_EQ(NamesOf(station.kept), (Names{"ttyUSB0"}));
    EXPECT_EQ(NamesOf(station.Cycle(scan).added), (Names{"ttyUSB1"}));
    station.failOpen.clear();
    station.Cycle(scan);
    EXPECT_EQ(NamesOf(station.kept), (Names{"ttyUSB0", "ttyUSB1"}));
    EXPECT_TRUE(station.Cycle(scan).added.empty());
}

// The board is unplugged and plugged in again between two scans: the name
// stays, the old descriptor is dead, the entry is made anew once.
TEST(ScanCycle, PortBackUnderItsNameWithADeadLinkIsOpenedAnew) {
    ScanStation station;
    const auto scan = Ports({"ttyUSB0", "ttyUSB1"});
    station.Cycle(scan);
    station.dead = {"ttyUSB1"};
    const ScanResult renewal = station.Cycle(scan);
    EXPECT_EQ(NamesOf(renewal.gone), (Names{"ttyUSB1"}));
    EXPECT_EQ(NamesOf(renewal.added), (Names{"ttyUSB1"}));
    EXPECT_EQ(station.entries.size(), 2u);
    EXPECT_FALSE(station.Cycle(scan).Changed());
    EXPECT_EQ(station.removals, 1);
}

TEST(ScanCycle, FailedScanTearsDownAndTheNextScanEntersAgain) {
    ScanStation station;
    const auto scan = Ports({"ttyUSB0", "ttyUSB1"});
    station.Cycle(scan);
    station.Cycle({}, -1);
    EXPECT_TRUE(station.entries.empty());
    EXPECT_TRUE(station.kept.empty());
    station.Cycle(scan);
    EXPECT_EQ(station.entries.size(), 2u);
    EXPECT_EQ(station.At("1-1.1")->assigned.port, 1);   // numbers come back as they were
}

// --- DUT limit ---------------------------------------------------------------------

TEST(DutLimit, AllowsEntriesBelowTheLimit) {
    const DutLimit limit;
    EXPECT_EQ(limit.Limit(), 18);
    EXPECT_TRUE(limit.Allows(17));
    EXPECT_FALSE(limit.Allows(18));
    EXPECT_FALSE(DutLimit(0).Allows(0));
}

TEST(DutLimit, MessageNamesTheLimit) {
    EXPECT_EQ(DutLimitMessage(18), "Device Error: Dut is out of range(Max 18)");
}

// Two entries allowed, a third port plugged in: one message while it stays,
// an entry once a place is free, and a message again at its next arrival.
TEST(DutLimit, OverLimitPortIsReportedOncePerArrival) {
    ScanStation station({}, 2);
    auto three = Ports({"ttyUSB0", "ttyUSB1", "ttyUSB2"});
    for (int cycle = 0; cycle < 4; ++cycle) station.Cycle(three);
    EXPECT_EQ(station.messages, (Names{"Device Error: Dut is out of range(Max 2)"}));
    EXPECT_EQ(station.entries.count("ttyUSB2"), 0u);

    station.Cycle(Ports({"ttyUSB0", "ttyUSB1"}));    // the refused port is unplugged
    station.Cycle(three);                           // and plugged in again
    EXPECT_EQ(station.messages.size(), 2u);

    const auto two = Ports({"ttyUSB1", "ttyUSB2"});  // ttyUSB0 leaves: room for ttyUSB2
    station.Cycle(two);
    EXPECT_EQ(station.entries.count("ttyUSB2"), 1u);
    station.Cycle(three);                           // now ttyUSB0 is the one refused
    station.Cycle(three);
    EXPECT_EQ(station.messages.size(), 3u);
}

TEST(DutLimit, SecondRefusedPortGetsItsOwnMessage) {
    DutLimit limit(1);
    EXPECT_TRUE(limit.Refuse("ttyUSB1").has_value());
    EXPECT_TRUE(limit.Refuse("ttyUSB2").has_value());
    EXPECT_FALSE(limit.Refuse("ttyUSB1").has_value());
}

} // namespace
