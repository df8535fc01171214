// Requests over a scripted port: sends, time-outs, copies and stops.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "LinkFixture.h"
#include "engine/protocol/BoardCommand.h"

using namespace testing_protocol;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

// Drives Communicate's requests against a port whose script turns each written frame into the
// chunks that are read back; with no script set the board is silent. A test sets a script, calls a
// request on the link, then checks the result, the caller's buffer, the link's own reply record
// and how often the command was written. SendCases() is the table behind two suites, one where
// nothing answers and one where the status is wrong, and StopCase drives the suite that ends a
// request in mid-wait. The remaining tests cover framing, copying, refusal before sending,
// concurrent callers and restart after a stop or a port failure.
constexpr int kShortWaitMs = 20;
// A reply that is due gets time to arrive on a busy machine.
constexpr int kAnswerWaitMs = 500;

// One request as a test calls it: returns the request's result.
using Call = std::function<bool(Communicate&, int timeoutMs)>;

// Adapts a request that uses one buffer both for the bytes to send and for the reply. The member
// pointer and length are captured by value because the returned Call outlives this function. Each
// call gets a fresh 64-byte buffer, so nothing copied back reaches a later call.
Call WithBuffer(bool (Communicate::*op)(std::span<std::uint8_t>, std::size_t, int), std::size_t length = 4) {
    return [op, length](Communicate& link, int timeoutMs) {
        std::vector<std::uint8_t> buffer(64, 0x5A);
        return (link.*op)(buffer, length, timeoutMs);
    };
}

// For requests that take a read-only payload: all four bytes are sent and nothing can be copied
// back.
Call WithPayload(bool (Communicate::*op)(std::span<const std::uint8_t>, int)) {
    return [op](Communicate& link, int timeoutMs) {
        const Bytes payload{1, 2, 3, 4};
        return (link.*op)(std::span<const std::uint8_t>(payload), timeoutMs);
    };
}

// One row of the table: a request, the command its writes are counted under, and what it costs
// when no answer is accepted.
struct SendCase {
    // Used as the gtest parameter name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char* name;
    std::uint16_t command;
    Call call;
    // Total writes including the first, so 3 means two re-sends and 1 means the request is never
    // repeated.
    int sends;
    int waitMs;   // the wait of each send
};
// gtest finds this by argument-dependent lookup, so it has to stay in the namespace of SendCase;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const SendCase& c, std::ostream* os) { *os << c.name; }

