// The enumeration of the USB bridge's ports over a fake device root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/SerialPort.h"
#include "tests/support/FakeDeviceRoot.h"

namespace {

using platform::UsbSerialPortInfo;
using zenta_test::FakeDeviceRoot;
using zenta_test::FakePortSpec;

// The same ids as the default texts in Port() below, there in hex as the tree holds them. A plain
// Port(n) therefore matches.
constexpr std::uint16_t kVid = 0x10C4;
constexpr std::uint16_t kPid = 0xEA60;

FakePortSpec Port(int index, std::string vendor = "10c4\n", std::string product = "ea60\n")
{
    FakePortSpec spec;
    spec.index = index;
    spec.vendor = std::move(vendor);
    spec.product = std::move(product);
    return spec;
}

class UsbEnumTest : public ::testing::Test {
protected:
    // A wrong count is recorded but does not stop the test, so callers check the list's size with
    // ASSERT before they index it.
    std::vector<UsbSerialPortInfo> Enumerate(int expectedCount)
    {
        std::vector<UsbSerialPortInfo> out;
        EXPECT_EQ(platform::EnumerateUsbSerialPorts(kVid, kPid, out, root.Root()), expectedCount);
        return out;
    }

    static std::vector<std::string> Names(const std::vector<UsbSerialPortInfo>& ports)
    {
        std::vector<std::string> names;
        for (const auto& p : ports) names.push_back(p.name);
        return names;
    }

