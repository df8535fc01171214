// The board's answers to the command set, one request at a time.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "SimTestSupport.h"
#include "tools/dmwsim/BoardModel.h"
#include "tools/dmwsim/FlashMemory.h"

namespace dmwsim::test {
namespace {

struct AnswerCase {
    const char* name;
    std::uint16_t command;
    Bytes request;
    std::uint8_t status;
    Bytes payloadStart;          // the reply payload begins with these (status included)
    std::size_t payloadSize;     // 0: not checked
};

Bytes EfuseBytes(const ChipState& chip, std::size_t offset, std::size_t n) {
    return Bytes(chip.efuse.begin() + static_cast<std::ptrdiff_t>(offset),
                 chip.efuse.begin() + static_cast<std::ptrdiff_t>(offset + n));
}

class BoardAnswers : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(BoardAnswers, ReplyCarriesExpectedStatusAndData) {
    const AnswerCase& c = GetParam();
    BoardSim board(DefaultChip(3));
    const auto reply = Exchange(board, c.command, c.request);
    ASSERT_TRUE(reply) << c.name;
    EXPECT_EQ(reply->command, c.command);
    EXPECT_TRUE(reply->checksumOk);
    ASSERT_FALSE(reply->payload.empty());
    EXPECT_EQ(reply->payload[0], c.status);
    ASSERT_GE(reply->payload.size(), c.payloadStart.size());
    EXPECT_EQ(Bytes(reply->payload.begin(), reply->payload.begin() + static_cast<std::ptrdiff_t>(c.payloadStart.size())),
              c.payloadStart);
    if (c.payloadSize) {
        EXPECT_EQ(reply->payload.size(), c.payloadSize);
    }
}

const ChipState kChip = DefaultChip(3);

INSTANTIATE_TEST_SUITE_P(
    CommandSet, BoardAnswers,
    ::testing::Values(
        AnswerCase{"isp check names the chip", 0x0000, {'T', 'Q', '7', '0', '3', 'x'}, 1,
                   {1, 'T', 'Q', '7', '0', '3', '3'}, 7},
        AnswerCase{"online in download mode gives the board version", 0x0001, {}, 1, {1, 1, 0, 2, 0, 7}, 6},
        AnswerCase{"reset into the boot image", 0x0002, Bytes(24, 0x11), 1, {1}, 1},
        AnswerCase{"ram write", 0x0011, Cat({Le32(0x20000000), Le32(7)}), 1, {1}, 1},
        AnswerCase{"ram read repeats its header", 0x0012, Cat({Le32(0x30010000), {2, 0}}), 1,
                   Cat({{1}, Le32(0x30010000), {2, 0}}), 9},
        AnswerCase{"flash dump of erased flash", 0x0021, Cat({{1}, Le32(0x00FF8000), {4, 0}}), 1,
                   Cat({{1, 1}, Le32(0x00FF8000), {4, 0xFF, 0xFF, 0xFF, 0xFF}}), 11},
        AnswerCase{"sector erase", 0x0022, {0x01, 0xF8, 0x0F}, 1, {1}, 1},
        AnswerCase{"data item start", 0x0023, Cat({{0}, Le32(0x01002000), Le32(1024)}), 1, {1}, 1},
        AnswerCase{"firmware start with descriptor", 0x0023, Bytes(40, 0), 1, {1}, 1},
        AnswerCase{"frame without a start is refused", 0x0024, Cat({{1}, Le32(0x01000000), {1, 0, 9}}), 0, {0}, 1},
        AnswerCase{"end without a start is refused", 0x0025, Cat({{2}, Le32(0)}), 0, {0}, 1},
        AnswerCase{"update flash", 0x0026, {1, 2, 3}, 1, {1}, 1},
        AnswerCase{"erased boot info reads 0xFF", 0x0027, Cat({{0}, Le32(0x01000000), {24, 0}}), 1,
                   Cat({{1, 0}, Le32(0x01000000), {24, 0}, Bytes(24, 0xFF)}), 32},
        AnswerCase{"system area write of the wrong length is refused", 0x0027,
                   Cat({{1}, Le32(0x01000000), {32, 0}, Bytes(31, 0xFF)}), 0, {0}, 1},
        AnswerCase{"nvds init", 0x0028, Cat({{3}, Le32(0x010F0000), {4, 0}}), 1, {1}, 1},
        AnswerCase{"nvds key item read", 0x0028, {1, 0x00, 0x40, 0x10, 0x00}, 1,
                   Cat({{1, 1, 0x00, 0x40, 16, 0}, kChip.nvds.at(0x4000)}), 22},
        AnswerCase{"nvds unknown item is refused", 0x0028, {1, 0x34, 0x12, 0x00, 0x04}, 0, {0}, 1},
        AnswerCase{"efuse read of 4 bytes at 0x20", 0x0029, {1, 0x20, 0, 4, 0}, 1,
                   Cat({{1, 1, 0x20, 0, 4, 0}, EfuseBytes(kChip, 0x20, 4)}), 10},
        AnswerCase{"efuse read of the whole image", 0x0029, {1, 0, 0, 0, 2}, 1,
                   Cat({{1, 1, 0, 0, 0, 2}, EfuseBytes(kChip, 0, 512)}), 518},
        AnswerCase{"efuse read past the image is refused", 0x0029, {1, 0xFE, 0x01, 4, 0}, 0, {0}, 1},
        AnswerCase{"efuse write", 0x0029, {0, 0x10, 0, 4, 0, 1, 2, 3, 4}, 1, {1, 0, 0x10, 0, 4, 0}, 6},
        AnswerCase{"external flash config", 0x002A, Bytes(20, 2), 1, {1}, 1},
        AnswerCase{"flash size at reply bytes 5-8", 0x002B, {1}, 1, Cat({{1, 1, 0, 0, 0}, Le32(0x00100000)}), 9},
        AnswerCase{"register read", 0x002C, Cat({{1}, Le32(0xA000C558)}), 1, Cat({{1}, Le32(0x01000000)}), 5},
        AnswerCase{"register write echoes the value", 0x002C, Cat({{0}, Le32(0xA000C590), Le32(0xFF)}), 1,
                   Cat({{1}, Le32(0xFF)}), 5},
        AnswerCase{"recovery", 0x002E, {}, 1, {1}, 1},
        AnswerCase{"rssi carries the signed strength", 0x0201, {1, 2, 3, 4, 5, 6}, 4,
                   {4, static_cast<std::uint8_t>(-42)}, 2},
        AnswerCase{"crystal pwm start is acknowledged", 0x0202, {0x28, 0}, 3, {3, 1}, 2},
        AnswerCase{"crystal sample", 0x0202, {0x28, 0, 1, 4}, 4,
                   Cat({{4}, Le32(0x100u << 10), {0, 0}, Le32(1600000)}), 11},
        AnswerCase{"hx unit resets the dut", 0x0203, {2}, 3, {3}, 1},
        AnswerCase{"offline efuse image behind three bytes", 0x0302, {}, 1,
                   Cat({{1, 0, 2}, EfuseBytes(kChip, 0, 512)}), 515}),
    [](const auto& info) {
        std::string name = info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

TEST(BoardModel, IspReplyLengthFieldCountsDataBehindStatus) {
    BoardSim board;
    Send(board, 0x0000, {'T', 'Q', '7', '0', '3', 'x'});
    const Bytes bytes = Collect(board, 30);
    ASSERT_EQ(bytes.size(), 15u);
    EXPECT_EQ(bytes[4], 6);
    EXPECT_EQ(bytes[5], 0);
}

TEST(BoardModel, UnknownCommandAndBadChecksumGetNoAnswer) {
    BoardSim board;
    EXPECT_FALSE(Exchange(board, 0x0999, {1, 2}));
    Bytes frame = EncodeRequest(0x0001, {});
    frame.back() ^= 0x01;
    board.HostWrite(frame, BoardSim::kDefaultRate);
    EXPECT_TRUE(Collect(board, 30).empty());
}

TEST(BoardModel, SyncBlockIsAnsweredWithSyncedStatus) {
    BoardSim board;
    Bytes block(2058, 0);
    block[0] = 'L';
    block[1] = 'V';
    block[2] = 0x01;
    board.HostWrite(block, BoardSim::kDefaultRate);
    const auto reply = FirstReply(Collect(board, 30));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->command, 0x0001);
    EXPECT_EQ(reply->payload[0], 3);
}

TEST(BoardModel, EfuseWriteBurnsBitsThatStaySet) {
    BoardSim board;
    ASSERT_TRUE(Exchange(board, 0x0029, {0, 0x40, 0, 4, 0, 0x0F, 0x00, 0xA0, 0x01}));
    ASSERT_TRUE(Exchange(board, 0x0029, {0, 0x40, 0, 4, 0, 0xF0, 0x00, 0x00, 0x00}));
    const auto reply = Exchange(board, 0x0029, {1, 0x40, 0, 4, 0});
    ASSERT_TRUE(reply);
    EXPECT_EQ(Bytes(reply->payload.begin() + 6, reply->payload.end()), (Bytes{0xFF, 0x00, 0xA0, 0x01}));
}

TEST(BoardModel, NvdsItemWrittenIsReadBack) {
    BoardSim board;
    ASSERT_TRUE(Exchange(board, 0x0028, {0, 0x01, 0xC0, 3, 0, 'a', 'b', 'c'}));
    const auto reply = Exchange(board, 0x0028, {1, 0x01, 0xC0, 0x00, 0x04});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload, (Bytes{1, 1, 0x01, 0xC0, 3, 0, 'a', 'b', 'c'}));
}

TEST(BoardModel, SystemAreaWriteIsReadBack) {
    BoardSim board;
    const Bytes entry(40, 0x5A);
    ASSERT_TRUE(Exchange(board, 0x0027, Cat({{1}, Le32(0x01000068), {40, 0}, entry})));
    const auto reply = Exchange(board, 0x0027, Cat({{0}, Le32(0x01000040), {0x90, 0x01}}));
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->payload.size(), 8u + 400u);
    EXPECT_EQ(reply->payload[8], 0xFF);                      // entry 0 erased
    EXPECT_EQ(reply->payload[8 + 40], 0x5A);                 // entry 1 written
    EXPECT_EQ(reply->payload[8 + 80], 0xFF);
}

struct DownloadCase {
    const char* name;
    bool correctSum;
    std::uint8_t expectedEndStatus;
};

class DataDownload : public ::testing::TestWithParam<DownloadCase> {};

// Two frames of a 1030-byte item; the end request's sum decides.
TEST_P(DataDownload, EndChecksTheSumOfAllFrames) {
    BoardSim board;
    Bytes data(1030);
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < data.size(); ++i) sum += data[i] = static_cast<std::uint8_t>(i * 7);
    ASSERT_EQ(Exchange(board, 0x0023, Cat({{1}, Le32(0x2000), Le32(1030)}))->payload[0], 1);
    for (std::size_t at = 0; at < data.size(); at += 1024) {
        const std::size_t n = std::min<std::size_t>(1024, data.size() - at);
        Bytes frame = Cat({{17}, Le32(static_cast<std::uint32_t>(0x2000 + at)),
                           {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8)}});
        frame.insert(frame.end(), data.begin() + static_cast<std::ptrdiff_t>(at),
                     data.begin() + static_cast<std::ptrdiff_t>(at + n));
        ASSERT_EQ(Exchange(board, 0x0024, frame)->payload[0], 1);
    }
    const auto end = Exchange(board, 0x0025, Cat({{18}, Le32(GetParam().correctSum ? sum : sum + 1)}));
    ASSERT_TRUE(end);
    EXPECT_EQ(end->payload[0], GetParam().expectedEndStatus);
    const auto stored = board.WithChip([](ChipState& chip) { return chip.externalFlash.Read(0x2000, 1030); });
    EXPECT_EQ(stored, data);
}

