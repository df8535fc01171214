// Whole configuration blocks against vectors written here from the block's
// offset table, with the item table, the download flags and the pins in use.
#include "BlockFixture.h"

namespace config_test {
namespace {

using config::ConfigModel;
using config::UiLanguage;
namespace c = config;

// These four bytes open the block at offset 0. They go in through Defaults, so each vector built
// on it carries them too.
const Bytes kMagic = {'X', 'E', 'V', 'L'};

// What every default configuration writes: crystal GPIO_2 at (0, 2),
// XtalErrLimit 100, XTAL Calibration on, XtalNum 1, RSSI -90 with the test
// on, voltages 1800 mV, start GPIO 2, 500 tests, English.
ExpectedBlock Defaults() {
    // Fields wider than a byte are little-endian and signed values are two's complement: 0xA6 is
    // 166, and 166 - 256 is -90; the pair 0x08, 0x07 reads 0x0708, which is 1800; Le32(500) gives
    // F4 01 00 00.
    ExpectedBlock e;
    e.At(0, kMagic)
        .At(781, Bytes{0, 2, 0x64, 1, 0, 1, 0})
        .At(794, Bytes{0xA6, 1})
        .At(809, Bytes{0x08, 0x07, 0x08, 0x07, 0x08, 0x07})
        .At(822, 2)
        .At(940, Le32(500))
        .At(961, 1);
    // The vector goes back without a checksum, because the checksum sums the other bytes. Callers
    // add their own fields first and call WithChecksum last; a field added after it would leave
    // the sum stale.
    return e;
}

TEST_F(BlockTest, FirstStartWithoutFilesHoldsTheDefaultsAlone) {
    ConfigModel model(UiLanguage::English, false);
    // ASSERT stops the test here, since the block says nothing useful after a collection that
    // failed.
    ASSERT_TRUE(Collect(model));
    const auto expected = Defaults().WithChecksum();
    // An empty text means the two blocks match; otherwise the failure message shows the text
    // BlockDiff returned.
    EXPECT_EQ(BlockDiff(expected, c::ConfigBlock(model.Shared())), "");
    // The rest of the staging area stays clear.
    for (std::size_t i = 1024; i < c::kBlockAreaSize; ++i)
        ASSERT_EQ(model.Shared().blockArea[i], 0) << i;
    EXPECT_EQ(blockReporter_.Boxes(), (std::vector<int>{5}));   // "Unencrypted test FW missing", and on
    // The rows show how far the collection went: 165 to 169 all appear when it runs to its end,
    // while a refusal cuts the run short, as the transit test shows with 165 to 167. Row -1 is an
    // empty line.
    EXPECT_EQ(blockReporter_.Lines(), (std::vector<int>{165, 166, 167, 168, 169, -1}));
    EXPECT_EQ(model.Shared().DownloadFlags, (std::array<std::uint8_t, 9>{}));
    EXPECT_EQ(model.Shared().UsedPins, (std::vector<std::string>{"GPIO_2"}));
    // With nothing to store, the address stays at the store's base and the size at 0. Once items
    // are stored, the pair describes the last of them.
    EXPECT_EQ(model.Shared().NextItemAddress, 0x2000u);
    EXPECT_EQ(model.Shared().NextItemSize, 0u);
    // The checksum is the sum of the other 1020 bytes.
    std::uint32_t sum = 0;
    // Offsets 969 to 972 are the checksum's own four bytes, so they stay out of the sum. This loop
    // adds up the block itself and does not lean on WithChecksum, so a mistake shared by the
    // fixture and the vector would still show.
    for (std::size_t i = 0; i < 1024; ++i)
        if (i < 969 || i >= 973)
            sum += model.Shared().blockArea[i];
    EXPECT_EQ(c::GetLe32(model.Shared().blockArea, 969), sum);
}

// A second-family configuration with one test firmware and two rows of flash data. The tests
// differ in flash type, pins and erase settings, and CommonPart holds the expected bytes that do
// not depend on those.
class SecondFamilyFlash : public BlockTest {
protected:
    // This override hides the base fixture's SetUp, so it has to call it before it uses Put and
    // the model.
    void SetUp() override {
        BlockTest::SetUp();
        fw_ = MakeImage(5000, 0x00204000, 48, 3);
        Put("OtherOptions/FW_DUT/TQ704x/dut_ext.bin", fw_);
        model_.SetText("TestFWICType", "TQ704x");
        // The family follows from TestFWICType, so the text must be set first. It moves the flash
        // base to 0x00200000, and the addresses below lie above that base.
        model_.ApplyChipFamily();
        model_.SetText("DeFWFileName", "dut_ext.bin");
        model_.SetNumber("WriteFlashEnable", 1);
        row1_ = MakeImage(2048, 0, 0, 9);
        row2_ = MakeImage(4096, 0, 0, 11);
        // The row data go straight into the item slots, with size kept equal to the length of the
        // data. The pairs hold pointers, and the assignment copies, so row1_ and row2_ stay whole
        // for the sums in CommonPart.
        for (auto [row, data] : {std::pair{0, &row1_}, std::pair{1, &row2_}}) {
            auto& item = model_.Shared().items[c::kSlotFlashData + static_cast<std::size_t>(row)];
            item.data = *data;
            item.size = static_cast<std::uint32_t>(data->size());
        }
        // Address texts are hexadecimal without a prefix: "00210000" ends up as target 0x00210000.
        model_.SetText("FlashDataAddr1", "00210000");
        model_.SetText("FlashDataAddr2", "00220000");
    }
    ExpectedBlock CommonPart() const {
        ExpectedBlock e = Defaults();
        // Of the image's last 48 bytes the block takes the first 40 and leaves out the final 8.
        // Stored at 0x2000, the 5000 bytes end at 0x3388, so the next item starts on the next
        // 4096-byte boundary, 0x4000.
        e.At(181, Le32(Sum(fw_)))
            .At(185, Le32(0x2000))
            .At(189, Bytes(fw_.end() - 48, fw_.end() - 8))
            .At(953, 1);
        // Flash rows: target, sum, store, size, type.
        e.At(585, Le32(0x00210000)).At(589, Le32(Sum(row1_))).At(593, Le32(0x4000)).At(597, Le32(2048));
        // The rows lie 20 bytes apart, so each offset is the first row's plus 20 (585 to 605, 597
        // to 617). The first row's 2048 bytes end at 0x4800, which puts this one at 0x5000.
        e.At(605, Le32(0x00220000)).At(609, Le32(Sum(row2_))).At(613, Le32(0x5000)).At(617, Le32(4096));
        e.At(710, 2);
        return e;
    }
    // The second argument adds TQ704x to the chip lists, which SetUp then selects.
    ConfigModel model_{UiLanguage::English, true};
    Bytes fw_, row1_, row2_;
};

TEST_F(SecondFamilyFlash, InternalRowsWithInternalRangesAndExternalEraseAll) {
    model_.SetNumber("WriteFlashType", 0);
    model_.SetNumber("EraseInternalEnable", 1);
    model_.SetText("EraseInStart1", "00230000");
    model_.SetText("EraseInEnd1", "00232000");
    model_.SetText("EraseInStart2", "00240000");
    model_.SetText("EraseInEnd2", "00241000");
    model_.SetNumber("EraseExternalEnable", 1);
    model_.SetNumber("EraseExternalAll", 1);
    ASSERT_TRUE(Collect(model_)) << ::testing::PrintToString(blockReporter_.reports);

    ExpectedBlock e = CommonPart();
    e.At(711, 1);                                   // erase external flash
    // Each range is eight bytes, end before start, counted in units of 0x1000 from the flash base.
    // For the first one, 0x00232000 - 0x00200000 is 0x32000, which gives 0x32, and the start gives
    // 0x30.
    e.At(713, Bytes{0x32, 0, 0x30, 0, 0, 0, 0, 0})  // relative to 0x00200000
        .At(721, Bytes{0x41, 0, 0x40, 0, 0, 0, 0, 0})
        .At(753, 2)
        .At(754, 0x10);
    EXPECT_EQ(BlockDiff(e.WithChecksum(), c::ConfigBlock(model_.Shared())), "");

    const auto& items = model_.Shared().items;
    EXPECT_EQ(items[c::kSlotTestFirmware].targetAddress, 0x00204000u);
    EXPECT_EQ(items[c::kSlotTestFirmware].storeAddress, 0x2000u);
    EXPECT_EQ(items[c::kSlotTestFirmware].data, fw_);
    EXPECT_EQ(items[c::kSlotFlashData].targetAddress, 0x00210000u);
    EXPECT_EQ(items[c::kSlotFlashData].storeAddress, 0x4000u);
    EXPECT_EQ(items[c::kSlotFlashData + 1].storeAddress, 0x5000u);
    EXPECT_EQ(items[c::kSlotEraseRanges].targetAddress, 0x00230000u);
    // The size is end minus start, 0x00232000 - 0x00230000, so the end address itself is outside
    // the range. The items keep absolute addresses, unlike the block.
    EXPECT_EQ(items[c::kSlotEraseRanges].size, 0x2000u);
    EXPECT_EQ(items[c::kSlotEraseRanges + 1].targetAddress, 0x00240000u);
    EXPECT_EQ(items[c::kSlotEraseRanges + 1].size, 0x1000u);
    EXPECT_EQ(model_.Shared().DownloadFlags, (std::array<std::uint8_t, 9>{0, 1, 0, 0, 0, 0, 0, 1, 0}));
    // The address is that of the item stored last, the second flash row, and the size is its
    // length. The first free byte is their sum, 0x6000.
    EXPECT_EQ(model_.Shared().NextItemAddress, 0x5000u);
    EXPECT_EQ(model_.Shared().NextItemSize, 4096u);
}

TEST_F(SecondFamilyFlash, TransitFlashQspi1WithItsSixPins) {
    model_.SetNumber("WriteFlashType", 2);
    model_.SetNumber("WriteFlashPinType", 2);
    // The pin lists depend on the pin type and the family, so they are refilled after both are set
    // and before the collection reads the pins.
    model_.RefillFlashPinLists();
    ASSERT_TRUE(Collect(model_)) << ::testing::PrintToString(blockReporter_.reports);

    ExpectedBlock e = CommonPart();
    e.At(601, 2).At(621, 2);   // row types
    // CS GPIO_10, CLK GPIO_15, IO0 GPIO_14, IO1 GPIO_13, IO2 GPIO_12, IO3
    // GPIO_11, all NORMAL MUX_0.
    e.At(685, Bytes{0, 10, 0, 0, 0, 15, 0, 0, 0, 14, 0, 0, 0, 13, 0, 0, 0, 12, 0, 0, 0, 11, 0, 0});
    e.At(709, 2);   // QSPI 1
    EXPECT_EQ(BlockDiff(e.WithChecksum(), c::ConfigBlock(model_.Shared())), "");
    // Entries can hold more than 0 or 1: the one at index 6 carries 2, the same value as the pin
    // type at offset 709.
    EXPECT_EQ(model_.Shared().DownloadFlags, (std::array<std::uint8_t, 9>{0, 1, 0, 0, 0, 0, 2, 1, 0}));

    // With external erase on, the Flash step refuses the two together.
    model_.SetNumber("EraseExternalEnable", 1);
    // Reports pile up over runs, so they are cleared to let the checks below see the second
    // collection alone.
    blockReporter_.reports.clear();
    EXPECT_FALSE(Collect(model_));
    EXPECT_EQ(blockReporter_.Boxes(), (std::vector<int>{75}));
    EXPECT_EQ(blockReporter_.Lines(), (std::vector<int>{165, 166, 167}));
}

TEST_F(BlockTest, FirstFamilyWithNvdsCustomImagesAddressListAndRolling) {
    ConfigModel model(UiLanguage::English, false);
    const Bytes fw = MakeImage(6000, 0x01004000, 48, 5, "TQ7031_test");
    Put("OtherOptions/FW_DUT/TQ7031/dut_ext.bin", fw);
    model.SetText("DeFWFileName", "dut_ext.bin");

    // The item with id C001 gets no entry in the block or the slots, so 0010 becomes the third
    // item. Ids are read as hexadecimal with or without 0x.
    PutText("NVDS/items.json", R"({
      "ROM_Parameters": [
        {"id": "0001", "length": 4, "type": "t", "value": "AB", "format": "ascii"},
        {"id": "0x0002", "length": 5, "type": "t", "value": "0102030405", "format": "stream"}],
      "USER_Parameters": [
        {"id": "C001", "length": 4, "type": "t", "value": "skipped", "format": "ascii"},
        {"id": "0010", "length": 2, "type": "t", "value": "-2", "format": "dec"}],
      "SDK_Parameters": [
        {"id": "0020", "length": 2, "type": "t", "value": "1A2B", "format": "hex"},
        {"id": "0030", "length": 6, "type": "t", "value": "11:22:33:44:55:66", "format": "address"}]})");
    model.SetNumber("NvdsEnable", 1);
    model.SetText("JsonFileName", "items.json");

