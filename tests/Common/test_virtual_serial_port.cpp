// VirtualSerialPort over pseudo-terminals behind a fake device root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/VirtualSerialPort.h"
#include "platform/SerialPort.h"
#include "tests/support/FakeDeviceRoot.h"

namespace {

using zenta_test::FakeDeviceRoot;
using zenta_test::FakePortSpec;
using zenta_test::PtyPair;
using zenta_test::ScopedDeviceRootEnv;

const std::vector<std::uint8_t> kFrame = {'L', 'V', 0x01, 0x00, 0x00, 0x00, 0x01, 0x00};

SerialParams Rate(std::uint32_t rate)
{
    SerialParams p;
    p.baudRate = rate;
    return p;
}

class VirtualSerialPortTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(pty1.Ok());
        ASSERT_TRUE(pty2.Ok());
        root.AddPtyPort(1, pty1);
        root.AddPtyPort(2, pty2);
    }

    bool WriteFrame(VirtualSerialPort& p)
    {
        std::size_t written = 0;
        return p.Write(kFrame.data(), kFrame.size(), &written) && written == kFrame.size();
    }

    FakeDeviceRoot root;
    ScopedDeviceRootEnv env{root.Root()};
    PtyPair pty1;
    PtyPair pty2;
    VirtualSerialPort port;
};

TEST_F(VirtualSerialPortTest, OpenByNameReachesTheNodeUnderTheDeviceRoot)
{
    ASSERT_TRUE(port.Open("ttyUSB2", Rate(115200)));
    EXPECT_TRUE(port.IsOpen());
    EXPECT_TRUE(port.IsEnabled());
    EXPECT_EQ(port.Name(), "ttyUSB2");
    ASSERT_TRUE(WriteFrame(port));
    EXPECT_EQ(pty2.ReadMaster(kFrame.size()), kFrame);
}

TEST_F(VirtualSerialPortTest, OpenByAbsolutePathIsAccepted)
{
    ASSERT_TRUE(port.Open(pty1.SlavePath(), Rate(115200)));
    ASSERT_TRUE(WriteFrame(port));
    EXPECT_EQ(pty1.ReadMaster(kFrame.size()), kFrame);
}

TEST_F(VirtualSerialPortTest, RefusedNamesFailAndLeaveAnOpenPortOpen)
{
    // A node reachable only by climbing out of dev must stay out of reach.
    std::filesystem::create_symlink(pty2.SlavePath(), root.Root() / "outside");
    ASSERT_TRUE(port.Open("ttyUSB1", Rate(115200)));
    for (const char* name : {"", "../outside", "sub/ttyUSB1", ".", "..", "ttyUSB1/"}) {
        EXPECT_FALSE(port.Open(name, Rate(115200))) << '"' << name << '"';
        EXPECT_TRUE(port.IsOpen()) << '"' << name << '"';
        EXPECT_EQ(port.Name(), "ttyUSB1");
    }
    EXPECT_TRUE(WriteFrame(port));
}

TEST_F(VirtualSerialPortTest, ReopenClosesTheOldHandleFirst)
{
    ASSERT_TRUE(port.Open("ttyUSB1", Rate(115200)));
    // The old handle holds the node's lock: a reopen that kept it would fail.
    EXPECT_TRUE(port.Open("ttyUSB1", Rate(921600)));
    ASSERT_TRUE(port.Open("ttyUSB2", Rate(115200)));
    VirtualSerialPort other;
    EXPECT_TRUE(other.Open("ttyUSB1", Rate(115200))) << "first node still held";
}

TEST_F(VirtualSerialPortTest, FailedReopenLeavesThePortClosed)
{
    ASSERT_TRUE(port.Open("ttyUSB1", Rate(115200)));
    EXPECT_FALSE(port.Open("ttyUSB7", Rate(115200)));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.IsEnabled());
    EXPECT_FALSE(WriteFrame(port));
    VirtualSerialPort other;
    EXPECT_TRUE(other.Open("ttyUSB1", Rate(115200)));
}

TEST_F(VirtualSerialPortTest, SecondObjectCannotOpenTheSamePort)
{
    ASSERT_TRUE(port.Open("ttyUSB1", Rate(115200)));
    VirtualSerialPort other;
    EXPECT_FALSE(other.Open("ttyUSB1", Rate(115200)));
    EXPECT_FALSE(other.IsOpen());
}

