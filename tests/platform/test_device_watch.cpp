// The watch that lets the device manager sleep until the device folders
// change: what wakes it, what does not, and a watch lost with its folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

#include "platform/DeviceWatch.h"
#include "platform/Event.h"
#include "tests/support/FakeDeviceRoot.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zenta_test::FakeDeviceRoot;
using zenta_test::FakePortSpec;

// Long enough never to end a wait that something should have ended.
constexpr int kLongWaitMs = 5000;

FakePortSpec Port(int index)
{
    FakePortSpec spec;
    spec.index = index;
    spec.node = "/dev/null";
    return spec;
}

struct WakeCase {
    const char* name;
    std::function<void(FakeDeviceRoot&, platform::DeviceWatch&)> act;
};
void PrintTo(const WakeCase& c, std::ostream* os) { *os << c.name; }

class DeviceWatchWakes : public ::testing::TestWithParam<WakeCase> {};

// Each change ends a wait that would otherwise last kLongWaitMs, and the
// wait after it, with nothing new, times out: every notification was taken.
TEST_P(DeviceWatchWakes, AChangeEndsTheWaitAndIsTakenWhole)
{
    FakeDeviceRoot root;
    root.AddPort(Port(0));
    FakeDeviceRoot::WriteFile(root.Root() / "dev" / "ttyS0", "");
    platform::DeviceWatch watch;
    ASSERT_TRUE(watch.Arm(root.Root()));
    EXPECT_FALSE(watch.Wait(20));

    const auto start = Clock::now();
    GetParam().act(root, watch);
    EXPECT_TRUE(watch.Wait(kLongWaitMs));
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_FALSE(watch.Wait(20));
    EXPECT_TRUE(watch.Armed());
}

INSTANTIATE_TEST_SUITE_P(
    Changes, DeviceWatchWakes,
    ::testing::Values(
        WakeCase{"PortPlugged", [](FakeDeviceRoot& r, platform::DeviceWatch&) { r.AddPort(Port(1)); }},
        WakeCase{"PortUnplugged", [](FakeDeviceRoot& r, platform::DeviceWatch&) { r.RemovePort(0); }},
        WakeCase{"NodeRenamed",
                 [](FakeDeviceRoot& r, platform::DeviceWatch&) {
                     fs::rename(r.Root() / "dev" / "ttyUSB0", r.Root() / "dev" / "ttyUSB7");
                 }},
        WakeCase{"NodeRightsChanged",
                 [](FakeDeviceRoot& r, platform::DeviceWatch&) {
                     ::chmod((r.Root() / "dev" / "ttyS0").c_str(), 0600);
                 }},
        WakeCase{"WakeCalled", [](FakeDeviceRoot&, platform::DeviceWatch& w) { w.Wake(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceWatch, AStopEndsAWaitWithoutATimeOutAtOnce)
{
    FakeDeviceRoot root;
    platform::DeviceWatch watch;
    ASSERT_TRUE(watch.Arm(root.Root()));
    std::stop_source stop;
    auto waited = std::async(std::launch::async, [&] { return watch.Wait(platform::kInfinite, stop.get_token()); });
    EXPECT_EQ(waited.wait_for(50ms), std::future_status::timeout);
    const auto asked = Clock::now();
    stop.request_stop();
    ASSERT_EQ(waited.wait_for(2s), std::future_status::ready);
    EXPECT_FALSE(waited.get());
    EXPECT_LT(Clock::now() - asked, 1s);
}

// The simulator's folders go with it and come back with the next one: the
// watch says it is lost, cannot be set up while the folder is missing, and
// sees changes again once it is.
TEST(DeviceWatch, AWatchLostWithItsFolderIsSetUpAgain)
{
    FakeDeviceRoot root;
    platform::DeviceWatch watch;
    ASSERT_TRUE(watch.Arm(root.Root()));
    fs::remove_all(root.Root() / "sys");
    EXPECT_TRUE(watch.Wait(kLongWaitMs));
    EXPECT_FALSE(watch.Armed());
    EXPECT_FALSE(watch.Arm(root.Root()));

    fs::create_directories(root.TtyClass());
    ASSERT_TRUE(watch.Arm(root.Root()));
    while (watch.Wait(20)) {   // what the removal left queued
    }
    root.AddPort(Port(2));
    EXPECT_TRUE(watch.Wait(kLongWaitMs));
    EXPECT_TRUE(watch.Armed());
}

TEST(DeviceWatch, AMissingRootIsNotWatched)
{
    platform::DeviceWatch watch;
    EXPECT_FALSE(watch.Arm("/nonexistent/zenta-device-root"));
    EXPECT_FALSE(watch.Armed());
    EXPECT_FALSE(watch.Wait(10));
}

} // namespace