INSTANTIATE_TEST_SUITE_P(Sums, DataDownload,
                         ::testing::Values(DownloadCase{"right", true, 1}, DownloadCase{"wrong", false, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// Writes that start inside a sector and run over one or more boundaries land
// byte for byte; the bytes around them still read erased, and a later write
// over part of them changes only its own bytes.
TEST(FlashMemory, WritesAcrossSectorBoundariesReadBackExactly) {
    struct Case {
        std::uint32_t address;
        std::size_t length;
    };
    for (const Case c : {Case{0x0FFE, 4}, Case{0x1000, 4096}, Case{0x0F00, 9000}, Case{0x2001, 1}}) {
        SCOPED_TRACE(c.address);
        FlashMemory flash;
        Bytes data(c.length);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31 + 7);
        flash.Write(c.address, data);
        const Bytes patch{0xA1, 0xA2, 0xA3};
        flash.Write(c.address + 1, patch);
        // From two bytes before the data to past both writes.
        Bytes expected(c.length + 6, 0xFF);
        std::copy(data.begin(), data.end(), expected.begin() + 2);
        std::copy(patch.begin(), patch.end(), expected.begin() + 3);
        EXPECT_EQ(flash.Read(c.address - 2, expected.size()), expected);
    }
}

TEST(BoardModel, FirmwareWithRunFlagReportsItselfUntilTheHxUnitResetsTheDut) {
    BoardSim board;
    Bytes descriptor(40, 0);
    descriptor[0] = 'L';
    descriptor[1] = 'V';
    const Bytes load = Le32(0x01004000);
    std::copy(load.begin(), load.end(), descriptor.begin() + 12);
    ASSERT_EQ(Exchange(board, 0x0023, Cat({{0}, descriptor}))->payload[0], 1);
    ASSERT_EQ(Exchange(board, 0x0024, Cat({{1}, Le32(0x01004000), {2, 0, 5, 6}}))->payload[0], 1);
    ASSERT_EQ(Exchange(board, 0x0025, Cat({{1}, Le32(11)}))->payload[0], 1);

    const auto online = Exchange(board, 0x0001, {});
    ASSERT_TRUE(online);
    ASSERT_EQ(online->payload.size(), 17u);
    EXPECT_EQ(online->payload[0], 4);
    EXPECT_EQ(Bytes(online->payload.begin() + 9, online->payload.begin() + 13), load);

    ASSERT_TRUE(Exchange(board, 0x0203, {2}));
    EXPECT_EQ(Exchange(board, 0x0001, {})->payload[0], 1);
    EXPECT_EQ(board.WithChip([](ChipState& chip) { return chip.dutResets; }), 1u);
}

// Download of a one-frame image with its descriptor.
void DownloadFirmware(BoardSim& board, const Bytes& descriptor) {
    ASSERT_EQ(Exchange(board, 0x0023, descriptor)->payload[0], 1);
    ASSERT_EQ(Exchange(board, 0x0024, Cat({{1}, Le32(0x01004000), {1, 0, 9}}))->payload[0], 1);
    ASSERT_EQ(Exchange(board, 0x0025, Cat({{0}, Le32(9)}))->payload[0], 1);
}

Bytes ImageInfoTable(BoardSim& board) {
    const auto reply = Exchange(board, 0x0027, Cat({{0}, Le32(0x01000040), {0x90, 0x01}}));
    return reply ? Bytes(reply->payload.begin() + 8, reply->payload.end()) : Bytes{};
}

TEST(BoardModel, DownloadedFirmwareIsEnteredOnceInTheImageInfoTable) {
    BoardSim board;
    Bytes first(40, 0x21), second(40, 0x42);
    DownloadFirmware(board, first);
    DownloadFirmware(board, second);
    DownloadFirmware(board, first);
    const Bytes table = ImageInfoTable(board);
    ASSERT_EQ(table.size(), 400u);
    EXPECT_EQ(Bytes(table.begin(), table.begin() + 40), first);
    EXPECT_EQ(Bytes(table.begin() + 40, table.begin() + 80), second);
    EXPECT_EQ(Bytes(table.begin() + 80, table.begin() + 120), Bytes(40, 0xFF));
}

TEST(BoardModel, CrystalSamplesFollowTheConfiguredList) {
    BoardSim board;
    board.WithChip([](ChipState& chip) {
        chip.xtalSamples = {XtalSample{0x0F0, 1599990}, XtalSample{0x0F4, 1600010}};
    });
    const Bytes sample{0x28, 0, 0, 5};
    const auto first = Exchange(board, 0x0202, sample);
    const auto second = Exchange(board, 0x0202, sample);
    const auto third = Exchange(board, 0x0202, sample);
    ASSERT_TRUE(first && second && third);
    EXPECT_EQ(Bytes(first->payload.begin() + 1, first->payload.begin() + 5), Le32(0x0F0u << 10));
    EXPECT_EQ(Bytes(second->payload.begin() + 7, second->payload.end()), Le32(1600010));
    EXPECT_EQ(third->payload, first->payload);
}

} // namespace
} // namespace dmwsim::test

