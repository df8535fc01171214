// A reply is taken only by the request that asked for it: the link against
// the simulated board with late, wrong-command and short answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <thread>

#include "Common/Log.h"
#include "LinkFixture.h"
#include "engine/protocol/BoardCommand.h"
#include "engine/protocol/Communicate.h"
#include "tools/dmwsim/BoardSim.h"
#include "tools/dmwsim/InProcessPort.h"

using namespace std::chrono_literals;
using dmwsim::Fault;
using dmwsim::FaultKind;
using testing_protocol::Bytes;

namespace {

namespace fs = std::filesystem;

constexpr int kShortWaitMs = 20;
constexpr int kAnswerWaitMs = 500;
// Answers held back this long come after a request of kShortWaitMs per send
// has given up.
constexpr int kLateMs = 200;

class LinkOnFaultyBoard : public ::testing::Test {
protected:
    void SetUp() override {
        Log::ReleaseLogger();
        std::error_code ec;
        fs::remove_all(logDir_, ec);
        fs::create_directories(logDir_, ec);
        Log::SetLogFolder(logDir_);
        link = std::make_unique<Communicate>(LinkOwner{0, 1, "sim0", {}, {}, {}},
                                             std::make_unique<dmwsim::InProcessPort>(board));
        ASSERT_TRUE(link->Open(115200));
        ASSERT_TRUE(link->StartMonitoring());
    }
    void TearDown() override {
        link.reset();
        Log::ReleaseLogger();
        std::error_code ec;
        fs::remove_all(logDir_, ec);
    }

    // Everything logged so far (the logger is closed and flushed).
    std::string LogText() {
        Log::ReleaseLogger();
        std::string text;
        std::error_code ec;
        for (fs::directory_iterator it(logDir_, ec), end; !ec && it != end; it.increment(ec)) {
            std::ifstream in(it->path(), std::ios::binary);
            text += std::string(std::istreambuf_iterator<char>(in), {});
        }
        return text;
    }

    bool ReadEfuse(std::uint16_t offset, std::uint16_t length, int timeoutMs) {
        Bytes buffer(522, 0);
        buffer[0] = 1;
        board::WriteLe16(&buffer[1], offset);
        board::WriteLe16(&buffer[3], length);
        return link->GetEfuse(buffer, 5, timeoutMs);
    }