// Returns a new vector on each call, so a suite can drop rows from its own copy. Four rows share
// kCmdOnline, so a write count identifies the command and not the request.
std::vector<SendCase> SendCases() {
    using C = Communicate;
    // GetEfuse passes 5 bytes, one leading byte followed by a 16-bit offset and a 16-bit length.
    // DUT_Isp_Check takes no time-out, so its row carries the link's own constant, and its lambda
    // ignores the wait handed in.
    return {
        {"GetProgramStart", board::kCmdProgramStart, WithPayload(&C::GetProgramStart), 3, kShortWaitMs},
        {"GetProgramFlash", board::kCmdProgramFlash, WithPayload(&C::GetProgramFlash), 3, kShortWaitMs},
        {"GetProgramEnd", board::kCmdProgramEnd, WithPayload(&C::GetProgramEnd), 3, kShortWaitMs},
        {"GetExtFlashCfg", board::kCmdExtFlashCfg, WithPayload(&C::GetExtFlashCfg), 3, kShortWaitMs},
        {"GetReset", board::kCmdReset, WithBuffer(&C::GetReset), 3, kShortWaitMs},
        {"GetWriteRam", board::kCmdWriteRam, WithBuffer(&C::GetWriteRam), 3, kShortWaitMs},
        {"GetReadRam", board::kCmdReadRam, WithBuffer(&C::GetReadRam), 3, kShortWaitMs},
        {"GetDumpFlash", board::kCmdDumpFlash, WithBuffer(&C::GetDumpFlash), 3, kShortWaitMs},
        {"GetEraseFlash", board::kCmdEraseFlash, WithBuffer(&C::GetEraseFlash), 3, kShortWaitMs},
        {"GetUpdateFlash", board::kCmdUpdateFlash, WithBuffer(&C::GetUpdateFlash), 3, kShortWaitMs},
        {"GetSystemCfg", board::kCmdSystemCfg, WithBuffer(&C::GetSystemCfg), 3, kShortWaitMs},
        {"GetNvds", board::kCmdNvds, WithBuffer(&C::GetNvds), 3, kShortWaitMs},
        {"GetEfuse", board::kCmdEfuse, WithBuffer(&C::GetEfuse, 5), 3, kShortWaitMs},
        {"GetInfo", board::kCmdOnline, WithBuffer(&C::GetInfo), 3, kShortWaitMs},
        {"GetRSSI", board::kCmdRssi, WithBuffer(&C::GetRSSI), 3, kShortWaitMs},
        {"GetXtalTrim", board::kCmdXtalTrim, WithBuffer(&C::GetXtalTrim), 3, kShortWaitMs},
        {"IsDevOnline", board::kCmdOnline, [](C& l, int t) { return l.IsDevOnline(nullptr, t); }, 1, kShortWaitMs},
        {"GetFWVersion", board::kCmdOnline, [](C& l, int t) { return l.GetFWVersion(nullptr, t); }, 1, kShortWaitMs},
        {"GetDUTOnline", board::kCmdOnline,
         [](C& l, int t) { std::uint8_t b[16]; return l.GetDUTOnline(b, t); }, 1, kShortWaitMs},
        {"SetHxRestDUT", board::kCmdHxResetDut,
         [](C& l, int t) { std::uint8_t b[1] = {2}; return l.SetHxRestDUT(b, t); }, 1, kShortWaitMs},
        {"GetFlashSize", board::kCmdFlashSize,
         [](C& l, int t) { std::uint8_t b[1] = {0}; return l.GetFlashSize(b, t); }, 1, kShortWaitMs},
        {"RecoveryDev", board::kCmdRecovery, [](C& l, int t) { return l.RecoveryDev(t); }, 1, kShortWaitMs},
        {"GetOfflineEfuse", board::kCmdOfflineEfuse,
         [](C& l, int t) { std::uint8_t b[522]; return l.GetOfflineEfuse(b, t); }, 1, kShortWaitMs},
        {"DUT_Isp_Check", board::kCmdIspCheck, [](C& l, int) { return l.DUT_Isp_Check(); }, 1,
         Communicate::kIspCheckWaitMs},
    };
}

} // namespace

class SilentBoard : public LinkFixture, public ::testing::WithParamInterface<SendCase> {};

// No script is set here, so each send has to run out its full wait.
TEST_P(SilentBoard, FailsAfterItsSendsTimesItsWait) {
    const auto& c = GetParam();
    const auto start = Clock::now();
    EXPECT_FALSE(c.call(*link, c.waitMs));
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    EXPECT_EQ(port->WritesOf(c.command), c.sends);
    // For three sends of 20 ms the bound is 58 ms; the 2 ms allow for timer granularity and for
    // the cast cutting off fractions. There is no upper bound, since a busy machine may stretch
    // the waits.
    EXPECT_GE(elapsed.count(), c.sends * c.waitMs - 2);
}

INSTANTIATE_TEST_SUITE_P(Requests, SilentBoard, ::testing::ValuesIn(SendCases()),
                         [](const auto& info) { return std::string(info.param.name); });

class RejectingBoard : public LinkFixture, public ::testing::WithParamInterface<SendCase> {};

// A wrong status is a silent board to the caller: no event, re-sends, failure.
TEST_P(RejectingBoard, WrongStatusEndsAsTimeOutAfterAllSends) {
    const auto& c = GetParam();
    // Frame and command are right and only the status byte, 2, is not accepted. Six payload bytes
    // cover the status and the five version bytes GetFWVersion needs, so a short reply cannot be
    // the reason for the failure.
    port->SetScript(Answer(c.command, {2, 0, 0, 0, 0, 0}));
    EXPECT_FALSE(c.call(*link, kShortWaitMs));
    EXPECT_EQ(port->WritesOf(c.command), c.sends);
}

