// The station a set of boards is set up with, kept in its file: formed in
// position order the first time, read back on the next start, and never
// moving a known position once set up, whatever arrives or goes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ScanStation.h"

using namespace scan_test;
namespace fs = std::filesystem;

namespace {

std::string StationText(const std::vector<std::string>& positions) {
    std::ostringstream text;
    text << "[Station]\r\nCount=" << positions.size() << "\r\n";
    for (std::size_t i = 0; i < positions.size(); ++i) text << "Position" << i << "=" << positions[i] << "\r\n";
    return text.str();
}

class StationFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("zenta-station-file-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path File() const { return dir_ / kStationFileName; }
    void Write(const std::string& text) const { std::ofstream(File(), std::ios::binary) << text; }
    // The positions the file holds, in index order, as the engine reads them.
    std::vector<std::string> Saved() const { return StationMap({}, File()).Positions(); }

    fs::path dir_;
};

struct SetUpCase {
    const char* name;
    StationLayout layout;
    std::optional<std::string> file;           // none: no station file
    std::vector<std::vector<stPortInfo>> scans;
    int fixAfter;                              // a run starts after this scan (-1: none)
    std::vector<Expect> expected;              // the entries after the last scan
    std::vector<std::string> saved;            // the file afterwards
    bool lastScanRenews;                       // the last scan tore down a kept entry
};
void PrintTo(const SetUpCase& c, std::ostream* os) { *os << c.name; }

class StationSetUp : public StationFile, public ::testing::WithParamInterface<SetUpCase> {};

TEST_P(StationSetUp, KeepsThePositionsTheStationIsSetUpWith) {
    const SetUpCase& c = GetParam();
    if (c.file) Write(*c.file);
    ScanStation station;
    station.scanner = DeviceScanner(c.layout, DutLimit::kDefaultLimit, File());
    ScanResult last;
    for (std::size_t i = 0; i < c.scans.size(); ++i) {
        last = station.Cycle(c.scans[i]);
        ASSERT_TRUE(station.KeysDistinct());
        if (static_cast<int>(i) == c.fixAfter) station.scanner.FixStation();
    }
    EXPECT_EQ(!last.gone.empty(), c.lastScanRenews);
    station.ExpectEntries(c.expected);
    EXPECT_EQ(Saved(), c.saved);
}

const StationLayout kRefFirst{1, 16, 0};

INSTANTIATE_TEST_SUITE_P(
    Cases, StationSetUp,
    ::testing::Values(
        // First time: the boards seen form the station in position order.
        SetUpCase{"FirstTimeInPositionOrder", kRefFirst, std::nullopt, {Hub({10, 2, 9})}, -1,
                  {{"1-1.2", 0, 16, 0}, {"1-1.9", 0, 0, 1}, {"1-1.10", 0, 1, 1}},
                  {"1-1.2", "1-1.9", "1-1.10"}, false},
        // Reference board unplugged at start: no DUT takes its place.
        SetUpCase{"ReferenceMissingAtStart", kRefFirst, StationText({"1-1.1", "1-1.2", "1-1.3"}), {Hub({2, 3})}, -1,
                  {{"1-1.2", 0, 0, 1}, {"1-1.3", 0, 1, 1}}, {"1-1.1", "1-1.2", "1-1.3"}, false},
        // ... plugged later: it takes its own place and no DUT is renewed.
        SetUpCase{"ReferencePluggedLate", kRefFirst, StationText({"1-1.1", "1-1.2", "1-1.3"}),
                  {Hub({2, 3}), Hub({1, 2, 3})}, -1,
                  {{"1-1.1", 0, 16, 0}, {"1-1.2", 0, 0, 1}, {"1-1.3", 0, 1, 1}}, {"1-1.1", "1-1.2", "1-1.3"},
                  false},
        // A position never seen, sorting first, joins after the known ones.
        SetUpCase{"NewPositionOnASetUpStation", kRefFirst, StationText({"1-1.5", "1-1.6"}), {Hub({5, 6}), Hub({1, 5, 6})},
                  -1, {{"1-1.5", 0, 16, 0}, {"1-1.6", 0, 0, 1}, {"1-1.1", 0, 1, 1}}, {"1-1.5", "1-1.6", "1-1.1"},
                  false},
        // Being set up, a run starts: from then on nobody moves.
        SetUpCase{"NewPositionWhileARunIsOn", kRefFirst, std::nullopt, {Hub({5, 6, 7}), Hub({1, 5, 6, 7})}, 0,
                  {{"1-1.5", 0, 16, 0}, {"1-1.6", 0, 0, 1}, {"1-1.7", 0, 1, 1}, {"1-1.1", 0, 2, 1}},
                  {"1-1.5", "1-1.6", "1-1.7", "1-1.1"}, false},
        // Before any run a station being set up still sorts.
        SetUpCase{"NewPositionBeforeAnyRun", kRefFirst, std::nullopt, {Hub({5, 6}), Hub({1, 5, 6})}, -1,
                  {{"1-1.1", 0, 16, 0}, {"1-1.5", 0, 0, 1}, {"1-1.6", 0, 1, 1}}, {"1-1.1", "1-1.5", "1-1.6"}, true},
        // Count=0 sets the station up anew.
        SetUpCase{"CountZeroSetsUpAnew", kRefFirst, std::string("[Station]\r\nCount=0\r\nPosition0=1-1.9\r\n"),
                  {Hub({9, 3})}, -1, {{"1-1.3", 0, 16, 0}, {"1-1.9", 0, 0, 1}}, {"1-1.3", "1-1.9"}, false},
        // Empty and repeated entries of a hand-edited file are passed over.
        SetUpCase{"DamagedEntriesPassedOver", kRefFirst,
                  std::string("[Station]\r\nCount=4\r\nPosition0=1-1.4\r\nPosition1=\r\nPosition2=1-1.4\r\n"
                              "Position3=1-1.2\r\n"),
                  {Hub({2, 4})}, -1, {{"1-1.4", 0, 16, 0}, {"1-1.2", 0, 0, 1}}, {"1-1.4", "1-1.2"}, false},
        // Two jigs of two ports: DUTs fill jig 0, then jig 1.
        SetUpCase{"TwoJigs", {2, 2, 0}, StationText({"1-1.1", "1-1.2", "1-1.3", "1-1.4", "1-1.5"}),
                  {Hub({5, 4, 3, 2, 1})}, -1,
                  {{"1-1.1", 0, 2, 0}, {"1-1.2", 0, 0, 1}, {"1-1.3", 0, 1, 1}, {"1-1.4", 1, 0, 1}, {"1-1.5", 1, 1, 1}},
                  {"1-1.1", "1-1.2", "1-1.3", "1-1.4", "1-1.5"}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(StationFile, ReferencePositionNamesTheBoardToPlug) {
    Write(StationText({"1-1.7", "1-1.8"}));
    EXPECT_EQ(StationMap({1, 16, 1}, File()).ReferencePosition(), "1-1.8");
    EXPECT_EQ(StationMap({1, 16, 2}, File()).ReferencePosition(), std::nullopt);
    EXPECT_EQ(StationMap({1, 16, -1}, File()).ReferencePosition(), std::nullopt);
    EXPECT_TRUE(StationMap({}, File()).Fixed());
    EXPECT_FALSE(StationMap({}, dir_ / "none.ini").Fixed());
}

// Boards moved through many places do not grow the station without end.
TEST_F(StationFile, StationStopsGrowingAtItsLimit) {
    StationMap map({}, File());
    std::vector<stPortInfo> ports;
    for (std::size_t i = 0; i < StationMap::kMaxPositions + 5; ++i)
        ports.push_back(Port("ttyUSB" + std::to_string(i), "3-" + std::to_string(i)));
    EXPECT_TRUE(map.Learn(ports));
    EXPECT_EQ(map.Size(), StationMap::kMaxPositions);
    EXPECT_FALSE(map.Assign(ports.back()).has_value());
    EXPECT_EQ(Saved().size(), StationMap::kMaxPositions);
}

} // namespace
