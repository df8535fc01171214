// Whole runs with the engine library loaded by path, as the host program
// loads it. A station without OfflineUICfg.xml runs with the pages'
// defaults and the files its folders offer: the test project has no
// firmware folders, so every DUT must end its run with the missing-image
// failure on its panel, in its result text and in its CSV record, and
// nothing may be written to any chip. A station configured by files only
// (OfflineUICfg.xml, cfg.ini, the project folders) passes.
#include "tests/engine/api/LibraryHost.h"
#include "tests/engine/station/ConfigFiles.h"
#include "tests/engine/station/StationFixture.h"

namespace station {
namespace {

class LibraryStation : public Station {
protected:
    Exports LoadExports() override {
        host_ = std::make_unique<testhost::LibraryHost>();
        if (!host_->Loaded()) return {};
        return *host_;   // its exports
    }
    void TearDown() override {
        Station::TearDown();
        host_.reset();
    }
    std::unique_ptr<testhost::LibraryHost> host_;
};

TEST_F(LibraryStation, WithoutFirmwareImagesEveryDutFailsAndNoChipIsWritten) {
    constexpr int kDuts = 4;
    WriteProject();
    StartBoards(kDuts + 1);
    std::vector<dmwsim::ChipState> before;
    for (int b = 0; b <= kDuts; ++b) before.push_back(boards_->Board(b)->WithChip([](dmwsim::ChipState& c) { return c; }));
    StartEngine(kDuts + 1);
    RunDuts(kDuts);
    ASSERT_FALSE(HasFatalFailure());

    // The pages' defaults give the item table (crystal trim, RSSI, test
    // record): every failed run is recorded.
    const auto rows = CsvRows(Program());
    EXPECT_EQ(rows.size(), static_cast<std::size_t>(kDuts));
    for (const auto& row : rows) EXPECT_EQ(row.count("Result") ? row.at("Result") : "<none>", "Fail");
    for (int p = 0; p < kDuts; ++p) {
        SCOPED_TRACE("DUT port " + std::to_string(p));
        // "Firmware exception" (0xFE) and the UART firmware step's own code (0xFC).
        EXPECT_EQ(Brief(p), "FAIL 0xFE\nFAIL 0xFC\n") << Details(p);
        const std::string results = Results(p);
        EXPECT_NE(results.find("|Error of Get Uart Bin File|"), std::string::npos) << results;
        EXPECT_EQ(ResultEntry(results, "BdAddress"), "") << results;
        EXPECT_EQ(results.find("PASS"), std::string::npos) << results;

        const dmwsim::ChipState chip = boards_->Board(p + 1)->WithChip([](dmwsim::ChipState& c) { return c; });
        EXPECT_TRUE(chip.fw.regions.empty()) << "a download reached the chip";
        EXPECT_TRUE(chip.rf.efuseWrites.empty()) << "the eFuse was written";
        EXPECT_EQ(chip.efuse, before[static_cast<std::size_t>(p + 1)].efuse);
        EXPECT_EQ(chip.nvds, before[static_cast<std::size_t>(p + 1)].nvds);
    }
    // Nor was the reference unit's chip programmed.
    EXPECT_TRUE(boards_->Board(0)->WithChip([](dmwsim::ChipState& c) { return c.fw.regions.empty(); }));
}

// The configuration only as files: OfflineUICfg.xml, cfg.ini [RunConfig] and
// the project folders the pages name.
class FilesStation : public LibraryStation {
protected:
    void WriteProject() override { ASSERT_TRUE(WriteConfiguredProject(Program(), project_, FileConfig{})); }
};

TEST_F(FilesStation, FourDutsPassWithTheConfiguredImagesDataAndAddresses) { FourDutsPassAndHoldTheProject(); }

// A connected DUT shows the order name, the station and the limit lines of
// the configuration.
TEST_F(FilesStation, ConnectedPortsShowTheirLimitLines) {
    WriteProject();
    StartBoards(3);
    StartEngine(3);
    for (int p = 0; p < 2; ++p) {
        SCOPED_TRACE("DUT port " + std::to_string(p));
        const auto details = Panel::Get().Texts("SetDetailText", Key(0, p));
        ASSERT_FALSE(details.empty());
        EXPECT_EQ(details.back(), "XtalTrim: [1598000, 1602000]  MaxXoOffsetChange 12\nRSSI: MinRssi -90\n");
        const auto order = Panel::Get().Texts("SetOrderText", Key(0, p));
        ASSERT_FALSE(order.empty());
        EXPECT_EQ(order.back().rfind("Order Name: ORDER_", 0), 0u) << order.back();
        // The station text; the tester's statistics line replaces it later.
        const auto bottom = Panel::Get().Texts("SetPortBottomInfo", Key(0, p));
        ASSERT_FALSE(bottom.empty());
        EXPECT_EQ(bottom.front(), "SMT");
    }
    // The reference unit's hidden cell shows none.
    EXPECT_TRUE(Panel::Get().Texts("SetDetailText", Key(0, 16)).empty());
}

std::size_t Count(const std::vector<std::string>& texts, const std::string& text) {
    return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text));
}