    // Waits until the board has sent everything it owes.
    void DrainBoard() {
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        while (board->NextOutputTime() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(5ms);
        std::this_thread::sleep_for(30ms);   // the read thread hands the last chunk over
    }

    // One folder per test process: ctest runs the cases side by side.
    const fs::path logDir_ = fs::path(ZENTA_TEST_BINARY_DIR) / ("log-reply-matching-" + std::to_string(::getpid()));
    std::shared_ptr<dmwsim::BoardSim> board = std::make_shared<dmwsim::BoardSim>(dmwsim::DefaultChip(3));
    std::unique_ptr<Communicate> link;
};

// The eFuse read gives up before its answers come; the register read that
// follows shares the eFuse event, and its own answer never comes. The late
// eFuse answers must not pass for it.
TEST_F(LinkOnFaultyBoard, LateReplyOfATimedOutRequestIsNotTakenByTheNextOnItsEvent) {
    board->SetFault(board::kCmdEfuse, Fault{FaultKind::Delay, kLateMs});
    EXPECT_FALSE(ReadEfuse(0, 16, kShortWaitMs));
    board->SetFault(board::kCmdRegister, Fault{FaultKind::Silence});
    std::uint32_t value = 0xA5A5A5A5;
    EXPECT_FALSE(link->WRRD_REG(1, 0xA000C558, value));
    EXPECT_EQ(value, 0xA5A5A5A5u);
    EXPECT_EQ(link->ReplyLength(), 0);
    EXPECT_NE(LogText().find("late or stray reply 0x0029"), std::string::npos);
}

// A late answer that arrives after the caller's own reply leaves that reply
// as the record the caller reads back.
TEST_F(LinkOnFaultyBoard, LateReplyLeavesTheCallersReplyAlone) {
    board->SetFault(board::kCmdEfuse, Fault{FaultKind::Delay, kLateMs});
    EXPECT_FALSE(ReadEfuse(0, 16, kShortWaitMs));
    board->ClearFaults();
    // The next answer queues behind the late ones: the flash size read sees
    // them arrive while it waits and must still get its own.
    std::uint8_t size[1] = {0};
    ASSERT_TRUE(link->GetFlashSize(size, kAnswerWaitMs));
    DrainBoard();
    EXPECT_EQ(link->ReplyCommand(), board::kCmdFlashSize);
    EXPECT_EQ(link->ReplyLength(), 9);
}

// Slow replies teach the link to wait for the next one asleep until shortly
// before it is due; an answer that comes at once is still taken at once.
TEST_F(LinkOnFaultyBoard, EarlyReplyAfterSlowOnesIsTakenAtOnce) {
    constexpr auto kSlow = Communicate::kReplyDelayCap - 2ms;
    std::uint8_t size[1] = {0};
    board->SetFault(board::kCmdFlashSize, Fault{FaultKind::Delay, static_cast<int>(kSlow.count())});
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(link->GetFlashSize(size, kAnswerWaitMs));
    board->ClearFaults();
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(link->GetFlashSize(size, kAnswerWaitMs));
    EXPECT_LT(std::chrono::steady_clock::now() - start, kSlow / 2);
}

struct WrongCommandCase {
    const char* name;
    std::uint16_t asked;
    std::uint16_t answeredAs;   // a reply kind that shares the event of the one asked
    std::function<bool(Communicate&, int timeoutMs)> call;
    std::size_t sends;
};
void PrintTo(const WrongCommandCase& c, std::ostream* os) { *os << c.name; }

class WrongCommandReply : public LinkOnFaultyBoard, public ::testing::WithParamInterface<WrongCommandCase> {};

TEST_P(WrongCommandReply, IsRefused) {
    const auto& c = GetParam();
    board->SetFault(c.asked, Fault{FaultKind::WrongCommand, c.answeredAs});
    EXPECT_FALSE(c.call(*link, kShortWaitMs));
    EXPECT_EQ(board->ReceivedCount(c.asked), c.sends);
    EXPECT_EQ(link->ReplyLength(), 0);
    board->ClearFaults();
    EXPECT_TRUE(c.call(*link, kAnswerWaitMs));   // the same request answered rightly is taken
}

INSTANTIATE_TEST_SUITE_P(
    SharedEvents, WrongCommandReply,
    ::testing::Values(
        WrongCommandCase{"EfuseAnsweredAsRegister", board::kCmdEfuse, board::kCmdRegister,
                         [](Communicate& l, int t) {
                             Bytes b(522, 0);
                             b[0] = 1;
                             b[3] = 16;
                             return l.GetEfuse(b, 5, t);
                         },
                         3},
        WrongCommandCase{"RegisterAnsweredAsEfuse", board::kCmdRegister, board::kCmdEfuse,
                         [](Communicate& l, int) {   // its wait is the link's own
                             std::uint32_t v = 0;
                             return l.WRRD_REG(1, 0xA000C558, v);
                         },
                         1},
        WrongCommandCase{"FlashSizeAnsweredAsRecovery", board::kCmdFlashSize, board::kCmdRecovery,
                         [](Communicate& l, int t) {
                             std::uint8_t b[1] = {0};
                             return l.GetFlashSize(b, t);
                         },
                         1},
        WrongCommandCase{"RecoveryAnsweredAsFlashSize", board::kCmdRecovery, board::kCmdFlashSize,
                         [](Communicate& l, int t) { return l.RecoveryDev(t); }, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Replies too short for the bytes a request reads at fixed places fail the
// request and leave the caller's output as it was.
TEST_F(LinkOnFaultyBoard, ShortRegisterReplyFailsAndKeepsTheValue) {
    std::uint32_t value = 0;
    ASSERT_TRUE(link->WRRD_REG(1, 0xA000C558, value));   // a full reply first, left in the record
    for (int bytes : {1, 2, 4}) {
        board->SetFault(board::kCmdRegister, Fault{FaultKind::Short, bytes});
        value = 0xA5A5A5A5;
        EXPECT_FALSE(link->WRRD_REG(1, 0xA000C558, value)) << bytes;
        EXPECT_EQ(value, 0xA5A5A5A5u) << bytes;
    }
    EXPECT_NE(LogText().find("[Communicate::WRRD_REG] reply of 4 bytes is shorter than the 5 bytes"),
              std::string::npos);
}

TEST_F(LinkOnFaultyBoard, ShortVersionReplyFailsAndKeepsTheVersion) {
    Communicate::FirmwareVersion version{};
    ASSERT_TRUE(link->GetFWVersion(&version, kAnswerWaitMs));
    EXPECT_EQ(version, (Communicate::FirmwareVersion{1, 0, 2, 0, 7}));
    for (int bytes : {1, 3, 5}) {
        board->SetFault(board::kCmdOnline, Fault{FaultKind::Short, bytes});
        version.fill(0xEE);
        EXPECT_FALSE(link->GetFWVersion(&version, kAnswerWaitMs)) << bytes;
        EXPECT_EQ(version, (Communicate::FirmwareVersion{0xEE, 0xEE, 0xEE, 0xEE, 0xEE})) << bytes;
    }
}

} // namespace
