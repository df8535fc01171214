// The paced line: requests and replies take their wire time at the line
// rate. Only lower bounds are checked; how much later the bytes come depends
// on the machine.
#include <gtest/gtest.h>

#include "SimTestSupport.h"

namespace dmwsim::test {
namespace {

using namespace std::chrono_literals;

// eFuse read of the whole image: a short request, a reply of over 512 bytes.
const Bytes kWholeEfuse{1, 0, 0, 0, 2};

TEST(LineTiming, TenBitsPerByteAtTheRate) {
    EXPECT_EQ(LineTime(1, 115200), std::chrono::nanoseconds(86806));
    EXPECT_EQ(LineTime(1152, 115200), 100ms);
    EXPECT_EQ(LineTime(100, 0), Clock::duration::zero());
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(BytesArrived(start, 1152, 115200, start - 1ms), 0u);
    EXPECT_EQ(BytesArrived(start, 1152, 115200, start + LineTime(10, 115200) - 1ns), 9u);
    EXPECT_EQ(BytesArrived(start, 1152, 115200, start + LineTime(10, 115200)), 10u);
    EXPECT_EQ(BytesArrived(start, 1152, 115200, start + 1h), 1152u);
    EXPECT_EQ(BytesArrived(start, 7, 0, start), 7u);
}

TEST(PacedLine, IsOffByDefault) { EXPECT_FALSE(BoardSim().Pacing()); }

TEST(PacedLine, ReplyTakesAtLeastTheWireTimeOfRequestAndReply) {
    BoardSim board;
    board.SetPacing(true);
    const Bytes request = EncodeRequest(cmd::kEfuse, kWholeEfuse);
    const auto sent = Clock::now();
    board.HostWrite(request, 115200);
    Bytes all;
    std::size_t reads = 0;
    std::size_t frameSize = 0;
    std::uint8_t buf[4096];
    while (!DecodeReply(all, &frameSize)) {
        const int n = board.HostRead(buf, sizeof buf, Clock::now() + 500ms, {});
        ASSERT_GT(n, 0);
        all.insert(all.end(), buf, buf + n);
        ++reads;
    }
    const auto took = Clock::now() - sent;
    ASSERT_GT(frameSize, 512u);
    EXPECT_GE(took, LineTime(request.size() + frameSize, 115200));
    // The board heard the request no sooner than its last byte crossed.
    ASSERT_EQ(board.Received().size(), 1u);
    EXPECT_GE(board.Received()[0].time - sent, LineTime(request.size(), 115200));
    EXPECT_EQ(board.Totals().received, request.size());
    EXPECT_EQ(board.Totals().sent, frameSize);
    // A long reply trickles in, it is not handed over at once.
    EXPECT_GT(reads, 1u);
}

// The board takes request bytes no faster than the rate: a second request
// written right behind the first is received only after both crossed.
TEST(PacedLine, RequestsWrittenBackToBackQueueOnTheLine) {
    BoardSim board;
    board.SetPacing(true);
    const Bytes request = EncodeRequest(cmd::kEfuse, kWholeEfuse);
    const auto sent = Clock::now();
    board.HostWrite(request, 115200);
    board.HostWrite(request, 115200);
    const auto frames = board.Received();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_GE(frames[0].time - sent, LineTime(request.size(), 115200));
    EXPECT_GE(frames[1].time - sent, LineTime(2 * request.size(), 115200));
}

} // namespace
} // namespace dmwsim::test