// The lambda is called on the spot to filter the table, and ValuesIn copies the result, so the
// local vector need not live on.
INSTANTIATE_TEST_SUITE_P(Requests, RejectingBoard, ::testing::ValuesIn([] {
                             auto cases = SendCases();
                             // 0x002A frames are taken whatever their status.
                             std::erase_if(cases, [](const SendCase& c) {
                                 return c.command == board::kCmdExtFlashCfg || c.command == board::kCmdIspCheck;
                             });
                             return cases;
                         }()),
                         [](const auto& info) { return std::string(info.param.name); });

using LinkRequests = LinkFixture;

TEST_F(LinkRequests, AnswerOnTheSecondSendSucceeds) {
    // Atomic, so the count holds whichever thread runs the script.
    std::atomic<int> sends{0};
    port->SetScript([&](const Bytes&, const SerialParams&) -> std::vector<Bytes> {
        // The first write counts 1 and gets no chunks, so that send waits out its 500 ms; the
        // second counts 2 and is answered. The test therefore takes at least about half a second.
        if (++sends < 2) return {};
        return {Reply(board::kCmdProgramFlash, {1})};
    });
    const std::uint8_t payload[] = {9, 9};
    EXPECT_TRUE(link->GetProgramFlash(payload, kAnswerWaitMs));
    EXPECT_EQ(port->WritesOf(board::kCmdProgramFlash), 2);
}

TEST_F(LinkRequests, RtsPulseResetsTheBoardBetweenPurges) {
    const std::string before = port->LineLog();
    EXPECT_TRUE(link->PulseRts());
    // The log only grows, so cutting off the earlier part leaves just what the pulse added.
    EXPECT_EQ(port->LineLog().substr(before.size()), "PR-PR+");
    port->Close();
    EXPECT_FALSE(link->PulseRts());
    // The same text as before the close: the refused pulse touched no line.
    EXPECT_EQ(port->LineLog().substr(before.size()), "PR-PR+");
}

TEST_F(LinkRequests, RequestFrameCarriesThePayload) {
    port->SetScript(Answer(board::kCmdNvds, {1}));
    // Five bytes in the buffer but a length of 4 in the call: the fifth must not show up in the
    // frame.
    std::vector<std::uint8_t> buffer{0xC0, 0xB1, 0x02, 0x00, 0x00};
    ASSERT_TRUE(link->GetNvds(buffer, 4, kAnswerWaitMs));
    // Requests and replies share one framing, so Reply() also builds the expected request.
    EXPECT_EQ(port->LastWrite(), Reply(board::kCmdNvds, {0xC0, 0xB1, 0x02, 0x00}));
}

TEST_F(LinkRequests, ReplySplitAndPrecededByNoiseIsGathered) {
    // The frame is cut after its first byte and again after its third. The command sits at bytes 2
    // and 3, low byte first, so its two halves arrive in different chunks, and the first frame
    // byte shares a chunk with noise.
    port->SetScript([](const Bytes&, const SerialParams&) -> std::vector<Bytes> {
        const Bytes reply = Reply(board::kCmdSystemCfg, {1, 0x10, 0x20, 0x30});
        return {{0x00, 0xFF}, Joined({0x13}, Bytes(reply.begin(), reply.begin() + 1)),
                Bytes(reply.begin() + 1, reply.begin() + 3), Bytes(reply.begin() + 3, reply.end())};
    });
    std::vector<std::uint8_t> buffer(8, 0);
    ASSERT_TRUE(link->GetSystemCfg(buffer, 2, kAnswerWaitMs));
    // Two bytes were sent but four come back: the copy follows the length of the reply, not that
    // of the request.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), (Bytes{1, 0x10, 0x20, 0x30}));
    // A single write shows that the pieces were joined within the first wait and that no re-send
    // helped.
    EXPECT_EQ(port->WritesOf(board::kCmdSystemCfg), 1);
}

