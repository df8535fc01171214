/*
 * Checks the frame codec against bytes written out by hand: 'L', 'V', command and length as
 * little-endian words, the payload, then a 16-bit sum over what lies between the magic and the sum
 * itself. The encode table compares whole frames, while the decode tests start from encoded or
 * hand-made bytes and look at the fields or the refusal. Separate cases cover which received sums
 * are accepted and how bytes are printed as hex.
 */
#include <gtest/gtest.h>

#include "engine/protocol/BoardFrame.h"
#include "engine/protocol/HexDump.h"

using board::DecodedFrame;
using Bytes = std::vector<std::uint8_t>;

// The name becomes part of the test's name, so GoogleTest needs it to be unique and made of
// letters, digits and underscores.
struct EncodeCase {
    const char* name;
    std::uint16_t command;
    Bytes payload;
    Bytes frame;
};
// GoogleTest finds this by argument-dependent lookup and prints the name; otherwise it would dump
// the struct's raw bytes.
void PrintTo(const EncodeCase& c, std::ostream* os) { *os << c.name; }

class EncodeTable : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeTable, BuildsMagicCommandLengthPayloadAndChecksum) {
    const auto& c = GetParam();
    EXPECT_EQ(board::EncodeFrame(c.command, c.payload), c.frame);
}

INSTANTIATE_TEST_SUITE_P(
    Frames, EncodeTable,
    ::testing::Values(
        EncodeCase{"EmptyOnline", 0x0001, {}, {'L', 'V', 0x01, 0x00, 0x00, 0x00, 0x01, 0x00}},
        EncodeCase{"OneByteHxReset", 0x0203, {0x02}, {'L', 'V', 0x03, 0x02, 0x01, 0x00, 0x02, 0x08, 0x00}},
        // "TQ703x" sums to 0x1B7; with command 0 and length 6 that is 0x1BD.
        EncodeCase{"IspProbe", 0x0000, {'T', 'Q', '7', '0', '3', 'x'},
                   {'L', 'V', 0, 0, 6, 0, 'T', 'Q', '7', '0', '3', 'x', 0xBD, 0x01}},
        // The sum keeps only its low 16 bits.
        EncodeCase{"ChecksumWraps", 0x0302, Bytes(258, 0xFF),
                   [] {
                       Bytes f{'L', 'V', 0x02, 0x03, 0x02, 0x01};
                       f.insert(f.end(), 258, 0xFF);
                       // 258 * 0xFF is 65790, plus 8 for command and length makes 65798 or
                       // 0x10106; the low 16 bits, 0x0106, go out as 0x06, 0x01.
                       const unsigned sum = (0x02 + 0x03 + 0x02 + 0x01 + 258 * 0xFF) & 0xFFFF;
                       f.push_back(sum & 0xFF);
                       f.push_back(sum >> 8);
                       return f;
                   }()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EncodeFrame, RefusesAPayloadThatDoesNotFitTheBuffer) {
    std::array<std::uint8_t, 20> out{};
    // A frame adds 8 bytes to its payload: 13 make 21, one too many for the buffer and reported as
    // 0, while 12 fill the 20 bytes exactly.
    const Bytes payload(13, 1);
    EXPECT_EQ(board::EncodeFrame(0x0021, payload, out), 0u);
    EXPECT_EQ(board::EncodeFrame(0x0021, std::span(payload).first(12), out), 20u);
}

TEST(DecodeFrame, ReadsTheFieldsOfAnEncodedFrame) {
    const Bytes frame = board::EncodeFrame(0x0029, Bytes{1, 1, 0x24, 0x01, 8, 0});
    DecodedFrame d;
    ASSERT_TRUE(board::DecodeFrame(frame, d));
    EXPECT_EQ(d.head, board::kMagicWord);
    EXPECT_EQ(d.command, 0x0029);
    EXPECT_EQ(d.lengthField, 6);
    EXPECT_EQ(Bytes(d.payload.begin(), d.payload.end()), (Bytes{1, 1, 0x24, 0x01, 8, 0}));
    EXPECT_EQ(d.Status(), 1);
    EXPECT_EQ(d.receivedSum, d.computedSum);
    EXPECT_TRUE(d.ChecksumOk());
}

TEST(DecodeFrame, IspReplyLengthCountsOnlyTheDataBehindTheStatus) {
    // Status 1 and two data bytes: the length field says 2, the frame is 11 bytes.
    Bytes frame{'L', 'V', 0, 0, 2, 0, 1, 0xAA, 0xBB};
    const unsigned sum = 2 + 1 + 0xAA + 0xBB;
    frame.push_back(sum & 0xFF);
    frame.push_back(sum >> 8);
    DecodedFrame d;
    ASSERT_TRUE(board::DecodeFrame(frame, d));
    // The payload includes the status although the length field does not count it.
    EXPECT_EQ(d.payload.size(), 3u);
    EXPECT_TRUE(d.ChecksumOk());
    // For an ordinary frame a length field of 2 means 10 bytes in all. With command 0 and a status
    // in front the frame needs 11, so 10 must be refused.
    EXPECT_FALSE(board::DecodeFrame(std::span(frame).first(10), d));
}

TEST(DecodeFrame, RefusesBytesShorterThanTheAnnouncedFrame) {
    const Bytes frame = board::EncodeFrame(0x0011, Bytes(10, 7));
    DecodedFrame d;
    EXPECT_FALSE(board::DecodeFrame(std::span(frame).first(frame.size() - 1), d));
    // Five bytes do not even hold the 6-byte header, so the length field cannot be read whole.
    EXPECT_FALSE(board::DecodeFrame(std::span(frame).first(5), d));
    // A length field far beyond the bytes must not be read past.
    Bytes liar{'L', 'V', 0x11, 0, 0xFF, 0xFF, 1, 0, 0};
    EXPECT_FALSE(board::DecodeFrame(liar, d));
}

struct SumCase {
    std::uint16_t received;
    std::uint16_t computed;
    bool accepted;
};

class ChecksumAcceptance : public ::testing::TestWithParam<SumCase> {};

// Acceptance is a subset test on bits, not equality. 0x0204 passes against 0x1234 because both of
// its bits are set there, and 0 has no bit that could be absent. 0x1235 brings bit 0, which 0x1234
// lacks.
TEST_P(ChecksumAcceptance, PassesWhenEveryReceivedBitIsInTheComputedSum) {
    EXPECT_EQ(board::ChecksumAccepts(GetParam().received, GetParam().computed), GetParam().accepted);
}

INSTANTIATE_TEST_SUITE_P(Sums, ChecksumAcceptance,
                         ::testing::Values(SumCase{0x1234, 0x1234, true}, SumCase{0x0000, 0x1234, true},
                                           SumCase{0x0204, 0x1234, true}, SumCase{0x1235, 0x1234, false},
                                           SumCase{0x8000, 0x7FFF, false}));

TEST(HexText, UpperCaseDigitsSeparatedByOneBlank) {
    EXPECT_EQ(board::HexText(Bytes{0x4C, 0x56, 0x0a, 0x00}), "4C 56 0A 00");
    EXPECT_EQ(board::HexText(Bytes{}), "");
}
