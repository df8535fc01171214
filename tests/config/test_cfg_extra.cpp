// The Optional page's cascades, folder picks, imports and family hook.
#include "PageFixture.h"

#include <set>

#include "config/FolderPicks.h"

namespace config_test {
namespace {

using namespace config::extra_ids;

class OptionalPage : public PageTest {
protected:
    void Click(int id, int state) {
        E().SetCheck(id, state);
        extra->OnBnClicked(id);
    }
};

TEST_F(OptionalPage, StartModesExcludeEachOtherAndTheBoardButtonStaysWhenAlone) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> clicks;   // id, state after the click
        int button, chipEn, edge;
        bool combos;
    };
    const std::vector<Case> cases = {
        {"button alone cannot be cleared", {{kByBoardButton, 0}}, 1, 0, 0, false},
        {"with CHIP_EN it can", {{kOnChipEnHigh, 1}, {kByBoardButton, 0}}, 0, 1, 0, false},
        {"edge clears CHIP_EN", {{kOnChipEnHigh, 1}, {kOnGpioEdge, 1}}, 1, 0, 1, true},
        {"CHIP_EN clears edge", {{kOnGpioEdge, 1}, {kOnChipEnHigh, 1}}, 1, 1, 0, false},
        {"edge off again", {{kOnGpioEdge, 1}, {kOnGpioEdge, 0}}, 1, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Open();
        for (const auto& [id, state] : c.clicks)
            Click(id, state);
        EXPECT_EQ(model->Number("ButtonStart"), c.button);
        EXPECT_EQ(model->Number("ChipenStart"), c.chipEn);
        EXPECT_EQ(model->Number("GpioStart"), c.edge);
        EXPECT_EQ(E().IsEnabled(kStartGpio), c.combos);
        EXPECT_EQ(E().IsEnabled(kStartEdge), c.combos);
    }
}

TEST_F(OptionalPage, BdAddressControlsFollowProgrammingAndMode) {
    for (const int p : {0, 1})
        for (const int autoRead : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "P " << p << " A " << autoRead);
            E().SetCheck(autoRead ? kBdAddrAutoRead : kBdAddrManual, 1);
            extra->OnBnClicked(autoRead ? kBdAddrAutoRead : kBdAddrManual);
            Click(kProgrammingBdAddr, p);
            for (const int id : {kRemoveDuplicate, kBdAddrListName, kImportIni})
                EXPECT_EQ(E().IsEnabled(id), p && autoRead) << id;
            for (int id = kStartAddrFirst; id < kEndAddrFirst + 6; ++id)
                EXPECT_EQ(E().IsEnabled(id), p && !autoRead) << id;
            for (const int id : {kBdAddrManual, kBdAddrAutoRead, kBdAddrWriteNvds})
                EXPECT_EQ(E().IsEnabled(id), p == 1) << id;
        }
}

TEST_F(OptionalPage, TheTwoNvdsRulesDiffer) {
    auto nvdsEdits = [this] { return E().IsEnabled(kNvdsStart) && E().IsEnabled(kNvdsSectorSize); };
    // "Write to NVDS" alone: the Program NVDS handler enables, the common
    // update does not (it also needs "Programming Bluetooth Address").
    B().SetCheck(config::basic_ids::kXtalWriteNvds, 0);
    Click(kBdAddrWriteNvds, 1);
    EXPECT_FALSE(nvdsEdits());
    Click(kProgramNvds, 0);
    EXPECT_TRUE(nvdsEdits());
    EXPECT_FALSE(E().IsEnabled(kNvdsFileName));
    extra->UpdateNvdsAddressControls();
    EXPECT_FALSE(nvdsEdits());
    Click(kProgrammingBdAddr, 1);
    EXPECT_TRUE(nvdsEdits());
    Click(kProgrammingBdAddr, 0);
    EXPECT_FALSE(nvdsEdits());
    // Program NVDS keeps them whatever the others do.
    Click(kProgramNvds, 1);
    Click(kBdAddrWriteNvds, 0);
    EXPECT_TRUE(nvdsEdits());
    EXPECT_TRUE(E().IsEnabled(kImportJson));
    // The Basic page's crystal pair.
    Click(kProgramNvds, 0);
    B().SetCheck(config::basic_ids::kXtalCalibration, 1);
    B().SetCheck(config::basic_ids::kXtalWriteNvds, 1);
    extra->UpdateNvdsAddressControls();
    EXPECT_TRUE(nvdsEdits());
}

