// Each collector on its own: text to block bytes or refusal, the width
// limits at their edges and the pages' edge cases.
#include "BlockFixture.h"

namespace config_test {
namespace {

using config::BlockCollection;
using config::ConfigModel;
using config::UiLanguage;
namespace c = config;

constexpr int kOk = -2;
using Step = bool (BlockCollection::*)();

struct Case {
    const char* what;
    Step step;
    std::vector<std::string> sets;   // "Key=text" or "Key#number"
    int row;                         // refusal row, or kOk
    std::size_t offset = 0;          // bytes expected there when ok
    Bytes bytes = {};
};

void Apply(ConfigModel& model, const std::vector<std::string>& sets) {
    for (const std::string& s : sets) {
        const auto eq = s.find('='), hash = s.find('#');
        if (eq != std::string::npos && (hash == std::string::npos || eq < hash))
            ASSERT_TRUE(model.SetText(s.substr(0, eq), s.substr(eq + 1))) << s;
        else
            ASSERT_TRUE(model.SetNumber(s.substr(0, hash), std::stoi(s.substr(hash + 1)))) << s;
    }
}

class CollectorTable : public BlockTest {
protected:
    void Run(const std::vector<Case>& cases) {
        for (const Case& k : cases) {
            SCOPED_TRACE(k.what);
            ConfigModel model(UiLanguage::English, false);
            Apply(model, k.sets);
            model.ApplyChipFamily();
            blockReporter_.reports.clear();
            BlockCollection collection = Collection(model);
            collection.ResetStaging();
            const bool ok = (collection.*k.step)();
            if (k.row == kOk) {
                EXPECT_TRUE(ok) << ::testing::PrintToString(blockReporter_.reports);
                EXPECT_TRUE(blockReporter_.Boxes().empty());
                const auto block = c::ConfigBlock(model.Shared());
                EXPECT_EQ(Bytes(block.begin() + static_cast<std::ptrdiff_t>(k.offset),
                                block.begin() + static_cast<std::ptrdiff_t>(k.offset + k.bytes.size())),
                          k.bytes);
            } else {
                EXPECT_FALSE(ok);
                EXPECT_EQ(blockReporter_.Boxes(), std::vector<int>{k.row});
            }
        }
    }
};

TEST_F(CollectorTable, TestItems) {
    const Step s = &BlockCollection::CollectTestItems;
    Run({
        {"RSSI -128 fits the signed byte", s, {"RSSILimit=-128"}, kOk, 794, {0x80, 1}},
        {"RSSI -129 does not", s, {"RSSILimit=-129"}, 10},
        {"RSSI without '-' refused with the test off", s, {"RSSILimit=90", "RSSIEnable#0"}, 10},
        {"RSSI with a letter", s, {"RSSILimit=-9a"}, 10},
        {"XtalErrLimit 255", s, {"XtalLimit=255"}, kOk, 783, {255}},
        {"XtalErrLimit 256", s, {"XtalLimit=256"}, 11},
        {"XtalErrLimit empty with calibration", s, {"XtalLimit="}, 11},
        {"XtalErrLimit empty without calibration", s, {"XtalLimit=", "XtalEnable#0"}, kOk, 783, {0, 0}},
        {"XtalNum empty gives 1", s, {"XtalRepeatNum="}, kOk, 786, {1}},
        {"XtalNum 100", s, {"XtalRepeatNum=100"}, kOk, 786, {100}},
        {"XtalNum 101", s, {"XtalRepeatNum=101"}, 12},
        {"XtalOffset 255", s, {"XtalRepeatOffset=255"}, kOk, 787, {255}},
        {"XtalOffset 256", s, {"XtalRepeatOffset=256"}, 13},
        {"AON crystal pin of the first family", s, {"XtalGPIO=AON_1"}, kOk, 781, {2, 33}},
    });
}

TEST_F(CollectorTable, RollingAndHardware) {
    const Step r = &BlockCollection::CollectRolling;
    const Step h = &BlockCollection::CollectHardware;
    const std::vector<std::string> on = {"RoilEnable#1", "RoilBurnAddr=01070000"};
    auto with = [&on](std::vector<std::string> more) {
        more.insert(more.begin(), on.begin(), on.end());
        return more;
    };
    Run({
        {"Step 255", r, with({"RoilStep=255"}), kOk, 805, {255, 1}},
        {"Step 256", r, with({"RoilStep=256"}), 16},
        {"Step 0", r, with({"RoilStep=0"}), 16},
        {"InitValue 4294967295", r, with({"RoilInitValue=4294967295"}), kOk, 801, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"InitValue 4294967296", r, with({"RoilInitValue=4294967296"}), 15},
        {"BurnAddr not 4 KB aligned", r, {"RoilEnable#1", "RoilBurnAddr=01070001"}, 14},
        {"BurnAddr below the flash base", r, {"RoilEnable#1", "RoilBurnAddr=00FFF000"}, 14},
        {"BurnAddr empty", r, {"RoilEnable#1", "RoilBurnAddr="}, 14},
        {"rolling off checks nothing", r, {"RoilBurnAddr=zz"}, kOk, 797, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"voltages 1700 and 3500", h, {"PWMVol=1700", "UARTVol=3500"}, kOk, 809, {0xA4, 0x06, 0xAC, 0x0D}},
        {"voltage 1699", h, {"PWMVol=1699"}, 20},
        {"voltage 3501", h, {"FlashVol=3501"}, 20},
        {"PWM_VOL empty", h, {"PWMVol="}, 17},
        {"UART_VOL five digits", h, {"UARTVol=12345"}, 18},
        {"FLASH_VOL not decimal", h, {"FlashVol=18a0"}, 19},
        {"eFuse bits", h, {"Bypass#1", "PWRSRC#1", "ForceWriteSel#1"}, kOk, 815, {0x1A, 1}},
    });
}

TEST_F(CollectorTable, StartModeAndDelay) {
    const Step s = &BlockCollection::CollectStartMode;
    Run({
        {"By Board Button alone is mode 0", s, {}, kOk, 821, {0, 2, 0, 0}},
        {"CHIP_EN", s, {"ButtonStart#0", "ChipenStart#1"}, kOk, 824, {1}},
        {"CHIP_EN with the button", s, {"ChipenStart#1"}, kOk, 824, {3}},
        {"GPIO edge", s, {"ButtonStart#0", "GpioStart#1"}, kOk, 824, {2}},
        {"GPIO edge wins over CHIP_EN", s, {"ChipenStart#1", "GpioStart#1"}, kOk, 824, {4}},
        {"same GPIO for start and level", s, {"GpioStart#1", "OutputIOEnable#1"}, 58},
        {"level GPIO without the GPIO start", s, {"OutputIOEnable#1", "OutputIOStatus=Rising edge"}, kOk, 825,
         {0, 2, 1, 1}},
        {"delay 65535", s, {"PowerEnable#1", "DelayTime=65535"}, kOk, 829, {0xFF, 0xFF, 1}},
        {"delay 65536", s, {"PowerEnable#1", "DelayTime=65536"}, 59},
        {"delay empty while on", s, {"PowerEnable#1", "DelayTime="}, 59},
    });
}

TEST_F(CollectorTable, ManualAddressRange) {
    const Step s = &BlockCollection::CollectBdAddress;
    const std::vector<std::string> on = {"BDAddrEnable#1", "BDAddrType#0"};
    auto with = [&on](std::string start, std::string end) {
        std::vector<std::string> v = on;
        v.push_back("StartAddr=" + start);
        v.push_back("EndAddr=" + end);
        return v;
    };
    Run({
        {"defaults", s, on, kOk, 757, {0, 0, 0xFF, 0x56, 0x34, 0x12, 0xAB, 0x90, 0x78, 0x56, 0x34, 0x12}},
        {"one-digit groups equal as numbers", s, with("1:2:3:00:00:01", "01:02:03:00:00:02"), kOk, 778, {0, 1, 0}},
        {"sixth group equal", s, with("12:34:56:00:00:05", "12:34:56:00:00:05"), 62},
        {"fifth greater", s, with("12:34:56:00:02:00", "12:34:56:00:01:FF"), 62},
        {"first groups differ", s, with("12:34:57:00:00:00", "12:34:56:FF:00:00"), 62},
        {"start not an address", s, with("12:34:56:78:90", "12:34:56:FF:00:00"), 60},
        {"end not an address", s, with("12:34:56:78:90:AB", "12:34:56:FF:00:GG"), 61},
        {"off writes Write to NVDS alone", s, {"BDAddrWriteNVDSEnable#1"}, kOk, 778, {0, 0, 1}},
    });
}

TEST_F(CollectorTable, WdtBeeperAndCounts) {
    const Step w = &BlockCollection::CollectWdt;
    const Step b = &BlockCollection::CollectBeeper;
    const Step r = &BlockCollection::CollectRepeatCount;
    const Step t = &BlockCollection::CheckTotalTestCount;
    Run({
        {"cycle 1000", w, {"WDTEnable#1", "WDTCycle=1000"}, kOk, 945, {0xE8, 0x03, 0, 1}},
        {"cycle 30000", w, {"WDTEnable#1", "WDTCycle=30000", "WDTInitStatus=High level"}, kOk, 945,
         {0x30, 0x75, 1, 1}},
        {"cycle 999", w, {"WDTEnable#1", "WDTCycle=999"}, 70},
        {"cycle 30001", w, {"WDTEnable#1", "WDTCycle=30001"}, 70},
        {"always", b, {"AlarmPassEnable#1", "AlarmPassTime=Always"}, kOk, 951, {0xFF, 1}},
        {"typed ALWAYS", b, {"AlarmFailEnable#1", "AlarmFailTime=ALWAYS"}, kOk, 949, {0xFF, 1}},
        {"254 s", b, {"AlarmFailEnable#1", "AlarmFailTime=254"}, kOk, 949, {254, 1}},
        {"255 s", b, {"AlarmPassEnable#1", "AlarmPassTime=255"}, 71},
        {"repeat 4294967295", r, {"RepeatCnt=4294967295", "PrintLogEnable#1"}, kOk, 936,
         {0xFF, 0xFF, 0xFF, 0xFF}},
        {"print logs", r, {"PrintLogEnable#1"}, kOk, 962, {1}},
        {"repeat 4294967296", r, {"RepeatCnt=4294967296"}, 177},
        {"total 4294967295", t, {"MaxTestingCnt=4294967295"}, kOk, 940, {0xFF, 0xFF, 0xFF, 0xFF}},
        {"total 4294967296", t, {"MaxTestingCnt=4294967296"}, 120},
        {"total not decimal", t, {"MaxTestingCnt=5x"}, 120},
        {"total empty gives 0", t, {"MaxTestingCnt=", "EncDUTEnable#1"}, kOk, 940, {0, 0, 0, 0, 1}},
    });
}

TEST_F(CollectorTable, FlashRowsAndPins) {
    const Step f = &BlockCollection::CheckFlashProgramming;
    Run({
        {"off writes the external erase byte alone", f, {"EraseExternalEnable#1"}, kOk, 585 + 124, {0, 0, 1, 0}},
        {"no rows", f, {"WriteFlashEnable#1"}, 78},
        {"address without a file", f, {"WriteFlashEnable#1", "FlashDataAddr1=01010000"}, 91},
        {"nine hex digits", f, {"WriteFlashEnable#1", "FlashDataAddr1=101010000"}, 90},
        {"transit pins empty", f,
         {"WriteFlashEnable#1", "WriteFlashType#2", "WriteFlashPinType#0"}, 77},   // SPI: no CS chosen
    });
}

// Rows with imported data: the model's flash slots as the Flash page fills
// them.
TEST_F(BlockTest, FlashRowRules) {
    struct RowCase {
        const char* what;
        std::vector<std::string> sets;
        std::vector<std::size_t> sizes;   // per row; 0 none
        int row;
    };
    const std::vector<RowCase> cases = {
        {"row 2 after an empty row 1", {"FlashDataAddr2=01010000"}, {0, 4096}, 92},
        {"a file without an address", {"FlashDataAddr1=01010000"}, {4096, 4096}, 91},
        {"not 4 KB aligned", {"FlashDataAddr1=01010800"}, {4096}, 91},
        {"internal below the block address", {"FlashDataAddr1=01001000"}, {4096}, 90},
        {"internal at the block address", {"FlashDataAddr1=01002000"}, {4096}, kOk},
        {"external below it", {"FlashDataAddr1=00001000", "WriteFlashType#1"}, {10}, kOk},
        {"internal under 1 KB", {"FlashDataAddr1=01010000"}, {1023}, 76},
    };
    for (const RowCase& k : cases) {
        SCOPED_TRACE(k.what);
        ConfigModel model(UiLanguage::English, false);
        model.SetNumber("WriteFlashEnable", 1);
        Apply(model, k.sets);
        for (std::size_t r = 0; r < k.sizes.size(); ++r) {
            auto& item = model.Shared().items[c::kSlotFlashData + r];
            item.data.assign(k.sizes[r], 0x5A);
            item.size = static_cast<std::uint32_t>(k.sizes[r]);
        }
        blockReporter_.reports.clear();
        BlockCollection collection = Collection(model);
        collection.ResetStaging();
        EXPECT_EQ(collection.CheckFlashProgramming(), k.row == kOk);
        if (k.row != kOk) {
            EXPECT_EQ(blockReporter_.Boxes(), std::vector<int>{k.row});
        }
        if (k.row == 76) {
            EXPECT_EQ(blockReporter_.Lines(), std::vector<int>{76});   // also in the progress box
        }
    }
}

TEST_F(CollectorTable, EraseRanges) {
    const Step e = &BlockCollection::CollectEraseOptions;
    const std::vector<std::string> in = {"EraseInternalEnable#1"};
    const std::vector<std::string> ex = {"EraseExternalEnable#1"};
    auto with = [](std::vector<std::string> base, std::vector<std::string> more) {
        base.insert(base.end(), more.begin(), more.end());
        return base;
    };
    const std::vector<std::string> threeInternal = {
        "EraseInternalEnable#1", "EraseInStart1=01010000", "EraseInEnd1=01011000", "EraseInStart2=01020000",
        "EraseInEnd2=01021000",  "EraseInStart3=01030000", "EraseInEnd3=01031000"};
    Run({
        {"no internal range", e, in, 82},
        {"no external range", e, ex, 86},
        {"internal start not below end", e, with(in, {"EraseInStart1=01011000", "EraseInEnd1=01011000"}), 79},
        {"range 2 has its own text", e, with(in, {"EraseInStart2=01011000", "EraseInEnd2=01010000"}), 80},
        {"range 3 unaligned end", e, with(in, {"EraseInStart3=01010000", "EraseInEnd3=01010800"}), 81},
        {"internal below the flash base", e, with(in, {"EraseInStart1=00FFF000", "EraseInEnd1=01001000"}), 89},
        {"end / 4096 at 0xFFFF", e, with(in, {"EraseInStart1=01000000", "EraseInEnd1=10FFF000"}), kOk, 713,
         {0xFF, 0xFF, 0, 0, 0}},
        {"end / 4096 above 16 bits", e, with(in, {"EraseInStart1=01000000", "EraseInEnd1=11000000"}), 79},
        {"external absolute", e, with(ex, {"EraseExStart2=00010000", "EraseExEnd2=00012000"}), kOk, 713,
         {0x12, 0, 0x10, 0, 1}},
        {"external range 3 text", e, with(ex, {"EraseExStart3=00010000", "EraseExEnd3=0001000"}), 85},
        {"a sixth area", e,
         with(threeInternal, {"EraseExternalEnable#1", "EraseExStart1=00010000", "EraseExEnd1=00011000",
                              "EraseExStart2=00020000", "EraseExEnd2=00021000", "EraseExStart3=00030000",
                              "EraseExEnd3=00031000"}),
         87},
        {"erase all bits", e, {"EraseInternalEnable#1", "EraseInternalAll#1", "EraseExternalAll#1"}, kOk, 753,
         {0, 1}},
    });
}

TEST_F(CollectorTable, NvdsSettings) {
    const Step n = &BlockCollection::CollectNvds;
    PutText("NVDS/bad.json", "{ not json");
    PutText("NVDS/six.json", R"({"ROM_Parameters": [
        {"id": "1", "length": 1, "type": "", "value": "1", "format": "hex"},
        {"id": "2", "length": 1, "type": "", "value": "2", "format": "hex"},
        {"id": "3", "length": 1, "type": "", "value": "3", "format": "hex"}],
      "SDK_Parameters": [
        {"id": "4", "length": 1, "type": "", "value": "4", "format": "hex"},
        {"id": "5", "length": 1, "type": "", "value": "5", "format": "hex"},
        {"id": "6", "length": 1, "type": "", "value": "6", "format": "hex"}]})");
    Run({
        {"sector size 0", n, {"NvdsEnable#1", "NvdsPageSize=0"}, 64},
        {"start not 4 KB aligned", n, {"NvdsEnable#1", "NvdsAddr=0107E001"}, 63},
        {"start empty while programming", n, {"NvdsEnable#1", "NvdsAddr="}, 63},
        {"crystal Write to NVDS takes the area alone", n, {"XtalWriteNVDSEnable#1", "NvdsPageSize=2"}, kOk, 577,
         {0x00, 0xE0, 0x07, 0x01, 0, 2, 0}},
        {"missing file", n, {"NvdsEnable#1", "JsonFileName=none.json"}, 65},
        {"a name with a separator", n, {"NvdsEnable#1", "JsonFileName=../NVDS/bad.json"}, 65},
        {"not JSON", n, {"NvdsEnable#1", "JsonFileName=bad.json"}, 65},
        {"a sixth item", n, {"NvdsEnable#1", "JsonFileName=six.json"}, 66},
    });
}

