// The board's own parts behind the port: its log area, its records of test
// times, the RTS reset and the programmer unit's eFuse and items.
#include <gtest/gtest.h>

#include "SimTestSupport.h"
#include "tools/dmwsim/BoardModel.h"
#include "tools/dmwsim/InProcessPort.h"

namespace dmwsim::test {
namespace {

Bytes Payload(BoardSim& board, std::uint16_t command, const Bytes& request) {
    const auto reply = Exchange(board, command, request);
    return reply ? reply->payload : Bytes{};
}

Bytes DumpLog(BoardSim& board, std::uint32_t offset, std::uint16_t length) {
    return Payload(board, cmd::kDumpFlash,
                   Cat({{1}, Le32(kBoardLogAddress + offset), {static_cast<std::uint8_t>(length),
                                                               static_cast<std::uint8_t>(length >> 8)}}));
}

TEST(BoardLogArea, SeededRecordsReadBackThroughTheStoreRead) {
    BoardSim board;
    const auto records = MakeBoardLogRecords(5, 3);
    board.WithChip([&](ChipState& chip) { SeedBoardLog(chip, records); });
    ASSERT_TRUE(EnterBoardContext(board));   // the area lies in the board's store

    const Bytes reply = DumpLog(board, 0, 4 * kBoardLogRecordSize);
    ASSERT_EQ(reply.size(), 7 + 4 * kBoardLogRecordSize);
    for (std::size_t n = 0; n < 3; ++n) {
        const auto* record = reply.data() + 7 + n * kBoardLogRecordSize;
        EXPECT_TRUE(std::equal(records[n].chipId.begin(), records[n].chipId.end(), record)) << n;
        EXPECT_EQ(record[19], records[n].errNumber);
        EXPECT_NE(record[0], 0xFF);
        EXPECT_NE(record[1], 0xFF);
    }
    EXPECT_EQ(reply[7 + 3 * kBoardLogRecordSize], 0xFF) << "the area behind the records is erased";
    const auto offset = board.WithChip([](ChipState& chip) { return chip.hx.items[kBoardLogOffsetItem]; });
    EXPECT_EQ(offset, (Bytes{72, 0}));

    // Erasing the eight sectors of the area empties it.
    for (std::uint16_t s = 0x0FF8; s <= 0x0FFF; ++s)
        EXPECT_EQ(Payload(board, cmd::kEraseFlash, {1, static_cast<std::uint8_t>(s), static_cast<std::uint8_t>(s >> 8)}),
                  Bytes{kStatusOk});
    EXPECT_EQ(DumpLog(board, 0, 1)[7], 0xFF);
}

TEST(BoardLogArea, SeedingAFullAreaKeepsWithinIt) {
    ChipState chip = DefaultChip(0);
    SeedBoardLog(chip, MakeBoardLogRecords(1, 5000));
    const auto area = chip.hx.store.Read(kBoardLogAddress, kBoardLogSize + 8);
    EXPECT_NE(area[(kBoardLogSize / kBoardLogRecordSize - 1) * kBoardLogRecordSize], 0xFF);
    EXPECT_EQ(area[kBoardLogSize], 0xFF) << "nothing written behind the area";
}

TEST(BoardTestRecords, OnlyTheirEraseBytesEraseThem) {
    BoardSim board;
    EXPECT_EQ(Payload(board, cmd::kEraseFlash, {0x00, 0xFE, 0x00}), Bytes{kStatusOk});
    EXPECT_EQ(board.WithChip([](ChipState& c) { return c.hx.testRecordErases; }), 0u);
    EXPECT_EQ(Payload(board, cmd::kEraseFlash, {0x00, 0xFF, 0x00}), Bytes{kStatusOk});
    EXPECT_EQ(board.WithChip([](ChipState& c) { return c.hx.testRecordErases; }), 1u);
    EXPECT_EQ(board.WithChip([](ChipState& c) { return c.hx.testTimeRecords; }), 0u);
}

// A reset through RTS addresses the programmer unit; its reset of the chip
// into download mode hands eFuse and item requests back to the chip.
TEST(ProgrammerUnit, RtsResetAddressesItsOwnEfuseAndItems) {
    auto board = std::make_shared<BoardSim>();
    InProcessPort port(board);
    ASSERT_TRUE(port.Open("sim0", SerialParams{115200}));
    board->WithChip([](ChipState& chip) {
        chip.efuse[kHxCalibrationOffset] = 0x11;
        chip.hx.efuse[kHxCalibrationOffset] = 0x22;
    });
    const Bytes readCalibration{1, 0x24, 0x01, 8, 0};
    EXPECT_EQ(Payload(*board, cmd::kEfuse, readCalibration).at(12), 0x11);

    EXPECT_TRUE(port.SetRts(false));
    EXPECT_TRUE(port.SetRts(false));   // no change, no edge
    EXPECT_TRUE(port.SetRts(true));
    const auto edges = board->RtsEdges();
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_FALSE(edges[0].level);
    EXPECT_TRUE(edges[1].level);
    EXPECT_LE(edges[0].time, edges[1].time);
    EXPECT_EQ(board->RtsPulses(), 1u);
    EXPECT_EQ(Payload(*board, cmd::kEfuse, readCalibration).at(12), 0x22);

    // The encryption record at 0x150 burns into the unit, not the chip.
    const Bytes write = Cat({{0, 0x50, 0x01, 4, 0}, {1, 2, 3, 4}});
    EXPECT_EQ(Payload(*board, cmd::kEfuse, write).at(0), kStatusOk);
    EXPECT_EQ(Payload(*board, cmd::kEfuse, {1, 0x50, 0x01, 4, 0}), (Bytes{1, 1, 0x50, 0x01, 4, 0, 1, 2, 3, 4}));
    // Items: the log offset, and the area's preparation.
    EXPECT_EQ(Payload(*board, cmd::kNvds, {0, 0x04, 0x40, 2, 0, 0x30, 0}).at(0), kStatusOk);
    EXPECT_EQ(Payload(*board, cmd::kNvds, {1, 0x04, 0x40, 0, 4}), (Bytes{1, 1, 0x04, 0x40, 2, 0, 0x30, 0}));
    EXPECT_EQ(Payload(*board, cmd::kNvds, Cat({{3}, Le32(0x010FF000), {1, 0}})), Bytes{kStatusOk});
    board->WithChip([](ChipState& chip) {
        EXPECT_EQ((Bytes(chip.efuse.begin() + 0x150, chip.efuse.begin() + 0x154)), Bytes(4, 0));
        EXPECT_EQ(chip.hx.rf.efuseWrites.size(), 1u);
        EXPECT_TRUE(chip.rf.efuseWrites.empty());
        EXPECT_EQ(chip.hx.itemsStart, 0x010FF000u);
        EXPECT_EQ(chip.hx.rf.nvdsInits, 1u);
        EXPECT_EQ(chip.rf.nvdsInits, 0u);
        EXPECT_FALSE(chip.nvds.contains(kBoardLogOffsetItem));
    });

    EXPECT_EQ(Payload(*board, cmd::kHxResetDut, {2}).at(0), kTestAck);
    EXPECT_EQ(Payload(*board, cmd::kEfuse, readCalibration).at(12), 0x11);
    // The recovery request addresses the unit as well (a board on a line
    // without RTS).
    EXPECT_EQ(Payload(*board, cmd::kRecovery, {}), Bytes{kStatusOk});
    EXPECT_EQ(Payload(*board, cmd::kEfuse, readCalibration).at(12), 0x22);

    port.Close();
    EXPECT_FALSE(port.SetRts(false));
    EXPECT_EQ(board->RtsEdges().size(), 2u);
}

} // namespace
} // namespace dmwsim::test
