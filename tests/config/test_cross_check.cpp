// The check across pages on collected data: each rule's scenario, the mends
// and several failures in one run.
#include "BlockFixture.h"

namespace config_test {
namespace {

using config::BlockCollection;
using config::ConfigModel;
using config::UiLanguage;
namespace c = config;

// The tests fill the item slots, flags and pins by hand and skip Collect, so a rule can be tried
// with exactly the areas it needs. Everything else stays as ResetStaging left it.
class CrossCheck : public BlockTest {
protected:
    void SetUp() override {
        BlockTest::SetUp();
        c::ResetStaging(model_.Shared());
    }
    c::FlashDataItem& Item(std::size_t slot) { return model_.Shared().items[slot]; }
    void Area(std::size_t slot, std::uint32_t target, std::uint32_t size, Bytes data = {}) {
        Item(slot).targetAddress = target;
        Item(slot).size = size;
        Item(slot).data = std::move(data);
    }
    void Flag(std::size_t flag) { model_.Shared().DownloadFlags[flag] = 1; }
    // Optional data needs its download flag as well as its area, so the helper sets both. The test
    // firmware's slot is filled through Area alone.
    void Nvds(std::uint32_t start, std::uint32_t size) {
        Flag(c::kFlagNvds);
        Area(c::kSlotNvdsArea, start, size);
    }
    void Custom(std::size_t n, std::uint32_t load, Bytes image) {
        Flag(c::kFlagLocalCustom);
        // The size is read before the image is moved into Area; a moved-from vector can no longer
        // be relied on for its length.
        const auto size = static_cast<std::uint32_t>(image.size());
        Area(c::kSlotCustomFirmware + n, load, size, std::move(image));
    }
    bool Check(std::uint16_t* range = nullptr) {
        // Clearing first makes Boxes tell of this run alone, so one test can call Check several
        // times.
        blockReporter_.reports.clear();
        return Collection(model_).CheckConflicts(range);
    }
    // Box rows with their texts.
    std::vector<std::pair<int, std::string>> Boxes() const {
        // Plain lines are left out here; each box is kept as its row and the extra text, which for
        // overlaps holds the two start addresses.
        std::vector<std::pair<int, std::string>> boxes;
        for (const Report& r : blockReporter_.reports)
            if (r.box)
                boxes.emplace_back(r.row, r.extra);
        return boxes;
    }
    using Boxed = std::vector<std::pair<int, std::string>>;
    ConfigModel model_{UiLanguage::English, true};
};

TEST_F(CrossCheck, TouchingInternalAreasConflictWithBothStarts) {
    Nvds(0x0107E000, 0x1000);
    Flag(c::kFlagRolling);
    // The NVDS area covers 0x0107E000 up to 0x0107F000 and the rolling value starts exactly there.
    // No byte is shared, yet areas that touch count as a conflict; four bytes further on the same
    // check passes.
    Area(c::kSlotRolling, 0x0107F000, 4);
    EXPECT_FALSE(Check());
    EXPECT_EQ(Boxes(), (Boxed{{103, " 0x0107E000, 0x0107F000"}}));
    // Line, empty line, box.
    ASSERT_EQ(blockReporter_.reports.size(), 3u);
    EXPECT_EQ(blockReporter_.reports[0], (Report{false, 103, " 0x0107E000, 0x0107F000"}));
    EXPECT_EQ(blockReporter_.reports[1], (Report{false, -1, ""}));
    Area(c::kSlotRolling, 0x0107F004, 4);
    EXPECT_TRUE(Check());
}

// The rules for internal erase look at the area at PreStartAddr, so the same erase settings pass
// or fail with PreCustomEnable.
TEST_F(CrossCheck, EraseRulesNeedThePreProgrammingArea) {
    model_.SetNumber("EraseInternalEnable", 1);
    model_.SetNumber("EraseInternalAll", 1);
    Custom(0, 0x01010000, MakeImage(0x1000, 0x01010000));
    EXPECT_TRUE(Check());   // no pre-programming: the internal list is empty then
    model_.SetNumber("PreCustomEnable", 1);
    model_.SetText("PreStartAddr", "01050000");
    EXPECT_FALSE(Check());
    EXPECT_EQ(Boxes(), (Boxed{{104, ""}}));
    model_.SetNumber("EraseInternalAll", 0);
    Area(c::kSlotEraseRanges + 1, 0x01051000, 0x1000);   // touches the boot save area
    EXPECT_FALSE(Check());
    EXPECT_EQ(Boxes(), (Boxed{{103, " 0x01050000, 0x01051000"}}));
    // The boot save area starts at 0x01050000. A range at 0x01051000 touches it, and one page
    // higher there is a gap, so the check passes.
    Area(c::kSlotEraseRanges + 1, 0x01052000, 0x1000);
    EXPECT_TRUE(Check());
}

TEST_F(CrossCheck, NvdsOverTheTestFirmwareSkipsTheOverlapRule) {
    // The firmware reaches to 0x01080000 and so covers the NVDS area. That failure alone is
    // reported, although the rolling value lies at the NVDS start as well.
    Area(c::kSlotTestFirmware, 0x01000000, 0x80000);
    Nvds(0x0107E000, 0x1000);
    Flag(c::kFlagRolling);
    Area(c::kSlotRolling, 0x0107E000, 4);   // would conflict with the NVDS area
    EXPECT_FALSE(Check());
    EXPECT_EQ(Boxes(), (Boxed{{101, " 0x0107E000, 0x01000000"}}));
}

TEST_F(CrossCheck, CustomImagesEnterAtTheirLoadAddress) {
    // Stored back to back on the board, loaded apart on the DUT.
    Custom(0, 0x01010000, MakeImage(0x1000, 0x01010000));
    Custom(1, 0x01020000, MakeImage(0x1000, 0x01020000));
    // In the store the first image ends at 0x3000, where the second begins. Judged by store
    // address they would touch and conflict, so passing shows that the load addresses are
    // compared.
    Item(c::kSlotCustomFirmware).storeAddress = 0x2000;
    Item(c::kSlotCustomFirmware + 1).storeAddress = 0x3000;
    EXPECT_TRUE(Check());
    // One whose load range meets the NVDS area.
    Nvds(0x01021000, 0x1000);
    EXPECT_FALSE(Check());
    EXPECT_EQ(Boxes(), (Boxed{{103, " 0x01021000, 0x01020000"}}));
}

TEST_F(CrossCheck, ImageKindsFollowTheEffectiveEncryption) {
    Bytes encrypted = MakeImage(3000, 0x01010000, 904);
    const Bytes plain = MakeImage(3000, 0x01020000);
    const Bytes exact = MakeImage(904, 0x01030000, 904);   // kind 0: judged as no image
    Custom(0, 0x01010000, plain);
    EXPECT_TRUE(Check());
    Custom(1, 0x01030000, exact);
    EXPECT_FALSE(Check());
    EXPECT_EQ(Boxes(), (Boxed{{102, ""}}));

    // The plain image in slot 0, accepted until now, is the one refused from here on.
    model_.SetNumber("TestFWType", 1);   // first family "Encrypted": only encrypted images
    Custom(1, 0x01040000, encrypted);
    EXPECT_FALSE(Check());
    EXPECT_EQ(Boxes(), (Boxed{{102, ""}}));
    Custom(0, 0x01050000, encrypted);
    EXPECT_TRUE(Check());
    model_.SetNumber("UserEncEnable", 1);
    EXPECT_FALSE(Check());
    EXPECT_EQ(Boxes(), (Boxed{{107, ""}}));

    // The second family's test firmware is plain with "Encrypted" left on:
    // plain images and custom encryption are taken.
    model_.SetText("TestFWICType", "TQ704x");
    model_.ApplyChipFamily();
    Custom(0, 0x00210000, plain);
    // The encrypted image left in the second slot would be refused for this family, so the slot is
    // emptied.
    Area(c::kSlotCustomFirmware + 1, 0, 0);
    EXPECT_TRUE(Check()) << ::testing::PrintToString(blockReporter_.reports);
}

TEST_F(CrossCheck, ExternalOverlapsAndTheStoreEnd) {
    Flag(c::kFlagFlashData);
    Area(c::kSlotFlashData, 0x00000000, 0x1000);
    Area(c::kSlotFlashData + 1, 0x00000800, 0x1000);
    // Types 1 and 2 differ, but both rows are external, so 0x0000 to 0x1000 and 0x0800 to 0x1800
    // are compared with each other.
    Item(c::kSlotFlashData).flashType = 1;
    Item(c::kSlotFlashData + 1).flashType = 2;
    EXPECT_FALSE(Check());
    EXPECT_EQ(Boxes(), (Boxed{{105, " 0x00000000, 0x00000800"}}));
    Item(c::kSlotFlashData + 1).flashType = 0;   // one internal, one external: no conflict
    model_.Shared().NextItemAddress = 0xFF0000;
    // The sum 0xFF0000 + 0x7FFF is the last end that still fits. One byte more makes 0xFF8000,
    // which is refused and shown as 16352 / 1024 = 15.968750M.
    model_.Shared().NextItemSize = 0x7FFF;
    std::uint16_t range = 0;
    EXPECT_TRUE(Check(&range));
    // Integer division rounds down: 0xFF7FFF / 1024 is 16351, so the range is 16353. One byte
    // later it is 16354, and the range is filled in although the check fails.
    EXPECT_EQ(range, 0xFF7FFF / 1024 + 2);
    model_.Shared().NextItemSize = 0x8000;
    EXPECT_FALSE(Check(&range));
    EXPECT_EQ(Boxes(), (Boxed{{106, " 15.968750M"}}));
    EXPECT_EQ(range, 0xFF8000 / 1024 + 2);
}

TEST_F(CrossCheck, APinUsedTwiceIsReportedOnce) {
    // GPIO_2 appears three times but gives a single box.
    model_.Shared().UsedPins = {"GPIO_2", "GPIO_3", "GPIO_2", "GPIO_2"};
    EXPECT_FALSE(Check());
    EXPECT_EQ(Boxes(), (Boxed{{108, ""}}));
    model_.Shared().UsedPins = {"GPIO_2", "GPIO_3"};
    EXPECT_TRUE(Check());
}

TEST_F(CrossCheck, SeveralFailingRulesEachReportedOnce) {
    model_.SetNumber("PreCustomEnable", 1);
    model_.SetText("PreStartAddr", "01050000");
    model_.SetNumber("EraseInternalEnable", 1);
    model_.SetNumber("EraseInternalAll", 1);
    Area(c::kSlotTestFirmware, 0x01000000, 0x80000);
    Nvds(0x0107E000, 0x1000);
    // Both images also lie inside the test firmware's range, yet no overlap box follows, because
    // that rule runs only when nothing has failed before it.
    Custom(0, 0x01010000, MakeImage(904, 0x01010000, 904));
    Custom(1, 0x01020000, MakeImage(904, 0x01020000, 904));
    model_.SetNumber("TestFWType", 1);
    model_.SetNumber("UserEncEnable", 1);
    model_.Shared().NextItemAddress = 0xFF8000;
    model_.Shared().UsedPins = {"GPIO_2", "GPIO_2"};
    EXPECT_FALSE(Check());
    std::vector<int> rows;
    for (const auto& [row, extra] : Boxes())
        rows.push_back(row);
    // Every image of the wrong kind is reported; overlaps and pins wait
    // until nothing failed.
    EXPECT_EQ(rows, (std::vector<int>{104, 101, 102, 102, 106, 107}));
}

} // namespace
} // namespace config_test