    FakeDeviceRoot root;
};

TEST_F(UsbEnumTest, FindsOnlyTheBridgesPortsWithNodeAndUsbPath)
{
    root.AddPort(Port(1));
    // Port 2 differs in both ids and port 3 in the product alone, so a match on the vendor is not
    // enough. The two ttys below have no USB ids.
    root.AddPort(Port(2, "0403\n", "6001\n"));
    root.AddPort(Port(3, "10c4\n", "ea61\n"));
    root.AddTty("ttyS0", root.Root() / "sys/devices/platform/serial8250/tty/ttyS0");
    root.AddTty("tty0");

    const auto ports = Enumerate(1);
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(ports[0].name, "ttyUSB1");
    // The node path lies under the root that was passed in, not under the machine's own /dev.
    EXPECT_EQ(ports[0].devicePath, (root.Root() / "dev" / "ttyUSB1").string());
    // The name of the interface folder in sysfs: device 1-1.1, then configuration 1, interface 0.
    EXPECT_EQ(ports[0].usbPath, "1-1.1:1.0");
}

struct IdCase {
    const char* vendor;
    const char* product;
    bool matches;
};

class UsbEnumIdTest : public UsbEnumTest, public ::testing::WithParamInterface<IdCase> {};

TEST_P(UsbEnumIdTest, IdTextIsHexWithCaseAndBlanksIgnored)
{
    root.AddPort(Port(1, GetParam().vendor, GetParam().product));
    Enumerate(GetParam().matches ? 1 : 0);
}

// The text is read as a hex number, so 010c4 equals 10c4. 110c4 needs more than 16 bits; cut down
// to 16 it would become 10c4 and match wrongly. A 0x prefix, a trailing letter or a second word
// spoils the text, and empty text is no id. The last case has both ids right but swapped.
INSTANTIATE_TEST_SUITE_P(Ids, UsbEnumIdTest,
                         ::testing::Values(IdCase{"10c4\n", "ea60\n", true}, IdCase{"10C4\n", "EA60\n", true},
                                           IdCase{" 10c4 \r\n", "\tEa60", true}, IdCase{"010c4", "ea60", true},
                                           IdCase{"0x10c4", "ea60", false}, IdCase{"10c4x", "ea60", false},
                                           IdCase{"", "ea60", false}, IdCase{"10c4", "", false},
                                           IdCase{"110c4", "ea60", false}, IdCase{"10c4 1", "ea60", false},
                                           IdCase{"ea60", "10c4", false}));

TEST_F(UsbEnumTest, TtyWithoutDeviceLinkIsIgnored)
{
    auto spec = Port(1);
    spec.deviceLink = false;
    root.AddPort(spec);
    root.AddPort(Port(2));
    // Port 2 must still be found, so a tty that is skipped does not end the scan.
    EXPECT_EQ(Names(Enumerate(1)), std::vector<std::string>{"ttyUSB2"});
}

TEST_F(UsbEnumTest, TtyOnTheUsbDeviceItselfTakesTheDeviceName)
{
    auto spec = Port(5);
    spec.onInterface = false;
    root.AddPort(spec);
    const auto ports = Enumerate(1);
    ASSERT_EQ(ports.size(), 1u);
    // With no interface folder in between, the path is the device's own name and lacks the ":1.0"
    // part.
    EXPECT_EQ(ports[0].usbPath, "1-1.5");
}

TEST_F(UsbEnumTest, PortsAreSortedByUsbPathThenName)
{
    // Added out of order, so a list in order of creation would fail.
    for (int k : {3, 1, 4, 2}) root.AddPort(Port(k));
    // A second port on interface 1-1.1:1.0, named so that name order would differ.
    const auto second = root.UsbHub() / "1-1.1" / "1-1.1:1.0" / "ttyUSB0";
    root.AddTty("ttyUSB0", second);

    const auto ports = Enumerate(5);
    EXPECT_EQ(Names(ports), (std::vector<std::string>{"ttyUSB0", "ttyUSB1", "ttyUSB2", "ttyUSB3", "ttyUSB4"}));
    ASSERT_EQ(ports.size(), 5u);
    EXPECT_EQ(ports[0].usbPath, "1-1.1:1.0");
    // ttyUSB0 and ttyUSB1 share one interface path, so their names decide which comes first,
    // although ttyUSB0 was added last.
    EXPECT_EQ(ports[1].usbPath, "1-1.1:1.0");
    EXPECT_EQ(ports[4].usbPath, "1-1.4:1.0");
}

TEST_F(UsbEnumTest, MatchesAreAppendedToWhatTheListHeld)
{
    root.AddPort(Port(1));
    std::vector<UsbSerialPortInfo> out(1);
    out[0].name = "kept";
    // The result counts the new matches and not the list's length, which is 2 here.
    EXPECT_EQ(platform::EnumerateUsbSerialPorts(kVid, kPid, out, root.Root()), 1);
    EXPECT_EQ(Names(out), (std::vector<std::string>{"kept", "ttyUSB1"}));
}

TEST_F(UsbEnumTest, WalkNeverLeavesTheSysFolder)
{
    // Ids beside sys, i.e. above it, and a device link that leads out of sys
    // into a folder that carries the bridge's ids: neither may count.
    FakeDeviceRoot::WriteFile(root.Root() / "idVendor", "10c4\n");
    FakeDeviceRoot::WriteFile(root.Root() / "idProduct", "ea60\n");
    // This tty has no ids on its way up through sys. A walk that went on past sys would reach the
    // two files in the root folder and count it as a match.
    root.AddTty("ttyS0", root.Root() / "sys/devices/platform/serial8250/tty/ttyS0");
    const auto outside = root.Root() / "elsewhere" / "1-1.9";
    std::filesystem::create_directories(outside / "1-1.9:1.0" / "ttyUSB9");
    FakeDeviceRoot::WriteFile(outside / "idVendor", "10c4\n");
    FakeDeviceRoot::WriteFile(outside / "idProduct", "ea60\n");
    // The ids are right and close to the tty, so nothing but its place outside sys can rule this
    // one out.
    root.AddTty("ttyUSB9", outside / "1-1.9:1.0" / "ttyUSB9");
    Enumerate(0);
}

TEST_F(UsbEnumTest, EmptyTtyClassGivesZeroAndAMissingOneMinusOne)
{
    Enumerate(0);
    std::filesystem::remove_all(root.TtyClass());
    std::vector<UsbSerialPortInfo> out;
    // -1 lets a caller tell a class folder that cannot be listed from one that lists no port,
    // which gives 0. The list stays untouched in both failing calls.
    EXPECT_EQ(platform::EnumerateUsbSerialPorts(kVid, kPid, out, root.Root()), -1);
    EXPECT_EQ(platform::EnumerateUsbSerialPorts(kVid, kPid, out, root.Root() / "no-such-root"), -1);
    EXPECT_TRUE(out.empty());
}

TEST_F(UsbEnumTest, UnpluggedPortDisappears)
{
    root.AddPort(Port(1));
    root.AddPort(Port(2));
    Enumerate(2);
    root.RemovePort(1);
    // The tree is read anew on each call; a remembered list would still hold ttyUSB1.
    EXPECT_EQ(Names(Enumerate(1)), std::vector<std::string>{"ttyUSB2"});
}

} // namespace
