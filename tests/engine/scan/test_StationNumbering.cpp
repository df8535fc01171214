// Ports numbered by their physical position: order of positions, keys that
// survive unplugging, the reference unit, admission and the station layout.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ScanStation.h"

using namespace scan_test;

namespace {

struct OrderCase {
    const char* before;
    const char* after;
};

class PositionOrder : public ::testing::TestWithParam<OrderCase> {};

TEST_P(PositionOrder, ComesFirst) {
    EXPECT_TRUE(PositionLess(GetParam().before, GetParam().after));
    EXPECT_FALSE(PositionLess(GetParam().after, GetParam().before));
}

INSTANTIATE_TEST_SUITE_P(Positions, PositionOrder,
                         ::testing::Values(OrderCase{"1-1.9", "1-1.10"}, OrderCase{"2-1", "10-1"},
                                           OrderCase{"1-1.2:1.0", "1-1.2:1.1"}, OrderCase{"1-1", "1-1.1"},
                                           OrderCase{"1-1.9:1.0", "1-1.10:1.0"},
                                           OrderCase{"1-1.02", "1-1.2"},   // same value: by bytes
                                           OrderCase{"1-1.99999999999999999999", "1-1.100000000000000000000"}));

TEST(PositionOrder, EqualPositionsAreNotLess) { EXPECT_FALSE(PositionLess("1-1.2", "1-1.2")); }

TEST(PositionOf, PortWithoutAUsbPathTakesItsName) {
    EXPECT_EQ(PositionOf(Port("ttyUSB0")), "ttyUSB0");
    EXPECT_EQ(PositionOf(Port("ttyUSB0", "1-1.2:1.0")), "1-1.2:1.0");
}

// --- the station's numbers -------------------------------------------------------

struct NumberingCase {
    const char* name;
    StationLayout layout;
    std::vector<std::vector<stPortInfo>> scans;   // one cycle each
    std::vector<Expect> expected;                 // the entries after the last cycle
};
void PrintTo(const NumberingCase& c, std::ostream* os) { *os << c.name; }

const std::vector<Expect> kThreeDuts = {{"1-1.2", 0, 0, 1, true}, {"1-1.9", 0, 1, 1, true},
                                        {"1-1.10", 0, 2, 1, true}};

class StationNumbering : public ::testing::TestWithParam<NumberingCase> {};

TEST_P(StationNumbering, GivesEachPositionItsKey) {
    const NumberingCase& c = GetParam();
    ScanStation station(c.layout);
    for (const auto& scan : c.scans) {
        station.Cycle(scan);
        ASSERT_TRUE(station.KeysDistinct());
    }
    station.ExpectEntries(c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Stations, StationNumbering,
    ::testing::Values(
        NumberingCase{"AllAtOnce", {}, {Hub({10, 2, 9})}, kThreeDuts},
        NumberingCase{"OneByOneInPositionOrder", {}, {Hub({2}), Hub({2, 9}), Hub({2, 9, 10})}, kThreeDuts},
        NumberingCase{"OneByOneBackwards", {}, {Hub({10}), Hub({10, 9}), Hub({10, 9, 2})}, kThreeDuts},
        NumberingCase{"MiddleOneUnpluggedAndBack", {}, {Hub({2, 9, 10}), Hub({2, 10}), Hub({2, 9, 10})},
                      kThreeDuts},
        NumberingCase{"UnpluggedPortKeepsNoEntry", {}, {Hub({2, 9, 10}), Hub({2, 10})},
                      {{"1-1.2", 0, 0, 1, true}, {"1-1.10", 0, 2, 1, true}}},
        NumberingCase{"ReferenceFirst", {1, 16, 0}, {Hub({2, 9, 10})},
                      {{"1-1.2", 0, 16, 0, false}, {"1-1.9", 0, 0, 1, true}, {"1-1.10", 0, 1, 1, true}}},
        NumberingCase{"ReferenceInTheMiddle", {1, 16, 1}, {Hub({10, 9, 2})},
                      {{"1-1.2", 0, 0, 1, true}, {"1-1.9", 0, 16, 0, false}, {"1-1.10", 0, 1, 1, true}}},
        NumberingCase{"ReferenceNotYetPlugged", {1, 16, 3}, {Hub({2, 9, 10})}, kThreeDuts},
        NumberingCase{"ReferenceMovesWhenAPositionBeforeItAppears", {1, 16, 0}, {Hub({9, 10}), Hub({2, 9, 10})},
                      {{"1-1.2", 0, 16, 0, false}, {"1-1.9", 0, 0, 1, true}, {"1-1.10", 0, 1, 1, true}}},
        NumberingCase{"JigsFillPortByPort", {2, 2, -1}, {Hub({1, 2, 3, 4})},
                      {{"1-1.1", 0, 0, 1, true}, {"1-1.2", 0, 1, 1, true}, {"1-1.3", 1, 0, 1, true},
                       {"1-1.4", 1, 1, 1, true}}},
        NumberingCase{"PortsBeyondTheStationAreNotAdmitted", {1, 2, 0}, {Hub({1, 2, 3, 4})},
                      {{"1-1.1", 0, 2, 0, false}, {"1-1.2", 0, 0, 1, true}, {"1-1.3", 0, 1, 1, true},
                       {"1-1.4", 1, 0, 1, false}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A port away and back under another terminal name keeps its key, and the
// ports that stayed are not touched.
TEST(StationNumbering, ReplugKeepsTheKeyAndLeavesTheOthersAlone) {
    ScanStation station;
    station.Cycle(Hub({2, 9, 10}));
    const int removalsBefore = station.removals;
    station.Cycle(Hub({2, 10}));
    auto back = Hub({2, 10});
    back.push_back(Port("ttyUSB40", "1-1.9"));
    const ScanResult result = station.Cycle(back);
    EXPECT_TRUE(result.gone.empty());
    ASSERT_EQ(result.added.size(), 1u);
    EXPECT_EQ(result.added[0].nPort, 1);
    EXPECT_EQ(station.removals, removalsBefore + 1);   // only the unplugged one
}

// A position seen for the first time before the known ones moves them up:
// their entries are renewed so that the new port's key is free.
TEST(StationNumbering, NewPositionFirstRenewsThePortsBehindIt) {
    ScanStation station;
    station.Cycle(Hub({9, 10}));
    const ScanResult result = station.Cycle(Hub({2, 9, 10}));
    EXPECT_EQ(result.gone.size(), 2u);
    EXPECT_EQ(result.added.size(), 3u);
    EXPECT_TRUE(station.KeysDistinct());
    // A position behind the known ones moves nobody.
    const ScanResult appended = station.Cycle(Hub({2, 9, 10, 11}));
    EXPECT_TRUE(appended.gone.empty());
    EXPECT_EQ(appended.added.size(), 1u);
}

TEST(StationMap, UnknownPositionHasNoAssignment) {
    StationMap map;
    map.Learn({Port("ttyUSB0", "1-1.1")});
    EXPECT_FALSE(map.Assign(Port("ttyUSB1", "1-1.2")).has_value());
    EXPECT_EQ(map.Assign(Port("ttyUSB7", "1-1.1"))->port, 0);   // the position counts, not the name
}

TEST(StationMap, ReferenceUnitTakesStateFourAndTheFront) {
    StationMap map({1, 16, 0});
    map.Learn({Port("ttyUSB0", "1-1.1")});
    const auto assigned = map.Assign(Port("ttyUSB0", "1-1.1"));
    ASSERT_TRUE(assigned.has_value());
    EXPECT_TRUE(assigned->reference);
    EXPECT_EQ(assigned->state, 4);
}

// --- cfg.ini [DeviceNum] ---------------------------------------------------------------

struct LayoutCase {
    const char* name;
    const char* section;   // text of the file
    int jigMax;
    int portMax;
    int refPort;
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class StationLayoutFile : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(StationLayoutFile, ReadsDeviceNum) {
    const auto file = std::filesystem::path(ZENTA_TEST_BINARY_DIR) / (std::string(GetParam().name) + ".ini");
    std::ofstream(file, std::ios::binary) << GetParam().section;
    const StationLayout layout = ReadStationLayout(file);
    EXPECT_EQ(layout.jigMax, GetParam().jigMax);
    EXPECT_EQ(layout.portMax, GetParam().portMax);
    EXPECT_EQ(layout.refPort, GetParam().refPort);
    std::filesystem::remove(file);
}

INSTANTIATE_TEST_SUITE_P(
    Files, StationLayoutFile,
    ::testing::Values(LayoutCase{"Missing", "", 1, 16, -1},
                      LayoutCase{"Set", "[DeviceNum]\r\nJigMax=2\r\nPortMax=8\r\nRefPort=0\r\n", 2, 8, 0},
                      LayoutCase{"EighteenPortsAJig", "[DeviceNum]\r\nPortMax=18\r\n", 1, 18, -1},
                      LayoutCase{"OutOfRange", "[DeviceNum]\r\nJigMax=0\r\nPortMax=19\r\nRefPort=-5\r\n", 1, 16, -1},
                      LayoutCase{"NotNumbers", "[DeviceNum]\r\nJigMax=x\r\nPortMax=\r\nRefPort=none\r\n", 1, 16, -1}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
