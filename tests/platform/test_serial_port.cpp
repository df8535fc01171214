// platform::SerialPort over pseudo-terminals: the slave is the port under
// test, the master plays the board.
//
// The line settings are read back through the master: on Linux the terminal
// ioctls on a pty master (TCGETS2 included) act on the linked slave, so the
// master sees the slave's rate exactly as the driver holds it.
#include <gtest/gtest.h>

#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>
#include <vector>

#include "platform/SerialPort.h"
#include "tests/support/FakeDeviceRoot.h"

namespace {

using platform::SerialError;
using platform::SerialPort;
using platform::SerialSettings;
using zenta_test::PtyPair;
using namespace std::chrono_literals;

// Bytes a cooked terminal would translate, swallow or act on.
const std::vector<std::uint8_t> kControlBytes = {0x00, 0x03, 0x0D, 0x0A, 0x11, 0x13,
                                                 0x04, 0x1A, 0x1C, 0x7F, 0xFF};

// The defaults are the framing that a pseudo-terminal can run, so a rate alone makes a valid line.
// The parameter stop is a code and no count of bits: the cases below accept 0 and refuse 1 with 8
// data bits.
SerialSettings Line(std::uint32_t rate, std::uint8_t size = 8, std::uint8_t parity = 0, std::uint8_t stop = 0)
{
    SerialSettings s;
    s.baudRate = rate;
    s.byteSize = size;
    s.parity = parity;
    s.stopBits = stop;
    return s;
}

class SerialPortTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // working pair.
    void SetUp() override { ASSERT_TRUE(pty.Ok()); }

    bool OpenPort(const SerialSettings& settings = {}) { return port.Open(pty.SlavePath(), settings); }

    // Reads until count bytes came or a read found nothing within 1 s.
    std::vector<std::uint8_t> ReadPort(std::size_t count)
    {
        std::vector<std::uint8_t> got;
        std::uint8_t buffer[256];
        while (got.size() < count) {
            // A read may bring just part of the bytes, so pieces are joined. The 1 s limit starts
            // again with each read. The buffer is not cut down to the bytes still wanted: surplus
            // input ends up in the result and makes an exact comparison fail.
            const int n = port.Read(buffer, sizeof buffer, 1000);
            if (n <= 0) break;
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }

    // Waits for input without consuming it. Tests that drop input call this first; otherwise an
    // empty read afterwards could just mean that the bytes had not arrived yet.
    bool WaitInput(int timeoutMs)
    {
        pollfd p{port.Handle(), POLLIN, 0};
        return poll(&p, 1, timeoutMs) == 1;
    }

    // Declared before port and therefore destroyed after it, so the port is closed while the pair
    // still exists.
    PtyPair pty;
    SerialPort port;
};

TEST_F(SerialPortTest, ControlBytesPassUnchangedBothWaysWithoutEcho)
{
    ASSERT_TRUE(OpenPort());
    std::size_t written = 0;
    ASSERT_TRUE(port.Write(kControlBytes.data(), kControlBytes.size(), &written, 1000));
    EXPECT_EQ(written, kControlBytes.size());
    EXPECT_EQ(pty.ReadMaster(kControlBytes.size()), kControlBytes);

    ASSERT_TRUE(pty.WriteMaster(kControlBytes));
    EXPECT_EQ(ReadPort(kControlBytes.size()), kControlBytes);
    // With echo on, the terminal layer would send the bytes that the port received straight back
    // to the master.
    EXPECT_TRUE(pty.ReadMaster(1, 50).empty()) << "input was echoed back to the board";
}

class SerialPortLineTest : public SerialPortTest, public ::testing::WithParamInterface<SerialSettings> {};

TEST_P(SerialPortLineTest, OpenRunsTheLineAsAsked)
{
    const SerialSettings wanted = GetParam();
    ASSERT_TRUE(OpenPort(wanted)) << port.LastErrorText();
    SerialSettings seen;
    // Asks the driver and not the port object, so a setting that was accepted but not carried out
    // shows up as a difference.
    ASSERT_TRUE(platform::ReadLineSettings(pty.Master(), seen));
    EXPECT_EQ(seen.baudRate, wanted.baudRate);
    EXPECT_EQ(seen.byteSize, wanted.byteSize);
    EXPECT_EQ(seen.parity, wanted.parity);
    EXPECT_EQ(seen.stopBits, wanted.stopBits);
}

// 28800 has no termios speed constant on Linux and needs the free-rate form of the terminal
// ioctls. The last case covers a stop code other than the default.
INSTANTIATE_TEST_SUITE_P(Rates, SerialPortLineTest,
                         ::testing::Values(Line(9600), Line(28800), Line(57600), Line(115200), Line(921600),
                                           Line(2000000), Line(19200, 8, 0, 2)));

TEST_F(SerialPortTest, ApplySwitchesTheRateAndDropsStaleInput)
{
    ASSERT_TRUE(OpenPort(Line(115200)));
    ASSERT_TRUE(pty.WriteMaster({1, 2, 3}));
    ASSERT_TRUE(WaitInput(1000));
    // Three bytes are waiting in the input queue at this point. They came in under the old rate
    // and must not be handed out as data of the new one.
    ASSERT_TRUE(port.Apply(Line(28800)));
    std::uint8_t buffer[16];
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 30), 0);
    SerialSettings seen;
    ASSERT_TRUE(platform::ReadLineSettings(pty.Master(), seen));
    EXPECT_EQ(seen.baudRate, 28800u);
}

