// The eFuse composition of the chip's tester: the eFuse data files and the
// production information composed into a new image, the data key, and the
// burn on the simulated chip.
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "Common/GlobalFun.h"
#include "Common/Log.h"
#include "testing/TestErrorCode.h"
#include "tests/testing/BleSimFixture.h"

namespace ble_test {
namespace {

using dmwsim::ChipState;
using Image = std::array<std::uint8_t, 512>;

constexpr const char* kModeName = "\\Efuse\\Mode_control.ebin";
constexpr const char* kKeyName = "\\Efuse\\Encrypt_key_info.ebin";
constexpr const char* kModeFile = "Efuse/Mode_control.ebin";
constexpr const char* kKeyFile = "Efuse/Encrypt_key_info.ebin";

// A key information file: a CRC-32 of the bytes behind it, then the bytes.
Bytes KeyFile(std::size_t size = 172, bool goodCrc = true) {
    Bytes data(size);
    for (std::size_t i = 4; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    std::uint32_t crc = CalcCrc32(std::span<const std::uint8_t>(data).subspan(4), size - 4);
    if (!goodCrc) crc ^= 1;
    UIntToBytesLE(crc, data, 4);
    return data;
}

const Bytes kModeControl{0x34, 0x12, 0x01, 0x00};   // mode word 0x1234, encryption word 1

EfuseItem ModeItem(const Image& current, Image& next) {
    return EfuseItem{kModeName, 2, 2, 338, 98, 1, current.data(), next.data(), {}};
}
EfuseItem KeyItem(const Image& current, Image& next) {
    return EfuseItem{kKeyName, 172, 44, 340, 100, 2, current.data(), next.data(), {}};
}

template <class Buffer>
Bytes Slice(const Buffer& image, std::size_t at, std::size_t n) {
    return Bytes(image.begin() + static_cast<std::ptrdiff_t>(at), image.begin() + static_cast<std::ptrdiff_t>(at + n));
}

TEST_F(BleOnSimulator, ComposedImageIsBurntIntoTheChip) {
    WriteContainer(kModeFile, kModeControl);
    WriteContainer(kKeyFile, KeyFile());
    settings.macKeyEnable = true;
    Chip([](ChipState& chip) { chip.efuse[298] = chip.efuse[299] = 0; });   // never trimmed
    const Image current = Chip([](ChipState& chip) { return chip.efuse; });
    BleTester& t = Tester();
    t.m_strBdAddr = "C0:FF:EE:01:02:0A";
    t.m_nXtalFreq = 0x155u << 10;

    Image next{};
    bool modeNeeded = false, keyNeeded = false, prodNeeded = false;
    EfuseItem mode = ModeItem(current, next);
    EfuseItem key = KeyItem(current, next);
    ASSERT_TRUE(t.CombineEfuse(mode, modeNeeded));
    ASSERT_TRUE(t.CombineEfuse(key, keyNeeded));
    ASSERT_TRUE(t.ProduInfoEfuse(current.data(), next.data(), prodNeeded));
    EXPECT_TRUE(modeNeeded && keyNeeded && prodNeeded);
    for (auto [offset, length] : {std::pair{96, 176}, {336, 176}, {292, 8}, {52, 8}})
        ASSERT_EQ(t.BurnEfuse(static_cast<std::uint16_t>(offset), static_cast<std::uint16_t>(length), next.data() + offset),
                  BleTester::EfuseWrite::Written);

    const Image burnt = Chip([](ChipState& chip) { return chip.efuse; });
    const Bytes production{0x0A, 0x02, 0x01, 0xEE, 0xFF, 0xC0, 0x55, 0x01};
    EXPECT_EQ(Slice(burnt, 292, 8), production);
    EXPECT_EQ(Slice(burnt, 52, 8), production);
    EXPECT_EQ(Slice(burnt, 336, 4), kModeControl);
    EXPECT_EQ(Slice(burnt, 96, 4), kModeControl);
    EXPECT_EQ(Slice(burnt, 340, 172), KeyFile());
    EXPECT_EQ(Slice(burnt, 100, 172), KeyFile());
    EXPECT_EQ(Slice(burnt, 316, 16), Slice(current, 316, 16));   // the chip UID stays
    EXPECT_TRUE(BleTester::EfuseCopiesAgree(burnt.data()));
    const auto writes = Chip([](ChipState& chip) { return chip.rf.efuseWrites; });
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[2], (dmwsim::EfuseWriteRecord{292, production}));
}

struct CombineCase {
    const char* name;
    const char* item;             // "mode" or "key"
    std::optional<Bytes> file;    // plain content; none: no file
    std::int32_t type;
    int currentByte;              // offset of a non-zero byte in the current image; -1 none
    bool result;
    bool combined;
    const char* logText;
    friend void PrintTo(const CombineCase& c, std::ostream* os) { *os << c.name; }
};

class CombineEfuse : public BleOnSimulator, public ::testing::WithParamInterface<CombineCase> {};

TEST_P(CombineEfuse, ChecksTheFileAndTheBlankness) {
    const CombineCase& c = GetParam();
    const bool isMode = std::string(c.item) == "mode";
    if (c.file) WriteContainer(isMode ? kModeFile : kKeyFile, *c.file);
    Image current{};
    if (c.currentByte >= 0) current[static_cast<std::size_t>(c.currentByte)] = 0x01;
    Image next{};
    EfuseItem item = isMode ? ModeItem(current, next) : KeyItem(current, next);
    item.type = c.type;
    bool combined = false;
    EXPECT_EQ(Tester().CombineEfuse(item, combined), c.result);
    EXPECT_EQ(combined, c.combined);
    EXPECT_NE(log.All().find(c.logText), std::string::npos) << log.All();
    if (c.combined) {
        const std::size_t at = isMode ? 338 : 340;
        const Bytes expected = isMode ? Bytes(c.file->begin() + 2, c.file->begin() + 4) : *c.file;
        EXPECT_EQ(Slice(next, at, expected.size()), expected);
        EXPECT_EQ(Slice(next, at - 240, expected.size()), expected);
    } else if (!c.result) {
        EXPECT_EQ(next, Image{});
    }
    EXPECT_EQ(board->ReceivedTotal(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CombineEfuse,
    ::testing::Values(
        CombineCase{"mode_control_combines", "mode", kModeControl, 1, -1, true, true, "Combine Finish"},
        CombineCase{"mode_control_too_short_for_its_words", "mode", Bytes{0x34, 0x12}, 1, -1, false, false,
                    "Binfile Error"},
        CombineCase{"missing_file", "key", std::nullopt, 2, -1, false, false, "Open Fail"},
        CombineCase{"key_crc_mismatch", "key", KeyFile(172, false), 2, -1, false, false, "Binfile Error"},
        CombineCase{"key_longer_by_256_bytes", "key", KeyFile(172 + 256), 2, -1, false, false, "Binfile Error"},
        CombineCase{"key_data_already_in_checked_bytes", "key", KeyFile(), 2, 340 + 43, true, false,
                    "Not Need Combine"},
        CombineCase{"second_copy_counts_too", "key", KeyFile(), 2, 100, true, false, "Not Need Combine"},
        CombineCase{"bytes_past_the_checked_ones_do_not_count", "key", KeyFile(), 2, 340 + 44, true, true,
                    "Combine Finish"},
        CombineCase{"factory_data_not_in_the_dut", "key", KeyFile(), 4, -1, false, false, "ATE Data is Empty"}),
    [](const auto& info) { return std::string(info.param.name); });

struct ProductionCase {
    const char* name;
    bool chipHasXtal;
    bool chipHasBd;
    const char* bdAddr;
    std::uint32_t xtalFreq;
    bool macKeyEnable;
    bool result;
    Bytes block;   // bytes 292-299 (and 52-59) of the new image
    friend void PrintTo(const ProductionCase& c, std::ostream* os) { *os << c.name; }
};

class ProductionInfo : public BleOnSimulator, public ::testing::WithParamInterface<ProductionCase> {};

TEST_P(ProductionInfo, ComposesOnlyWhatTheChipLacks) {
    const ProductionCase& c = GetParam();
    settings.macKeyEnable = c.macKeyEnable;
    Image current{};
    if (c.chipHasXtal) current[58] = 0x20;
    if (c.chipHasBd) current[295] = 0x01;
    BleTester& t = Tester();
    t.m_strBdAddr = c.bdAddr;
    t.m_nXtalFreq = c.xtalFreq;
    Image next{};
    bool combined = false;
    EXPECT_EQ(t.ProduInfoEfuse(current.data(), next.data(), combined), c.result);
    EXPECT_EQ(combined, c.block != Bytes(8, 0));
    EXPECT_EQ(Slice(next, 292, 8), c.block);
    EXPECT_EQ(Slice(next, 52, 8), c.block);
}

const Bytes kBdOnly{0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0, 0};
const Bytes kXoOnly{0, 0, 0, 0, 0, 0, 0xAB, 0x01};

INSTANTIATE_TEST_SUITE_P(
    Cases, ProductionInfo,
    ::testing::Values(
        ProductionCase{"fresh_chip_gets_both", false, false, "11:22:33:44:55:66", 0x1ABu << 10, true, true,
                       {0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0xAB, 0x01}},
        ProductionCase{"chip_with_crystal_value", true, false, "11:22:33:44:55:66", 0x1ABu << 10, true, true, kBdOnly},
        ProductionCase{"chip_with_bd_address", false, true, "11:22:33:44:55:66", 0x1ABu << 10, true, true, kXoOnly},
        ProductionCase{"no_trim_no_crystal", false, false, "11:22:33:44:55:66", 0, true, true, kBdOnly},
        ProductionCase{"bd_address_not_wanted", false, false, "11:22:33:44:55:66", 0x1ABu << 10, false, true, kXoOnly},
        ProductionCase{"five_parts", false, false, "11:22:33:44:55", 0x1ABu << 10, true, false, kXoOnly},
        ProductionCase{"not_hexadecimal", false, false, "11:22:33:44:55:GG", 0x1ABu << 10, true, false, kXoOnly},
        ProductionCase{"overlong_part", false, false, "11:22:33:44:55:166", 0, true, false, Bytes(8, 0)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(BleOnSimulator, BurnAwayFromOqcIsReportedAsSkipped) {
    settings.station = "FT";
    BleTester& t = Tester();
    const std::array<std::uint8_t, 8> data{1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(t.BurnEfuse(292, 8, data.data()), BleTester::EfuseWrite::Skipped);
    EXPECT_TRUE(t.WriteEfuseOffset(52, 8, data.data()));
    EXPECT_TRUE(t.EfuseWriteSkipped());
    EXPECT_NE(log.All().find("skipped: station is not OQC"), std::string::npos);
    EXPECT_EQ(t.BurnEfuse(290, 8, data.data()), BleTester::EfuseWrite::Failed);   // not on a word
    EXPECT_EQ(t.BurnEfuse(508, 8, data.data()), BleTester::EfuseWrite::Failed);   // past the image
    EXPECT_EQ(board->ReceivedCount(0x0029), 0u);
    t.ResetTestInfo();
    EXPECT_FALSE(t.EfuseWriteSkipped());
}

TEST_F(BleOnSimulator, InterruptedBurnLeavesCopiesThatDisagree) {
    Chip([](ChipState& chip) { chip.rf.efuseBurnsLeft = 1; });
    BleTester& t = Tester();
    Image next{};
    next[292] = next[52] = 0x5A;
    EXPECT_EQ(t.BurnEfuse(292, 8, next.data() + 292), BleTester::EfuseWrite::Written);
    EXPECT_EQ(t.BurnEfuse(52, 8, next.data() + 52), BleTester::EfuseWrite::Failed);
    const Image burnt = Chip([](ChipState& chip) { return chip.efuse; });
    EXPECT_FALSE(BleTester::EfuseCopiesAgree(burnt.data()));
}

TEST_F(BleOnSimulator, DataKeyIsFreshCoveredByTheCrcAndNeverLogged) {
    WriteContainer(kKeyFile, KeyFile());
    const Image current{};
    Image first{}, second{};
    bool combined = false;
    BleTester& t = Tester();
    EfuseItem key = KeyItem(current, first);
    ASSERT_TRUE(t.CombineEfuse(key, combined));
    second = first;
    std::uint32_t crc1 = 0, crc2 = 0;
    ASSERT_TRUE(t.ReCombineDataKey(first.data(), crc1));
    ASSERT_TRUE(t.ReCombineDataKey(second.data(), crc2));

    const Bytes key1 = Slice(first, 344, 16);
    EXPECT_NE(key1, Slice(second, 344, 16));
    EXPECT_NE(key1, Slice(KeyFile(), 4, 16));
    EXPECT_EQ(Slice(first, 100, 172), Slice(first, 340, 172));
    EXPECT_EQ(crc1, CalcCrc32(std::span<const std::uint8_t>(first).subspan(344), 168));
    EXPECT_EQ(Slice(first, 340, 4), (Bytes{static_cast<std::uint8_t>(crc1), static_cast<std::uint8_t>(crc1 >> 8),
                                           static_cast<std::uint8_t>(crc1 >> 16), static_cast<std::uint8_t>(crc1 >> 24)}));
    const std::string logged = log.All();
    for (const char* form : {"{:02X}", "{:02x}", "{:02X} ", "{:02x} ", "0x{:02x}, "}) {
        std::string text;
        for (std::size_t i = 0; i < 4; ++i) text += fmt::format(fmt::runtime(form), key1[i]);
        EXPECT_EQ(logged.find(text), std::string::npos) << form;
    }
}

// The test record on a chip that is not trimmed and has no BD address, so
// that the production information needs burning.
constexpr const char* kRunAddress = "12:34:56:78:9A:BC";

// The run's production block (its address, crystal 0x120) as the chip
// stores it, put at one copy's offset.
void PutProduction(ChipState& chip, std::size_t at) {
    const Bytes production{0xBC, 0x9A, 0x78, 0x56, 0x34, 0x12, 0x20, 0x01};
    std::copy(production.begin(), production.end(), chip.efuse.begin() + static_cast<std::ptrdiff_t>(at));
}

class RecordOnSim : public BleOnSimulator {
protected:
    // A new chip, link and tester for the next case of a table.
    void FreshBoard() {
        tester.reset();
        board = std::make_shared<dmwsim::BoardSim>(dmwsim::DefaultChip(3));
        TearDown();
        SetUp();
    }

    BleTester& Prepare(const char* station, const std::function<void(ChipState&)>& chip = {}) {
        settings.station = station;
        settings.macKeyEnable = true;
        Chip([&](ChipState& c) {
            c.online = dmwsim::OnlineStatus::FirmwareRuns;
            c.efuse[298] = c.efuse[299] = 0;
            if (chip) chip(c);
        });
        BleTester& t = Tester();
        t.m_byEfuse[0] = Chip([](ChipState& c) { return c.efuse; });   // the chip identified at the start
        t.m_strBdAddr = kRunAddress;
        t.m_nXtalFreq = 0x120u << 10;
        return t;
    }
};

struct RecordCase {
    const char* name;
    const char* station;
    std::function<void(ChipState&)> chip;
    bool passes;
    const char* reason;   // in the fail list; empty: none
    friend void PrintTo(const RecordCase& c, std::ostream* os) { *os << c.name; }
};

class TestRecordEfuse : public RecordOnSim, public ::testing::WithParamInterface<RecordCase> {};

TEST_P(TestRecordEfuse, ReadBackIsJudgedByWhatWasBurnt) {
    const RecordCase& c = GetParam();
    BleTester& t = Prepare(c.station, c.chip);
    const Image before = Chip([](ChipState& chip) { return chip.efuse; });

    EXPECT_EQ(t.TestRecord(), c.passes) << Details();
    const std::string shown = Details() + log.All();
    if (*c.reason) {
        EXPECT_NE(shown.find(c.reason), std::string::npos) << shown;
    } else {
        EXPECT_EQ(shown.find("Error/"), std::string::npos) << shown;
    }
    if (std::string(c.station) != "OQC") {
        EXPECT_EQ(Chip([](ChipState& chip) { return chip.efuse; }), before);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TestRecordEfuse,
    ::testing::Values(
        RecordCase{"burnt_at_oqc", "OQC", [](ChipState&) {}, true, ""},
        // Nothing burnt: the blank read-back is no "Product_info Error/".
        RecordCase{"skipped_away_from_oqc", "FT", [](ChipState&) {}, true, ""},
        // A retest of a chip burnt whole before.
        RecordCase{"retest_of_a_whole_burn", "OQC",
                   [](ChipState& chip) {
                       PutProduction(chip, 292);
                       PutProduction(chip, 52);
                   },
                   true, ""},
        // An earlier burn was cut off: one copy holds data, the other is blank.
        RecordCase{"retest_key_copy_blank", "FT", [](ChipState& chip) { chip.efuse[436] = 0x5A; }, false,
                   BleTester::kEfuseCopyMismatchReason},
        RecordCase{"retest_production_copy_blank", "OQC", [](ChipState& chip) { PutProduction(chip, 292); }, false,
                   BleTester::kEfuseCopyMismatchReason},
        RecordCase{"retest_production_copies_differ", "FT",
                   [](ChipState& chip) {
                       PutProduction(chip, 292);
                       PutProduction(chip, 52);
                       chip.efuse[59] = 0x02;
                   },
                   false, BleTester::kEfuseCopyMismatchReason},
        // After a burn the copies disagree.
        RecordCase{"copies_disagree_after_burn", "OQC", [](ChipState& chip) { chip.efuse[196] = 0xA5; }, false,
                   BleTester::kEfuseCopyMismatchReason},
        RecordCase{"second_copy_did_not_take", "OQC", [](ChipState& chip) { chip.rf.efuseDeadBits[53] = 0x10; },
                   false, BleTester::kEfuseCopyMismatchReason}),
    [](const auto& info) { return std::string(info.param.name); });

// Away from OQC a burn the chip needs is skipped: the log and the run's
// detail say so, while WriteEfuseFlag still says a write was needed.
TEST_F(RecordOnSim, SkippedBurnIsReportedAsSkipped) {
    for (const char* station : {"FT", "OQC"}) {
        SCOPED_TRACE(station);
        tester.reset();
        log.Clear();
        panel.Clear();
        const bool oqc = std::string(station) == "OQC";
        ASSERT_TRUE(Prepare(station).TestRecord()) << Details();
        const std::string logged = log.All();
        EXPECT_EQ(logged.find("[Write Efuse Result: True]") != std::string::npos, oqc) << logged;
        EXPECT_EQ(logged.find("[Write Efuse Result: Skipped]") != std::string::npos, !oqc) << logged;
        EXPECT_EQ(Details().find(BleTester::kEfuseBurnSkippedDetail) != std::string::npos, !oqc) << Details();
        EXPECT_EQ(Text("WriteEfuseFlag"), "Pass");
        // Both outcomes stand at one level, so a log that shows one shows the other.
        for (const tester_test::LogLine& line : log.Lines())
            if (line.text.find("[Write Efuse Result: ") != std::string::npos) EXPECT_EQ(line.type, Log::Info) << line.text;
    }
}

// The DataKeyRandom cell tells whether a data key was generated and how its
// read-back went; it never holds the key.
TEST_F(RecordOnSim, DataKeyCellRecordsTheKeyStep) {
    struct Case {
        const char* name;
        const char* station;
        std::uint8_t dataKey;
        std::function<void(ChipState&)> chip;
        const char* cell;
    };
    const Case cases[] = {
        {"burnt_and_read_back", "OQC", 1, {}, "Generated, ReadBack Pass"},
        {"crc_word_did_not_take", "OQC", 1, [](ChipState& c) { c.rf.efuseDeadBits[340] = 0xFF; },
         "Generated, ReadBack Fail"},
        {"burn_skipped", "FT", 1, {}, "Generated, ReadBack Not Checked"},
        {"data_key_off", "OQC", 0, {}, "Not Generated"},
        {"key_area_already_burnt", "OQC", 1,
         [](ChipState& c) {
             c.efuse[338] = c.efuse[98] = 0x01;
         },
         "Not Generated"},
    };
    WriteContainer(kModeFile, kModeControl);
    WriteContainer(kKeyFile, KeyFile());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshBoard();
        BleFirmwareSettings firmware;
        firmware.program.m_bUiEncrypted = 1;
        firmware.dataKey = c.dataKey;
        BleTester& t = Prepare(c.station, c.chip);
        t.SetFirmwareSettings(firmware);
        t.TestRecord();
        EXPECT_EQ(Text("DataKeyRandom"), c.cell) << Details();
    }
}

// A test record that fails before anything reached the eFuse gives the
// run's allocated address back once; a burn that was sent, answered or not,
// keeps it with the chip.
TEST_F(RecordOnSim, FailedRecordRecyclesTheAddressOnlyWithoutABurn) {
    class RecordRunTester final : public BleTester {
    public:
        using BleTester::BleTester;
        bool InitChip() override { return true; }   // the test firmware runs already
    };
    struct Case {
        const char* name;
        std::function<void(dmwsim::BoardSim&)> fault;
        std::string recycled;
    };
    const Case cases[] = {
        {"chip_not_online", [](dmwsim::BoardSim& b) { b.SetFault(dmwsim::cmd::kOnline, {dmwsim::FaultKind::Silence}); },
         "C0:FF:EE:00:00:01\n"},
        {"burn_unanswered", [](dmwsim::BoardSim& b) { b.WithChip([](ChipState& c) { c.rf.efuseBurnsLeft = 0; }); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FreshBoard();
        fs::remove_all(dir.Path() / "RecycleAddr");
        settings.station = "OQC";
        settings.macKeyEnable = true;
        Chip([](ChipState& chip) {
            chip.online = dmwsim::OnlineStatus::FirmwareRuns;
            chip.efuse[298] = chip.efuse[299] = 0;
        });
        c.fault(*board);
        TesterContext context = BaseContext();
        context.link = link.get();
        context.programDir = dir.Path();
        context.runSettings = [] {
            RunSettings run;
            run.bdAddrProgram = true;
            run.stationItems = {{"MT", {"TestRecord"}}};
            return run;
        };
        context.allocBdAddress = [](std::string& out) {
            out = "C0:FF:EE:00:00:01";
            return true;
        };
        auto run = std::make_unique<RecordRunTester>(std::move(context));
        run->SetPanel(&panel);
        run->SetStepSettings(settings);
        EXPECT_FALSE(run->Test());
        EXPECT_TRUE(run->Errors().Contains(kErrTestRecord)) << Details();
        std::ifstream in(dir.Path() / "RecycleAddr" / "recycle_bd_address.ini", std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.recycled);
    }
}

} // namespace
} // namespace ble_test
