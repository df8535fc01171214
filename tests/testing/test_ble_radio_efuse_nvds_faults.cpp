// Faults of the simulated chip that the radio, eFuse and NVDS steps must
// report: each with the error code of the run and the reason shown.
#include <gtest/gtest.h>

#include <functional>

#include "tests/testing/BleSimFixture.h"
#include "testing/TestErrorCode.h"

namespace ble_test {
namespace {

using dmwsim::ChipState;

struct FaultCase {
    const char* name;
    std::function<void(ChipState&)> fault;
    std::function<bool(BleTester&)> step;
    std::vector<std::uint16_t> codes;
    const char* reason;   // in the detail lines or the log
    friend void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }
};

const std::string kItems =
    "{\"ROM_Parameters\":[{\"id\":\"0x0010\",\"length\":2,\"type\":\"t\",\"value\":\"1234\",\"format\":\"hex\"}]}";

bool Trim(BleTester& t) { return t.StartXtalPwm() && t.XTALTrim(); }
bool Rssi(BleTester& t) { return t.StartRssiBroadcast() && t.RSSI(); }
bool Record(BleTester& t) { return t.TestRecord(); }

class ChipFaults : public BleOnSimulator, public ::testing::WithParamInterface<FaultCase> {
protected:
    void SetUp() override {
        BleOnSimulator::SetUp();
        settings.xtalLimit = 100;
        settings.xtalRepeatNum = 2;
        settings.rssiLimit = -70;
        settings.macKeyEnable = true;
        settings.nvdsPages = 4;
        WriteText("NVDS/items.json", kItems);
        // The test firmware runs on the chip, as it does by the test record.
        Chip([](ChipState& chip) { chip.online = dmwsim::OnlineStatus::FirmwareRuns; });
    }
};

TEST_P(ChipFaults, ReportCodeAndReason) {
    const FaultCase& c = GetParam();
    Chip([&](ChipState& chip) {
        chip.efuse[298] = chip.efuse[299] = 0;   // not trimmed, no BD address yet
        chip.xtalSamples = {{0x120, 1600000}};
        chip.rssi = -60;
        c.fault(chip);
    });
    BleTester& t = Tester();
    t.m_byEfuse[0] = Chip([](ChipState& chip) { return chip.efuse; });   // the chip identified at the start
    t.m_bNoXtal = true;
    t.m_strBdAddr = "12:34:56:78:9A:BC";
    t.m_nXtalFreq = 0x120u << 10;

    EXPECT_FALSE(c.step(t));
    EXPECT_EQ(Codes(), c.codes);
    const std::string shown = Details() + log.All();
    EXPECT_NE(shown.find(c.reason), std::string::npos) << shown;
    // No erase ran: only the step that failed gives its reason.
    EXPECT_EQ(shown.find("Erase Flash Error/"), std::string::npos) << shown;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChipFaults,
    ::testing::Values(
        FaultCase{"crystal_sample_outside_the_window",
                  [](ChipState& chip) { chip.xtalSamples = {{0x120, 1600000 + 101}}; }, Trim, {kErrXtalTrim},
                  "XtalTrim=Fail, 1600101"},
        FaultCase{"crystal_change_too_large",
                  [](ChipState& chip) { chip.xtalSamples = {{0x1A0, 1600000}}; },
                  [](BleTester& t) {
                      t.m_bNoXtal = false;
                      t.m_nXtal = 0x100;
                      return Trim(t);
                  },
                  {kErrXtalTrim}, "XtalTrim=Fail, 1a0, 100"},
        FaultCase{"rssi_below_the_limit", [](ChipState& chip) { chip.rssi = -80; }, Rssi, {kErrRssi},
                  "RSSI=Fail, -80"},
        FaultCase{"efuse_read_back_differs", [](ChipState& chip) { chip.rf.efuseDeadBits[293] = 0x10; }, Record,
                  {kErrTestRecord}, "Product_info Error/"},
        FaultCase{"nvds_read_back_differs", [](ChipState& chip) { chip.rf.nvdsCorruptOnRead = {0x0010}; }, Record,
                  {kErrNvdsItems, kErrTestRecord}, "Nvds Error/"},
        FaultCase{"bad_nvds_file", [](ChipState&) {},
                  [](BleTester& t) {
                      std::ofstream(t.StepSettings().programDir / "NVDS" / "items.json")
                          << "{\"ROM_Parameters\":[{\"id\":\"0x10\",\"length\":\"2\"}]}";
                      return t.JsonRW();
                  },
                  {kErrNvdsItems}, "Read NVDS File Param Error"}),
    [](const auto& info) { return std::string(info.param.name); });

// The same run without a fault puts the composed eFuse and the NVDS items
// into the chip.
TEST_F(ChipFaults, SoundChipGetsItsEfuseAndNvds) {
    Chip([](ChipState& chip) { chip.efuse[298] = chip.efuse[299] = 0; });
    BleTester& t = Tester();
    t.m_byEfuse[0] = Chip([](ChipState& chip) { return chip.efuse; });
    t.m_strBdAddr = "12:34:56:78:9A:BC";
    t.m_nXtalFreq = 0x120u << 10;
    ASSERT_TRUE(t.TestRecord()) << Details();
    const auto chip = Chip([](ChipState& c) { return std::pair{c.efuse, c.nvds}; });
    const Bytes production{0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12, 0x20, 0x01};
    EXPECT_EQ(Bytes(chip.first.begin() + 292, chip.first.begin() + 300), production);
    EXPECT_EQ(Bytes(chip.first.begin() + 52, chip.first.begin() + 60), production);
    EXPECT_EQ(chip.second.at(0x0010), (Bytes{0x34, 0x12}));
    EXPECT_EQ(chip.second.at(BleTester::kXtalNvdsTag), (Bytes{0x00, 0x80, 0x04, 0x00}));
}

} // namespace
} // namespace ble_test
