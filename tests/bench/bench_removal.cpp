// Latency of a port removal in the middle of a run: DUT 0 waits for the
// reference unit's crystal-trim (or RSSI) signal, which never comes, and its
// board is unplugged. The figure is the time from the unplug to the end of
// the DUT's worker (its cell shows the port gone only after the worker has
// returned); the wait it cuts short lasts 10 s. The engine is linked in, the
// boards are simulated on pseudo-terminals in this process.
// A plain program: it prints its figures and is not a test.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "tests/engine/station/MidRunStation.h"

namespace {

using namespace station;
using Clock = std::chrono::steady_clock;

std::vector<double>& Figures(HeldWait wait) {
    static std::vector<double> xtal, rssi;
    return wait == HeldWait::kXtalTrim ? xtal : rssi;
}

class RemovalLatency : public MidRunStation, public ::testing::WithParamInterface<HeldWait> {};

TEST_P(RemovalLatency, UnplugToWorkerEnd) {
    StartStation(GetParam());
    if (HasFatalFailure()) return;
    HoldDut0InWait(GetParam());
    if (HasFatalFailure()) return;
    const auto unplugged = Clock::now();
    ASSERT_TRUE(boards_->Unplug(1));
    while (Brief(0) != "NO SIGNAL") {
        ASSERT_LT(Clock::now() - unplugged, 20s);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    Figures(GetParam()).push_back(std::chrono::duration<double, std::milli>(Clock::now() - unplugged).count());
}

INSTANTIATE_TEST_SUITE_P(Waits, RemovalLatency, ::testing::Values(HeldWait::kXtalTrim, HeldWait::kRssi),
                         [](const auto& info) { return std::string(HeldWaitName(info.param)); });

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    GTEST_FLAG_SET(repeat, 3);
    GTEST_FLAG_SET(brief, true);
    const int rc = RUN_ALL_TESTS();
    std::printf("\nremoval of a DUT in the middle of a run's wait: unplug to the end of its worker\n");
    for (const HeldWait wait : {HeldWait::kXtalTrim, HeldWait::kRssi}) {
        std::vector<double> ms = Figures(wait);
        if (ms.empty()) continue;
        std::sort(ms.begin(), ms.end());
        std::printf("  %-8s runs %zu  min %7.1f ms  median %7.1f ms  max %7.1f ms  (the wait: 10000 ms)\n",
                    HeldWaitName(wait), ms.size(), ms.front(), ms[ms.size() / 2], ms.back());
    }
    return rc;
}