    const Bytes a = MakeImage(5000, 0x01010000, 48, 7), b = MakeImage(100, 0x01020000, 48, 8);
    Put("CustomApp/a.bin", a);
    Put("CustomApp/b.bin", b);
    model.SetNumber("LocalCustomEnable", 1);
    model.SetNumber("LocalCustomBoot", 1);

    // The line ends are mixed and the third line repeats the first. With duplicate removal on, two
    // addresses of 6 bytes remain, hence the size 12 in the block.
    PutText("OtherOptions/BDAddr/list.ini", "11:22:33:44:55:66\r\nAA:BB:CC:DD:EE:FF\r\n11:22:33:44:55:66\n");
    model.SetNumber("BDAddrEnable", 1);
    model.SetNumber("BDAddrType", 1);
    model.SetText("IniFileName", "list.ini");
    model.SetNumber("QuChongEnable", 1);

    model.SetNumber("RoilEnable", 1);
    model.SetText("RoilBurnAddr", "01070000");
    model.SetText("RoilInitValue", "7");
    model.SetText("RoilStep", "2");

    ASSERT_TRUE(Collect(model)) << ::testing::PrintToString(blockReporter_.reports);

    // Store: test firmware 0x2000 (6000 bytes), a.bin 0x4000 (5000), b.bin
    // 0x6000 (100), names 0x7000 ("a.bin" 5 -> 8, "b.bin"), list 0x8000.
    ExpectedBlock e = Defaults();
    // Each stored item starts on the next 4096-byte boundary: 0x2000 + 6000 is 0x3770, so a.bin
    // goes to 0x4000; 0x4000 + 5000 is 0x5388, so b.bin goes to 0x6000.
    e.At(181, Le32(Sum(fw))).At(185, Le32(0x2000)).At(189, Bytes(fw.end() - 48, fw.end() - 8));
    e.At(229, Le32(Sum(a))).At(233, Le32(0x4000)).At(237, Bytes(a.end() - 48, a.end() - 8));
    e.At(277, Le32(0x7000)).At(281, Bytes{5, 0});
    // Rows of custom images are 56 bytes apart, so 229 becomes 285 and the name address at 277
    // becomes 333. The names share one page, padded to 8 bytes each, while the block keeps the
    // true length 5.
    e.At(285, Le32(Sum(b))).At(289, Le32(0x6000)).At(293, Bytes(b.end() - 48, b.end() - 8));
    e.At(333, Le32(0x7008)).At(337, Bytes{5, 0});
    e.At(513, Bytes{2, 1, 2});   // two files, boot row 1, local programming
    // NVDS items: sum, offset, length, id.
    e.At(517, Le32(0x41 + 0x42)).At(521, Le32(0)).At(525, Le16(4)).At(527, Le16(0x0001));
    // Entries are 12 bytes apart. Offsets grow by the length rounded up to a multiple of 4, so
    // lengths 4, 5, 2, 2 and 6 give offsets 0, 4, 12, 16 and 20, while the length field keeps the
    // unrounded value.
    e.At(529, Le32(15)).At(533, Le32(4)).At(537, Le16(5)).At(539, Le16(0x0002));
    e.At(541, Le32(0xFE + 0xFF)).At(545, Le32(12)).At(549, Le16(2)).At(551, Le16(0x0010));
    e.At(553, Le32(0x2B + 0x1A)).At(557, Le32(16)).At(561, Le16(2)).At(563, Le16(0x0020));
    e.At(565, Le32(0x11 + 0x22 + 0x33 + 0x44 + 0x55 + 0x66)).At(569, Le32(20)).At(573, Le16(6)).At(575, Le16(0x0030));
    e.At(577, Le32(0x0107E000)).At(581, Bytes{5, 1, 1});
    // Address list: remove duplicate, store, size, auto read, programming.
    e.At(769, 1).At(770, Le32(0x8000)).At(774, Le32(12)).At(778, Bytes{1, 1, 0});
    e.At(797, Le32(0x01070000)).At(801, Le32(7)).At(805, Bytes{2, 1});
    EXPECT_EQ(BlockDiff(e.WithChecksum(), c::ConfigBlock(model.Shared())), "");

