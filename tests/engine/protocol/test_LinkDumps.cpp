// The link's frame dumps in the system log: requests and replies that carry
// device keys show those bytes masked, whether the reply comes at once, in
// pieces or after its request has given up; other frames stay in the clear.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <thread>

#include "Common/Log.h"
#include "ScriptedPort.h"
#include "engine/protocol/BoardCommand.h"
#include "engine/protocol/Communicate.h"
#include "engine/protocol/HexDump.h"
#include "engine/protocol/KeyDumps.h"

using namespace testing_protocol;
namespace fs = std::filesystem;

namespace {

constexpr int kAnswerWaitMs = 500;

// 16 key bytes no other frame of these tests holds.
const Bytes kKey{0xD1, 0xE2, 0xF3, 0x04, 0x15, 0x26, 0x37, 0x48, 0x59, 0x6A, 0x7B, 0x8C, 0x9D, 0xAE, 0xBF, 0xC0};

// The eFuse image of a chip whose data key sits in both copies, and a UID
// that the dumps may show.
Bytes ChipImage() {
    Bytes image(512, 0);
    std::copy(kKey.begin(), kKey.end(), image.begin() + 104);
    std::copy(kKey.begin(), kKey.end(), image.begin() + 344);
    for (std::size_t i = 0; i < 16; ++i) image[316 + i] = static_cast<std::uint8_t>(0xA0 + i);
    return image;
}

// The eFuse read reply: status, the request header, the image.
Bytes ReadReply() {
    Bytes payload{1, 1, 0, 0, 0x00, 0x02};
    const Bytes image = ChipImage();
    payload.insert(payload.end(), image.begin(), image.end());
    return Reply(board::kCmdEfuse, payload);
}

std::string Hex(const Bytes& bytes) { return board::HexText(bytes); }

class LinkDumps : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("zenta_link_dumps_" + std::to_string(::getpid()) + "_" +
                                               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        Log::ReleaseLogger();
        Log::SetLogFolder(folder_);
        Log::GetLogger()->SetLevel(3);   // errors and information: the dumps
        auto scripted = std::make_unique<ScriptedPort>();
        port = scripted.get();
        link = std::make_unique<Communicate>(LinkOwner{0, 1, "ttyTEST0", {}, {}, {}}, std::move(scripted));
        ASSERT_TRUE(link->Open(115200));
        ASSERT_TRUE(link->StartMonitoring());
    }
    void TearDown() override {
        link.reset();
        Log::ReleaseLogger();
        Log::SetLogFolder({});
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    // Everything logged so far.
    std::string Logged() {
        link->StopMonitoring();
        Log::ReleaseLogger();
        std::string all;
        for (const auto& entry : fs::directory_iterator(folder_)) {
            std::ifstream in(entry.path(), std::ios::binary);
            all.append(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    }
    bool ReadImage(int timeoutMs) {
        std::vector<std::uint8_t> buffer(6 + 512, 0);
        buffer[0] = 1;
        buffer[4] = 0x02;   // 512 bytes from offset 0
        const Communicate::MaskedDumps masked(*link, board::EfuseDumpMask(0, 512));
        return link->GetEfuse(buffer, 5, timeoutMs);
    }

    fs::path folder_;
    ScriptedPort* port = nullptr;
    std::unique_ptr<Communicate> link;
};

TEST_F(LinkDumps, BurnOfTheKeyAreaIsDumpedMasked) {
    port->SetScript([](const Bytes&, const SerialParams&) {
        return std::vector<Bytes>{Reply(board::kCmdEfuse, {1, 0, 96, 0, 176, 0})};
    });
    const Bytes image = ChipImage();
    std::vector<std::uint8_t> request{0, 96, 0, 176, 0};
    request.insert(request.end(), image.begin() + 96, image.begin() + 272);
    {
        const Communicate::MaskedDumps masked(*link, board::EfuseDumpMask(96, 176));
        ASSERT_TRUE(link->GetEfuse(request, request.size(), kAnswerWaitMs));
    }
    const std::string logged = Logged();
    EXPECT_EQ(logged.find(Hex(Bytes(kKey.begin(), kKey.begin() + 4))), std::string::npos) << logged;
    // The header and the mode-control word before the key information stay.
    EXPECT_NE(logged.find("4C 56 29 00 B5 00 00 60 00 B0 00 00 00 00 00 ** **"), std::string::npos) << logged;
}

TEST_F(LinkDumps, KeyStaysMaskedInAReplyThatComesInPieces) {
    port->SetScript([](const Bytes&, const SerialParams&) {
        const Bytes reply = ReadReply();
        return std::vector<Bytes>{Bytes(reply.begin(), reply.begin() + 100), Bytes(reply.begin() + 100, reply.begin() + 355),
                                  Bytes(reply.begin() + 355, reply.end())};
    });
    ASSERT_TRUE(ReadImage(kAnswerWaitMs));
    const std::string logged = Logged();
    for (std::size_t at = 0; at + 4 <= kKey.size(); ++at)
        EXPECT_EQ(logged.find(Hex(Bytes(kKey.begin() + at, kKey.begin() + at + 4))), std::string::npos) << at;
    const Bytes image = ChipImage();
    EXPECT_NE(logged.find(Hex(Bytes(image.begin() + 316, image.begin() + 332))), std::string::npos)
        << "the UID is no key: " << logged;
}

TEST_F(LinkDumps, LateReplyToAMaskedRequestStaysMasked) {
    EXPECT_FALSE(ReadImage(20));   // the board stays silent until the request has given up
    port->SetScript([](const Bytes&, const SerialParams&) {
        return std::vector<Bytes>{Reply(board::kCmdReset, {1})};
    });
    std::vector<std::uint8_t> buffer(8, 0);
    // The late reply comes while a request without a mask waits for its own.
    port->Push(ReadReply());
    EXPECT_TRUE(link->GetReset(buffer, 1, kAnswerWaitMs));
    const std::string logged = Logged();
    EXPECT_EQ(logged.find(Hex(Bytes(kKey.begin(), kKey.begin() + 4))), std::string::npos) << logged;
    EXPECT_NE(logged.find("[Communicate::GetReset]"), std::string::npos);
}

// A request is dumped once it is on its way; a reply that comes back at once
// still follows it in the log, request by request, however long the
// request's dump takes.
TEST_F(LinkDumps, ReplyThatComesAtOnceFollowsItsRequest) {
    port->SetScript(Answer(board::kCmdProgramFlash, {1}));
    constexpr int kRequests = 20;
    const Bytes frame(1031, 0x5A);   // a data frame's type, address, length and 1024 bytes
    for (int i = 0; i < kRequests; ++i) ASSERT_TRUE(link->GetProgramFlash(frame, kAnswerWaitMs));
    const std::string logged = Logged();
    std::string order;
    for (std::size_t at = 0; (at = logged.find("[Communicate::", at)) != std::string::npos; ++at) {
        const std::string_view rest = std::string_view(logged).substr(at);
        if (rest.starts_with("[Communicate::GetProgramFlash]")) order += 'Q';
        else if (rest.starts_with("[Communicate::ThreadDataProc]")) order += 'A';
    }
    std::string expected;
    for (int i = 0; i < kRequests; ++i) expected += "QA";
    EXPECT_EQ(order, expected);
}

TEST_F(LinkDumps, FramesWithoutAMaskStayInTheClear) {
    port->SetScript([](const Bytes&, const SerialParams&) { return std::vector<Bytes>{ReadReply()}; });
    std::vector<std::uint8_t> buffer(6 + 512, 0);
    buffer[0] = 1;
    buffer[4] = 0x02;
    ASSERT_TRUE(link->GetEfuse(buffer, 5, kAnswerWaitMs));
    EXPECT_NE(Logged().find(Hex(kKey)), std::string::npos);
}

TEST(HexTextMasked, RangesBecomeStarsAndMayReachPastTheBytes) {
    const Bytes bytes{0x4C, 0x56, 0x0A, 0x00, 0x11};
    const board::ByteRange ranges[] = {{1, 1}, {3, 100}};
    EXPECT_EQ(board::HexText(bytes, ranges), "4C ** 0A ** **");
    EXPECT_EQ(board::HexText(bytes, {}), "4C 56 0A 00 11");
}

TEST(EfuseDumpMask, CoversTheKeyInformationTheBytesHold) {
    // The production block holds no key.
    EXPECT_TRUE(board::EfuseDumpMask(292, 8).request.empty());
    // A burn of the second copy's key area: the key information behind the
    // mode-control word, after the 5-byte request header.
    const auto burn = board::EfuseDumpMask(96, 176);
    ASSERT_EQ(burn.request.size(), 1u);
    EXPECT_EQ(burn.request[0].begin, 5u + 4);
    EXPECT_EQ(burn.request[0].count, 172u);
    EXPECT_EQ(burn.reply[0].begin, 6u + 4);
    // A whole read: both copies, behind the 6-byte reply header.
    const auto read = board::EfuseDumpMask(0, 512);
    ASSERT_EQ(read.reply.size(), 2u);
    EXPECT_EQ(read.reply[0].begin, 6u + 100);
    EXPECT_EQ(read.reply[1].begin, 6u + 340);
}

} // namespace
