// The configuration model's key table and lists, and the controls over it.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "config/ConfigModel.h"
#include "config/Controls.h"

namespace config_test {
namespace {

using namespace config;
using Items = std::vector<std::string>;

// The table's order and its number of keys per root are fixed here, so adding or moving a key
// means changing these expectations with it.
TEST(MirrorKeyTable, FiveRootsInOrderWithUniqueKeys) {
    std::map<std::string_view, int> perRoot;
    std::set<std::string_view> keys;
    std::vector<std::string_view> rootOrder;
    for (const MirrorKey& k : MirrorKeyTable()) {
        EXPECT_TRUE(keys.insert(k.key).second) << k.key;
        EXPECT_EQ(k.key.find("node"), std::string_view::npos) << k.key;   // would open an element
        // A root is recorded each time it changes from one key to the next. Keys of one root split
        // into two runs would list that root twice and fail the comparison with kMirrorRoots.
        if (rootOrder.empty() || rootOrder.back() != k.root)
            rootOrder.push_back(k.root);
        ++perRoot[k.root];
    }
    EXPECT_EQ(rootOrder, std::vector<std::string_view>(kMirrorRoots.begin(), kMirrorRoots.end()));
    EXPECT_EQ(perRoot["CfgIndex"], 6);
    EXPECT_EQ(perRoot["CfgBase"], 36);
    EXPECT_EQ(perRoot["CfgExtra"], 33);
    EXPECT_EQ(perRoot["CfgFlashOP"], 48);
    EXPECT_EQ(perRoot["CfgDebug"], 3);
}

// The language picks the item texts, and the constructor's second argument decides whether TQ704x
// appears in the chip lists. Without that argument the test firmware list has two entries.
TEST(ConfigModelDefaults, FollowTheLanguageAndTheFamilyFolder) {
    ConfigModel english(UiLanguage::English);
    EXPECT_EQ(english.Number("Language"), kLanguageEnglish);
    EXPECT_EQ(english.Combo("StartIOStatus")->items, (Items{"Falling edge", "Rising edge"}));
    EXPECT_EQ(english.Combo("TestFWICType")->items, (Items{"TQ7031", "TQ7035"}));
    EXPECT_EQ(english.Combo("DUTChipType")->items.size(), 5u);
    EXPECT_EQ(english.Combo("XtalGPIO")->items.size(), 40u);
    EXPECT_EQ(english.Combo("PAInIO")->items.size(), 45u);
    EXPECT_EQ(english.Text("PAOutIO"), "GPIO_4");

    ConfigModel chinese(UiLanguage::Chinese, true);
    EXPECT_EQ(chinese.Number("Language"), kLanguageChinese);
    EXPECT_EQ(chinese.Combo("WDTInitStatus")->items, (Items{"低电平", "高电平"}));
    EXPECT_EQ(chinese.Combo("TestFWICType")->items.back(), "TQ704x");
    EXPECT_EQ(chinese.Combo("DUTChipType")->items.back(), "TQ704x");

    const DialogShared& shared = english.Shared();
    EXPECT_EQ(shared.StoreBase, 0x2000u);
    EXPECT_EQ(shared.familyAddresses.flashBase, 0x01000000u);
    EXPECT_EQ(shared.familyAddresses.blockAddress, 0x00200000u);
    // The NVDS area starts 0x7E000 above the flash base. The second family keeps that distance,
    // with 0x0027E000 above 0x00200000.
    EXPECT_EQ(shared.familyAddresses.nvdsStart, 0x0107E000u);
    EXPECT_EQ(shared.items.size(), static_cast<std::size_t>(kDownloadSlotCount));
}

TEST(ConfigModelFamily, SecondFamilyMovesAddressesAndWidensTheCrystalPins) {
    ConfigModel model(UiLanguage::English, true);
    // The pin is chosen before the family changes, to show that refilling the list with 42 pins
    // instead of 40 keeps the selection.
    model.SetText("XtalGPIO", "AON_7");
    model.SetText("TestFWICType", "TQ704x");
    // ApplyChipFamily returns the family it set, 0 or 1, and moves the addresses with it.
    EXPECT_EQ(model.ApplyChipFamily(), 1);
    EXPECT_EQ(model.Shared().m_nChipFamily, 1);
    EXPECT_EQ(model.Shared().familyAddresses.flashBase, 0x00200000u);
    EXPECT_EQ(model.Shared().familyAddresses.blockAddress, 0x00202000u);
    EXPECT_EQ(model.Shared().familyAddresses.nvdsStart, 0x0027E000u);
    EXPECT_EQ(model.Combo("XtalGPIO")->items.size(), 42u);
    EXPECT_EQ(model.Text("XtalGPIO"), "AON_7");
    // TQ7035 belongs to the first family like TQ7031, so this takes the model back to 0.
    model.SetText("TestFWICType", "TQ7035");
    EXPECT_EQ(model.ApplyChipFamily(), 0);
    // A text that names no known chip gives back the second argument, so the family in force is
    // kept.
    EXPECT_EQ(ChipFamilyOfText("other", 1), 1);
}

// One list out of those FlashPinLists returns for a mode and a family. The value -1 in selected
// means that no item is preselected.
struct PinCase {
    int mode, family;
    std::size_t key;   // index into kFlashPinKeys
    Items items;
    int selected;
};

TEST(FlashPinLists, FollowModeAndFamily) {
    // Keys run in threes for each signal: pin, type, multiplexer. Key 11 is 3 * 3 + 2, the
    // multiplexer list of the fourth signal. A pin list can hold the same pin twice, as GPIO_5
    // does here, while the type list beside it names NORMAL once.
    const PinCase cases[] = {
        {0, 0, 9, {"GPIO_5", "GPIO_5", "GPIO_14", "GPIO_16"}, -1},   // SPI MISO pins
        {0, 0, 10, {"NORMAL"}, -1},                                   // NORMAL once
        {0, 0, 11, {"MUX_2", "MUX_4", "MUX_1", "MUX_0"}, -1},
        {0, 1, 4, {"NORMAL"}, 0},                                     // second family: type selected
        {0, 0, 1, {"NORMAL", "AON", "MSIO"}, -1},                     // CS free
        {0, 0, 12, {}, -1},                                           // no IO2 in SPI
        {1, 0, 0, {"GPIO_1"}, 0},
        {1, 0, 1, {"AON"}, 0},
        {2, 0, 4, {"AON", "NORMAL"}, -1},                             // QSPI 1 CLK types
        {2, 0, 3, {"GPIO_5", "GPIO_9"}, -1},
        {2, 1, 3, {"GPIO_15"}, 0},
        {3, 0, 0, {"GPIO_27"}, 0},                                    // QSPI 2 records whatever the family
        {3, 1, 17, {"MUX_0"}, 0},
    };
    for (const PinCase& c : cases) {
        const auto lists = FlashPinLists(c.mode, c.family);
        // The cases share one test, so the message gives mode, family and key name to tell which
        // one failed.
        EXPECT_EQ(lists[c.key].items, c.items) << c.mode << "/" << c.family << " " << kFlashPinKeys[c.key];
        EXPECT_EQ(lists[c.key].selected, c.selected) << c.mode << "/" << c.family << " " << kFlashPinKeys[c.key];
    }
    EXPECT_EQ(FlashPinLists(0, 0)[0].items.size(), 45u);
    // With CS free, the second family offers 50 pins where the first has 45.
    EXPECT_EQ(FlashPinLists(0, 1)[0].items.size(), 50u);
    EXPECT_EQ(FlashPinLists(0, 0)[2].items.size(), 10u);
}

// ---- controls ---------------------------------------------------------------------

TEST(ControlBindings, EveryBindingNamesAKeyOnce) {
    // The page is part of the identity, because control ids repeat over pages: 1047 is a language
    // radio on the Index page and the internal clock on the Basic page.
    std::set<std::pair<int, int>> seen;
    for (const ControlBinding& b : ControlBindings()) {
        EXPECT_TRUE(seen.insert({static_cast<int>(b.page), b.id}).second) << b.id;
        // A binding writes through to a model key, so its key has to exist in the mirror table.
        EXPECT_NE(FindMirrorKey(b.key), nullptr) << b.key;
    }
    for (int id : {1528, 1308, 1297, 1543, 1552, 1046, 1047})
        EXPECT_NE(FindBinding(Page::Index, id), nullptr) << id;
}

TEST(ModelControls, IndexPageReadsAndWritesTheModel) {
    ConfigModel model(UiLanguage::English);
    ModelControls index(model, Page::Index);
    EXPECT_EQ(index.GetText(1528), "500");
    index.SetText(1528, "1000");
    EXPECT_EQ(model.Text("MaxTestingCnt"), "1000");
    EXPECT_EQ(index.GetCheck(1543), 1);
    index.SetCheck(1543, 0);
    index.SetCheck(1308, 1);
    EXPECT_EQ(model.Number("AutoSaveUI"), 0);
    EXPECT_EQ(model.Number("EncDUTEnable"), 1);
    // Controls 1046 and 1047 are two radios over the single key Language. Checking one changes
    // that value, and the other then reads as unchecked without being written.
    EXPECT_EQ(index.GetCheck(1047), 1);
    EXPECT_EQ(index.GetCheck(1046), 0);
    index.SetCheck(1046, 1);
    EXPECT_EQ(model.Number("Language"), kLanguageChinese);
    EXPECT_EQ(index.GetCheck(1047), 0);
    // Enable states and unbound ids live beside the model.
    index.Enable(1552, false);
    EXPECT_FALSE(index.IsEnabled(1552));
    // No binding exists for this id, so the text is kept by the controls object and touches no
    // model key.
    index.SetText(1234, "progress");
    EXPECT_EQ(index.GetText(1234), "progress");
}

TEST(ModelControls, ListsRadiosAndAddressFields) {
    ConfigModel model(UiLanguage::English);
    ModelControls basic(model, Page::Basic);
    EXPECT_EQ(basic.GetItems(1124), (Items{"TQ7031", "TQ7035"}));
    // Selecting by index stores the item's text in the model: index 1 of the list above is TQ7035.
    basic.SetSelection(1124, 1);
    EXPECT_EQ(model.Text("TestFWICType"), "TQ7035");
    basic.SetCheck(1047, 1);   // internal clock
    EXPECT_EQ(model.Number("TestFWClkType"), 1);

    ModelControls optional(model, Page::Optional);
    // One address text is spread over several edit fields, one byte each. Field 1391 shows the
    // fourth byte, 78, and writing CD to 1393 replaces just the sixth, leaving the other five as
    // they were.
    EXPECT_EQ(optional.GetText(1391), "78");
    optional.SetText(1393, "CD");
    EXPECT_EQ(model.Text("StartAddr"), "12:34:56:78:90:CD");
    EXPECT_EQ(optional.GetText(1397), "FF");

    ModelControls flash(model, Page::Flash);
    flash.SetCheck(1046, 1);   // QSPI 2 on the Flash page
    EXPECT_EQ(model.Number("WriteFlashPinType"), 3);
}

TEST(FakeControls, StartsEmptyEnabledAndShown) {
    FakeControls controls;
    EXPECT_EQ(controls.GetText(5), "");
    EXPECT_TRUE(controls.IsEnabled(5));
    EXPECT_TRUE(controls.IsShown(5));
    controls.SetItems(5, {"a", "b"});
    controls.SetSelection(5, 1);
    // The text follows the selected item once a list and a selection are set.
    EXPECT_EQ(controls.GetText(5), "b");
    // An index past the end of the two items clears the selection to -1 and is not clamped to the
    // last item.
    controls.SetSelection(5, 7);
    EXPECT_EQ(controls.GetSelection(5), -1);
    controls.Show(5, false);
    EXPECT_FALSE(controls.IsShown(5));
}

} // namespace
} // namespace config_test