    const auto& items = model.Shared().items;
    EXPECT_EQ(items[c::kSlotCustomFirmware].targetAddress, 0x01010000u);
    EXPECT_EQ(items[c::kSlotCustomFirmware].storeAddress, 0x4000u);
    EXPECT_EQ(items[c::kSlotCustomFirmware].nameStoreAddress, 0x7000u);
    EXPECT_EQ(items[c::kSlotCustomFirmware].data, a);
    EXPECT_EQ(items[c::kSlotCustomFirmware].fileName, "a.bin");
    EXPECT_EQ(items[c::kSlotCustomFirmware + 1].storeAddress, 0x6000u);
    EXPECT_EQ(items[c::kSlotCustomFirmware + 1].nameStoreAddress, 0x7008u);
    EXPECT_EQ(items[c::kSlotCustomFirmware + 1].size, 100u);
    EXPECT_EQ(items[c::kSlotCustomFirmware + 2].size, 0u);
    EXPECT_EQ(items[c::kSlotNvdsItems].data, (Bytes{0x41, 0x42, 0, 0}));
    EXPECT_EQ(items[c::kSlotNvdsItems + 1].data, (Bytes{1, 2, 3, 4, 5, 0, 0, 0}));
    // The decimal -2 in two bytes is 0xFFFE, stored low byte first and then padded with zeros to
    // four. Hexadecimal 1A2B is turned round in the same way, but a stream keeps its written
    // order.
    EXPECT_EQ(items[c::kSlotNvdsItems + 2].data, (Bytes{0xFE, 0xFF, 0, 0}));
    EXPECT_EQ(items[c::kSlotNvdsItems + 3].data, (Bytes{0x2B, 0x1A, 0, 0}));
    EXPECT_EQ(items[c::kSlotNvdsItems + 4].data, (Bytes{0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0, 0}));
    EXPECT_EQ(items[c::kSlotNvdsArea].targetAddress, 0x0107E000u);
    EXPECT_EQ(items[c::kSlotNvdsArea].size, 4096u);
    EXPECT_EQ(items[c::kSlotBdAddressList].storeAddress, 0x8000u);
    // Each address is stored last byte first, while the addresses keep the order of the list. Of a
    // repeated address the first occurrence stays.
    EXPECT_EQ(items[c::kSlotBdAddressList].data,
              (Bytes{0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA}));
    EXPECT_EQ(items[c::kSlotRolling].targetAddress, 0x01070000u);
    EXPECT_EQ(items[c::kSlotRolling].size, 4u);
    EXPECT_EQ(model.Shared().DownloadFlags, (std::array<std::uint8_t, 9>{1, 0, 1, 0, 1, 0, 0, 0, 1}));
    EXPECT_EQ(model.Shared().NextItemAddress, 0x8000u);
    EXPECT_EQ(model.Shared().NextItemSize, 12u);

    // Two runs over the same pages give the same block and table.
    const auto first = model.Shared().blockArea;
    // Both are copies, because the second collection writes into the same shared state. If it went
    // on from the old store position instead of starting afresh, the addresses would differ.
    const auto firstItems = model.Shared().items;
    ASSERT_TRUE(Collect(model));
    EXPECT_EQ(model.Shared().blockArea, first);
    for (std::size_t i = 0; i < c::kDownloadSlotCount; ++i) {
        EXPECT_EQ(model.Shared().items[i].storeAddress, firstItems[i].storeAddress) << i;
        EXPECT_EQ(model.Shared().items[i].data, firstItems[i].data) << i;
    }
    // The check across pages is a call of its own after Collect, and this full configuration must
    // pass it as well.
    EXPECT_TRUE(Collection(model).CheckConflicts());
}

} // namespace
} // namespace config_test