TEST_F(LinkRequests, ReplyIsCopiedBackStatusFirst) {
    port->SetScript(Answer(board::kCmdDumpFlash, {1, 0xDE, 0xAD, 0xBE, 0xEF}));
    std::vector<std::uint8_t> buffer(16, 0x11);
    ASSERT_TRUE(link->GetDumpFlash(buffer, 8, kAnswerWaitMs));
    // The sixth byte still holds the fill value, so only the five reply bytes were written.
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 6), (Bytes{1, 0xDE, 0xAD, 0xBE, 0xEF, 0x11}));
}

// Frames behind the caller's reply (a second answer, a stray reply of another
// command) are dropped: the reply the caller reads back stays its own.
TEST_F(LinkRequests, FramesBehindTheAcceptedReplyLeaveItAlone) {
    port->SetScript([](const Bytes& w, const SerialParams&) -> std::vector<Bytes> {
        if (board::ReadLe16(&w[2]) != board::kCmdDumpFlash) return {};
        return {Reply(board::kCmdDumpFlash, {1, 0xDE, 0xAD}), Reply(board::kCmdDumpFlash, {1, 0x99}),
                Reply(board::kCmdEfuse, {1, 7, 7, 7, 7, 7, 7, 7})};
    });
    std::vector<std::uint8_t> buffer(16, 0);
    ASSERT_TRUE(link->GetDumpFlash(buffer, 4, kAnswerWaitMs));
    // The request returns at its first reply, while the two frames behind it may still be on their
    // way. Without this wait the checks below could pass before those frames were handled.
    const auto deadline = Clock::now() + 1s;
    while (port->Reads() < 4 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(20ms);   // the last frame's dispatch
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 3), (Bytes{1, 0xDE, 0xAD}));
    // The link's record is separate from the caller's buffer and is what a later frame could
    // overwrite, for example with {1, 0x99}, so it is checked on its own.
    EXPECT_EQ(link->ReplyCommand(), board::kCmdDumpFlash);
    EXPECT_EQ(link->ReplyData(), (Bytes{1, 0xDE, 0xAD}));
}

TEST_F(LinkRequests, TimedOutRequestLeavesTheBufferAlone) {
    std::vector<std::uint8_t> buffer(16, 0x11);
    // The buffer is both source and target of the request, so a failure has to leave all 16 bytes
    // as the caller set them.
    EXPECT_FALSE(link->GetDumpFlash(buffer, 8, 1));
    EXPECT_EQ(buffer, Bytes(16, 0x11));
}

// The buffers are heap blocks of exactly their size, so the sanitizers see
// any write past them.
TEST_F(LinkRequests, ReplyLongerThanTheCallersBufferIsCut) {
    Bytes big(2000);
    // A running pattern modulo 256; byte 0 is then replaced by the status 1, which the dump, flash
    // size and offline eFuse requests accept.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i);
    big[0] = 1;
    for (std::uint16_t command : {board::kCmdDumpFlash, board::kCmdHxResetDut, board::kCmdFlashSize,
                                  board::kCmdOfflineEfuse, board::kCmdOnline}) {
        // The script refers to this pass's command, so each pass installs its own before it sends.
        port->SetScript([&](const Bytes& w, const SerialParams&) -> std::vector<Bytes> {
            Bytes p = big;
            if (command == board::kCmdHxResetDut) p[0] = 4;   // the test replies' "done"
            if (command == board::kCmdOnline) p[0] = 4;       // DUT online
            return {Reply(board::ReadLe16(&w[2]), p)};
        });
        auto one = std::make_unique<std::uint8_t[]>(1);
        auto twelve = std::make_unique<std::uint8_t[]>(12);
        bool ok = false;
        switch (command) {
        case board::kCmdDumpFlash: ok = link->GetDumpFlash({twelve.get(), 12}, 4, kAnswerWaitMs); break;
        case board::kCmdHxResetDut: ok = link->SetHxRestDUT({one.get(), 1}, kAnswerWaitMs); break;
        case board::kCmdFlashSize: ok = link->GetFlashSize({one.get(), 1}, kAnswerWaitMs); break;
        case board::kCmdOfflineEfuse: ok = link->GetOfflineEfuse({twelve.get(), 12}, kAnswerWaitMs); break;
        case board::kCmdOnline: ok = link->GetDUTOnline({twelve.get(), 12}, kAnswerWaitMs); break;
        }
        EXPECT_TRUE(ok) << std::hex << command;
        // Only the copy to the caller is cut to 1 or 12 bytes; the link's record keeps all 2000.
        EXPECT_EQ(link->ReplyLength(), big.size());
    }
}