TEST_F(BlockTest, SixthNvdsItemKeepsFiveAndGoesToTheProgressBox) {
    PutText("NVDS/six.json", R"({"ROM_Parameters": [
        {"id": "1", "length": 1, "type": "", "value": "1", "format": "hex"},
        {"id": "2", "length": 1, "type": "", "value": "2", "format": "hex"},
        {"id": "3", "length": 1, "type": "", "value": "3", "format": "hex"},
        {"id": "4", "length": 1, "type": "", "value": "4", "format": "hex"},
        {"id": "5", "length": 1, "type": "", "value": "5", "format": "hex"},
        {"id": "6", "length": 1, "type": "", "value": "6", "format": "hex"}]})");
    ConfigModel model(UiLanguage::English, false);
    model.SetNumber("NvdsEnable", 1);
    model.SetText("JsonFileName", "six.json");
    BlockCollection collection = Collection(model);
    collection.ResetStaging();
    EXPECT_FALSE(collection.CollectNvds());
    EXPECT_EQ(blockReporter_.Lines(), std::vector<int>{66});
    EXPECT_EQ(blockReporter_.Boxes(), std::vector<int>{66});
    EXPECT_EQ(model.Shared().blockArea[c::blk::kNvdsCount], 5);
    EXPECT_EQ(model.Shared().blockArea[c::blk::kNvdsItems + 4 * 12 + 10], 5);   // id of the fifth
}