TEST_F(OptionalPage, OtherGroupsFollowTheirChecks) {
    struct Case {
        int check;
        std::vector<int> followers;
    };
    const std::vector<Case> cases = {
        {kIoLevel, {kIoLevelGpio, kIoLevelEdge}},
        {kPoweroffDelay, {kDelaySeconds}},
        {kWdt, {kWdtLevelLabel, kWdtLevel, kWdtCycleLabel, kWdtCycle, kWdtCycleRange}},
        {kSoundOnSuccess, {kSuccessDurationLabel, kSuccessDuration}},
        {kSoundOnFailure, {kFailureDurationLabel, kFailureDuration}},
        {kMemoryCheck, {kMemoryCheckName, kImportMemoryCheck}},
        {kCustomEncryption, {kCustomAlgorithmName, kImportCustomAlgorithm}},
    };
    for (const Case& c : cases)
        for (const int state : {1, 0, 1}) {
            Click(c.check, state);
            for (const int id : c.followers)
                EXPECT_EQ(E().IsEnabled(id), state == 1) << c.check << " -> " << id;
        }
}

TEST_F(OptionalPage, EncryptionChoicesExcludeEachOtherAndVexlorIsNotClickable) {
    EXPECT_FALSE(E().IsEnabled(kVexlorEncryption));
    Click(kVexlorEncryption, 1);
    Click(kCustomEncryption, 1);
    EXPECT_EQ(model->Number("VexlorEncEnable"), 0);
    Click(kVexlorEncryption, 1);
    EXPECT_EQ(model->Number("UserEncEnable"), 0);
    EXPECT_FALSE(E().IsEnabled(kCustomAlgorithmName));
}

TEST_F(OptionalPage, FolderListingsOnClicksTakeTheLastMatchInNameOrder) {
    for (const char* name : {"a.json", "NVDS_1.json", "z_NVDS.JSON", "nvds.txt"})
        WriteText(dir_ / "NVDS" / name, "{}");
    Click(kProgramNvds, 1);
    EXPECT_EQ(E().GetText(kNvdsFileName), "z_NVDS.JSON");
    fs::remove(dir_ / "NVDS" / "NVDS_1.json");
    fs::remove(dir_ / "NVDS" / "z_NVDS.JSON");
    Click(kProgramNvds, 0);   // listed on every click
    EXPECT_EQ(E().GetText(kNvdsFileName), "");

    for (const char* name : {"b.ini", "A.INI"})
        WriteText(dir_ / "OtherOptions/BDAddr" / name, "x");
    Click(kProgrammingBdAddr, 1);
    EXPECT_EQ(E().GetText(kBdAddrListName), "b.ini");
    EXPECT_EQ(extra->BdAddrListPath(), dir_ / "OtherOptions/BDAddr/b.ini");

    WriteText(dir_ / "OtherOptions/Enc_Custom/one.bin", "x");
    reporter_.reports.clear();
    Click(kCustomEncryption, 1);
    EXPECT_FALSE(reporter_.HasRow(57));
    WriteText(dir_ / "OtherOptions/Enc_Custom/Two.BIN", "x");
    Click(kCustomEncryption, 1);
    EXPECT_EQ(reporter_.reports, (std::vector<Report>{{true, 57, ""}}));
    EXPECT_EQ(E().GetText(kCustomAlgorithmName), "Two.BIN");

    WriteText(dir_ / "OtherOptions/CK_Memory/m1.bin", "x");
    WriteText(dir_ / "OtherOptions/CK_Memory/m2.bin", "x");
    Click(kMemoryCheck, 1);
    EXPECT_TRUE(reporter_.HasRow(74));
    EXPECT_EQ(E().GetText(kMemoryCheckName), "m2.bin");
}

TEST_F(OptionalPage, RefreshAfterALoadKeepsTheLoadedNames) {
    WriteText(dir_ / "NVDS/other_nvds.json", "{}");
    model->SetText("JsonFileName", "loaded_nvds.json");
    model->SetNumber("NvdsEnable", 1);
    model->SetNumber("ChipenStart", 1);
    model->SetNumber("GpioStart", 1);
    extra->RefreshUi();
    EXPECT_EQ(E().GetText(kNvdsFileName), "loaded_nvds.json");
    EXPECT_EQ(model->Number("GpioStart"), 0);
    EXPECT_FALSE(E().IsEnabled(kStartGpio));
    EXPECT_TRUE(extra->FolderListing());
}

TEST_F(OptionalPage, SectorSizeTakesDigitsOnly) {
    for (const auto& [typed, kept] : std::vector<std::pair<std::string, std::string>>{
             {"4096", "4096"}, {"12a3", "123"}, {"-1", "1"}, {" 8 ", "8"}, {"x", ""}}) {
        E().SetText(kNvdsSectorSize, typed);
        extra->OnEnChangeNvdsSectorSize();
        EXPECT_EQ(model->Text("NvdsPageSize"), kept) << typed;
    }
    model->SetText("NvdsPageSize", "2k");
    extra->RefreshUi();
    EXPECT_EQ(model->Text("NvdsPageSize"), "2");
}