TEST_F(LinkRequests, ReplyBeyondTheReplyAreaIsDropped) {
    // Arrives in two reads of the long size and would fill 2100 payload bytes.
    port->SetScript(Answer(board::kCmdNvds, Bytes(2100, 1)));
    // Larger than the reply, so the caller's buffer is not the limit here. The link's own reply
    // area is: the test above gets 2000 payload bytes through, while 2100 are dropped.
    std::vector<std::uint8_t> buffer(4096, 0x22);
    EXPECT_FALSE(link->GetNvds(buffer, 4, kShortWaitMs));
    EXPECT_EQ(buffer[0], 0x22);
    // A dropped reply counts as none, so all three sends are used up.
    EXPECT_EQ(port->WritesOf(board::kCmdNvds), 3);
}

TEST_F(LinkRequests, ChecksumWithABitTheSumLacksIsRejected) {
    port->SetScript([](const Bytes&, const SerialParams&) -> std::vector<Bytes> {
        Bytes reply = Reply(board::kCmdEraseFlash, {1});
        // The last byte is the checksum. If the sum were 0x1F, the frame would now carry 0x9F: a
        // check that only looked for the sum's bits would pass it, while a comparison for equality
        // does not.
        reply[reply.size() - 1] |= 0x80;
        return {reply};
    });
    std::uint8_t buffer[8] = {};
    EXPECT_FALSE(link->GetEraseFlash(buffer, 4, kShortWaitMs));
}

TEST_F(LinkRequests, PayloadBeyondTheRequestsFrameIsRefusedUnsent) {
    const Bytes payload(13, 0);
    EXPECT_FALSE(link->GetProgramEnd(payload, kShortWaitMs));
    std::vector<std::uint8_t> buffer(40, 0);
    // 23 bytes fit the 40-byte buffer, so this refusal comes from the limit of the request's frame
    // and not from the buffer.
    EXPECT_FALSE(link->GetInfo(buffer, 23, kShortWaitMs));
    EXPECT_FALSE(link->GetDumpFlash(buffer, 41, kShortWaitMs));   // longer than its own buffer
    // A time-out would return false as well; the zero counts show that the requests were refused
    // before any write.
    EXPECT_EQ(port->WritesOf(board::kCmdProgramEnd), 0);
    EXPECT_EQ(port->WritesOf(board::kCmdOnline), 0);
    EXPECT_EQ(port->WritesOf(board::kCmdDumpFlash), 0);
}

TEST_F(LinkRequests, StaleEventOfAnEarlierReplyIsNotTaken) {
    // Feeds the link a valid reply that no request is waiting for, with the status 1 that a dump
    // accepts. If its event stayed set, the request below would succeed at once on a silent board.
    link->ThreadDataProc(Reply(board::kCmdDumpFlash, {1}));
    std::uint8_t buffer[8] = {};
    EXPECT_FALSE(link->GetDumpFlash(buffer, 4, 1));
}

TEST_F(LinkRequests, IsDevOnlineReportsStatusLengthAndOnlineStatus) {
    Bytes payload(300, 0);
    payload[0] = 5;
    port->SetScript(Answer(board::kCmdOnline, payload));
    Communicate::OnlineReply out{};
    ASSERT_TRUE(link->IsDevOnline(&out, kShortWaitMs));
    // First and last byte are the status. The third matches the high byte of the payload length:
    // 300 >> 8 is 1 here, and the 2 bytes of the next reply give 0.
    EXPECT_EQ(out, (Communicate::OnlineReply{5, 1, 1, 5}));

    port->SetScript(Answer(board::kCmdOnline, {3, 0x10}));
    ASSERT_TRUE(link->IsDevOnline(&out, kShortWaitMs));
    EXPECT_EQ(out, (Communicate::OnlineReply{3, 1, 0, 3}));
}

