// The offline eFuse image: its text form and the requests it serves.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "LinkFixture.h"
#include "engine/protocol/BoardCommand.h"
#include "engine/protocol/EfuseImage.h"

using namespace testing_protocol;
namespace fs = std::filesystem;

namespace {

// Since 7 is odd, the values repeat only after 256 bytes, so data taken from a slightly wrong
// offset does not match. Byte 0x11, for example, is 17 * 7 + 1 = 0x78.
board::EfuseImage Counting() {
    board::EfuseImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return image;
}

void WriteText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    // Binary mode keeps the CR LF pairs as they are, and the temporary stream closes at the end of
    // the statement, so the text is on disk before the link reads it.
    std::ofstream(file, std::ios::binary) << text;
}

} // namespace

TEST(EfuseText, LinesOfSixteenEntriesJoinedByCrLf) {
    board::EfuseImage image{};
    image[0] = 0xAB;
    // Index 17 is the second entry of the second line, which proves that a line holds sixteen.
    image[17] = 0x0C;
    const std::string text = board::FormatEfuseImage(image);
    EXPECT_EQ(text.substr(0, 21), "Offset 0x000: AB, 00,");
    EXPECT_NE(text.find("\r\nOffset 0x010: 00, 0C, "), std::string::npos);
    EXPECT_NE(text.find("Offset 0x1F0: "), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 2), ", ");
    // 512 values make 32 lines, and the breaks stand between them, not after the last.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 31);
}

TEST(EfuseText, ParsesWhatItFormats) {
    board::EfuseImage parsed{};
    ASSERT_TRUE(board::ParseEfuseImage(board::FormatEfuseImage(Counting()), parsed));
    EXPECT_EQ(parsed, Counting());
}

TEST(EfuseText, RefusesATextWithoutAll512Values) {
    std::string text = board::FormatEfuseImage(Counting());
    text.erase(text.size() - 4);   // drop the last entry "XX, "
    board::EfuseImage parsed{};
    EXPECT_FALSE(board::ParseEfuseImage(text, parsed));
    EXPECT_FALSE(board::ParseEfuseImage("Offset 0x000: 01, 02, ", parsed));
    EXPECT_FALSE(board::ParseEfuseImage("", parsed));
}

class OfflineEfuse : public LinkFixture {
protected:
    // This replaces the base SetUp, so the link is built once, with an owner that carries a
    // callback returning true and the image path. Each test has a folder of its own, emptied
    // first; the file does not exist until the test writes it.
    void SetUp() override {
        file = fs::path(ZENTA_TEST_BINARY_DIR) / "efuse" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name() / "Efuse.bin";
        fs::remove_all(file.parent_path());
        Build(LinkOwner{0, 1, "ttyTEST0", {}, [] { return true; }, file});
    }
    // Reads the file again from disk, so a comparison shows what was really saved.
    board::EfuseImage Stored() {
        board::EfuseImage image{};
        EXPECT_TRUE(board::ReadEfuseFile(file, image));
        return image;
    }
    fs::path file;
};

TEST_F(OfflineEfuse, ReadReturnsTheImageBytesBehindASixByteHeader) {
    WriteText(file, board::FormatEfuseImage(Counting()));
    // The request is 1 for a read or 0 for a write, then offset and count, low byte first: here 4
    // bytes from 0x20. The same buffer takes the reply of 6 + 4 bytes, so it is made larger than
    // the 5 bytes passed as the request's length.
    std::vector<std::uint8_t> request{1, 0x20, 0x00, 4, 0x00};
    request.resize(16, 0xEE);
    ASSERT_TRUE(link->GetEfuse(request, 5, 50));
    const auto image = Counting();
    EXPECT_EQ(Bytes(request.begin(), request.begin() + 10),
              (Bytes{1, 1, 0x20, 0, 4, 0, image[0x20], image[0x21], image[0x22], image[0x23]}));
    EXPECT_EQ(port->WritesOf(board::kCmdEfuse), 0);
}

TEST_F(OfflineEfuse, WriteMergesAndAZeroKeepsTheStoredByte) {
    WriteText(file, board::FormatEfuseImage(Counting()));
    std::vector<std::uint8_t> request{0, 0x10, 0x00, 3, 0x00, 0x00, 0x99, 0x00};
    ASSERT_TRUE(link->GetEfuse(request, 8, 50));
    EXPECT_EQ(request[0], 1);
    EXPECT_EQ(request[1], 0);
    auto expected = Counting();
    // The stored 0x78 becomes exactly 0x99; combining the bits of both would give 0xF9. The zeros
    // sent for 0x10 and 0x12 leave those bytes alone.
    expected[0x11] = 0x99;
    EXPECT_EQ(Stored(), expected);
    EXPECT_EQ(port->WritesOf(board::kCmdEfuse), 0);
}

TEST_F(OfflineEfuse, BrokenImageSendsTheRequestToTheBoard) {
    std::string text = board::FormatEfuseImage(Counting());
    text.erase(text.size() - 4);   // 511 values
    WriteText(file, text);
    // The payload is the status, the five request bytes and one data byte, which therefore lands
    // at request[6].
    port->SetScript(Answer(board::kCmdEfuse, {1, 1, 0, 0, 1, 0, 0x42}));
    std::vector<std::uint8_t> request{1, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_TRUE(link->GetEfuse(request, 5, 50));
    EXPECT_EQ(request[6], 0x42);
    EXPECT_EQ(port->WritesOf(board::kCmdEfuse), 1);

    std::vector<std::uint8_t> write{0, 0, 0, 1, 0, 0x55};
    EXPECT_TRUE(link->GetEfuse(write, 6, 50));   // a write needs a valid file as well
    EXPECT_EQ(port->WritesOf(board::kCmdEfuse), 2);
}

TEST_F(OfflineEfuse, MissingFileSendsTheRequestToTheBoard) {
    std::vector<std::uint8_t> request{1, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_FALSE(link->GetEfuse(request, 5, 10));
    // No script is set, so the board is silent and a single GetEfuse call sends its request three
    // times before it fails.
    EXPECT_EQ(port->WritesOf(board::kCmdEfuse), 3);
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(OfflineEfuse, RangesOutsideTheImageOrTheBufferAreRefused) {
    WriteText(file, board::FormatEfuseImage(Counting()));
    struct Case {
        Bytes request;
        std::size_t length;
    };
    const Case cases[] = {
        {{1, 0xFE, 0x01, 4, 0, 0, 0, 0, 0, 0}, 5},   // read of 0x1FE..0x201
        {{0, 0x00, 0x02, 1, 0, 9}, 6},               // write at 0x200
        {{1, 0x00, 0x00, 8, 0, 0, 0, 0}, 5},         // 14 reply bytes into 8
        {{0, 0x00, 0x00, 8, 0, 1, 2}, 7},            // 8 data bytes announced, 2 given
    };
    for (const auto& c : cases) {
        // A heap buffer of exactly the request's size has no slack, so a memory checker can notice
        // an access past its end.
        auto buffer = std::make_unique<std::uint8_t[]>(c.request.size());
        std::copy(c.request.begin(), c.request.end(), buffer.get());
        EXPECT_FALSE(link->GetEfuse({buffer.get(), c.request.size()}, c.length, 10));
    }
    EXPECT_EQ(Stored(), Counting());
    // A range error ends the request here, unlike a broken or missing file, which passes it on to
    // the board.
    EXPECT_EQ(port->WritesOf(board::kCmdEfuse), 0);
}
