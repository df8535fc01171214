// Pin encodings, the download's byte order, and the chain: its lines, its
// stops and its place in the mirror save.
#include "BlockFixture.h"

namespace config_test {
namespace {

using config::BlockCollection;
using config::ConfigModel;
using config::PinCode;
using config::UiLanguage;
namespace c = config;

TEST(PinEncodings, CrystalPins) {
    struct K {
        int position;
        const char* text;
        int family;
        PinCode code;
    };
    for (const K& k : {
             K{15, "GPIO_15", 0, {0, 15}}, K{16, "GPIO_16", 0, {0, 16}}, K{17, "GPIO_17", 0, {1, 1}},
             K{31, "GPIO_31", 0, {1, 15}}, K{32, "AON_0", 0, {2, 32}}, K{39, "AON_7", 0, {2, 39}},
             K{15, "GPIO_15", 1, {0, 15}}, K{16, "GPIO_16", 1, {1, 0}}, K{31, "GPIO_31", 1, {1, 15}},
             K{32, "GPIO_32", 1, {2, 0}}, K{33, "GPIO_33", 1, {2, 1}}, K{34, "AON_0", 1, {3, 0}},
             K{41, "AON_7", 1, {3, 7}}}) {
        SCOPED_TRACE(std::string(k.text) + " family " + std::to_string(k.family));
        EXPECT_EQ(c::XtalPinCode(k.position, k.text, k.family), k.code);
    }
}

TEST(PinEncodings, PaPins) {
    struct K {
        int position;
        const char* text;
        PinCode code;
    };
    for (const K& k : {K{15, "GPIO_15", {0, 15}}, K{16, "GPIO_16", {1, 0}}, K{31, "GPIO_31", {1, 15}},
                       K{32, "AON_0", {1, 0}}, K{33, "AON_1", {2, 1}}, K{39, "AON_7", {2, 7}},
                       K{40, "MSIO_0", {2, 0}}, K{41, "MSIO_1", {3, 1}}, K{44, "MSIO_4", {3, 4}}}) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(c::PaPinCode(k.position, k.text), k.code);
    }
}

TEST(PinEncodings, FlashPinDescriptors) {
    using D = std::array<std::uint8_t, 4>;
    struct K {
        const char *type, *pin, *mux;
        int family;
        std::optional<D> code;
    };
    for (const K& k : {
             K{"NORMAL", "GPIO_15", "MUX_2", 0, D{0, 15, 2, 0}}, K{"NORMAL", "GPIO_16", "MUX_0", 0, D{0, 16, 0, 0}},
             K{"AON", "GPIO_1", "MUX_5", 0, D{1, 1, 5, 0}}, K{"MSIO", "MSIO_4", "MUX_1", 0, D{2, 4, 1, 0}},
             K{"NORMAL", "GPIO_15", "MUX_0", 1, D{0, 15, 0, 0}}, K{"NORMAL", "GPIO_16", "MUX_0", 1, D{1, 0, 0, 0}},
             K{"NORMAL", "GPIO_31", "MUX_0", 1, D{1, 15, 0, 0}}, K{"NORMAL", "GPIO_32", "MUX_3", 1, D{2, 0, 3, 0}},
             K{"NORMAL", "GPIO_33", "MUX_0", 1, D{2, 1, 0, 0}}, K{"AON", "AON_7", "MUX_1", 1, D{3, 7, 1, 0}},
             K{"MSIO", "MSIO_0", "MUX_9", 1, D{4, 0, 9, 0}}, K{"", "GPIO_1", "MUX_0", 0, std::nullopt},
             K{"NORMAL", "", "MUX_0", 1, std::nullopt}, K{"NORMAL", "GPIO_1", "", 0, std::nullopt}}) {
        SCOPED_TRACE(std::string(k.type) + " " + k.pin + " " + k.mux);
        EXPECT_EQ(c::PinTypeCode(k.type, k.pin, k.mux, k.family), k.code);
    }
}

TEST(PinEncodings, GpioSelection) {
    using S = std::array<std::uint8_t, 3>;
    EXPECT_EQ(c::ParseGpioSelection("GPIO_2", 1), (S{0, 2, 1}));
    EXPECT_EQ(c::ParseGpioSelection("GPIO_31", 0), (S{0, 31, 0}));
    EXPECT_EQ(c::ParseGpioSelection("GPIO", 1), (S{0, 0, 0}));
    EXPECT_EQ(c::ParseGpioSelection("A_B_3", 1), (S{0, 0, 0}));
    EXPECT_EQ(c::ParseGpioSelection("", 1), (S{0, 0, 0}));
}

TEST(ReverseWordBytes, ZeroToNineBytes) {
    const Bytes src = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<Bytes> expected = {
        {},                                               // 0
        {0xEE, 0xEE, 0xEE, 1},                            // 1
        {0xEE, 0xEE, 2, 1},                               // 2
        {0xEE, 3, 2, 1},                                  // 3
        {4, 3, 2, 1},                                     // 4
        {4, 3, 2, 1, 0xEE, 0xEE, 0xEE, 5},                // 5
        {4, 3, 2, 1, 0xEE, 0xEE, 6, 5},                   // 6
        {4, 3, 2, 1, 0xEE, 7, 6, 5},                      // 7
        {4, 3, 2, 1, 8, 7, 6, 5},                         // 8
        {4, 3, 2, 1, 8, 7, 6, 5, 0xEE, 0xEE, 0xEE, 9},    // 9
    };
    for (std::uint32_t n = 0; n <= 9; ++n) {
        SCOPED_TRACE(n);
        Bytes dst(expected[n].size(), 0xEE);
        c::ReverseWordBytes(std::span(src).first(n), dst, n);
        EXPECT_EQ(dst, expected[n]);
    }
    Bytes small(3, 0xEE);
    c::ReverseWordBytes(src, small, 5);   // too small: nothing written
    EXPECT_EQ(small, Bytes(3, 0xEE));
}

TEST_F(BlockTest, FlashFailureStopsBeforeTheRepeatCount) {
    ConfigModel model(UiLanguage::English, false);
    model.SetText("RepeatCnt", "3");
    model.SetNumber("PrintLogEnable", 1);
    ASSERT_TRUE(Collect(model));
    EXPECT_EQ(model.Shared().blockArea[936], 3);
    EXPECT_EQ(model.Shared().blockArea[962], 1);

    model.SetNumber("WriteFlashEnable", 1);   // no rows: the Flash step refuses
    blockReporter_.reports.clear();
    EXPECT_FALSE(Collect(model));
    EXPECT_EQ(c::GetLe32(model.Shared().blockArea, 936), 0u);
    EXPECT_EQ(model.Shared().blockArea[962], 0);
    EXPECT_EQ(blockReporter_.Lines(), (std::vector<int>{165, 166, 167}));
    EXPECT_EQ(blockReporter_.Boxes(), (std::vector<int>{5, 78}));
}

TEST_F(BlockTest, InterruptStopsAtTheNextLine) {
    ConfigModel model(UiLanguage::English, false);
    model.SetText("RepeatCnt", "3");
    blockReporter_.appendsLeft = 2;   // the third line is refused
    EXPECT_FALSE(Collect(model));
    EXPECT_EQ(blockReporter_.Lines(), (std::vector<int>{165, 166, 167}));
    EXPECT_EQ(model.Shared().blockArea[c::blk::kFlashRecord + 126], 0);
    EXPECT_EQ(model.Shared().blockArea[936], 0);   // the later steps never ran
    blockReporter_.reports.clear();
    blockReporter_.appendsLeft = 5;               // only the final empty line refused
    EXPECT_FALSE(Collect(model));
    EXPECT_EQ(model.Shared().blockArea[936], 3);
}

// The download collects on a copy of the model taken on the GUI thread;
// the pages' model keeps its staging data.
TEST_F(BlockTest, ACopyOfTheModelCollectsAlone) {
    ConfigModel model(UiLanguage::English, false);
    model.SetText("MaxTestingCnt", "7");
    ConfigModel snapshot = model;
    ASSERT_TRUE(Collect(snapshot));
    EXPECT_EQ(snapshot.Shared().blockArea[940], 7);
    EXPECT_EQ(model.Shared().blockArea, (std::array<std::uint8_t, c::kBlockAreaSize>{}));
}

TEST_F(BlockTest, ChineseInterfaceWritesLanguage0WhateverTheRadio) {
    ConfigModel model(UiLanguage::Chinese, false);
    model.SetNumber("Language", c::kLanguageEnglish);
    ASSERT_TRUE(Collect(model));
    EXPECT_EQ(model.Shared().blockArea[961], 0);
}

// The mirror save runs the five steps, with their lines, then the check
// across pages; each save starts from a fresh staging area.
TEST_F(BlockTest, MirrorSaveRunsTheStepsAndStartsFresh) {
    ConfigModel model(UiLanguage::English, false);
    c::MirrorFile mirror = Mirror(model);
    c::ProgressBlockReporter saveReporter(reporter_);
    BlockCollection collection(model, dir_, saveReporter);
    c::InstallSaveChecks(mirror, collection);
    PutText("OtherOptions/BDAddr/list.ini", "01:02:03:04:05:06\n");
    model.SetNumber("BDAddrEnable", 1);
    model.SetNumber("BDAddrType", 1);
    model.SetText("IniFileName", "list.ini");

    for (int save = 0; save < 3; ++save) {
        reporter_.reports.clear();
        ASSERT_TRUE(mirror.SaveMirrorFile(Startup())) << save;
        std::vector<int> lines;
        for (const Report& r : reporter_.reports)
            if (!r.box)
                lines.push_back(r.row);
        EXPECT_EQ(lines, (std::vector<int>{115, 116, 117, 118, 119}));
        EXPECT_EQ(model.Shared().NextItemAddress, 0x2000u);   // the list's place does not creep
        EXPECT_EQ(c::GetLe32(model.Shared().blockArea, 770), 0x2000u);
    }
    model.SetText("MaxTestingCnt", "x");
    EXPECT_FALSE(mirror.SaveMirrorFile(Startup()));
    EXPECT_TRUE(reporter_.HasRow(120));
}

} // namespace
} // namespace config_test
