// Reply checks: frames fed straight into the reassembly, no port.
#include <gtest/gtest.h>

#include <set>

#include "Common/Log.h"
#include "LinkFixture.h"
#include "ScriptedPort.h"
#include "engine/protocol/BoardCommand.h"
#include "engine/protocol/Communicate.h"

using namespace testing_protocol;
using E = Communicate;

namespace {

// Overwrites the last two bytes of a finished frame with sum, low byte first: 0x1234 is stored as
// 0x34, 0x12. The frame is a copy, so the caller's bytes stay as they were. It must hold at least
// two bytes, because size() - 2 is unsigned and would wrap round on a shorter one.
Bytes WithChecksum(Bytes frame, std::uint16_t sum) {
    frame[frame.size() - 2] = static_cast<std::uint8_t>(sum & 0xFF);
    frame[frame.size() - 1] = static_cast<std::uint8_t>(sum >> 8);
    return frame;
}

struct ReplyCase {
    // Becomes the last part of the test's name, so it must be unique among the rows and use only
    // letters, digits and underscores.
    const char* name;
    Bytes frame;
    // An empty set also means that the reply must not be accepted.
    std::set<int> events;   // the events the reply sets
    // Rows that leave this out keep -1, which skips the status check; 0 would be compared.
    int status = -1;        // recorded status, when checked
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ReplyCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ReplyCase& c, std::ostream* os) { *os << c.name; }

// The expected status is not always the first payload byte: the Rssi row with {3, 1} expects 1,
// while the XtalTrim row with {4, 7, 7} expects 4.
std::vector<ReplyCase> Cases() {
    return {
        {"ProgramStartAccepted", Reply(board::kCmdProgramStart, {1}), {E::kProgramStartEvent}},
        {"ProgramFlashAccepted", Reply(board::kCmdProgramFlash, {1}), {E::kProgramFlashEvent}},
        {"ProgramEndAccepted", Reply(board::kCmdProgramEnd, {1}), {E::kProgramEndEvent}},
        {"DataStatusTwoRejected", Reply(board::kCmdProgramStart, {2}), {}},
        {"ChecksumZeroPasses", WithChecksum(Reply(board::kCmdNvds, {1, 9}), 0), {E::kNvdsEvent}},
        {"ChecksumWithForeignBitFails",
         WithChecksum(Reply(board::kCmdNvds, {1, 9}), 0x8000 | board::Checksum(Bytes{0x28, 0, 2, 0, 1, 9})),
         {}},
        {"ResetFamilySharesResetEvent", Reply(board::kCmdFlashSize, {1, 4}), {E::kResetEvent}},
        {"RecoverySetsResetEvent", Reply(board::kCmdRecovery, {1}), {E::kResetEvent}},
        {"RegisterSharesEfuseEvent", Reply(board::kCmdRegister, {1, 0, 0, 0, 0}), {E::kEfuseEvent}},
        {"EfuseAccepted", Reply(board::kCmdEfuse, {1, 1, 0, 0, 0, 0}), {E::kEfuseEvent}},
        {"OfflineEfuseAccepted", Reply(board::kCmdOfflineEfuse, {1}), {E::kOfflineEfuseEvent}},
        {"WriteRamStatusThreeRejected", Reply(board::kCmdWriteRam, {3}), {}},
        {"ReadRamStatusThreeAccepted", Reply(board::kCmdReadRam, {3}), {E::kReadRamEvent}},
        {"ReadRamStatusTwoRejected", Reply(board::kCmdReadRam, {2}), {}},
        {"ExtFlashCfgTakenWhateverItsStatus", Reply(board::kCmdExtFlashCfg, {0xEE}), {E::kExtFlashCfgEvent}},
        {"OnlineStatusOneIsInfo", Reply(board::kCmdOnline, {1}), {E::kInfoEvent, E::kOnlineEvent}, 1},
        {"OnlineStatusThreeIsSync", Reply(board::kCmdOnline, {3}), {E::kSyncEvent, E::kOnlineEvent}, 3},
        {"OnlineStatusFourIsDut", Reply(board::kCmdOnline, {4}), {E::kDutEvent, E::kOnlineEvent}, 4},
        {"OnlineStatusFiveIsOnlineOnly", Reply(board::kCmdOnline, {5}), {E::kOnlineEvent}, 5},
        {"OnlineStatusTwoRejected", Reply(board::kCmdOnline, {2}), {}},
        {"RssiThreeZeroRejected", Reply(board::kCmdRssi, {3, 0}), {}},
        {"RssiThreeOneAcceptedWithStatusOne", Reply(board::kCmdRssi, {3, 1}), {E::kRssiEvent}, 1},
        {"XtalTrimFourAccepted", Reply(board::kCmdXtalTrim, {4, 7, 7}), {E::kXtalTrimEvent}, 4},
        {"XtalTrimOneRejected", Reply(board::kCmdXtalTrim, {1, 1}), {}},
        {"HxResetThreeAcceptedAsStatusThree", Reply(board::kCmdHxResetDut, {3}), {E::kHxResetEvent}, 3},
        {"HxResetFourAccepted", Reply(board::kCmdHxResetDut, {4, 0}), {E::kHxResetEvent}},
        {"IspReplyWithItsLengthRule", IspReply({1, 0x37, 0x30}), {E::kIspEvent}},
        {"IspReplyStatusZeroRejected", IspReply({0, 0x37, 0x30}), {}},
        // Length field counting the status too: read one byte too far, checksum wrong.
        {"IspReplyWithOrdinaryLengthRejected", Joined(Reply(board::kCmdIspCheck, {1, 0x37, 0x30}), {0xFF}), {}},
        {"UnknownCommandIgnored", Reply(0x0099, {1}), {}},
    };
}

} // namespace