// Two jigs of two ports behind one reference unit: a start names its jig and
// runs only that jig's DUTs, whose panels reach the host under their own
// keys; a repeat series then takes the jigs in turn.
TEST_F(LibraryStation, TwoJigsStartTheNamedJigAndARepeatSeriesTakesThemInTurn) {
    WriteProject();
    std::ofstream(Program() / "cfg.ini") << "[DeviceNum]\nRefPort=0\nJigMax=2\nPortMax=2\n"
                                             "[Log]\nIsTestContinual=No\nIsAlarm=No\nSaveType=0\n";
    StartBoards(5);
    StartEngine(5);
    auto keys = DeviceKeys();
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(keys, (std::vector<std::uint32_t>{Key(0, 0), Key(0, 1), Key(0, 2), Key(1, 0), Key(1, 1)}));
    const std::vector<std::uint32_t> jig0{Key(0, 0), Key(0, 1)};
    const std::vector<std::uint32_t> jig1{Key(1, 0), Key(1, 1)};
    const auto testings = [](std::uint32_t key) { return Count(Panel::Get().Texts("SetBriefText", key), "TESTING"); };

    // Jig 1, ports 0 and 1: 1 x 2^18 + 3.
    ASSERT_EQ(api_.SetValue("StartTest", std::to_string((1u << 18) | 3u).c_str()), KVX_OK);
    ASSERT_TRUE(Panel::Get().WaitRunsEnded(jig1, 180s)) << "jig 1 did not run";
    for (const std::uint32_t key : jig1) EXPECT_EQ(Panel::Get().Texts("SetBriefText", key).back(), "FAIL 0xFE\nFAIL 0xFC\n");
    for (const std::uint32_t key : jig0) EXPECT_EQ(testings(key), 0u) << "jig 0 ran on a start of jig 1";

    // Two runs: jig 0, then jig 1 again.
    ASSERT_EQ(api_.SetValue("RepeatMax", "2"), KVX_OK);
    ASSERT_EQ(api_.SetValue("RepeatTest", "3"), KVX_OK);
    const auto deadline = std::chrono::steady_clock::now() + 180s;
    while (!(testings(Key(1, 0)) == 2 && Panel::Get().WaitRunsEnded(jig0, 0s) && Panel::Get().WaitRunsEnded(jig1, 0s))) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the series did not run both jigs";
        std::this_thread::sleep_for(20ms);
    }
    for (const std::uint32_t key : jig0) EXPECT_EQ(testings(key), 1u);
    for (const std::uint32_t key : jig1) EXPECT_EQ(testings(key), 2u);
}

// A board plugged in while a run is on takes the next free place of the
// station: the running DUTs keep their keys, entries and runs.
TEST_F(LibraryStation, BoardPluggedDuringARunJoinsBehindTheRunningDuts) {
    WriteProject();
    StartBoards(5);
    ASSERT_TRUE(boards_->Unplug(1));   // its position sorts before the DUTs'
    StartEngine(4);
    const std::vector<std::uint32_t> running{Key(0, 0), Key(0, 1), Key(0, 2)};
    ASSERT_EQ(api_.SetValue("StartTest", "7"), KVX_OK);
    std::string error;
    ASSERT_TRUE(boards_->Plug(1, &error)) << error;
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (DeviceKeys().size() < 5) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the plugged board got no entry";
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(Panel::Get().WaitRunsEnded(running, 180s)) << "a running DUT did not end its run";
    for (std::size_t p = 0; p < running.size(); ++p) {
        SCOPED_TRACE("DUT port " + std::to_string(p));
        EXPECT_EQ(Brief(static_cast<int>(p)), "FAIL 0xFE\nFAIL 0xFC\n") << Details(static_cast<int>(p));
        EXPECT_EQ(Count(Panel::Get().Texts("SetBriefText", running[p]), "READY"), 1u) << "its entry was renewed";
        EXPECT_EQ(Panel::Get().Texts("SetExtraInfo", running[p]).front(), "1|ttyUSB" + std::to_string(p + 2));
    }
    EXPECT_EQ(Panel::Get().Texts("SetExtraInfo", Key(0, 3)).front(), "1|ttyUSB1");
    EXPECT_EQ(Panel::Get().Texts("SetBriefText", Key(0, 3)).front(), "READY");
}

} // namespace
} // namespace station
