// The engine's board link against the simulated board, in process: requests,
// re-sends, the baud-rate search, split replies, noise and unplugging.
#include <gtest/gtest.h>

#ifdef ZENTA_HAVE_PROTOCOL

#include <unistd.h>

#include <filesystem>

#include "SimTestSupport.h"
#include "Common/VirtualSerialPort.h"
#include "engine/protocol/Communicate.h"
#include "tools/dmwsim/InProcessPort.h"
#include "tools/dmwsim/PtyBoards.h"

namespace dmwsim::test {
namespace {

using namespace std::chrono_literals;

// The test and the link's port share one BoardSim, so a test can set faults and read the frame
// record while the link is talking to it.
class LinkOnSimulator : public ::testing::Test {
protected:
    void SetUp() override { Connect(115200); }

    // Returns void because the ASSERT macros need it. A failure here is fatal within SetUp, and
    // the test body is then skipped.
    void Connect(std::uint32_t rate) {
        LinkOwner owner;
        owner.portName = "sim0";
        link = std::make_unique<Communicate>(std::move(owner), std::make_unique<InProcessPort>(board));
        ASSERT_TRUE(link->Open(rate));
        ASSERT_TRUE(link->StartMonitoring());
    }

    void TearDown() override { link.reset(); }

    // eFuse read {1, offset, length}; the reply lands in a 522-byte buffer.
    bool ReadEfuse(std::uint16_t offset, std::uint16_t length, Bytes& buffer, int timeoutMs) {
        // Request and reply share this buffer. The reply holds a status byte and the five request
        // bytes echoed back, so data starts at index 6, and a 512-byte read ends at 518, within
        // the 522. The assign also wipes what an earlier read left.
        buffer.assign(522, 0);
        buffer[0] = 1;
        buffer[1] = static_cast<std::uint8_t>(offset);
        buffer[2] = static_cast<std::uint8_t>(offset >> 8);
        buffer[3] = static_cast<std::uint8_t>(length);
        buffer[4] = static_cast<std::uint8_t>(length >> 8);
        // The 5 is the length of the request at the front of the buffer, not the buffer's size.
        // The timeout applies to each send, so a read without any answer takes about three times
        // as long.
        return link->GetEfuse(buffer, 5, timeoutMs);
    }

    // Copies the range inside WithChip, so the result does not refer to chip memory after the
    // call. The caller keeps offset + n within the image.
    Bytes BoardEfuse(std::size_t offset, std::size_t n) {
        return board->WithChip([&](ChipState& chip) {
            return Bytes(chip.efuse.begin() + static_cast<std::ptrdiff_t>(offset),
                         chip.efuse.begin() + static_cast<std::ptrdiff_t>(offset + n));
        });
    }