TEST_F(OptionalPage, FamilyHookRewritesTheNvdsStartAndRulesMemoryCheck) {
    E().SetText(kNvdsStart, "01070000");
    Click(kMemoryCheck, 1);
    extra->OnChipFamilyChanged(1);
    EXPECT_EQ(model->Text("NvdsAddr"), "0027E000");
    EXPECT_EQ(model->Number("MemoryCheckEnable"), 0);
    EXPECT_FALSE(E().IsEnabled(kMemoryCheck));
    EXPECT_FALSE(E().IsEnabled(kImportMemoryCheck));
    extra->OnChipFamilyChanged(0);
    EXPECT_EQ(model->Text("NvdsAddr"), "0107E000");
    EXPECT_TRUE(E().IsEnabled(kMemoryCheck));
    // A load decides the family without replacing the loaded start.
    model->SetText("NvdsAddr", "0027F000");
    extra->OnChipFamilyLoaded(1);
    EXPECT_EQ(model->Text("NvdsAddr"), "0027F000");
    EXPECT_FALSE(E().IsEnabled(kMemoryCheck));
}

TEST_F(OptionalPage, ImportCopiesOutsideFilesIntoThePagesFolder) {
    const fs::path outside = dir_ / "elsewhere" / "list.ini";
    WriteText(outside, "new");
    chooser_.answer = outside;
    extra->OnBnClicked(kImportIni);
    EXPECT_EQ(chooser_.lastStart, dir_ / "OtherOptions/BDAddr");
    EXPECT_EQ(chooser_.lastExtension, ".ini");
    EXPECT_EQ(E().GetText(kBdAddrListName), "list.ini");
    EXPECT_EQ(ReadText(dir_ / "OtherOptions/BDAddr/list.ini"), "new");
    EXPECT_EQ(replace.asked, 0);

    // A same-named file: asked first; refused, nothing changes.
    WriteText(outside, "newer");
    FixedReplaceAnswer refuse(false);
    config::CCfgExtra refusing(*model, E(), B(), dir_, reporter_, chooser_, refuse);
    E().SetText(kBdAddrListName, "kept.ini");
    refusing.OnBnClickedImportIni();
    EXPECT_EQ(refuse.asked, 1);
    EXPECT_EQ(E().GetText(kBdAddrListName), "kept.ini");
    EXPECT_EQ(ReadText(dir_ / "OtherOptions/BDAddr/list.ini"), "new");
    extra->OnBnClickedImportIni();
    EXPECT_EQ(replace.asked, 1);
    EXPECT_EQ(ReadText(dir_ / "OtherOptions/BDAddr/list.ini"), "newer");

    // Cancel and an unreadable file change nothing.
    for (const std::optional<fs::path>& answer : {std::optional<fs::path>(), std::optional(dir_ / "missing.bin")}) {
        chooser_.answer = answer;
        E().SetText(kMemoryCheckName, "mine.bin");
        extra->OnBnClickedImportMemoryCheckFw();
        EXPECT_EQ(E().GetText(kMemoryCheckName), "mine.bin");
    }
    // A file of the folder itself is taken as it is, without a question.
    WriteText(dir_ / "NVDS/in_nvds.json", "{}");
    chooser_.answer = dir_ / "NVDS/in_nvds.json";
    extra->OnBnClickedImportJson();
    EXPECT_EQ(E().GetText(kNvdsFileName), "in_nvds.json");
    EXPECT_EQ(replace.asked, 1);
}

// ---- mirror element ---------------------------------------------------------------

TEST_F(OptionalPage, AFivePartAddressKeepsTheFieldsAndTheLoadGoesOn) {
    WriteText(Startup(), "<CfgExtra><StartAddr>12:34:56:78:90</StartAddr><EndAddr>12:34:56:FF:00:00</EndAddr>"
                         "<QuChongEnable>1</QuChongEnable><WDTCycle>2000</WDTCycle></CfgExtra>"
                         "<CfgFlashOP><WriteFlashEnable>1</WriteFlashEnable><FlashDataAddr1>10000</FlashDataAddr1>"
                         "</CfgFlashOP><CfgDebug><RepeatCnt>7</RepeatCnt></CfgDebug>");
    Open();
    EXPECT_TRUE(openResult);
    EXPECT_EQ(E().GetText(kStartAddrFirst + 4), "90");
    EXPECT_EQ(E().GetText(kStartAddrFirst + 5), "AB");
    EXPECT_EQ(model->Text("StartAddr"), "12:34:56:78:90:AB");
    EXPECT_EQ(model->Number("QuChongEnable"), 1);
    EXPECT_EQ(model->Text("WDTCycle"), "2000");
    EXPECT_EQ(model->Number("WriteFlashEnable"), 1);
    EXPECT_EQ(model->Text("FlashDataAddr1"), "10000");
    EXPECT_EQ(model->Text("RepeatCnt"), "7");
}