namespace dmwsim::test {
namespace {

// The board context: items to the board's flash or store, strictly framed.
class BoardContext : public ::testing::Test {
protected:
    void SetUp() override {
        board.WithChip([](ChipState& chip) { chip.registers[kBoardContextRegister] = 0; });
        ASSERT_TRUE(EnterBoardContext(board));
    }
    std::uint8_t Status(std::uint16_t command, const Bytes& payload) {
        const auto reply = Exchange(board, command, payload);
        return reply && !reply->payload.empty() ? reply->payload[0] : 0xEE;
    }
    static Bytes Frame(std::uint8_t type, std::uint32_t address, const Bytes& data) {
        return Cat({{type}, Le32(address), {std::uint8_t(data.size()), std::uint8_t(data.size() >> 8)}, data});
    }
    static Bytes End(std::uint8_t type, const Bytes& data) {
        std::uint32_t sum = 0;
        for (auto b : data) sum += b;
        return Cat({{type}, Le32(sum)});
    }
    HxUnit Unit() { return board.WithChip([](ChipState& chip) { return chip.hx; }); }

    BoardSim board{DefaultChip(4)};
};

TEST_F(BoardContext, ItemsAreKeptOnlyWhenWholeAndTyped) {
    const Bytes data{1, 2, 3, 4, 5};
    // A store item, then a flash item.
    EXPECT_EQ(Status(cmd::kProgramStart, Cat({{1}, Le32(0x5000), Le32(5)})), 1);
    EXPECT_EQ(Status(cmd::kProgramFlash, Frame(17, 0x5000, data)), 1);
    EXPECT_EQ(Status(cmd::kProgramEnd, End(18, data)), 1);
    EXPECT_EQ(Status(cmd::kProgramStart, Cat({{0}, Le32(0x01002000), Le32(5)})), 1);
    EXPECT_EQ(Status(cmd::kProgramFlash, Frame(1, 0x01002000, data)), 1);
    EXPECT_EQ(Status(cmd::kProgramEnd, End(2, data)), 1);
    auto unit = Unit();
    ASSERT_EQ(unit.stored.size(), 2u);
    EXPECT_TRUE(unit.stored[0].store);
    EXPECT_FALSE(unit.stored[1].store);
    EXPECT_EQ(unit.store.Read(0x5000, 5), data);
    EXPECT_EQ(board.WithChip([](ChipState& chip) { return chip.flash.Read(0x01002000, 5); }), data);
    // An empty item is a start and an end with sum 0.
    EXPECT_EQ(Status(cmd::kProgramStart, Cat({{1}, Le32(0x6000), Le32(0)})), 1);
    EXPECT_EQ(Status(cmd::kProgramEnd, End(18, {})), 1);
    EXPECT_EQ(Unit().stored.size(), 3u);

    struct Case {
        const char* name;
        std::vector<std::pair<std::uint16_t, Bytes>> frames;
    } refused[] = {
        {"frame type of the other flag", {{cmd::kProgramStart, Cat({{1}, Le32(0), Le32(5)})}, {cmd::kProgramFlash, Frame(1, 0, data)}}},
        {"end type of the other flag", {{cmd::kProgramStart, Cat({{1}, Le32(0), Le32(5)})}, {cmd::kProgramFlash, Frame(17, 0, data)}, {cmd::kProgramEnd, End(2, data)}}},
        {"fewer bytes than declared", {{cmd::kProgramStart, Cat({{1}, Le32(0), Le32(6)})}, {cmd::kProgramFlash, Frame(17, 0, data)}, {cmd::kProgramEnd, End(18, data)}}},
        {"more bytes than declared", {{cmd::kProgramStart, Cat({{1}, Le32(0), Le32(4)})}, {cmd::kProgramFlash, Frame(17, 0, data)}}},
        {"gap between frames", {{cmd::kProgramStart, Cat({{1}, Le32(0), Le32(10)})}, {cmd::kProgramFlash, Frame(17, 0, data)}, {cmd::kProgramFlash, Frame(17, 6, data)}}},
        {"wrong sum", {{cmd::kProgramStart, Cat({{1}, Le32(0), Le32(5)})}, {cmd::kProgramFlash, Frame(17, 0, data)}, {cmd::kProgramEnd, Cat({{18}, Le32(1)})}}},
        {"beyond the store", {{cmd::kProgramStart, Cat({{1}, Le32(kBoardStoreSize - 2), Le32(5)})}}},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        std::uint8_t last = 1;
        for (const auto& [command, payload] : c.frames) last = Status(command, payload);
        EXPECT_EQ(last, 0);
        EXPECT_EQ(Unit().stored.size(), 3u);
    }
    // An item without its end is never stored, and a plug ends the context.
    EXPECT_EQ(Status(cmd::kProgramStart, Cat({{1}, Le32(0x7000), Le32(5)})), 1);
    EXPECT_EQ(Status(cmd::kProgramFlash, Frame(17, 0x7000, data)), 1);
    board.Unplug();
    board.Plug();
    unit = Unit();
    EXPECT_EQ(unit.stored.size(), 3u);
    EXPECT_FALSE(unit.boardContext);
    EXPECT_FALSE(unit.session.active);
}

TEST_F(BoardContext, FirmwareUpdateReadsAndErases) {
    // A 41-byte start is the programmer unit's own firmware, kept whole.
    Bytes trailer(40, 0);
    trailer[0] = 'L';
    trailer[1] = 'V';
    const Bytes address = Le32(0x00430000);
    std::copy(address.begin(), address.end(), trailer.begin() + 12);
    const Bytes image{9, 8, 7};
    EXPECT_EQ(Status(cmd::kProgramStart, Cat({{0}, trailer})), 1);
    EXPECT_EQ(Status(cmd::kProgramFlash, Frame(1, 0x00430000, image)), 1);
    EXPECT_EQ(Status(cmd::kProgramEnd, End(1, image)), 1);
    auto unit = Unit();
    EXPECT_EQ(unit.firmware, image);
    EXPECT_EQ(unit.firmwareAddress, 0x00430000u);
    EXPECT_EQ(unit.firmwareUpdates, 1u);
    EXPECT_TRUE(unit.stored.empty());
    EXPECT_TRUE(board.WithChip([](ChipState& chip) { return chip.fw.regions.empty(); })) << "not a chip image";

    // Erases: a log sector, the whole store, the test-time records.
    board.WithChip([](ChipState& chip) { SeedBoardLog(chip, MakeBoardLogRecords(2, 1)); });
    EXPECT_EQ(Status(cmd::kEraseFlash, {0x01, 0xF8, 0x0F}), 1);
    EXPECT_EQ(board.WithChip([](ChipState& chip) { return chip.hx.store.Read(kBoardLogAddress, 1); }), Bytes{0xFF});
    board.WithChip([](ChipState& chip) { chip.hx.store.Write(0x100, Bytes{1}); });
    EXPECT_EQ(Status(cmd::kEraseFlash, {0x11, 0x00, 0x00}), 1);
    EXPECT_EQ(Unit().store.Read(0x100, 1), Bytes{0xFF});
    EXPECT_EQ(Status(cmd::kEraseFlash, {0x00, 0xFF, 0x00}), 1);
    unit = Unit();
    EXPECT_EQ(unit.storeErases, 1u);
    EXPECT_EQ(unit.storeSectorErases, 1u);
    EXPECT_EQ(unit.testRecordErases, 1u);
    EXPECT_EQ(Status(cmd::kEraseFlash, {0x01, 0x00, 0x10}), 0) << "a sector beyond the store";

    // The next online request ends the context.
    ASSERT_TRUE(Exchange(board, cmd::kOnline, {}));
    EXPECT_FALSE(Unit().boardContext);
}

// Request 0x0021 by its first byte: in the board context 0x00 reads the
// board's flash and 0x01 its store; outside it every read is the chip's
// flash dump. The context ends with the next online request.
TEST(BoardContextRead, SelectorPicksTheMemory) {
    BoardSim board{DefaultChip(6)};
    constexpr std::uint32_t kAt = 0x3000;
    const Bytes inFlash{0x11, 0x22, 0x33}, inStore{0xAA, 0xBB, 0xCC};
    board.WithChip([&](ChipState& chip) {
        chip.flash.Write(kAt, inFlash);
        chip.hx.store.Write(kAt, inStore);
    });
    auto read = [&](std::uint8_t selector, std::uint32_t address) {
        const auto reply = Exchange(board, cmd::kDumpFlash, Cat({{selector}, Le32(address), {3, 0}}));
        return reply ? reply->payload : Bytes{};
    };
    auto data = [&](const Bytes& flashOrStore, std::uint8_t selector) {
        return Cat({{kStatusOk, selector}, Le32(kAt), {3}, flashOrStore});
    };
    const Bytes refused{kStatusError};
    struct Case {
        bool context;
        std::uint8_t selector;
        Bytes reply;
    } cases[] = {
        {false, 0x00, data(inFlash, 0x00)}, {false, 0x01, data(inFlash, 0x01)},
        {true, 0x00, data(inFlash, 0x00)},  {true, 0x01, data(inStore, 0x01)},
        {true, 0x02, refused},
        {false, 0x00, data(inFlash, 0x00)}, {false, 0x01, data(inFlash, 0x01)},   // after 0x0001
    };
    bool inContext = false;
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "context " << c.context << " selector " << int(c.selector));
        if (c.context && !inContext) ASSERT_TRUE(EnterBoardContext(board));
        if (!c.context && inContext) ASSERT_TRUE(Exchange(board, cmd::kOnline, {}));
        inContext = c.context;
        EXPECT_EQ(read(c.selector, kAt), c.reply);
    }
    // A store read past the store's end is refused; its last bytes read.
    ASSERT_TRUE(EnterBoardContext(board));
    EXPECT_EQ(read(0x01, kBoardStoreSize - 2), refused);
    EXPECT_EQ(read(0x01, kBoardStoreSize - 3).size(), 10u);
}

TEST(SparedFault, AppliesFromTheRequestAfterTheSpared) {
    BoardSim board(DefaultChip(1));
    Fault fault{FaultKind::Silence};
    fault.spare = 2;
    board.SetFault(cmd::kIspCheck, fault);
    EXPECT_TRUE(Exchange(board, cmd::kIspCheck, {}));
    EXPECT_TRUE(Exchange(board, cmd::kIspCheck, {}));
    EXPECT_FALSE(Exchange(board, cmd::kIspCheck, {}));
    EXPECT_FALSE(Exchange(board, cmd::kIspCheck, {}));
}

} // namespace
} // namespace dmwsim::test