TEST_F(LinkRequests, DutOnlineWakesOnlyOnStatusFour) {
    std::uint8_t out[8] = {};
    // IsDevOnline accepts status 5 under this same command, so what counts as an answer depends on
    // which request is waiting.
    port->SetScript(Answer(board::kCmdOnline, {5, 7}));
    EXPECT_FALSE(link->GetDUTOnline(out, kShortWaitMs));
    port->SetScript(Answer(board::kCmdOnline, {4, 7}));
    EXPECT_TRUE(link->GetDUTOnline(out, kShortWaitMs));
    EXPECT_EQ(out[0], 4);
    EXPECT_EQ(out[1], 7);
    EXPECT_EQ(link->OnlineStatus(), 4);
}

TEST_F(LinkRequests, FirmwareVersionIsTheFiveBytesBehindTheStatus) {
    // One byte more than needed: the version takes payload bytes 1 to 5, and the trailing 0xF must
    // be ignored.
    port->SetScript(Answer(board::kCmdOnline, {1, 0xA, 0xB, 0xC, 0xD, 0xE, 0xF}));
    Communicate::FirmwareVersion version{};
    ASSERT_TRUE(link->GetFWVersion(&version, kShortWaitMs));
    EXPECT_EQ(version, (Communicate::FirmwareVersion{0xA, 0xB, 0xC, 0xD, 0xE}));
}

TEST_F(LinkRequests, RegisterReadSendsFiveBytesAndReturnsTheValue) {
    port->SetScript(Answer(board::kCmdRegister, {1, 0x78, 0x56, 0x34, 0x12}));
    std::uint32_t value = 0xFFFFFFFF;
    ASSERT_TRUE(link->WRRD_REG(1, 0x40001000, value));
    EXPECT_EQ(value, 0x12345678u);
    // A read sends the leading 1 and the address, low byte first; the 0xFFFFFFFF held in value is
    // not sent.
    EXPECT_EQ(port->LastWrite(), Reply(board::kCmdRegister, {1, 0x00, 0x10, 0x00, 0x40}));

    value = 0xCAFEF00D;
    // With a leading 0 the value follows the address, also low byte first, which makes nine
    // payload bytes: 0xCAFEF00D goes out as 0D F0 FE CA.
    ASSERT_TRUE(link->WRRD_REG(0, 0x40001000, value));
    EXPECT_EQ(port->LastWrite(),
              Reply(board::kCmdRegister, {0, 0x00, 0x10, 0x00, 0x40, 0x0D, 0xF0, 0xFE, 0xCA}));
}

TEST_F(LinkRequests, IspCheckTakesTheIspLengthRule) {
    port->SetScript([](const Bytes& w, const SerialParams&) -> std::vector<Bytes> {
        if (board::ReadLe16(&w[2]) != board::kCmdIspCheck) return {};
        // Built with IspReply() because this answer follows a different length rule; the request
        // itself, checked below, has the ordinary framing.
        return {IspReply({1, 'o', 'k'})};
    });
    EXPECT_TRUE(link->DUT_Isp_Check());
    EXPECT_EQ(port->LastWrite(), Reply(board::kCmdIspCheck, {'T', 'Q', '7', '0', '3', 'x'}));
}

TEST_F(LinkRequests, SyncSendsTheFullBlockAndReturnsTheStatus) {
    port->SetScript(Answer(board::kCmdOnline, {3}));
    std::uint8_t status = 0;
    ASSERT_TRUE(link->SyncDevice(&status));
    EXPECT_EQ(status, 3);
    const Bytes block = port->LastWrite();
    // Fatal on a mismatch, because the iterator arithmetic below needs at least four bytes.
    ASSERT_EQ(block.size(), 2058u);
    EXPECT_EQ(Bytes(block.begin(), block.begin() + 4), (Bytes{'L', 'V', 1, 0}));
    // The rest is zero right to the last byte, where an ordinary request carries its checksum.
    EXPECT_TRUE(std::all_of(block.begin() + 4, block.end(), [](std::uint8_t b) { return b == 0; }));
}