class SerialPortBadLineTest : public SerialPortTest, public ::testing::WithParamInterface<SerialSettings> {};

TEST_P(SerialPortBadLineTest, OpenFailsClosedAndReleasesTheNode)
{
    EXPECT_FALSE(OpenPort(GetParam()));
    EXPECT_FALSE(port.IsOpen());
    EXPECT_EQ(port.LastError(), SerialError::kSettingsRejected);
    EXPECT_FALSE(port.LastErrorText().empty());
    // A second object opens the same node while the first still exists. Had the failed Open kept
    // the descriptor, this would be refused as in use.
    SerialPort other;
    EXPECT_TRUE(other.Open(pty.SlavePath(), {})) << other.LastErrorText();
}

// The values are out of range in one field at a time: rate 0, 9 data bits, parity 4, stop code 3.
// The last case is a known stop code that does not go with 8 data bits.
INSTANTIATE_TEST_SUITE_P(OutOfRange, SerialPortBadLineTest,
                         ::testing::Values(Line(0), Line(115200, 9), Line(115200, 4), Line(115200, 8, 3),
                                           Line(115200, 8, 0, 1)));

// A pseudo-terminal takes the call but always runs 8 bits without parity, as
// a driver that cannot do a framing would: only the read-back shows it.
INSTANTIATE_TEST_SUITE_P(RefusedByTheDriver, SerialPortBadLineTest,
                         ::testing::Values(Line(19200, 7, 2, 2), Line(38400, 8, 1, 0), Line(4800, 5, 0, 0)));

TEST_F(SerialPortTest, ApplyOutOfRangeFailsAndKeepsThePortOpen)
{
    ASSERT_TRUE(OpenPort(Line(115200)));
    EXPECT_FALSE(port.Apply(Line(115200, 9)));
    EXPECT_EQ(port.LastError(), SerialError::kSettingsRejected);
    // A refused Apply differs from a refused Open: the error is the same, but the port stays open.
    EXPECT_TRUE(port.IsOpen());
}

