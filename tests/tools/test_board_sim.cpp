// The simulated line: listening rates, the frame record and injected faults.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "SimTestSupport.h"

namespace dmwsim::test {
namespace {

using namespace std::chrono_literals;

// Same layout as the eFuse reads over the link: 1, then offset and length, low byte first. This
// one asks for 4 bytes from offset 0x0020.
const Bytes kEfuseRead{1, 0x20, 0, 4, 0};

// The two misses come first, so the last exchange also shows that frames sent at a wrong rate
// leave nothing behind that spoils a later one.
TEST(BoardLine, AnswersOnlyAtItsListeningRates) {
    BoardSim board;
    board.SetListenRates({921600});
    EXPECT_FALSE(Exchange(board, 0x0001, {}, 115200, 30));
    EXPECT_FALSE(Exchange(board, 0x0001, {}, 2000000, 30));
    EXPECT_TRUE(Exchange(board, 0x0001, {}, 921600));
}

TEST(BoardLine, RateChangeInsideAFrameLosesThatFrame) {
    BoardSim board;
    board.SetListenRates({115200, 921600});
    const Bytes frame = EncodeRequest(0x0001, {});
    // Both rates are in the listen list, so the loss can only come from the change after the third
    // byte, not from a rate the board ignores. The exchange at the end shows that the half frame
    // does not block the next one.
    board.HostWrite(std::span(frame).first(3), 115200);
    board.HostWrite(std::span(frame).subspan(3), 921600);
    EXPECT_TRUE(Collect(board, 30).empty());
    EXPECT_TRUE(Exchange(board, 0x0001, {}, 921600));
}

TEST(BoardLine, RecordsEveryFrameWithRateAndWhetherItWasHeard) {
    BoardSim board;
    board.SetListenRates({921600});
    const auto before = Clock::now();
    // Unheard frames are recorded too, with command and payload decoded. Tests can therefore see
    // what a host tried at rates the board does not answer.
    Send(board, 0x0029, kEfuseRead, 115200);
    Send(board, 0x0001, {}, 921600);
    Bytes bad = EncodeRequest(0x0002, Bytes{9});
    // Flipping one bit in the last byte spoils the frame's checksum but leaves its command and
    // length intact, so it still enters the record, with checksumOk false.
    bad.back() ^= 0x40;
    board.HostWrite(bad, 921600);

    const auto frames = board.Received();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].command, 0x0029);
    EXPECT_EQ(frames[0].payload, kEfuseRead);
    EXPECT_EQ(frames[0].lineRate, 115200u);
    EXPECT_FALSE(frames[0].heard);
    EXPECT_EQ(frames[1].command, 0x0001);
    EXPECT_TRUE(frames[1].heard);
    EXPECT_TRUE(frames[1].checksumOk);
    EXPECT_FALSE(frames[2].checksumOk);
    EXPECT_GE(frames[0].time, before);
    EXPECT_LE(frames[0].time, frames[2].time);
    EXPECT_EQ(board.ReceivedCount(0x0001), 1u);
}

TEST(BoardLine, RecordLimitKeepsTheLatestFramesAndTheTotal) {
    BoardSim board;
    board.SetRecordLimit(2);
    // The loop index travels in payload byte 1 and marks each frame. With a limit of 2, sends 0 to
    // 3 leave frames 2 and 3, oldest first, while the total still counts 4.
    for (std::uint8_t i = 0; i < 4; ++i) Send(board, 0x0029, {1, i, 0, 1, 0});
    const auto frames = board.Received();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].payload[1], 2);
    EXPECT_EQ(frames[1].payload[1], 3);
    EXPECT_EQ(board.ReceivedTotal(), 4u);
}

TEST(BoardLine, FramesSplitAcrossWritesAndBehindGarbageAreHeard) {
    BoardSim board;
    Bytes stream{0x00, 'L', 0x13, 0xFF};
    const Bytes frame = EncodeRequest(0x0029, kEfuseRead);
    stream.insert(stream.end(), frame.begin(), frame.end());
    // One byte per write makes the board keep its parsing state between writes. The rate must stay
    // the same throughout, since a change inside the frame would lose it.
    for (std::uint8_t b : stream) board.HostWrite(std::span(&b, 1), BoardSim::kDefaultRate);
    const auto reply = FirstReply(Collect(board, 30));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->command, 0x0029);
}