TEST_F(LinkRequests, ShortReadHandsSplitRepliesOver) {
    // Switched on while the read thread is already running.
    link->SetShortRead(true);
    port->SetScript(Answer(board::kCmdProgramFlash, {1}));
    const Bytes payload(1024, 0xAB);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(link->GetProgramFlash(payload, kShortWaitMs));
    // A reply longer than one short read is gathered from several.
    port->SetScript(Answer(board::kCmdDumpFlash, {1, 2, 3, 4, 5, 6, 7, 8}));
    std::uint8_t buffer[16] = {};
    EXPECT_TRUE(link->GetDumpFlash(buffer, 4, kShortWaitMs));
    // The last of the eight payload bytes, so it can only be right if the whole reply was put
    // together.
    EXPECT_EQ(buffer[7], 8);
}

// Two callers on one link never see each other's replies.
TEST_F(LinkRequests, ConcurrentCallersAreSerialised) {
    port->SetScript([](const Bytes& w, const SerialParams&) -> std::vector<Bytes> {
        if (board::ReadLe16(&w[2]) != board::kCmdDumpFlash) return {};
        // The payload starts at byte 6 of the frame, so the reply echoes the caller's marker and
        // counter behind the status.
        return {Reply(board::kCmdDumpFlash, {1, w[6], w[7]})};
    });
    auto caller = [&](std::uint8_t marker) {
        int good = 0;
        for (int i = 0; i < 30; ++i) {
            std::uint8_t buffer[8] = {marker, static_cast<std::uint8_t>(i), 0, 0};
            // The echo lands one place further on than it was sent: the marker goes out in
            // buffer[0] and comes back in buffer[1], since the status comes first. A reply meant
            // for the other caller would carry the wrong marker and not be counted.
            if (link->GetDumpFlash(buffer, 4, 200) && buffer[1] == marker && buffer[2] == i) ++good;
        }
        return good;
    };
    auto a = std::async(std::launch::async, caller, 0xA1);
    auto b = std::async(std::launch::async, caller, 0xB2);
    EXPECT_EQ(a.get(), 30);
    EXPECT_EQ(b.get(), 30);
}

// The action gets both link and port because one of the cases takes the port away, while the
// others act on the link.
struct StopCase {
    const char* name;
    std::function<void(Communicate&, ScriptedPort&)> stop;
};
// Prints the case name in failures; it has to share the namespace of StopCase to be found.
void PrintTo(const StopCase& c, std::ostream* os) { *os << c.name; }

