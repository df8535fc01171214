// The Flash page: enable rules, pin lists and their coupling, rows, the
// item completion and the family hook.
#include "PageFixture.h"

#include <algorithm>

namespace config_test {
namespace {

using namespace config::flash_ids;
using config::kSignalClk;
using config::kSignalCs;
using config::kSignalSo;

class FlashPage : public PageTest {
protected:
    void Click(int id, int state = 1) {
        F().SetCheck(id, state);
        flash->OnBnClicked(id);
    }
    void Choose(int signal, int entry) {
        F().SetSelection(PinList(signal), entry);
        flash->OnCbnSelchange(PinList(signal));
    }
    void Family(int family) {
        model->Shared().m_nChipFamily = family;
        flash->OnChipFamilyChanged(family);
    }
    std::string Selected(int id) { return F().GetSelection(id) < 0 ? "-" : F().GetText(id); }
    void Transit() {
        Click(kFlashProgramming);
        Click(kDutTransit);
    }
};

TEST_F(FlashPage, TargetDecidesWhatIsEnabledAndEraseGroupsStandAlone) {
    struct Case {
        int on, type;
        bool rows, pins, speed;
    };
    for (const Case c : {Case{0, 0, false, false, false}, Case{1, 0, true, false, false},
                         Case{1, 1, true, false, true}, Case{1, 2, true, true, false}, Case{0, 2, false, false, false}}) {
        SCOPED_TRACE(testing::Message() << "on " << c.on << " type " << c.type);
        Click(c.type == 0 ? kInternalFlash : c.type == 1 ? kDirectExternal : kDutTransit);
        Click(kFlashProgramming, c.on);
        EXPECT_EQ(F().IsEnabled(kInternalFlash), c.on == 1);
        for (const int id : {kStartAddressFirst, kFileNameFirst + 4, kImportFirst + 2, kClearBinFiles})
            EXPECT_EQ(F().IsEnabled(id), c.rows) << id;
        for (const int id : {kSpi, kQspi1, PinList(kSignalCs), MuxList(config::kSignalIo3), 1430})
            EXPECT_EQ(F().IsEnabled(id), c.pins) << id;
        EXPECT_FALSE(F().IsEnabled(kQspi2));   // first family
        EXPECT_EQ(F().IsEnabled(kSpeed), c.speed);
        EXPECT_EQ(F().IsEnabled(kSpeedLabel), c.speed);
    }
    Click(kFlashProgramming, 0);
    Click(kEraseInternal);
    EXPECT_TRUE(F().IsEnabled(kEraseInternalAll));
    EXPECT_TRUE(F().IsEnabled(1490));
    Click(kEraseInternalAll);
    EXPECT_FALSE(F().IsEnabled(1490));
    EXPECT_FALSE(F().IsEnabled(kEraseExternalAll));
    Click(kEraseExternal);
    for (const int id : kEraseExternalEdits)
        EXPECT_TRUE(F().IsEnabled(id));
    Click(kEraseExternalAll);
    EXPECT_FALSE(F().IsEnabled(1500));
}

TEST_F(FlashPage, SpiHidesTheQspiRowsAndNamesMosiAndMiso) {
    EXPECT_FALSE(F().IsShown(kIo2Label));
    EXPECT_FALSE(F().IsShown(PinList(config::kSignalIo3)));
    EXPECT_EQ(F().GetText(kMosiLabel), "MOSI:");
    Click(kQspi0);
    EXPECT_TRUE(F().IsShown(kIo3Label));
    EXPECT_TRUE(F().IsShown(TypeList(config::kSignalIo2)));
    EXPECT_EQ(F().GetText(kMosiLabel), "IO0:");
    EXPECT_EQ(F().GetText(kMisoLabel), "IO1:");
    Click(kSpi);
    EXPECT_EQ(F().GetText(kMisoLabel), "MISO:");
    EXPECT_FALSE(F().IsShown(kIo2Label));
}

TEST_F(FlashPage, FirstFamilySpiMisoHoldsGpio5TwiceAndEachPicksItsMux) {
    EXPECT_EQ(F().GetItems(PinList(kSignalSo)), (std::vector<std::string>{"GPIO_5", "GPIO_5", "GPIO_14", "GPIO_16"}));
    EXPECT_EQ(F().GetItems(TypeList(kSignalSo)), (std::vector<std::string>{"NORMAL"}));
    EXPECT_EQ(Selected(TypeList(kSignalSo)), "-");
    EXPECT_EQ(Selected(PinList(kSignalSo)), "-");
    Choose(kSignalSo, 0);
    EXPECT_EQ(Selected(MuxList(kSignalSo)), "MUX_2");
    EXPECT_EQ(Selected(TypeList(kSignalSo)), "NORMAL");
    Choose(kSignalSo, 1);
    EXPECT_EQ(Selected(MuxList(kSignalSo)), "MUX_4");
    Choose(kSignalSo, 3);
    EXPECT_EQ(Selected(MuxList(kSignalSo)), "MUX_0");
    Choose(kSignalClk, 2);
    EXPECT_EQ(Selected(MuxList(kSignalClk)), "MUX_1");
}

TEST_F(FlashPage, CsIsFreeInSpiAndItsChoiceChangesNoOtherList) {
    EXPECT_EQ(F().GetItems(PinList(kSignalCs)).size(), 45u);
    const auto before = Keys({"CfgFlashOP"});
    Choose(kSignalCs, 40);
    auto after = Keys({"CfgFlashOP"});
    EXPECT_EQ(model->Text("CSPin"), "MSIO_0");
    after.erase(std::remove(after.begin(), after.end(), "CSPin=" + model->Text("CSPin")), after.end());
    std::vector<std::string> expected = before;
    expected.erase(std::remove(expected.begin(), expected.end(), std::string("CSPin=")), expected.end());
    EXPECT_EQ(after, expected);
    Family(1);
    EXPECT_EQ(F().GetItems(PinList(kSignalCs)).size(), 50u);
    EXPECT_EQ(F().GetItems(PinList(kSignalCs)).back(), "MSIO_7");
    // The second family's SPI selects the first type entry only.
    EXPECT_EQ(Selected(TypeList(kSignalClk)), "NORMAL");
    EXPECT_EQ(Selected(PinList(kSignalClk)), "-");
    Choose(kSignalClk, 5);
    EXPECT_EQ(Selected(MuxList(kSignalClk)), "MUX_6");
}

TEST_F(FlashPage, FirstFamilyQspi1CouplesTypeAndMuxByPosition) {
    Transit();
    Click(kQspi1);
    for (int s = 0; s < config::kFlashSignals; ++s)
        EXPECT_EQ(F().GetSelection(PinList(s)), -1) << s;
    Choose(kSignalClk, 0);   // GPIO_5
    EXPECT_EQ(Selected(TypeList(kSignalClk)), "AON");
    EXPECT_EQ(Selected(MuxList(kSignalClk)), "MUX_1");
    Choose(kSignalClk, 1);   // GPIO_9
    EXPECT_EQ(Selected(TypeList(kSignalClk)), "NORMAL");
    EXPECT_EQ(Selected(MuxList(kSignalClk)), "MUX_2");
}

TEST_F(FlashPage, SecondFamilyQspiListsHoldOneSelectedEntry) {
    Family(1);
    Transit();
    EXPECT_TRUE(F().IsEnabled(kQspi2));
    for (const int radio : {kQspi0, kQspi1, kQspi2}) {
        Click(radio);
        for (int id = kPinListFirst; id < kPinListFirst + 18; ++id) {
            EXPECT_EQ(F().GetItems(id).size(), 1u) << radio << " " << id;
            EXPECT_EQ(F().GetSelection(id), 0) << radio << " " << id;
        }
    }
    EXPECT_EQ(Selected(PinList(kSignalCs)), "GPIO_27");
    Family(0);
    EXPECT_FALSE(F().IsEnabled(kQspi2));
}

TEST_F(FlashPage, OnlyAChangedModeRefillsTheLists) {
    Transit();
    Click(kQspi1);
    Choose(kSignalClk, 1);
    Click(kQspi1);   // the chosen radio again
    EXPECT_EQ(Selected(PinList(kSignalClk)), "GPIO_9");
    Click(kSpi);
    EXPECT_EQ(F().GetItems(PinList(kSignalClk)).size(), 4u);
    EXPECT_EQ(config::CCfgFlashOP::s_nLastPinMode, 0);
    flash->RefreshPinMode(true);   // forced: refilled
    EXPECT_EQ(Selected(PinList(kSignalClk)), "-");
}

TEST_F(FlashPage, RowsImportClearAndTheOneKilobyteMessage) {
    struct Case {
        std::size_t size;
        int type;
        bool message;
    };
    for (const Case c : {Case{1023, 0, true}, Case{1024, 0, false}, Case{10, 1, false}, Case{10, 2, false}}) {
        reporter_.reports.clear();
        model->SetNumber("WriteFlashType", c.type);
        const fs::path file = dir_ / "FlashData" / ("d" + std::to_string(c.size) + ".bin");
        WriteBytes(file, Bytes(c.size, 0x5A));
        chooser_.answer = file;
        flash->OnBnClicked(kImportFirst + 1);
        EXPECT_EQ(chooser_.lastStart, dir_ / "FlashData");
        EXPECT_EQ(reporter_.HasRow(76), c.message) << c.size << " " << c.type;
        EXPECT_EQ(model->Text("FlashDataBin2"), file.filename().string());
        EXPECT_EQ(model->Shared().items[config::kSlotFlashData + 1].size, c.size);
    }
    F().SetText(kStartAddressFirst + 1, "20000");
    flash->OnBnClicked(kClearBinFiles);
    for (int row = 0; row < config::kFlashDataRows; ++row)
        EXPECT_EQ(F().GetText(kFileNameFirst + row), "");
    for (std::size_t i = 0; i < 10; ++i)
        EXPECT_EQ(model->Shared().items[config::kSlotFlashData + i].size, 0u);
    EXPECT_EQ(model->Text("FlashDataAddr2"), "20000");
    // An unreadable choice leaves the row as it was.
    chooser_.answer = dir_ / "nowhere.bin";
    F().SetText(kFileNameFirst, "kept.bin");
    flash->OnBnClickedImportBin(1);
    EXPECT_EQ(F().GetText(kFileNameFirst), "kept.bin");
}

TEST_F(FlashPage, ItemsFollowOneAnotherInFourKilobyteSteps) {
    struct Case {
        std::uint32_t previous, moved;
    };
    for (const Case c : {Case{0, 0}, Case{0x1000, 0x1000}, Case{0x1001, 0x2000}, Case{1, 0x1000}}) {
        auto& item = model->Shared().items[config::kSlotFlashData + 3];
        item.data = {1, 2, 3, 250};
        item.size = 4;
        model->SetNumber("WriteFlashType", 2);
        std::array<config::FlashDataDescriptor, config::kFlashDataRows> descriptors{};
        std::uint32_t download = 0x10000, previous = c.previous;
        flash->BuildFlashDataTable(0x30000, descriptors, download, previous, 3);
        EXPECT_EQ(download, 0x10000 + c.moved) << c.previous;
        EXPECT_EQ(previous, 4u);
        EXPECT_EQ(item.storeAddress, download);
        EXPECT_EQ(item.targetAddress, 0x30000u);
        EXPECT_EQ(item.flashType, 2);
        EXPECT_EQ(descriptors[3].sum, 256u);
        EXPECT_EQ(descriptors[3].downloadAddress, download);
        EXPECT_EQ(descriptors[3].size, 4u);
        EXPECT_EQ(descriptors[3].type, 2);
    }
}

TEST_F(FlashPage, PinsSurviveTwoReopensForBothFamilies) {
    // TQ703x, QSPI 1, with chosen pins.
    Transit();
    Click(kQspi1);
    Choose(kSignalClk, 0);
    Choose(kSignalCs, 1);
    F().SetText(kStartAddressFirst, "10000");
    const auto first = Keys({"CfgFlashOP"});
    ASSERT_TRUE(Save());
    for (int round = 0; round < 2; ++round) {
        Open();
        EXPECT_EQ(Keys({"CfgFlashOP"}), first) << round;
        EXPECT_TRUE(F().IsShown(kIo2Label));
        ASSERT_TRUE(Save());
    }
}

TEST_F(FlashPage, SecondFamilyPinsAndNvdsStartSurviveTwoReopens) {
    fs::create_directories(dir_ / "OtherOptions/FW_DUT/TQ704x");
    Open();
    model->SetText("TestFWICType", "TQ704x");
    model->ApplyChipFamily();
    Family(1);
    Transit();
    Choose(kSignalCs, 33);   // GPIO_33: only the second family has it
    Choose(kSignalSo, 5);
    model->SetText("NvdsAddr", "0027F000");
    const auto saved = Keys({"CfgFlashOP"});
    EXPECT_EQ(model->Text("CSPin"), "GPIO_33");
    ASSERT_TRUE(Save());
    for (int round = 0; round < 2; ++round) {
        Open();
        EXPECT_EQ(model->Shared().m_nChipFamily, 1);
        EXPECT_EQ(Keys({"CfgFlashOP"}), saved) << round;
        EXPECT_TRUE(F().IsEnabled(kQspi2));
        EXPECT_EQ(model->Text("NvdsAddr"), "0027F000");
        ASSERT_TRUE(Save());
    }
    // QSPI 1 of the second family the same way.
    Click(kQspi1);
    const auto qspi = Keys({"CfgFlashOP"});
    EXPECT_EQ(model->Text("CSPin"), "GPIO_10");
    ASSERT_TRUE(Save());
    Open();
    EXPECT_EQ(Keys({"CfgFlashOP"}), qspi);
}

TEST_F(FlashPage, ARowImportedFromOutsideIsReloadedFromFlashDataAfterReopening) {
    const fs::path outside = dir_ / "elsewhere" / "payload.bin";
    WriteBytes(outside, Bytes(2048, 0x11));
    WriteBytes(dir_ / "FlashData" / "payload.bin", Bytes(4096, 0x22));   // same name, other bytes
    chooser_.answer = outside;
    flash->OnBnClickedImportBin(3);
    EXPECT_EQ(replace.asked, 1);
    EXPECT_EQ(model->Shared().items[config::kSlotFlashData + 2].size, 2048u);
    ASSERT_TRUE(Save());
    Open();
    EXPECT_EQ(model->Text("FlashDataBin3"), "payload.bin");
    const auto& item = model->Shared().items[config::kSlotFlashData + 2];
    EXPECT_EQ(item.data, Bytes(2048, 0x11));
}

} // namespace
} // namespace config_test