// status and checksumOk are compared only when answered is true; in the silence row they are
// fillers. status is the first payload byte of the reply.
struct ReplyFaultCase {
    const char* name;
    Fault fault;
    bool answered;
    std::uint8_t status;
    bool checksumOk;
};

class ReplyFaults : public ::testing::TestWithParam<ReplyFaultCase> {};

TEST_P(ReplyFaults, ChangeTheReplyAsAsked) {
    const ReplyFaultCase& c = GetParam();
    BoardSim board;
    board.SetFault(0x0029, c.fault);
    const auto reply = Exchange(board, 0x0029, kEfuseRead);
    ASSERT_EQ(reply.has_value(), c.answered);
    if (reply) {
        EXPECT_EQ(reply->payload[0], c.status);
        EXPECT_EQ(reply->checksumOk, c.checksumOk);
    }
    // Other commands are not touched.
    EXPECT_TRUE(Exchange(board, 0x0001, {}));
}

// Each row departs from the normal reply (status 1, good checksum) in one respect. WrongStatus
// gives status 0 without an argument and 5 when asked for 5. The names become test name suffixes,
// so they must be unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ReplyFaults,
    ::testing::Values(ReplyFaultCase{"silence", Fault{FaultKind::Silence}, false, 0, false},
                      ReplyFaultCase{"wrong_status_default", Fault{FaultKind::WrongStatus}, true, 0, true},
                      ReplyFaultCase{"wrong_status_5", Fault{FaultKind::WrongStatus, 5}, true, 5, true},
                      ReplyFaultCase{"bad_checksum", Fault{FaultKind::BadChecksum}, true, 1, false},
                      ReplyFaultCase{"noise", Fault{FaultKind::Noise, 7}, true, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BoardFaults, BadChecksumHasBitsTheTrueSumLacks) {
    BoardSim board;
    board.SetFault(0x0029, Fault{FaultKind::BadChecksum});
    Send(board, 0x0029, kEfuseRead);
    const Bytes bytes = Collect(board, 30);
    const auto reply = DecodeReply(bytes);
    ASSERT_TRUE(reply);
    // The sum leaves out the first two bytes and the two checksum bytes at the end, hence size
    // minus 4.
    const std::uint16_t computed = ByteSum16(std::span(bytes).subspan(2, bytes.size() - 4));
    // This asks for more than inequality: the sent checksum must have a bit set that the true sum
    // has clear. With a true sum of 0x0012, 0x0013 would pass, but 0x0002 would not, as all its
    // bits are in the sum.
    EXPECT_NE(reply->checksum & computed, reply->checksum);
}

TEST(BoardFaults, NoiseComesBeforeTheMagic) {
    BoardSim board;
    board.SetFault(0x0001, Fault{FaultKind::Noise, 6});
    Send(board, 0x0001, {});
    const Bytes bytes = Collect(board, 30);
    // Guards the subspan below, whose offset of 6 must not lie beyond the end of the bytes.
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_FALSE(DecodeReply(bytes));
    EXPECT_TRUE(DecodeReply(std::span(bytes).subspan(6)));
}

TEST(BoardFaults, DelayHoldsTheReplyBack) {
    BoardSim board;
    board.SetFault(0x0001, Fault{FaultKind::Delay, 80});
    Send(board, 0x0001, {});
    std::uint8_t buf[64];
    // The 20 ms deadline falls inside the 80 ms delay, so this read has to time out. The second
    // read then gets the reply, which shows that a timed-out read loses nothing.
    EXPECT_EQ(board.HostRead(buf, sizeof buf, Clock::now() + 20ms, {}), kReadTimeout);
    EXPECT_GT(board.HostRead(buf, sizeof buf, Clock::now() + 2s, {}), 0);
}

TEST(BoardFaults, SplitReplyArrivesInSeparateChunks) {
    BoardSim board;
    Fault split{FaultKind::Split, 3};
    split.pauseMs = 15;
    board.SetFault(0x0029, split);
    Send(board, 0x0029, kEfuseRead);
    std::vector<int> sizes;
    Bytes all;
    std::uint8_t buf[64];
    // Each read returns one chunk, so the number of reads is the number of chunks. The 100 ms
    // deadline outlasts the 15 ms pauses and ends the loop only once the reply is complete.
    for (int n; (n = board.HostRead(buf, sizeof buf, Clock::now() + 100ms, {})) > 0;) {
        sizes.push_back(n);
        all.insert(all.end(), buf, buf + n);
    }
    EXPECT_EQ(sizes.size(), 3u);
    const auto reply = DecodeReply(all);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->checksumOk);
}

