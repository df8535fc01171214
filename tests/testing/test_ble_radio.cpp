// The crystal trim and the RSSI check of the chip's tester against the
// simulated board: what the steps send, what they decide and record.
#include <gtest/gtest.h>

#include <future>
#include <set>
#include <stop_token>

#include "tests/testing/BleSimFixture.h"
#include "testing/TestErrorCode.h"

namespace ble_test {
namespace {

using dmwsim::ChipState;
using dmwsim::XtalSample;

constexpr std::uint32_t kNominal = 1600000;

struct TrimCase {
    const char* name;
    std::vector<XtalSample> samples;
    std::uint16_t repeatNum;
    std::uint16_t repeatOffset;
    bool firstTrim;           // no crystal value in the DUT's eFuse yet
    std::uint16_t efuseXo;    // the DUT's eFuse crystal value otherwise
    bool testerFlag;
    bool pass;
    const char* detail;       // the item's detail line
    const char* xoOffset;     // result value "XO_Offset"
    std::size_t samplesTaken;
    friend void PrintTo(const TrimCase& c, std::ostream* os) { *os << c.name; }
};

class CrystalTrim : public BleOnSimulator, public ::testing::WithParamInterface<TrimCase> {};

TEST_P(CrystalTrim, DecidesOnTheSamplesOfTheDut) {
    const TrimCase& c = GetParam();
    settings.xtalLimit = 100;
    settings.xtalGpio = 20;   // group 1, pin 4
    settings.xtalRepeatNum = c.repeatNum;
    settings.xtalRepeatOffset = c.repeatOffset;
    settings.testerFlag = c.testerFlag;
    settings.maxXoChange = 12;
    Chip([&](ChipState& chip) { chip.xtalSamples = c.samples; });
    BleTester& t = Tester();
    t.m_bNoXtal = c.firstTrim;
    t.m_nXtal = c.efuseXo;

    ASSERT_TRUE(t.StartXtalPwm());   // this tester's own event stands for the relay
    EXPECT_EQ(t.XTALTrim(), c.pass);

    EXPECT_NE(Details().find(c.detail), std::string::npos) << Details();
    EXPECT_EQ(Text("XtalTrim"), c.pass ? "Pass" : "Fail");
    EXPECT_EQ(Text("XO_Offset"), c.xoOffset);
    EXPECT_EQ(Codes(), c.pass ? std::vector<std::uint16_t>{} : std::vector<std::uint16_t>{kErrXtalTrim});
    const auto pins = Chip([](ChipState& chip) { return chip.rf.xtalPins; });
    EXPECT_EQ(pins.size(), c.samplesTaken);
    for (const auto& pin : pins) EXPECT_EQ(pin, (std::array<std::uint8_t, 2>{1, 4}));
    EXPECT_TRUE(Chip([](ChipState& chip) { return chip.pwmRunning; }));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CrystalTrim,
    ::testing::Values(
        TrimCase{"consistent samples are averaged", {{0x100, kNominal}, {0x102, kNominal}, {0x105, kNominal}}, 3, 5,
                 false, 0x100, false, true, "XtalTrim=Pass, 1600000", "0x102", 3},
        TrimCase{"a spread above the offset fails after a second measurement",
                 {{0x100, kNominal}, {0x102, kNominal}, {0x105, kNominal}}, 3, 4, false, 0x100, false, false,
                 "XtalTrim=Fail, 1600000", "0x105", 6},
        TrimCase{"a first trim drops the attempt at a sample outside the window", {{0x100, kNominal + 101}}, 3, 5,
                 true, 0, false, false, "XtalTrim=Fail, 1600101", "0x100", 2},
        TrimCase{"the window includes both ends", {{0x0F0, kNominal - 100}, {0x0F2, kNominal + 100}}, 2, 2, true, 0,
                 false, true, "XtalTrim=Pass, 1600100", "0x0f1", 2},
        TrimCase{"a DUT with an eFuse value accepts samples outside the window", {{0x104, kNominal + 5000}}, 2, 0,
                 false, 0x100, false, true, "XtalTrim=Pass, 1605000", "0x104", 2},
        TrimCase{"a change of Sys MaxXoChange passes", {{0x10C, kNominal}}, 1, 0, false, 0x100, false, true,
                 "XtalTrim=Pass", "0x10c", 1},
        TrimCase{"one more fails with both values", {{0x10D, kNominal}}, 1, 0, false, 0x100, false, false,
                 "XtalTrim=Fail, 10d, 100", "0x10d", 1},
        TrimCase{"the tester flag passes any change", {{0x1F0, kNominal}}, 1, 0, false, 0x100, true, true,
                 "XtalTrim=Pass", "0x1f0", 1},
        TrimCase{"a first trim passes whatever the value", {{0x1F0, kNominal}}, 1, 0, true, 0x100, false, true,
                 "XtalTrim=Pass", "0x1f0", 1},
        TrimCase{"no sample to take fails", {{0x100, kNominal}}, 0, 0, false, 0x100, false, false,
                 "XtalTrim=Fail, 0", "0x000", 0}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST_F(BleOnSimulator, CrystalTrimKeepsTheRegisterWordOnlyWhenMeasured) {
    settings.xtalLimit = 100;
    settings.xtalRepeatNum = 2;
    Chip([](ChipState& chip) { chip.xtalSamples = {{0x123, kNominal}}; });
    BleTester& t = Tester();
    t.m_bNoXtal = true;
    ASSERT_TRUE(t.StartXtalPwm());
    ASSERT_TRUE(t.XTALTrim());
    EXPECT_EQ(t.m_nXtalFreq, 0x123u << 10);

    // A failed measurement leaves the word of the last good trim.
    Chip([](ChipState& chip) { chip.xtalSamples = {{0x1AA, kNominal + 500}}; });
    ASSERT_TRUE(t.StartXtalPwm());
    EXPECT_FALSE(t.XTALTrim());
    EXPECT_EQ(t.m_nXtalFreq, 0x123u << 10);
    t.ResetTestInfo();
    EXPECT_EQ(t.m_nXtalFreq, 0u);
}

TEST_F(BleOnSimulator, CrystalTrimWithoutThePwmEventFailsWithoutARequest) {
    settings.xtalRepeatNum = 3;
    BleTester& t = Tester();
    t.m_nXtal = 0x0AB;
    EXPECT_FALSE(t.XTALTrim());   // waits the full relay time
    EXPECT_NE(Details().find("Wait for PWM Fail"), std::string::npos);
    EXPECT_EQ(Text("WaitforPWM"), "Fail");
    EXPECT_EQ(Text("XtalTrim"), "Fail");
    EXPECT_EQ(Text("Efuse_XO"), "0x0ab");
    EXPECT_EQ(Text("SystickCnt"), "0");
    EXPECT_EQ(board->ReceivedCount(0x0202), 0u);
    EXPECT_EQ(Codes(), std::vector<std::uint16_t>{kErrXtalTrim});
}

struct RssiCase {
    const char* name;
    std::int8_t received;
    std::int16_t limit;
    bool pass;
    const char* detail;
    friend void PrintTo(const RssiCase& c, std::ostream* os) { *os << c.name; }
};

class RssiCheck : public BleOnSimulator, public ::testing::WithParamInterface<RssiCase> {};

TEST_P(RssiCheck, ComparesTheReceivedStrengthWithTheLimit) {
    const RssiCase& c = GetParam();
    settings.rssiLimit = c.limit;
    Chip([&](ChipState& chip) { chip.rssi = c.received; });
    BleTester& t = Tester();
    ASSERT_TRUE(t.StartRssiBroadcast());
    EXPECT_EQ(t.RSSI(), c.pass);
    EXPECT_EQ(t.m_nRssi, c.received);
    EXPECT_NE(Details().find(c.detail), std::string::npos) << Details();
    EXPECT_EQ(Text("RSSI"), c.pass ? "Pass" : "Fail");
    EXPECT_EQ(Text("RSSIValue"), std::to_string(c.received));
    EXPECT_EQ(Codes(), c.pass ? std::vector<std::uint16_t>{} : std::vector<std::uint16_t>{kErrRssi});
    if (!c.pass) {
        EXPECT_NE(log.All().find("RSSI Cal:" + std::to_string(c.received)), std::string::npos);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RssiCheck,
                         ::testing::Values(RssiCase{"equal", -60, -60, true, "RSSI=Pass, -60"},
                                           RssiCase{"below", -61, -60, false, "RSSI=Fail, -61"},
                                           RssiCase{"most negative", -128, -127, false, "RSSI=Fail, -128"},
                                           RssiCase{"strong", 5, -90, true, "RSSI=Pass, 5"}),
                         [](const auto& info) {
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (ch == ' ') ch = '_';
                             return name;
                         });

TEST_F(BleOnSimulator, BroadcastValueIsFreshUpperCaseAndWhatTheDutIsAskedFor) {
    settings.rssiLimit = -90;
    BleTester& t = Tester();
    std::set<std::array<std::uint8_t, 6>> seen;
    for (int run = 0; run < 40; ++run) {
        ASSERT_TRUE(t.StartRssiBroadcast());
        const auto value = BleTester::BroadcastValue();
        for (std::uint8_t b : value) EXPECT_NE(b, 255);
        seen.insert(value);
    }
    // Runs started within the same second still get their own value.
    EXPECT_EQ(seen.size(), 40u);

    ASSERT_TRUE(t.RSSI());
    const auto value = BleTester::BroadcastValue();
    const auto requests = Chip([](ChipState& chip) { return chip.rf.rssiRequests; });
    EXPECT_EQ(requests.back(), value);
    const std::string text = Text("BroadcastValue");
    ASSERT_EQ(text.size(), 17u);
    for (char ch : text) EXPECT_FALSE(std::islower(static_cast<unsigned char>(ch))) << text;
    char first[3];
    std::snprintf(first, sizeof first, "%02X", value[0]);
    EXPECT_EQ(text.substr(0, 2), first);
}

TEST_F(BleOnSimulator, RssiWithoutTheBroadcastEventFailsWithoutARequest) {
    BleTester& t = Tester();
    EXPECT_FALSE(t.RSSI());   // waits the full relay time
    EXPECT_NE(Details().find("Wait for Broadcast Signal Fail!"), std::string::npos);
    EXPECT_EQ(Text("WaitforBroadcast"), "Fail");
    EXPECT_NE(Text("BroadcastValue"), "<none>");
    EXPECT_EQ(Text("RSSIValue"), "0");
    EXPECT_EQ(board->ReceivedCount(0x0201), 0u);
    EXPECT_EQ(Codes(), std::vector<std::uint16_t>{kErrRssi});
}

// The reference unit's signal never comes, and the run is stopped during the
// wait for it (the host's stop, or the stop token of the port's worker on a
// removal or shut-down): the step ends at once, failed, without a request.
struct StoppedWaitCase {
    const char* name;
    bool rssi;
    bool byToken;
    friend void PrintTo(const StoppedWaitCase& c, std::ostream* os) { *os << c.name; }
};

class StoppedWait : public BleOnSimulator, public ::testing::WithParamInterface<StoppedWaitCase> {};

TEST_P(StoppedWait, SignalWaitEndsAtOnce) {
    const StoppedWaitCase& c = GetParam();
    BleTester& t = Tester();
    std::stop_source source;
    t.SetStopToken(source.get_token());
    auto step = std::async(std::launch::async, [&] { return c.rssi ? t.RSSI() : t.XTALTrim(); });
    // Still waiting: the signal's time-out is 10 s.
    ASSERT_EQ(step.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    if (c.byToken)
        source.request_stop();
    else
        t.StopTest();
    ASSERT_EQ(step.wait_for(std::chrono::seconds(2)), std::future_status::ready) << "the wait went on after the stop";
    EXPECT_FALSE(step.get());
    EXPECT_EQ(board->ReceivedCount(c.rssi ? 0x0201 : 0x0202), 0u);
    EXPECT_EQ(Codes(), std::vector<std::uint16_t>{c.rssi ? kErrRssi : kErrXtalTrim});
}

INSTANTIATE_TEST_SUITE_P(Cases, StoppedWait,
                         ::testing::Values(StoppedWaitCase{"CrystalTrimByStopTest", false, false},
                                           StoppedWaitCase{"CrystalTrimByStopToken", false, true},
                                           StoppedWaitCase{"RssiByStopTest", true, false},
                                           StoppedWaitCase{"RssiByStopToken", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace ble_test