TEST_F(OptionalPage, TypedBeeperDurationsAndForeignEdgeTextsLoad) {
    E().SetText(kSuccessDuration, "5");
    E().SetText(kFailureDuration, "Always");
    E().SetSelection(kStartEdge, 1);   // "Rising edge"
    E().SetSelection(kWdtLevel, 1);    // "High level"
    ASSERT_TRUE(Save());
    Open(config::UiLanguage::Chinese);
    EXPECT_EQ(E().GetText(kSuccessDuration), "5");
    EXPECT_EQ(E().GetText(kFailureDuration), "Always");
    EXPECT_EQ(E().GetText(kStartEdge), "上升沿");
    EXPECT_EQ(E().GetSelection(kStartEdge), 1);
    EXPECT_EQ(E().GetText(kWdtLevel), "高电平");
}

TEST_F(OptionalPage, EveryKeySurvivesTwoReopens) {
    WriteText(dir_ / "OtherOptions/BDAddr/range.ini", "x");
    WriteText(dir_ / "NVDS/items_nvds.json", "{}");
    WriteText(dir_ / "OtherOptions/Enc_Custom/alg.bin", "x");
    WriteText(dir_ / "OtherOptions/CK_Memory/ck.bin", "x");
    Open();
    Click(kOnGpioEdge, 1);
    E().SetSelection(kStartEdge, 1);
    Click(kIoLevel, 1);
    Click(kPoweroffDelay, 1);
    E().SetText(kDelaySeconds, "3");
    E().SetCheck(kBdAddrAutoRead, 1);
    Click(kProgrammingBdAddr, 1);
    Click(kBdAddrWriteNvds, 1);
    Click(kRemoveDuplicate, 1);
    E().SetText(kEndAddrFirst + 3, "EE");
    Click(kProgramNvds, 1);
    E().SetText(kNvdsStart, "0107F000");
    E().SetText(kNvdsSectorSize, "8192");
    Click(kCustomEncryption, 1);
    Click(kWdt, 1);
    E().SetSelection(kWdtLevel, 1);
    E().SetText(kWdtCycle, "1500");
    Click(kSoundOnSuccess, 1);
    E().SetText(kSuccessDuration, "9");
    Click(kSoundOnFailure, 1);
    Click(kMemoryCheck, 1);
    const auto saved = Keys({"CfgExtra"});
    ASSERT_TRUE(Save());
    for (int round = 0; round < 2; ++round) {
        Open();
        EXPECT_EQ(Keys({"CfgExtra"}), saved) << round;
        EXPECT_TRUE(E().IsEnabled(kStartGpio));
        EXPECT_TRUE(E().IsEnabled(kBdAddrListName));
        EXPECT_FALSE(E().IsEnabled(kStartAddrFirst));
        EXPECT_TRUE(E().IsEnabled(kImportMemoryCheck));
        ASSERT_TRUE(Save());
    }
}

} // namespace
} // namespace config_test

#include "config/PageCaptions.h"

namespace config_test {
namespace {

TEST(PageControls, EveryBoundIdIsOnItsPageOnceAndCaptionedInBothLanguages) {
    const std::vector<std::pair<config::Page, std::span<const config::captions::PageControl>>> pages = {
        {config::Page::Optional, config::captions::OptionalPageControls()},
        {config::Page::Flash, config::captions::FlashPageControls()},
        {config::Page::Others, config::captions::OthersPageControls()},
    };
    for (const auto& [page, controls] : pages) {
        std::set<int> ids;
        for (const config::captions::PageControl& c : controls) {
            EXPECT_TRUE(ids.insert(c.id).second) << c.id;
            EXPECT_EQ(c.english.empty(), c.chinese.empty()) << c.id;
            const bool captioned = c.kind != config::captions::ControlKind::Edit && c.kind != config::captions::ControlKind::ReadOnlyEdit &&
                                   c.kind != config::captions::ControlKind::DropList &&
                                   c.kind != config::captions::ControlKind::EditableCombo &&
                                   c.kind != config::captions::ControlKind::Picture && c.id != 1416;
            EXPECT_EQ(!c.english.empty(), captioned) << c.id;
        }
        for (const config::ControlBinding& b : config::ControlBindings())
            if (b.page == page)
                EXPECT_TRUE(ids.count(b.id)) << b.id;
    }
    // The Optional and Others pages' Chinese captions are their own.
    for (const auto& controls : {config::captions::OptionalPageControls(), config::captions::OthersPageControls()})
        for (const config::captions::PageControl& c : controls)
            if (!c.english.empty())
                EXPECT_NE(c.english, c.chinese) << c.id;
}

} // namespace
} // namespace config_test