class StoppedLink : public LinkFixture, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StoppedLink, WakesAWaitingRequestAtOnce) {
    // Far above the 100 ms allowed below, so a request that merely ran into its time-out cannot
    // pass.
    constexpr int kLongWaitMs = 5000;
    auto waiting = std::async(std::launch::async, [&] {
        std::uint8_t buffer[8] = {};
        const bool ok = link->GetNvds(buffer, 4, kLongWaitMs);
        // The end is timed on the waiting thread itself, so the hand-over through the future does
        // not count.
        return std::make_pair(ok, Clock::now());
    });
    // Let the request reach its wait.
    const auto deadline = Clock::now() + 1s;
    while (port->WritesOf(board::kCmdNvds) == 0 && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // The write count only shows that the frame went out; the caller may need a moment more to
    // start waiting.
    std::this_thread::sleep_for(10ms);
    const auto stopped = Clock::now();
    GetParam().stop(*link, *port);
    // If this fails, the test still blocks until the request ends, because a future from
    // std::async joins in its destructor.
    ASSERT_EQ(waiting.wait_for(1s), std::future_status::ready);
    const auto [ok, ended] = waiting.get();
    EXPECT_FALSE(ok);
    EXPECT_LT(ended - stopped, 100ms);
    EXPECT_EQ(port->WritesOf(board::kCmdNvds), 1);   // no re-send after a stop
    // And the next request fails without waiting.
    const auto start = Clock::now();
    EXPECT_FALSE(link->GetProgramStart(Bytes{1}, kLongWaitMs));
    EXPECT_LT(Clock::now() - start, 100ms);
}

INSTANTIATE_TEST_SUITE_P(
    Stops, StoppedLink,
    ::testing::Values(StopCase{"StopMonitoring", [](Communicate& l, ScriptedPort&) { l.StopMonitoring(); }},
                      StopCase{"Close", [](Communicate& l, ScriptedPort&) { l.Close(); }},
                      StopCase{"PortDisabled", [](Communicate& l, ScriptedPort&) { l.SetPortEnable(false); }},
                      StopCase{"Removed", [](Communicate& l, ScriptedPort&) { l.SetRemoved(true); }},
                      StopCase{"PortGone", [](Communicate&, ScriptedPort& p) { p.Vanish(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkRequests, PortFailureStopsTheReaderUntilThePortIsOpenedAgain) {
    port->SetScript(Answer(board::kCmdProgramEnd, {1}));
    EXPECT_FALSE(link->IsPortLost());
    port->Vanish();
    const auto deadline = Clock::now() + 1s;
    while (link->IsMonitoring() && Clock::now() < deadline) std::this_thread::sleep_for(1ms);
    // The reader notices the failure by itself, on its own thread, hence the polling above.
    EXPECT_FALSE(link->IsMonitoring());
    EXPECT_TRUE(link->IsPortLost());
    // Taken once the reader reports that it has ended, so any later read would mean a loop still
    // running.
    const int reads = port->Reads();
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(port->Reads(), reads);   // no read loop spinning on a dead port
    EXPECT_FALSE(link->GetProgramEnd(Bytes{1}, kShortWaitMs));
    // With the port lost the request fails without writing anything.
    EXPECT_EQ(port->WritesOf(board::kCmdProgramEnd), 0);

    // After a port failure the link needs both steps, Open and then StartMonitoring. The script
    // set at the start still applies and answers the last request.
    ASSERT_TRUE(link->Open(115200));
    ASSERT_TRUE(link->StartMonitoring());
    EXPECT_FALSE(link->IsPortLost());
    EXPECT_TRUE(link->GetProgramEnd(Bytes{1}, kShortWaitMs));
}

TEST_F(LinkRequests, RestartedLinkServesRequestsAgain) {
    link->StopMonitoring();
    port->SetScript(Answer(board::kCmdProgramEnd, {1}));
    // The script would answer, but with monitoring stopped the request fails.
    EXPECT_FALSE(link->GetProgramEnd(Bytes{1}, kShortWaitMs));
    // No Open is needed here, because stopping the monitor leaves the port open, unlike the port
    // failure above.
    ASSERT_TRUE(link->StartMonitoring());
    EXPECT_TRUE(link->GetProgramEnd(Bytes{1}, kShortWaitMs));
}

TEST_F(LinkRequests, EngineStopEndsTheReadThread) {
    // Atomic because the link queries it through the callback while the test sets it.
    std::atomic<bool> stopping{false};
    // Builds the link anew with an owner that has a stop callback. Nothing calls StopMonitoring
    // afterwards: the read thread has to end by itself once the callback returns true.
    Build(LinkOwner{0, 2, "ttyTEST1", [&] { return stopping.load(); }, {}, {}});
    stopping = true;
    const auto start = Clock::now();
    while (link->IsMonitoring() && Clock::now() - start < 1s) std::this_thread::sleep_for(1ms);
    EXPECT_FALSE(link->IsMonitoring());
    EXPECT_FALSE(link->GetProgramEnd(Bytes{1}, 5000));
    // Measured from the moment the stop was raised, so one second covers both the end of the
    // thread and the request, which would otherwise wait 5000 ms per send.
    EXPECT_LT(Clock::now() - start, 1s);
}