TEST_F(VirtualSerialPortTest, SettingsThatCannotBeAppliedFailTheOpen)
{
    SerialParams bad = Rate(115200);
    bad.byteSize = 9;
    EXPECT_FALSE(port.Open("ttyUSB1", bad));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(WriteFrame(port));
}

TEST_F(VirtualSerialPortTest, DisabledPortRefusesWritesUntilEnabledAgain)
{
    ASSERT_TRUE(port.Open("ttyUSB1", Rate(115200)));
    port.SetEnabled(false);
    std::size_t written = 99;
    EXPECT_FALSE(port.Write(kFrame.data(), kFrame.size(), &written));
    EXPECT_EQ(written, 0u);
    EXPECT_TRUE(port.IsOpen());
    EXPECT_TRUE(pty1.ReadMaster(1, 50).empty()) << "a disabled port wrote";
    port.SetEnabled(true);
    ASSERT_TRUE(WriteFrame(port));
    EXPECT_EQ(pty1.ReadMaster(kFrame.size()), kFrame);
}

TEST_F(VirtualSerialPortTest, SetParamsSwitchesTheRateOfAnOpenPortOnly)
{
    EXPECT_FALSE(port.SetParams(Rate(28800))) << "closed port took settings";
    ASSERT_TRUE(port.Open("ttyUSB1", Rate(115200)));
    ASSERT_TRUE(port.SetParams(Rate(28800)));
    platform::SerialSettings seen;
    ASSERT_TRUE(platform::ReadLineSettings(pty1.Master(), seen));
    EXPECT_EQ(seen.baudRate, 28800u);
    EXPECT_TRUE(WriteFrame(port));
}

TEST_F(VirtualSerialPortTest, ReadInterruptAndUnplugForwardToThePort)
{
    ASSERT_TRUE(port.Open("ttyUSB1", Rate(115200)));
    ASSERT_TRUE(pty1.WriteMaster({0x11, 0x13}));
    std::uint8_t buffer[16];
    int n = 0;
    for (int total = 0; total < 2; total += n) {
        n = port.Read(buffer + total, sizeof buffer - total, 1000);
        ASSERT_GT(n, 0);
    }
    EXPECT_EQ(buffer[0], 0x11);
    EXPECT_EQ(buffer[1], 0x13);
    port.Interrupt();
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 10000), platform::SerialPort::kReadInterrupted);
    pty1.CloseMaster();
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 1000), platform::SerialPort::kReadError);
}

TEST_F(VirtualSerialPortTest, CloseReleasesThePortAndClearsTheFlag)
{
    ASSERT_TRUE(port.Open("ttyUSB1", Rate(115200)));
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(port.IsEnabled());
    VirtualSerialPort other;
    EXPECT_TRUE(other.Open("ttyUSB1", Rate(115200)));
}

TEST_F(VirtualSerialPortTest, EnumPortsListsTheBridgesPortsUnderTheDeviceRoot)
{
    FakePortSpec foreign;
    foreign.index = 3;
    foreign.vendor = "0403\n";
    foreign.product = "6001\n";
    root.AddPort(foreign);

    std::vector<stPortInfo> ports(1);
    ports[0].strComName = "kept";
    ASSERT_EQ(VirtualSerialPort::EnumPorts(ports), 2);
    ASSERT_EQ(ports.size(), 3u);
    EXPECT_EQ(ports[1].strComName, "ttyUSB1");
    EXPECT_EQ(ports[1].strDevicePath, (root.Root() / "dev" / "ttyUSB1").string());
    EXPECT_EQ(ports[1].strLocation, "1-1.1:1.0");
    EXPECT_EQ(ports[1].nJig, 0);
    EXPECT_EQ(ports[1].nPort, 0);
    EXPECT_EQ(ports[2].strComName, "ttyUSB2");

    std::vector<std::string> names;
    VirtualSerialPort::ListUsbComNames(names);
    EXPECT_EQ(names, (std::vector<std::string>{"ttyUSB1", "ttyUSB2"}));
}

TEST_F(VirtualSerialPortTest, EnumPortsReportsAMissingTerminalListAsMinusOne)
{
    std::filesystem::remove_all(root.TtyClass());
    std::vector<stPortInfo> ports;
    EXPECT_EQ(VirtualSerialPort::EnumPorts(ports), -1);
    std::vector<std::string> names;
    VirtualSerialPort::ListUsbComNames(names);
    EXPECT_TRUE(ports.empty());
    EXPECT_TRUE(names.empty());
}

} // namespace