    std::shared_ptr<BoardSim> board = std::make_shared<BoardSim>(DefaultChip(5));
    std::unique_ptr<Communicate> link;
};

TEST_F(LinkOnSimulator, ReadsTheWholeEfuseImage) {
    Bytes buffer;
    ASSERT_TRUE(ReadEfuse(0, 512, buffer, 500));
    EXPECT_EQ(Bytes(buffer.begin() + 6, buffer.begin() + 6 + 512), BoardEfuse(0, 512));
}

TEST_F(LinkOnSimulator, AnswersTheIdentityRequests) {
    EXPECT_TRUE(link->DUT_Isp_Check());
    Communicate::OnlineReply online{};
    ASSERT_TRUE(link->IsDevOnline(&online, 300));
    EXPECT_EQ(online[3], 1);

    Bytes key(40, 0);
    // Reads item 0x4000 with room for 0x10 bytes. As with the eFuse, the data follows six header
    // bytes, so the 16 bytes stand at 6 to 21.
    const Bytes request{1, 0x00, 0x40, 0x10, 0x00};
    std::copy(request.begin(), request.end(), key.begin());
    ASSERT_TRUE(link->GetNvds(key, request.size(), 500));
    const auto stored = board->WithChip([](ChipState& chip) { return chip.nvds.at(0x4000); });
    EXPECT_EQ(Bytes(key.begin() + 6, key.begin() + 22), stored);

    std::uint32_t value = 0;
    ASSERT_TRUE(link->WRRD_REG(1, 0xA000C558, value));
    EXPECT_EQ(value, 0x01000000u);
}

TEST_F(LinkOnSimulator, ResendsUntilTheKthSendIsAnswered) {
    // Sends 1 and 2 run into the 60 ms timeout and the third is answered, which is the last one
    // the link makes.
    board->SetFault(cmd::kEfuse, Fault{FaultKind::AnswerOnKth, 3});
    Bytes buffer;
    EXPECT_TRUE(ReadEfuse(0x20, 4, buffer, 60));
    EXPECT_EQ(board->ReceivedCount(cmd::kEfuse), 3u);
}

TEST_F(LinkOnSimulator, GivesUpAfterThreeSends) {
    // One more than the link's three sends, so the answer would come only to a fourth. The count
    // of 3 shows that it is not sent.
    board->SetFault(cmd::kEfuse, Fault{FaultKind::AnswerOnKth, 4});
    Bytes buffer;
    EXPECT_FALSE(ReadEfuse(0x20, 4, buffer, 40));
    EXPECT_EQ(board->ReceivedCount(cmd::kEfuse), 3u);
}

TEST_F(LinkOnSimulator, AutoBaudRateFindsABoardListeningOnlyAt921600) {
    board->SetListenRates({921600});
    EXPECT_EQ(link->AutoBaudRate(), 1);
    EXPECT_EQ(link->GetBaudRate(), 921600u);
    // The board records frames it does not hear, so the whole search can be read back. The rate
    // the port was opened with is tried twice, then 2000000, then 921600, where the board answers
    // and the search stops.
    std::vector<std::uint32_t> rates;
    for (const ReceivedFrame& frame : board->Received())
        if (frame.command == cmd::kOnline) rates.push_back(frame.lineRate);
    EXPECT_EQ(rates, (std::vector<std::uint32_t>{115200, 115200, 2000000, 921600}));
}

TEST_F(LinkOnSimulator, SplitReplyIsReassembled) {
    Fault split{FaultKind::Split, 4};
    // Three pauses between four chunks add up to about 75 ms, well inside the 500 ms timeout. The
    // single received request shows that the reply was put together without a re-send.
    split.pauseMs = 25;
    board->SetFault(cmd::kEfuse, split);
    Bytes buffer;
    ASSERT_TRUE(ReadEfuse(0, 512, buffer, 500));
    EXPECT_EQ(Bytes(buffer.begin() + 6, buffer.begin() + 6 + 512), BoardEfuse(0, 512));
    EXPECT_EQ(board->ReceivedCount(cmd::kEfuse), 1u);
}

TEST_F(LinkOnSimulator, NoiseBeforeTheMagicIsSkipped) {
    board->SetFault(cmd::kOnline, Fault{FaultKind::Noise, 8});
    Communicate::OnlineReply online{};
    EXPECT_TRUE(link->IsDevOnline(&online, 300));
}

struct RejectCase {
    const char* name;
    Fault fault;
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from LinkOnSimulator.
class RejectedReplies : public LinkOnSimulator, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(RejectedReplies, EndAsTimeOutAfterTheResends) {
    board->SetFault(cmd::kEfuse, GetParam().fault);
    Bytes buffer;
    EXPECT_FALSE(ReadEfuse(0x20, 4, buffer, 40));
    EXPECT_EQ(board->ReceivedCount(cmd::kEfuse), 3u);
}

// The late reply is held back 200 ms because three sends of 40 ms wait about 120 ms in all. A
// shorter delay could let the answer to the first send arrive during a later one.
INSTANTIATE_TEST_SUITE_P(Faults, RejectedReplies,
                         ::testing::Values(RejectCase{"silence", Fault{FaultKind::Silence}},
                                           RejectCase{"wrong_status", Fault{FaultKind::WrongStatus, 0}},
                                           RejectCase{"bad_checksum", Fault{FaultKind::BadChecksum}},
                                           RejectCase{"late", Fault{FaultKind::Delay, 200}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkOnSimulator, FirmwareDownloadLeavesTheImageInFlash) {
    Bytes image(1500);
    std::uint32_t sum = 0;
    // The inner assignment runs first, so the sum adds the stored byte, already cut to 8 bits.
    for (std::size_t i = 0; i < image.size(); ++i) sum += image[i] = static_cast<std::uint8_t>(i ^ 0x5A);
    Bytes descriptor(40, 0);
    const Bytes load = Le32(0x01010000);
    // The load address stands at byte 12 of the descriptor, low byte first. It must match the
    // address the blocks below are written to.
    std::copy(load.begin(), load.end(), descriptor.begin() + 12);
    ASSERT_TRUE(link->GetProgramStart(Cat({{0}, descriptor}), 1000));
    link->SetShortRead(true);
    // 1500 bytes go out as two blocks: 1024 at 0x01010000 and 476 at 0x01010400. Each frame is 1,
    // the address, the length and the data, with numbers low byte first, so 476 is sent as DC 01.
    for (std::size_t at = 0; at < image.size(); at += 1024) {
        const std::size_t n = std::min<std::size_t>(1024, image.size() - at);
        Bytes frame = Cat({{1}, Le32(static_cast<std::uint32_t>(0x01010000 + at)),
                           {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)}});
        frame.insert(frame.end(), image.begin() + static_cast<std::ptrdiff_t>(at),
                     image.begin() + static_cast<std::ptrdiff_t>(at + n));
        ASSERT_TRUE(link->GetProgramFlash(frame, 1000));
    }
    link->SetShortRead(false);
    ASSERT_TRUE(link->GetProgramEnd(Cat({{1}, Le32(sum)}), 1000));
    EXPECT_EQ(board->WithChip([](ChipState& chip) { return chip.flash.Read(0x01010000, 1500); }), image);

    Bytes online(30, 0);
    ASSERT_TRUE(link->GetDUTOnline(online, 1000));
    EXPECT_EQ(online[0], 4);
}

// The board vanishes on the first send; the link sees its port fail and ends
// the waiting request at once instead of after its re-sends.
TEST_F(LinkOnSimulator, UnplugMidRequestEndsItAtOnce) {
    board->SetFault(cmd::kEfuse, Fault{FaultKind::Unplug});
    const auto start = Clock::now();
    Bytes buffer;
    EXPECT_FALSE(ReadEfuse(0, 512, buffer, 2000));
    // The request's own timeout is 2000 ms, so finishing within 100 ms is possible only if the
    // lost port ends the wait.
    EXPECT_LT(Clock::now() - start, 100ms);
    EXPECT_EQ(board->ReceivedCount(cmd::kEfuse), 1u);
    EXPECT_TRUE(link->IsPortLost());
}

// The whole road of a port: the published node, the engine's serial port,
// the pty and the line rate the board reads from it.
class LinkOverPty : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(boards.Start(1, &error)) << error;
        LinkOwner owner;
        // Start has to come first: it publishes the node that Open is given here.
        owner.portName = (root / "dev/ttyUSB0").string();
        link = std::make_unique<Communicate>(std::move(owner), std::make_unique<VirtualSerialPort>());
        ASSERT_TRUE(link->Open(115200));
        ASSERT_TRUE(link->StartMonitoring());
    }

