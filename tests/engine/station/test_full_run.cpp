// A whole run with the engine library loaded by path, as the host program
// loads it, on a station whose only configuration is the project folder,
// cfg.ini and rsc.ini: the library takes no named firmware images from
// files and no station item table, so every DUT must end its run with the
// missing-image failure on its panel and in its result text, no station's
// results are recorded, and nothing may be written to any chip.
#include "tests/engine/api/LibraryHost.h"
#include "tests/engine/station/StationFixture.h"

namespace station {
namespace {

class LibraryStation : public Station {
protected:
    Exports LoadExports() override {
        host_ = std::make_unique<testhost::LibraryHost>();
        if (!host_->Loaded()) return {};
        return Exports{host_->Init, host_->UnInit, host_->SetCallbackFunction, host_->SetValue, host_->GetDeviceList,
                       host_->GetTestResults};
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

    // Without an item table no station records its results.
    EXPECT_TRUE(CsvRows(Program()).empty());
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

} // namespace
} // namespace station