TEST_F(SerialPortTest, SecondOpenFailsUntilTheFirstCloses)
{
    ASSERT_TRUE(OpenPort());
    zenta_test::FakeDeviceRoot root;
    const auto link = root.Root() / "dev" / "ttyUSB0";
    // The link gives the node a second name, so a check that compared path texts would let the
    // second open through. The claim has to hold for the device itself.
    std::filesystem::create_symlink(pty.SlavePath(), link);

    SerialPort other;
    EXPECT_FALSE(other.Open(pty.SlavePath(), {}));
    EXPECT_EQ(other.LastError(), SerialError::kInUse);
    EXPECT_FALSE(other.Open(link.string(), {})) << "a second name for the same node got through";
    EXPECT_FALSE(other.IsOpen());

    port.Close();
    // The same object that was refused twice succeeds now, so a failed Open must leave it fit for
    // another try.
    EXPECT_TRUE(other.Open(link.string(), {})) << other.LastErrorText();
}

TEST_F(SerialPortTest, ReopenAfterCloseByTheSameObjectSucceeds)
{
    ASSERT_TRUE(OpenPort());
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    // -1 is the handle of a closed port, the usual mark for no descriptor.
    EXPECT_EQ(port.Handle(), -1);
    EXPECT_TRUE(OpenPort()) << port.LastErrorText();
}

TEST_F(SerialPortTest, NodesThatAreNoSerialPortFailToOpen)
{
    zenta_test::FakeDeviceRoot root;
    const auto file = root.Root() / "dev" / "plain";
    zenta_test::FakeDeviceRoot::WriteFile(file, "x");
    // The system can open a regular file without trouble, so "plain" has to be refused for being
    // no terminal. It reports the same error as the missing node and not kSettingsRejected.
    for (const auto& path : {root.Root() / "dev" / "missing", file}) {
        EXPECT_FALSE(port.Open(path.string(), {})) << path;
        EXPECT_EQ(port.LastError(), SerialError::kOpenFailed) << path;
        EXPECT_FALSE(port.IsOpen());
    }
}

TEST_F(SerialPortTest, WriteToAPeerThatNeverReadsFailsInBoundedTime)
{
    ASSERT_TRUE(OpenPort());
    // 1 MiB is far more than a pseudo-terminal buffers, so with nobody reading the write has to
    // stall part of the way.
    const std::vector<std::uint8_t> flood(1 << 20, 0x55);
    std::size_t written = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(port.Write(flood.data(), flood.size(), &written, 200));
    // The write may take 200 ms; the 3 s leave room for a slow machine and still catch a write
    // that ignores its limit.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    EXPECT_LT(written, flood.size());

    // Empties the pair, so the marker finds room and is not read behind rest of the flood. Flood
    // bytes sent after the time-out would also spoil the comparison below.
    pty.ReadMaster(flood.size(), 100);
    const std::vector<std::uint8_t> marker = {'L', 'V', 1, 2};
    EXPECT_TRUE(port.Write(marker.data(), marker.size(), &written, 1000)) << "port unusable after a time-out";
    EXPECT_EQ(pty.ReadMaster(marker.size()), marker);
}

TEST_F(SerialPortTest, InterruptWakesABlockedReadAtOnce)
{
    ASSERT_TRUE(OpenPort());
    auto reader = std::async(std::launch::async, [this] {
        std::uint8_t buffer[16];
        return port.Read(buffer, sizeof buffer, 10000);
    });
    // Gives the reader time to block in Read. If it is slower than that, the interrupt comes first
    // and is remembered, as the next test requires, so the result stays the same.
    std::this_thread::sleep_for(30ms);
    port.Interrupt();
    // 500 ms is far below the reader's own limit of 10 s, so a result by then comes from the
    // interrupt and not from a time-out.
    ASSERT_EQ(reader.wait_for(500ms), std::future_status::ready);
    EXPECT_EQ(reader.get(), SerialPort::kReadInterrupted);
}

