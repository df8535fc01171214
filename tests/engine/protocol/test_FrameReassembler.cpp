/*
 * Feeds byte chunks to a FrameReassembler and compares the frames it hands back. A table case
 * gives its chunks in turn to one reassembler, and each non-empty result is collected, so both the
 * content and the order of the frames are checked. The two tests at the end watch Held, the count
 * of bytes kept between calls.
 */
#include <gtest/gtest.h>

#include "ScriptedPort.h"
#include "engine/protocol/FrameReassembler.h"

using testing_protocol::Bytes;
using testing_protocol::IspReply;
using testing_protocol::Reply;

namespace {

// With 8 bytes around the payload, or 9 around an ISP reply's counted data, kA has 9 bytes, kB 12
// and kIsp 11; the slices below cut at these sizes.
const Bytes kA = Reply(0x0023, {1});
const Bytes kB = Reply(0x0021, {1, 2, 3, 4});
const Bytes kIsp = IspReply({1, 0xAA, 0xBB});

Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Takes the bytes from "from" up to but not including "to", which is clamped to the size; "from"
// is not and must lie within the bytes.
Bytes Slice(const Bytes& b, std::size_t from, std::size_t to = SIZE_MAX) {
    return Bytes(b.begin() + static_cast<std::ptrdiff_t>(from),
                 b.begin() + static_cast<std::ptrdiff_t>(std::min(to, b.size())));
}
// Makes a header alone, so that a case can announce a length that its bytes do not match.
Bytes Header(std::uint16_t command, std::uint16_t length) {
    Bytes h{'L', 'V', 0, 0, 0, 0};
    board::WriteLe16(&h[2], command);
    board::WriteLe16(&h[4], length);
    return h;
}
std::vector<Bytes> ByteByByte(const Bytes& b) {
    std::vector<Bytes> out;
    for (auto x : b) out.push_back({x});
    return out;
}

struct Case {
    const char* name;
    std::vector<Bytes> chunks;
    std::vector<Bytes> frames;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

std::vector<Bytes> FeedAll(const std::vector<Bytes>& chunks) {
    board::FrameReassembler r;
    std::vector<Bytes> frames;
    for (const auto& chunk : chunks) {
        // One call yields at most one frame, which is copied before the next chunk is fed.
        const auto frame = r.Feed(chunk);
        if (!frame.empty()) frames.emplace_back(frame.begin(), frame.end());
    }
    return frames;
}

} // namespace

class Reassembly : public ::testing::TestWithParam<Case> {};

TEST_P(Reassembly, DispatchesTheExpectedFrames) {
    EXPECT_EQ(FeedAll(GetParam().chunks), GetParam().frames);
}

// A frame ends the use of its chunk: whatever follows kA in the same chunk is lost, so the later
// rest of kB finds no start. The ISP case stops at 10 bytes, where an ordinary frame with length
// field 2 would be complete, and must wait for the eleventh. The over-long case would hold 2006,
// then 4064, then 4164 bytes, and the last step is the one that overflows.
INSTANTIATE_TEST_SUITE_P(
    Chunks, Reassembly,
    ::testing::Values(
        Case{"WholeFrame", {kA}, {kA}},
        Case{"ThreeBytesThenTheRest", {Slice(kA, 0, 3), Slice(kA, 3)}, {kA}},
        Case{"ByteByByte", ByteByByte(kB), {kB}},
        Case{"LoneLCompletedByChunkStartingWithV", {Cat({{0x11, 0x22}, Slice(kA, 0, 1)}), Slice(kA, 1)}, {kA}},
        Case{"LoneLDroppedWhenNextChunkDoesNotStartWithV", {{'L'}, Cat({{'Q', 'Q'}, kA})}, {kA}},
        Case{"NoiseBeforeMagic", {Cat({{0x00, 'L', 0x13, 'V'}, kB})}, {kB}},
        Case{"ChunkWithoutMagicIsDiscarded", {{1, 2, 3}, Slice(kA, 0, 4), Slice(kA, 4)}, {kA}},
        Case{"OnlyTheFirstOfTwoFramesInAChunk", {Cat({kA, kB})}, {kA}},
        Case{"RestAfterFrameDoesNotStartTheNext", {Cat({kA, Slice(kB, 0, 4)}), Slice(kB, 4)}, {kA}},
        Case{"WholeFrameChunkReplacesStalePartial", {Slice(kB, 0, 7), kA}, {kA}},
        Case{"PartialThenGarbageNeverCompletes", {Slice(kB, 0, 7), {9, 9}}, {}},
        Case{"IspReplyInOneChunk", {kIsp}, {kIsp}},
        Case{"IspReplyWaitsForItsLastByte", {Slice(kIsp, 0, kIsp.size() - 1), Slice(kIsp, kIsp.size() - 1)}, {kIsp}},
        // N + 8 beyond the buffer: held until the buffer would overflow, then
        // dropped; the next frame gets through.
        Case{"OverLongLengthIsDroppedOnOverflow",
             {Cat({Header(0x0021, 0xFFFF), Bytes(2000, 0)}), Bytes(2058, 0), Bytes(100, 0), Slice(kA, 0, 3),
              Slice(kA, 3)},
             {kA}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameReassembler, HoldsNothingAfterADispatchOrClear) {
    board::FrameReassembler r;
    EXPECT_FALSE(r.Feed(Cat({kA, Slice(kB, 0, 3)})).empty());
    EXPECT_EQ(r.Held(), 0u);
    EXPECT_TRUE(r.Feed(Slice(kB, 0, 5)).empty());
    EXPECT_EQ(r.Held(), 5u);
    r.Clear();
    // Joined to the 5 bytes held before, these 7 would complete kB. After Clear they stand alone,
    // and without an 'L' among them nothing is kept.
    EXPECT_TRUE(r.Feed(Slice(kB, 5)).empty());
    EXPECT_EQ(r.Held(), 0u);
}

TEST(FrameReassembler, NeverHoldsMoreThanItsCapacity) {
    board::FrameReassembler r;
    // The header announces 0x2000 bytes, so the frame needs 8200, while this first chunk brings
    // 2058. The chunks that follow push against the capacity, which must hold after each one.
    const Bytes start = Cat({Header(0x0011, 0x2000), Bytes(2052, 0x4C)});   // 'L' bytes keep it held
    r.Feed(start);
    for (int i = 0; i < 5; ++i) {
        r.Feed(Bytes(2058, 0x4C));
        EXPECT_LE(r.Held(), board::FrameReassembler::kCapacity);
    }
}