TEST(NvdsJsonCollector, LengthsIdsAndMembers) {
    auto item = [](const std::string& id, const std::string& length, const std::string& value,
                   const std::string& format) {
        return R"({"ROM_Parameters": [{"id": ")" + id + R"(", "length": )" + length +
               R"(, "type": "t", "value": ")" + value + R"(", "format": ")" + format + R"("}]})";
    };
    struct K {
        const char* what;
        std::string text;
        c::NvdsParse result;
        Bytes data = {};
    };
    const std::vector<K> cases = {
        {"ascii shorter than its length, zero-padded", item("1", "3", "AB", "ascii"), c::NvdsParse::Ok,
         {'A', 'B', 0, 0}},
        {"ascii of 255 bytes", item("1", "255", std::string(255, 'x'), "ascii"), c::NvdsParse::Ok,
         [] { Bytes b(256, 'x'); b[255] = 0; return b; }()},
        {"ascii of 256 bytes", item("1", "256", std::string(256, 'x'), "ascii"), c::NvdsParse::Format},
        {"stream of 1024 bytes", item("1", "1024", std::string(2048, 'A'), "stream"), c::NvdsParse::Ok,
         Bytes(1024, 0xAA)},
        {"length 1025", item("1", "1025", "x", "ascii"), c::NvdsParse::Format},
        {"length 0", item("1", "0", "x", "ascii"), c::NvdsParse::Format},
        {"ascii longer than its length is cut", item("1", "2", "ABC", "ascii"), c::NvdsParse::Ok, {'A', 'B', 0, 0}},
        {"stream shorter, zero-padded", item("1", "4", "0102", "stream"), c::NvdsParse::Ok, {1, 2, 0, 0}},
        {"stream longer than its length", item("1", "1", "0102", "stream"), c::NvdsParse::Format},
        {"dec of 5 bytes", item("1", "5", "1", "dec"), c::NvdsParse::Format},
        {"hex of 4 bytes", item("1", "4", "DEADBEEF", "hex"), c::NvdsParse::Ok, {0xEF, 0xBE, 0xAD, 0xDE}},
        {"hex wider than its length", item("1", "1", "100", "hex"), c::NvdsParse::Format},
        {"unknown format", item("1", "1", "1", "bcd"), c::NvdsParse::Format},
        {"id FFFF", item("FFFF", "1", "1", "hex"), c::NvdsParse::Ok, {1, 0, 0, 0}},
        {"id above 16 bits", item("10000", "1", "1", "hex"), c::NvdsParse::Format},
        {"skipped id C0B1 with a bad value", item("C0B1", "1", "zz", "hex"), c::NvdsParse::Ok},
        {"length as text", item("1", "\"1\"", "1", "hex"), c::NvdsParse::Format},
        {"member missing", R"({"ROM_Parameters": [{"id": "1", "length": 1, "value": "1", "format": "hex"}]})",
         c::NvdsParse::Format},
        {"section not an array", R"({"USER_Parameters": {}})", c::NvdsParse::Format},
        {"no object", "[1, 2]", c::NvdsParse::Format},
        {"deep nesting", std::string(5000, '[') + std::string(5000, ']'), c::NvdsParse::Format},
    };
    for (const K& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<c::CollectedNvdsItem> items;
        EXPECT_EQ(c::ParseNvdsJsonText(k.text, items), k.result);
        if (k.result == c::NvdsParse::Ok && !k.data.empty()) {
            ASSERT_EQ(items.size(), 1u);
            EXPECT_EQ(items[0].data, k.data);
        }
    }
}

} // namespace
} // namespace config_test