TEST(BoardFaults, AnswerOnKthSendOnlyForEveryRequest) {
    BoardSim board;
    board.SetFault(0x0029, Fault{FaultKind::AnswerOnKth, 3});
    // The count starts again after an answer: sends 1 and 2 stay silent, 3 is answered, then 4 and
    // 5 are silent and 6 is answered.
    for (int request = 0; request < 2; ++request) {
        EXPECT_FALSE(Exchange(board, 0x0029, kEfuseRead, BoardSim::kDefaultRate, 10));
        EXPECT_FALSE(Exchange(board, 0x0029, kEfuseRead, BoardSim::kDefaultRate, 10));
        EXPECT_TRUE(Exchange(board, 0x0029, kEfuseRead));
    }
}

TEST(BoardFaults, FaultWithTimesExpires) {
    BoardSim board;
    Fault once{FaultKind::Silence};
    once.times = 1;
    board.SetFault(0x0001, once);
    EXPECT_FALSE(Exchange(board, 0x0001, {}, BoardSim::kDefaultRate, 10));
    EXPECT_TRUE(Exchange(board, 0x0001, {}));
    // A fault that has used up its times is removed from the map, not merely left inactive.
    EXPECT_TRUE(board.Faults().empty());
}

TEST(BoardFaults, ClearedFaultNoLongerApplies) {
    BoardSim board;
    board.SetFault(0x0001, Fault{FaultKind::Silence});
    board.ClearFault(0x0001);
    EXPECT_TRUE(Exchange(board, 0x0001, {}));
}

TEST(BoardFaults, UnplugEndsReadsAndTellsTheListener) {
    BoardSim board;
    std::atomic<int> told{0};
    board.SetUnplugListener([&] { ++told; });
    board.SetFault(0x0029, Fault{FaultKind::Unplug});
    std::atomic<int> readResult{1};
    std::thread reader([&] {
        std::uint8_t buf[16];
        readResult = board.HostRead(buf, sizeof buf, Clock::now() + 5s, {});
    });
    // Gives the reader time to block in HostRead before the unplug, so that a waiting read is what
    // gets ended. The 5 s deadline keeps join from hanging if it is not.
    std::this_thread::sleep_for(10ms);
    Send(board, 0x0029, kEfuseRead);
    reader.join();
    EXPECT_EQ(readResult, kReadGone);
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(board.Plugged());
    EXPECT_FALSE(Exchange(board, 0x0001, {}, BoardSim::kDefaultRate, 10));
    board.Plug();
    EXPECT_TRUE(Exchange(board, 0x0001, {}));
}

TEST(BoardFaults, NamesRoundTrip) {
    // The list is written out by hand, so a new kind is covered only once it is added here.
    for (FaultKind kind : {FaultKind::None, FaultKind::Silence, FaultKind::WrongStatus, FaultKind::BadChecksum,
                           FaultKind::Delay, FaultKind::AnswerOnKth, FaultKind::Split, FaultKind::Noise,
                           FaultKind::Unplug, FaultKind::WrongCommand, FaultKind::Short})
        EXPECT_EQ(ParseFaultKind(FaultKindName(kind)), kind);
    EXPECT_FALSE(ParseFaultKind("sometimes"));
}

} // namespace
} // namespace dmwsim::test
