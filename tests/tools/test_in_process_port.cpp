// The in-process transport as a board link's port.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "SimTestSupport.h"
#include "tools/dmwsim/InProcessPort.h"

namespace dmwsim::test {
namespace {

using namespace std::chrono_literals;

// gtest builds a new fixture object for each test, so no queued reply, pending interrupt or rate
// setting carries over from one test to the next.
class InProcessPortTest : public ::testing::Test {
protected:
    // A failed assertion here also keeps the test body from running, so the tests may take an open
    // port at 115200 for granted.
    void SetUp() override { ASSERT_TRUE(port.Open("sim0", SerialParams{115200})); }

    // True only if the port took the whole frame; a short write counts as a failure.
    bool WriteRequest(std::uint16_t command, const Bytes& payload) {
        const Bytes frame = EncodeRequest(command, payload);
        std::size_t written = 0;
        return port.Write(frame.data(), frame.size(), &written) && written == frame.size();
    }

    // Must stay above port: members are initialized in declaration order and port's initializer
    // uses board.
    std::shared_ptr<BoardSim> board = std::make_shared<BoardSim>();
    InProcessPort port{board};
    std::uint8_t buf[2058]{};
};

TEST_F(InProcessPortTest, WriteReachesTheBoardAndReadReturnsItsReply) {
    ASSERT_TRUE(WriteRequest(0x0001, {}));
    const int n = port.Read(buf, sizeof buf, 500);
    ASSERT_GT(n, 0);
    const auto reply = DecodeReply(std::span(buf, static_cast<std::size_t>(n)));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->command, 0x0001);
}

TEST_F(InProcessPortTest, ReadReturnsAtMostTheCapacity) {
    ASSERT_TRUE(WriteRequest(0x0001, {}));
    // The online reply is 14 bytes here. The first read takes 9 and the other 5 have to stay
    // queued for the next read.
    EXPECT_EQ(port.Read(buf, 9, 500), 9);
    EXPECT_EQ(port.Read(buf, sizeof buf, 500), 14 - 9);
}

TEST_F(InProcessPortTest, ReadTimesOutWithZero) {
    const auto start = Clock::now();
    EXPECT_EQ(port.Read(buf, sizeof buf, 30), 0);
    EXPECT_GE(Clock::now() - start, 30ms);
}

TEST_F(InProcessPortTest, InterruptWakesABlockedRead) {
    std::atomic<int> result{1};
    std::thread reader([&] { result = port.Read(buf, sizeof buf, 10000); });
    // Gives the reader time to block. If it is scheduled late, the result is still -2, since an
    // interrupt is kept for the next read.
    std::this_thread::sleep_for(20ms);
    port.Interrupt();
    reader.join();
    EXPECT_EQ(result, -2);
    // The interrupt was used up by the read it ended, so this one runs into its timeout and
    // returns 0.
    EXPECT_EQ(port.Read(buf, sizeof buf, 10), 0);
}

TEST_F(InProcessPortTest, InterruptBeforeReadEndsTheNextReadOnce) {
    port.Interrupt();
    EXPECT_EQ(port.Read(buf, sizeof buf, 1000), -2);
    EXPECT_EQ(port.Read(buf, sizeof buf, 10), 0);
}

TEST_F(InProcessPortTest, UnplugFailsReadsWritesAndReopening) {
    std::atomic<int> result{1};
    std::thread reader([&] { result = port.Read(buf, sizeof buf, 10000); });
    std::this_thread::sleep_for(20ms);
    board->Unplug();
    reader.join();
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(WriteRequest(0x0001, {}));
    // Open is tried from the closed state, so its failure comes from the unplugged board and not
    // from a port still open.
    port.Close();
    EXPECT_FALSE(port.Open("sim0", SerialParams{115200}));
    board->Plug();
    EXPECT_TRUE(port.Open("sim0", SerialParams{115200}));
}

TEST_F(InProcessPortTest, SetParamsChangesTheRateTheBoardHears) {
    // The board now listens at 921600 only, so the request sent at 115200 gets no answer. It is
    // still recorded, which is why two frames are expected below.
    board->SetListenRates({921600});
    ASSERT_TRUE(WriteRequest(0x0001, {}));
    EXPECT_EQ(port.Read(buf, sizeof buf, 30), 0);
    ASSERT_TRUE(port.SetParams(SerialParams{921600}));
    ASSERT_TRUE(WriteRequest(0x0001, {}));
    EXPECT_GT(port.Read(buf, sizeof buf, 500), 0);
    const auto frames = board->Received();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].lineRate, 115200u);
    EXPECT_EQ(frames[1].lineRate, 921600u);
}

TEST_F(InProcessPortTest, DisabledOrClosedPortRefusesWrites) {
    port.SetEnabled(false);
    EXPECT_FALSE(WriteRequest(0x0001, {}));
    port.SetEnabled(true);
    EXPECT_TRUE(WriteRequest(0x0001, {}));
    port.Close();
    EXPECT_FALSE(port.IsOpen());
    EXPECT_FALSE(WriteRequest(0x0001, {}));
    // A closed port reports -1, which callers can tell from the 0 of a timeout and the -2 of an
    // interrupt.
    EXPECT_EQ(port.Read(buf, sizeof buf, 10), -1);
}

TEST_F(InProcessPortTest, CloseWakesABlockedRead) {
    std::atomic<int> result{1};
    std::thread reader([&] { result = port.Read(buf, sizeof buf, 10000); });
    // A reader that starts late finds the port closed and gets -1 as well, so the result does not
    // hang on this delay.
    std::this_thread::sleep_for(20ms);
    port.Close();
    reader.join();
    EXPECT_EQ(result, -1);
}

} // namespace
} // namespace dmwsim::test
