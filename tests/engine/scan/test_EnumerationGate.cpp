// When a device-manager round walks the device tree again and when it may
// reuse the last walk.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ScanStation.h"

using namespace scan_test;

namespace {

using Listing = std::optional<std::vector<std::string>>;

// One round as the device manager sees it; walkResult is what the walk
// would return this round.
struct Step {
    Listing listing;
    bool linkLost = false;
    int walkResult = 1;
    bool walks;          // expected: the walk ran
    int count;           // expected: the round's count
};

struct GateCase {
    const char* name;
    std::vector<Step> steps;
};
void PrintTo(const GateCase& c, std::ostream* os) { *os << c.name; }

const Listing kA = std::vector<std::string>{"tty0", "ttyUSB0"};
const Listing kB = std::vector<std::string>{"tty0", "ttyUSB0", "ttyUSB1"};
const Listing kUnreadable = std::nullopt;

// Rounds after the first change settle before the gate trusts its walk.
std::vector<Step> Settled(const Listing& listing, int count) {
    std::vector<Step> steps;
    for (int i = 0; i <= EnumerationGate::kSettleRounds; ++i) steps.push_back({listing, false, count, true, count});
    return steps;
}

std::vector<Step> Join(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Gate : public ::testing::TestWithParam<GateCase> {};

TEST_P(Gate, WalksOnlyWhenTheLastWalkCannotStand) {
    EnumerationGate gate;
    int round = 0;
    for (const Step& step : GetParam().steps) {
        bool walked = false;
        std::vector<stPortInfo> scan;
        const int count = gate.Round(step.listing, step.linkLost, [&](std::vector<stPortInfo>& out) {
            walked = true;
            for (int i = 0; i < step.walkResult; ++i) out.push_back(Port("ttyUSB" + std::to_string(i)));
            return step.walkResult;
        }, scan);
        EXPECT_EQ(walked, step.walks) << "round " << round;
        EXPECT_EQ(count, step.count) << "round " << round;
        EXPECT_EQ(scan.size(), static_cast<std::size_t>(std::max(count, 0))) << "round " << round;
        ++round;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Rounds, Gate,
    ::testing::Values(
        GateCase{"SameListingReusesTheWalk", Join(Settled(kA, 1), {{kA, false, 9, false, 1}, {kA, false, 9, false, 1}})},
        GateCase{"NewNameWalksAgain", Join(Settled(kA, 1), {{kB, false, 2, true, 2}})},
        GateCase{"LostLinkWalksAgain", Join(Settled(kA, 1), {{kA, true, 0, true, 0}})},
        GateCase{"UnreadableListingWalksEveryRound",
                 {{kUnreadable, false, 1, true, 1}, {kUnreadable, false, 1, true, 1}, {kUnreadable, false, 1, true, 1}}},
        GateCase{"FailedWalkIsNotReused",
                 Join(Settled(kA, 1), {{kB, false, -1, true, -1}, {kB, false, 2, true, 2}})},
        GateCase{"NameBeforeItsDeviceIsFoundWhileSettling",
                 {{kB, false, 1, true, 1}, {kB, false, 2, true, 2}, {kB, false, 2, true, 2}, {kB, false, 9, false, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Gate, WalksAgainAfterItsRefreshRounds) {
    EnumerationGate gate;
    int walks = 0;
    const auto walk = [&](std::vector<stPortInfo>&) {
        ++walks;
        return 0;
    };
    std::vector<stPortInfo> scan;
    for (int i = 0; i <= EnumerationGate::kSettleRounds; ++i) gate.Round(kA, false, walk, scan);
    ASSERT_EQ(walks, EnumerationGate::kSettleRounds + 1);
    for (int i = 0; i < EnumerationGate::kRefreshRounds; ++i) gate.Round(kA, false, walk, scan);
    EXPECT_EQ(walks, EnumerationGate::kSettleRounds + 1);
    gate.Round(kA, false, walk, scan);
    EXPECT_EQ(walks, EnumerationGate::kSettleRounds + 2);
}

} // namespace