TEST_F(SerialPortTest, InterruptBeforeReadWakesTheNextReadOnce)
{
    ASSERT_TRUE(OpenPort());
    port.Interrupt();
    // Interrupts are remembered but not counted: two of them wake one read, and the next read
    // finds nothing and returns 0.
    port.Interrupt();
    std::uint8_t buffer[16];
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 10000), SerialPort::kReadInterrupted);
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 0), 0);
}

TEST_F(SerialPortTest, WriteGoesThroughWhileAnotherThreadWaitsInRead)
{
    ASSERT_TRUE(OpenPort());
    auto reader = std::async(std::launch::async, [this] { return ReadPort(3); });
    const std::vector<std::uint8_t> request = {1, 2, 3};
    std::size_t written = 0;
    // Were one lock held for the whole of a waiting Read, this write would be stuck behind the
    // reader.
    ASSERT_TRUE(port.Write(request.data(), request.size(), &written, 1000));
    ASSERT_EQ(pty.ReadMaster(3), request);
    // The answer is sent after the request has come through, as a board would do it, so the
    // reader's bytes can only be this reply.
    ASSERT_TRUE(pty.WriteMaster({7, 8, 9}));
    ASSERT_EQ(reader.wait_for(3s), std::future_status::ready);
    EXPECT_EQ(reader.get(), (std::vector<std::uint8_t>{7, 8, 9}));
}

TEST_F(SerialPortTest, ReadNeverFillsMoreThanTheCapacity)
{
    ASSERT_TRUE(OpenPort());
    ASSERT_TRUE(pty.WriteMaster({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
    std::vector<std::uint8_t> got;
    // Ten rounds are enough, since a read that succeeds brings at least one byte.
    for (int i = 0; i < 10 && got.size() < 10; ++i) {
        // The buffer is larger than the capacity of 4 passed to Read. The 0xAA bytes behind it act
        // as a guard, and the check of buffer[4] catches a write past the limit.
        std::uint8_t buffer[8] = {0, 0, 0, 0, 0xAA, 0xAA, 0xAA, 0xAA};
        const int n = port.Read(buffer, 4, 1000);
        ASSERT_GT(n, 0);
        ASSERT_LE(n, 4);
        EXPECT_EQ(buffer[4], 0xAA);
        got.insert(got.end(), buffer, buffer + n);
    }
    EXPECT_EQ(got, (std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

TEST_F(SerialPortTest, ReadWithoutInputTimesOutWithZero)
{
    ASSERT_TRUE(OpenPort());
    std::uint8_t buffer[16];
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 30), 0);
}

TEST_F(SerialPortTest, PurgeDropsPendingInput)
{
    ASSERT_TRUE(OpenPort());
    ASSERT_TRUE(pty.WriteMaster({1, 2, 3, 4, 5}));
    ASSERT_TRUE(WaitInput(1000));
    port.Purge();
    std::uint8_t buffer[16];
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 30), 0);
}

TEST_F(SerialPortTest, ReadAfterTheMasterClosedReportsError)
{
    ASSERT_TRUE(OpenPort());
    pty.CloseMaster();
    std::uint8_t buffer[16];
    // Closing the master hangs up the line. That must not look like the 0 of a time-out, or a
    // caller would go on waiting for a board that is gone.
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 1000), SerialPort::kReadError);
}

TEST_F(SerialPortTest, ClosedPortRefusesEverything)
{
    std::uint8_t buffer[4] = {1, 2, 3, 4};
    // Starts at 99 to show that a refused Write sets the count to 0 and does not leave it as it
    // was.
    std::size_t written = 99;
    EXPECT_FALSE(port.Write(buffer, sizeof buffer, &written, 100));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(port.Read(buffer, sizeof buffer, 0), SerialPort::kReadError);
    EXPECT_FALSE(port.Apply({}));
    // Interrupt, Purge and Close report nothing; on a port that was not opened they just have to
    // return.
    port.Interrupt();
    port.Purge();
    port.Close();
    EXPECT_FALSE(port.IsOpen());
}

} // namespace