    void TearDown() override {
        // Closes the port before the directory holding its node is removed.
        link.reset();
        std::filesystem::remove_all(root);
    }

    // The process id keeps test programs running side by side apart. Tests within one process use
    // the same path in turn, so TearDown has to remove it.
    std::filesystem::path root = std::filesystem::temp_directory_path() /
                                 ("dmwsim-link-" + std::to_string(getpid()));
    // Must stay declared after root, which its initializer uses.
    PtyBoards boards{root};
    std::unique_ptr<Communicate> link;
};

TEST_F(LinkOverPty, AutoBaudRateAndEfuseReadThroughThePublishedNode) {
    boards.Board(0)->SetListenRates({921600});
    EXPECT_EQ(link->AutoBaudRate(), 1);
    EXPECT_EQ(link->GetBaudRate(), 921600u);
    Bytes buffer(522, 0);
    // The length is 0x0200, low byte first: the whole 512-byte image.
    const Bytes request{1, 0, 0, 0, 2};
    std::copy(request.begin(), request.end(), buffer.begin());
    ASSERT_TRUE(link->GetEfuse(buffer, request.size(), 500));
    const auto efuse = boards.Board(0)->WithChip([](ChipState& chip) { return chip.efuse; });
    EXPECT_TRUE(std::equal(efuse.begin(), efuse.end(), buffer.begin() + 6));
}

TEST_F(LinkOverPty, RequestsFailOnceTheBoardIsUnplugged) {
    Communicate::OnlineReply online{};
    // Proves that the link worked beforehand, so the failure below comes from the unplug.
    ASSERT_TRUE(link->IsDevOnline(&online, 300));
    boards.Unplug(0);
    EXPECT_FALSE(link->IsDevOnline(&online, 100));
}

} // namespace
} // namespace dmwsim::test

#else

// Stands in for the whole suite when the library is absent, so that the run reports a skip instead
// of silently having no link tests.
TEST(LinkOnSimulator, NeedsTheBoardLinkLibrary) { GTEST_SKIP() << "the board link library is not built"; }

#endif