class ReplyAnalysis : public ::testing::TestWithParam<ReplyCase> {
protected:
    // Runs once, before the first fixture object and therefore before the first link is built.
    static void SetUpTestSuite() { Log::SetLogFolder(ZENTA_TEST_BINARY_DIR "/log"); }
    // Each test gets a new fixture object and with it a new link, so no reply state passes from
    // one row to the next. The link takes ownership of the port.
    Communicate link{LinkOwner{1, 3, "ttyNONE", {}, {}, {}}, std::make_unique<ScriptedPort>()};
};

TEST_P(ReplyAnalysis, SetsExactlyItsEvents) {
    const auto& c = GetParam();
    const Communicate::ReplyCheck check = Communicate::CheckReply(c.frame);
    // Goes through all event numbers, not just the expected ones, so a surplus event fails the row
    // as surely as a missing one. For Online status 1 just the info and online bits may be set.
    for (int e = 0; e < Communicate::kReplyEventCount; ++e) {
        EXPECT_EQ((check.events & Communicate::EventBit(static_cast<Communicate::ReplyEvent>(e))) != 0,
                  c.events.count(e) == 1)
            << "event " << e;
    }
    EXPECT_EQ(check.accepted, !c.events.empty());
    if (c.status >= 0) {
        EXPECT_EQ(check.status, c.status);
    }
}

// With no request waiting every reply is late: none sets an event or
// reaches the reply record.
TEST_P(ReplyAnalysis, IsDroppedWhileNoRequestWaits) {
    link.ThreadDataProc(GetParam().frame);
    for (int e = 0; e < Communicate::kReplyEventCount; ++e)
        EXPECT_FALSE(link.WaitReplyEvent(static_cast<Communicate::ReplyEvent>(e), 0)) << "event " << e;
    EXPECT_EQ(link.ReplyLength(), 0);
    // Rows whose status CheckReply does report, such as Online with 4, must leave 0 here too.
    EXPECT_EQ(link.OnlineStatus(), 0);
}

// Every row runs through both TEST_P bodies, giving names such as
// Replies/ReplyAnalysis.SetsExactlyItsEvents/EfuseAccepted.
INSTANTIATE_TEST_SUITE_P(Replies, ReplyAnalysis, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

using ReplyRecord = LinkFixture;

TEST_F(ReplyRecord, KeepsCommandLengthAndPayloadOfTheLastReply) {
    port->SetScript(Answer(board::kCmdDumpFlash, {1, 0xAB, 0xCD}));
    std::uint8_t buffer[8] = {};
    ASSERT_TRUE(link->GetDumpFlash(buffer, 4, 500));
    EXPECT_EQ(link->ReplyCommand(), board::kCmdDumpFlash);
    // The status byte counts towards the length: 1 status + 2 data bytes = 3.
    EXPECT_EQ(link->ReplyLength(), 3);
    EXPECT_EQ(link->ReplyData(), (Bytes{1, 0xAB, 0xCD}));
    port->SetScript([](const Bytes&, const SerialParams&) -> std::vector<Bytes> { return {IspReply({1, 5})}; });
    ASSERT_TRUE(link->DUT_Isp_Check());
    EXPECT_EQ(link->ReplyLength(), 2);   // status and the one byte its length field counts
    // Clearing zeroes the bytes but keeps the length, so the two-byte reply {1, 5} reads back as
    // {0, 0}.
    link->ClearBuffer();
    EXPECT_EQ(link->ReplyData(), (Bytes{0, 0}));
}

// The accepted status 4 has to come first: without it, the final 0 could simply be the value a new
// link starts with.
TEST_F(ReplyRecord, RejectedOnlineReplyClearsTheOnlineStatus) {
    port->SetScript(Answer(board::kCmdOnline, {4}));
    ASSERT_TRUE(link->IsDevOnline(nullptr, 500));
    EXPECT_EQ(link->OnlineStatus(), 4);
    port->SetScript(Answer(board::kCmdOnline, {2}));
    EXPECT_FALSE(link->IsDevOnline(nullptr, 20));
    EXPECT_EQ(link->OnlineStatus(), 0);
}
