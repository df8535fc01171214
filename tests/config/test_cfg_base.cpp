// The Basic page over the model's controls: enable rules, SoC table, family
// switch, folder picks, imports, the custom firmware list and reopening.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <memory>

#include "config/CfgBase.h"
#include "config/Controls.h"
#include "config/FolderPicks.h"
#include "config/MirrorFile.h"
#include "engine/ProjectFiles.h"
#include "tests/config/MirrorFixture.h"

namespace config_test {
namespace {

using namespace config;
using namespace config::basic;

// Stands in for the question asked before a file is replaced: it gives the preset answer and
// records the file names, so a test can check both the outcome and whether it was asked at all.
class ScriptedConfirm : public IReplaceConfirm {
public:
    bool ConfirmReplace(const fs::path& existing) override {
        asked.push_back(existing.filename().string());
        return answer;
    }
    bool answer = true;
    std::vector<std::string> asked;
};

// Stores the lowest byte first, so 0x54515858 becomes 58 58 51 54.
void PutLe32(Bytes& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

// A plain image with the header at 512, a sound header sum and no trailer.
Bytes PlainImage(std::size_t size, std::uint32_t loadAddress) {
    // The size must be at least 576, because the header writes below reach byte 575 without a
    // bounds check. The 0x11 fill leaves data that is clearly not a trailer at the end.
    Bytes image(size, 0x11);
    PutLe32(image, 512, 0x54515858);
    PutLe32(image, 516, 1);
    PutLe32(image, 520, 2);
    PutLe32(image, 524, loadAddress);
    PutLe32(image, 528, loadAddress + 0x100);
    // The sum of the five words before it, wrapping at 32 bits. For a load address of 0x01040000
    // it is 0x54515858 + 3 + 0x02080000 + 0x100 = 0x5659595B.
    PutLe32(image, 532, 0x54515858u + 1 + 2 + loadAddress + loadAddress + 0x100);
    for (std::size_t i = 536; i < 576; ++i)
        image[i] = 0;
    return image;
}

class BasicPage : public MirrorTest {
protected:
    // A dialog open: the model at its defaults, the page built, then the
    // startup file loaded and refreshed as the dialog does.
    void Open(bool withStartupFile = false) {
        // Built in order of dependence: the mirror and the controls refer to the model, and the
        // page refers to both the model and the controls. Calling Open again in one test replaces
        // them all, which is how reopening is simulated.
        model_ = std::make_unique<ConfigModel>();
        mirror_ = std::make_unique<MirrorFile>(*model_, reporter_, chooser_, dir_);
        // Looks for the second family's firmware in the folder, so SecondFamilyFolder has to run
        // before Open to have any effect.
        model_->Reset(UiLanguage::English, HasSecondFamilyFirmware(dir_));
        controls_ = std::make_unique<ModelControls>(*model_, Page::Basic);
        page_ = std::make_unique<CCfgBase>(*model_, *controls_, dir_, reporter_, chooser_, confirm_);
        // The listeners are added before OnInitDialog, so a notification sent while the page is
        // built would be recorded too.
        page_->AddFamilyListener([this](const FamilyChange& c) { changes_.push_back(c); });
        page_->AddNvdsEditsListener([this](bool on) { nvds_.push_back(on); });
        page_->OnInitDialog();
        if (withStartupFile) {
            ASSERT_TRUE(mirror_->LoadMirrorFile(Startup(), true));
            page_->RefreshAfterLoad(true);
        }
    }
    void SecondFamilyFolder() { fs::create_directories(dir_ / "OtherOptions/FW_DUT/TQ704x"); }
    // Selects by text because the list depends on which firmware folders exist. Setting the
    // selection does not stand for the user's action by itself, so the handler is called as the
    // dialog would.
    void SelectFwType(std::string_view text) {
        const auto items = controls_->GetItems(kTestFwType);
        const auto it = std::find(items.begin(), items.end(), text);
        ASSERT_NE(it, items.end()) << text;
        controls_->SetSelection(kTestFwType, static_cast<int>(it - items.begin()));
        page_->OnCbnSelchangeTestFwType();
    }
    // Changes only the check state. A test calls the matching handler itself when the cascade
    // matters.
    void Click(int id, int state) {
        controls_->SetCheck(id, state);
    }
    IControls& C() { return *controls_; }

    std::unique_ptr<ConfigModel> model_;
    std::unique_ptr<MirrorFile> mirror_;
    std::unique_ptr<ModelControls> controls_;
    std::unique_ptr<CCfgBase> page_;
    ScriptedConfirm confirm_;
    // These records and the scripted answer outlive a second Open, so tests that reopen the page
    // clear them first.
    std::vector<FamilyChange> changes_;
    std::vector<bool> nvds_;
};

// ---- building the page --------------------------------------------------------------

TEST_F(BasicPage, ConvertToEbinMakesAContainerOfEveryCustomImage) {
    const Bytes image = PlainImage(4096, 0x01040000);
    WriteBytes(dir_ / "CustomApp" / "app.bin", image);
    Open();
    // The other output format is on by default and is switched off here, so the EBIN container is
    // the one being checked.
    Click(kToEbin, 1);
    Click(kToMbin, 0);
    page_->OnBnClickedConvert();
    std::vector<TestFile> loaded;
    LoadEbinFiles(dir_ / "CustomApp", loaded);
    ASSERT_EQ(loaded.size(), 1u);
    const auto plain = loaded[0].Bytes();
    // The content may be longer than the source image, as completion can add padding and a
    // trailer; it has to begin with the original bytes.
    ASSERT_GE(plain.size(), image.size());
    EXPECT_TRUE(std::equal(image.begin(), image.end(), plain.begin()));
}

TEST_F(BasicPage, OpensWithTheDefaultsAndTheirEnableStates) {
    Open();
    EXPECT_EQ(C().GetItems(kTestFwType), (std::vector<std::string>{"TQ7031", "TQ7035"}));
    // Five models without the second family; its folder adds a sixth.
    EXPECT_EQ(C().GetItems(kSocModel).size(), 5u);
    EXPECT_EQ(C().GetText(kSocModel), "Other");
    EXPECT_EQ(page_->ChipFamily(), 0);
    EXPECT_EQ(C().GetItems(kXtalIo).size(), 40u);
    EXPECT_EQ(C().GetText(kXtalIo), "GPIO_2");
    EXPECT_EQ(C().GetItems(kPaInput).size(), 45u);
    EXPECT_EQ(C().GetItems(kPaInput)[44], "MSIO_4");
    EXPECT_EQ(C().GetText(kPaInput), "GPIO_3");
    EXPECT_EQ(C().GetText(kPaOutput), "GPIO_4");
    EXPECT_EQ(C().GetText(kXtalLimit), "100");
    EXPECT_EQ(C().GetText(kRssiLimit), "-90");
    EXPECT_EQ(C().GetText(kFlashVol), "1800");
    EXPECT_EQ(C().GetCheck(kXtalCal), 1);
    EXPECT_EQ(C().GetCheck(kToMbin), 1);
    EXPECT_FALSE(C().IsEnabled(kExternalPa));
    EXPECT_FALSE(C().IsEnabled(kPaInput));
    EXPECT_TRUE(C().IsEnabled(kRssiLimit));
    EXPECT_FALSE(C().IsEnabled(kRollInit));
    EXPECT_FALSE(C().IsEnabled(kModeCtrl));
    EXPECT_FALSE(C().IsEnabled(kEncryptedFw));
    EXPECT_TRUE(C().IsEnabled(kUnencryptedFw));
    EXPECT_FALSE(C().IsEnabled(kBootSaveAddr));
    EXPECT_FALSE(C().IsEnabled(kUpload));
    EXPECT_FALSE(C().IsEnabled(kCustomGrid));
    EXPECT_TRUE(changes_.empty());   // building the page tells no other page
}

TEST_F(BasicPage, EveryControlHasItsCaptionInBothLanguages) {
    for (const PageControl& c : BasicPageControls()) {
        // The grid takes its titles from CustomFwGrid, so it has no caption here.
        if (c.kind == ControlKind::Grid)
            continue;
        EXPECT_FALSE(c.english.empty()) << c.id;
        EXPECT_FALSE(c.chinese.empty()) << c.id;
    }
    const auto rolling = std::find_if(BasicPageControls().begin(), BasicPageControls().end(),
                                      [](const PageControl& c) { return c.id == kRolling; });
    ASSERT_NE(rolling, BasicPageControls().end());
    EXPECT_EQ(Caption(*rolling, UiLanguage::Chinese), "滚动码");
}

// ---- SoC model and eFuse bits ------------------------------------------------------

struct SocCase {
    // Position in the SoC model list, followed by whether each of the four eFuse bit boxes is then
    // enabled.
    int index;
    bool bit0, bit1, bit2, bit3;
};

TEST_F(BasicPage, SocModelDecidesTheBitsOfTheFirstFamily) {
    Open();
    const SocCase cases[] = {
        {0, false, false, true, false}, {1, true, true, true, true},   {2, true, true, true, true},
        {3, true, false, true, true},   {4, true, false, true, false},
    };
    for (const SocCase& c : cases) {
        C().SetSelection(kSocModel, c.index);
        page_->OnCbnSelchangeSocModel();
        EXPECT_EQ(C().IsEnabled(kBit0), c.bit0) << c.index;
        EXPECT_EQ(C().IsEnabled(kBit1), c.bit1) << c.index;
        EXPECT_EQ(C().IsEnabled(kBit2), c.bit2) << c.index;
        EXPECT_EQ(C().IsEnabled(kBit3), c.bit3) << c.index;
        // The model list and the force-write box stay usable whichever model is chosen.
        EXPECT_TRUE(C().IsEnabled(kSocModel));
        EXPECT_TRUE(C().IsEnabled(kForceWrite));
    }
}

TEST_F(BasicPage, SecondFamilyFixesTheModelAndTwoBits) {
    SecondFamilyFolder();
    Open();
    ASSERT_EQ(C().GetItems(kSocModel).size(), 6u);
    // Model 3 enables bits 0, 2 and 3 but not bit 1. The second family must enable bits 0 and 1
    // and disable 2 and 3, so three of the four boxes have to change.
    C().SetSelection(kSocModel, 3);
    page_->OnCbnSelchangeSocModel();
    SelectFwType("TQ704x");
    EXPECT_EQ(C().GetText(kSocModel), "TQ704x");
    EXPECT_FALSE(C().IsEnabled(kSocModel));
    EXPECT_TRUE(C().IsEnabled(kBit0));
    EXPECT_TRUE(C().IsEnabled(kBit1));
    EXPECT_FALSE(C().IsEnabled(kBit2));
    EXPECT_FALSE(C().IsEnabled(kBit3));
    EXPECT_TRUE(C().IsEnabled(kForceWrite));
    SelectFwType("TQ7035");   // back to the first family: "TQ704x" is no model of it
    EXPECT_EQ(C().GetText(kSocModel), "Other");
    EXPECT_TRUE(C().IsEnabled(kSocModel));
}

TEST_F(BasicPage, AModelChangeClearsTheBitsButLoadedBitsSurvive) {
    WriteText(Startup(), "<CfgIndex/><CfgBase><DUTChipType>TQ7035KD</DUTChipType><Selector>1</Selector>"
                         "<Bypass>1</Bypass><PWRSRC>1</PWRSRC></CfgBase>");
    // The stored file sets a model and three bits. Refreshing after a load must not go the way of
    // a user's model change, which would clear them again.
    Open(true);
    EXPECT_EQ(C().GetText(kSocModel), "TQ7035KD");
    EXPECT_EQ(C().GetCheck(kBit0), 1);
    EXPECT_EQ(C().GetCheck(kBit1), 1);
    EXPECT_EQ(C().GetCheck(kBit3), 1);
    // Model 2 keeps all four bits enabled, so the zero sum shows that the change itself clears
    // them and not that they became disabled.
    C().SetSelection(kSocModel, 2);
    page_->OnCbnSelchangeSocModel();
    EXPECT_EQ(C().GetCheck(kBit0) + C().GetCheck(kBit1) + C().GetCheck(kBit2) + C().GetCheck(kBit3), 0);
}

// ---- chip family ------------------------------------------------------------------

struct SwitchCase {
    // One move between firmware types, with the expected switch flag, family number, count of
    // crystal pins and flash base afterwards.
    std::string_view from, to;
    bool switched;
    int family;
    std::size_t crystalPins;
    std::uint32_t flashBase;
};

TEST_F(BasicPage, FamilySwitchRefreshesPinsExceptBetweenTQ7031AndTQ7035) {
    SecondFamilyFolder();
    const SwitchCase cases[] = {
        {"TQ7031", "TQ7035", false, 0, 40, 0x01000000}, {"TQ7035", "TQ7031", false, 0, 40, 0x01000000},
        {"TQ7031", "TQ704x", true, 1, 42, 0x00200000},  {"TQ704x", "TQ7035", true, 0, 40, 0x01000000},
        {"TQ704x", "TQ704x", false, 1, 42, 0x00200000},
    };
    for (const SwitchCase& c : cases) {
        Open();
        SelectFwType(c.from);
        // Drops the notification caused by selecting the starting type, so the count below covers
        // the tested move alone.
        changes_.clear();
        // A pin other than the default, so that a reset to GPIO_2 can be told from a kept
        // selection.
        C().SetSelection(kXtalIo, 7);
        SelectFwType(c.to);
        // One notification comes even when the family stays the same, as from TQ7031 to TQ7035.
        // Listeners have to look at the switched flag before they reset anything.
        ASSERT_EQ(changes_.size(), 1u) << c.from << " -> " << c.to;
        EXPECT_EQ(changes_[0].switched, c.switched) << c.from << " -> " << c.to;
        EXPECT_EQ(changes_[0].chipFamily, c.family);
        EXPECT_EQ(changes_[0].testFwType, c.to);
        EXPECT_EQ(model_->Shared().m_nChipFamily, c.family);
        EXPECT_EQ(model_->Shared().familyAddresses.flashBase, c.flashBase);
        EXPECT_EQ(C().GetItems(kXtalIo).size(), c.crystalPins);
        // A switch puts the crystal pin back on GPIO_2; anything else keeps it.
        EXPECT_EQ(C().GetText(kXtalIo), c.switched ? "GPIO_2" : "GPIO_7") << c.from << " -> " << c.to;
        EXPECT_EQ(CCfgBase::LastTestFwType(), c.to);
    }
}

TEST_F(BasicPage, SecondFamilyHasNoSeparateEncryptedImage) {
    SecondFamilyFolder();
    // The name carries "enc", yet for this family the file must land in the unencrypted field,
    // because the other field is not used.
    WriteText(dir_ / "OtherOptions/FW_DUT/TQ704x/fw_ext_enc.bin", "e");
    Open();
    // Encryption is chosen while the first family is active, so the switch has to undo the enabled
    // encrypted field.
    Click(kEncrypted, 1);
    page_->OnBnClickedEncrypted();
    SelectFwType("TQ704x");
    EXPECT_EQ(C().GetText(kUnencryptedFw), "fw_ext_enc.bin");
    EXPECT_EQ(C().GetText(kEncryptedFw), "");
    EXPECT_FALSE(C().IsEnabled(kEncryptedFw));
    EXPECT_FALSE(C().IsEnabled(kImportEncryptedFw));
    EXPECT_TRUE(C().IsEnabled(kUnencryptedFw));
    page_->OnBnClickedUnencrypted();   // the radios leave the second family's images alone
    EXPECT_FALSE(C().IsEnabled(kEncryptedFw));
    EXPECT_TRUE(C().IsEnabled(kModeCtrl));
}

TEST_F(BasicPage, WithoutTheSecondFamilyFolderNoTQ704xIsOffered) {
    Open();
    // Both the firmware type list and the SoC model list have to leave the type out.
    for (int id : {kTestFwType, kSocModel}) {
        const auto items = C().GetItems(id);
        EXPECT_EQ(std::count(items.begin(), items.end(), "TQ704x"), 0) << id;
    }
    SelectFwType("TQ7035");
    EXPECT_EQ(page_->ChipFamily(), 0);
}

// ---- test firmware and key files --------------------------------------------------------

TEST_F(BasicPage, TestFirmwareByClockAndEncryptionLastOfSeveralMixedCaseMatches) {
    // Two encrypted and two plain images for the external clock, in mixed case, plus a text file
    // that the extension rules out. Of several matches the last in case-blind order wins, so
    // "c_Ext.Bin" beats "A_ext.bin".
    WriteText(dir_ / "OtherOptions/FW_DUT/TQ7031/fw_EXT_enc.bin", "e1");
    WriteText(dir_ / "OtherOptions/FW_DUT/TQ7031/b_ext_ENC.BIN", "e2");
    WriteText(dir_ / "OtherOptions/FW_DUT/TQ7031/A_ext.bin", "a");
    WriteText(dir_ / "OtherOptions/FW_DUT/TQ7031/c_Ext.Bin", "c");
    WriteText(dir_ / "OtherOptions/FW_DUT/TQ7031/ext.txt", "x");
    Open();
    EXPECT_EQ(C().GetText(kEncryptedFw), "fw_EXT_enc.bin");   // after b_ext_ENC.BIN without regard to case
    EXPECT_EQ(C().GetText(kUnencryptedFw), "c_Ext.Bin");
    // No file here is for the internal clock, so both fields must become empty instead of keeping
    // the earlier names.
    Click(kInternalClk, 1);
    page_->OnBnClickedInternalClkFw();
    EXPECT_EQ(C().GetText(kEncryptedFw), "");
    EXPECT_EQ(C().GetText(kUnencryptedFw), "");
}

TEST_F(BasicPage, KeyFilesAreScannedWhenEncryptedIsChosen) {
    WriteText(dir_ / "OtherOptions/Enc_Vexlor/Mode_control.bin", "m");
    WriteText(dir_ / "OtherOptions/Enc_Vexlor/a_KEY.bin", "k1");
    WriteText(dir_ / "OtherOptions/Enc_Vexlor/B_key_info.BIN", "k2");
    Open();
    // Comparing bytes would put "B" before "a" and end on a_KEY.bin; without regard to case
    // "B_key_info.BIN" comes last and is taken.
    EXPECT_EQ(C().GetText(kKeyInfo), "B_key_info.BIN");
    EXPECT_EQ(C().GetText(kModeCtrl), "Mode_control.bin");
    Click(kEncrypted, 1);
    page_->OnBnClickedEncrypted();
    EXPECT_TRUE(C().IsEnabled(kModeCtrl));
    EXPECT_TRUE(C().IsEnabled(kImportKeyInfo));
    EXPECT_TRUE(C().IsEnabled(kEncryptedFw));
    // The radios enable one firmware field at a time; the key controls follow the encrypted
    // choice.
    EXPECT_FALSE(C().IsEnabled(kUnencryptedFw));
    Click(kUnencrypted, 1);
    page_->OnBnClickedUnencrypted();
    EXPECT_FALSE(C().IsEnabled(kKeyInfo));
    EXPECT_TRUE(C().IsEnabled(kImportUnencryptedFw));
}

// ---- imports -------------------------------------------------------------------------

TEST_F(BasicPage, ImportCopiesAFileFromElsewhereIntoThePageFolder) {
    WriteText(dir_ / "OtherOptions/FW_DUT/TQ7031/kept_ext.bin", "inside");
    WriteText(dir_ / "elsewhere/new_ext.bin", "chosen");
    WriteText(dir_ / "elsewhere/kept_ext.bin", "other bytes");
    Open();
    const fs::path folder = dir_ / "OtherOptions/FW_DUT/TQ7031";

    chooser_.answer = dir_ / "elsewhere/new_ext.bin";
    ASSERT_TRUE(page_->OnBnClickedImportUnencryptedFw());
    // The file dialog starts in the folder of the selected firmware type, which is also where the
    // chosen file is copied.
    EXPECT_EQ(chooser_.lastStart, folder);
    EXPECT_EQ(chooser_.lastExtension, ".bin");
    EXPECT_EQ(C().GetText(kUnencryptedFw), "new_ext.bin");
    EXPECT_EQ(ReadText(folder / "new_ext.bin"), "chosen");
    // No file of that name was in the folder, so there was nothing to ask about.
    EXPECT_TRUE(confirm_.asked.empty());

    // A different file of the same name: asked first; a refusal changes nothing.
    chooser_.answer = dir_ / "elsewhere/kept_ext.bin";
    confirm_.answer = false;
    EXPECT_FALSE(page_->OnBnClickedImportUnencryptedFw());
    EXPECT_EQ(confirm_.asked, std::vector<std::string>{"kept_ext.bin"});
    EXPECT_EQ(ReadText(folder / "kept_ext.bin"), "inside");
    // After a refusal the field still names the file of the earlier import, and the stored file
    // keeps its bytes.
    EXPECT_EQ(C().GetText(kUnencryptedFw), "new_ext.bin");
    confirm_.answer = true;
    EXPECT_TRUE(page_->OnBnClickedImportUnencryptedFw());
    EXPECT_EQ(ReadText(folder / "kept_ext.bin"), "other bytes");

    // Inside the folder: taken as it is. Cancel and a missing file: nothing.
    chooser_.answer = folder / "new_ext.bin";
    EXPECT_TRUE(page_->OnBnClickedImportEncryptedFw());
    EXPECT_EQ(C().GetText(kEncryptedFw), "new_ext.bin");
    // An empty answer stands for a cancelled file dialog.
    chooser_.answer.reset();
    EXPECT_FALSE(page_->OnBnClickedImportEncryptedFw());
    chooser_.answer = dir_ / "elsewhere/missing.bin";
    EXPECT_FALSE(page_->OnBnClickedImportEncryptedFw());
    EXPECT_FALSE(fs::exists(folder / "missing.bin"));
    EXPECT_EQ(C().GetText(kEncryptedFw), "new_ext.bin");

    // Key files go to the key folder, which is made when missing.
    chooser_.answer = dir_ / "elsewhere/new_ext.bin";
    // The test did not create the key folder, so this import succeeds only if the page makes it.
    EXPECT_TRUE(page_->OnBnClickedImportKeyInfo());
    EXPECT_EQ(chooser_.lastStart, dir_ / "OtherOptions/Enc_Vexlor");
    EXPECT_EQ(ReadText(dir_ / "OtherOptions/Enc_Vexlor/new_ext.bin"), "chosen");
    EXPECT_EQ(C().GetText(kKeyInfo), "new_ext.bin");
}

// ---- test items -------------------------------------------------------------------------

TEST_F(BasicPage, TestItemCascades) {
    Open();
    Click(kXtalCal, 0);
    // Switching the calibration off disables its limit, pin, NVDS write, count and offset
    // together.
    page_->OnBnClickedXtalCalibration();
    for (int id : {kXtalLimit, kXtalIo, kXtalWriteNvds, kXtalNum, kXtalOffset})
        EXPECT_FALSE(C().IsEnabled(id)) << id;
    Click(kXtalCal, 1);
    page_->OnBnClickedXtalCalibration();
    EXPECT_TRUE(C().IsEnabled(kXtalIo));

    Click(kRssiTest, 0);
    page_->OnBnClickedRssiTest();
    EXPECT_FALSE(C().IsEnabled(kRssiLimit));
    Click(kRssiTest, 1);
    page_->OnBnClickedRssiTest();
    EXPECT_TRUE(C().IsEnabled(kRssiLimit));
    // Turning the RSSI test on enables its limit but not the external PA box.
    EXPECT_FALSE(C().IsEnabled(kExternalPa));

    Click(kRolling, 1);
    page_->OnBnClickedRolling();
    for (int id : {kRollInit, kRollStep, kRollBurnAddr})
        EXPECT_TRUE(C().IsEnabled(id)) << id;
}

// Edits are enabled when any of three holds: crystal calibration with its NVDS write, the general
// NVDS write, or the BD address with its NVDS write. A write flag without its own test does not
// count, as the third and last cases show.
TEST_F(BasicPage, WriteToNvdsDecidesTheOptionalPagesNvdsEdits) {
    Open();
    struct Case {
        int xtal, xtalNvds, nvds, bd, bdNvds;
        bool enabled;
    };
    const Case cases[] = {
        {1, 0, 0, 0, 0, false}, {1, 1, 0, 0, 0, true}, {0, 1, 0, 0, 0, false},
        {0, 0, 1, 0, 0, true},  {0, 0, 0, 1, 1, true}, {0, 0, 0, 1, 0, false},
    };
    for (const Case& c : cases) {
        // These three values are set straight in the model and not through controls of this page;
        // one call of the crystal handler has to take them into account as well.
        model_->SetNumber("NvdsEnable", c.nvds);
        model_->SetNumber("BDAddrEnable", c.bd);
        model_->SetNumber("BDAddrWriteNVDSEnable", c.bdNvds);
        Click(kXtalCal, c.xtal);
        Click(kXtalWriteNvds, c.xtalNvds);
        nvds_.clear();
        page_->OnBnClickedXtalWriteNvds();
        ASSERT_EQ(nvds_.size(), 1u);
        EXPECT_EQ(nvds_[0], c.enabled);
    }
}

TEST_F(BasicPage, ALoadedExternalPaEnablesItsPinsWhileRssiIsOn) {
    // The file names the two PA pins but does not switch the external PA on, so the pins are
    // loaded yet stay disabled at first.
    WriteText(Startup(), "<CfgIndex/><CfgBase><RSSIEnable>1</RSSIEnable><PAInIO>AON_3</PAInIO>"
                         "<PAOutIO>MSIO_2</PAOutIO></CfgBase>");
    Open(true);
    EXPECT_FALSE(C().IsEnabled(kPaInput));
    model_->SetNumber("RSSIEnable", 1);
    C().SetCheck(kExternalPa, 1);   // only a loaded value can set it
    page_->RefreshAfterLoad(false);
    // The box itself stays disabled although its pins become usable.
    EXPECT_FALSE(C().IsEnabled(kExternalPa));
    for (int id : {kPaInput, kPaOutput, kPaInputLabel, kPaOutputLabel})
        EXPECT_TRUE(C().IsEnabled(id)) << id;
    EXPECT_EQ(C().GetText(kPaInput), "AON_3");
    EXPECT_EQ(C().GetText(kPaOutput), "MSIO_2");
    Click(kRssiTest, 0);
    page_->OnBnClickedRssiTest();
    // The external PA is still ticked here; the pins need the RSSI test as well.
    EXPECT_FALSE(C().IsEnabled(kPaInput));
}

// ---- custom firmware ---------------------------------------------------------------------

TEST_F(BasicPage, LocalAndPreProgrammingExcludeEachOther) {
    WriteBytes(dir_ / "CustomApp/app.bin", ImageWithTrailer(0x01010000, 256));
    Open();
    Click(kLocalProgramming, 1);
    page_->OnBnClickedLocalProgramming();
    for (int id : {kUpload, kCustomGrid, kFormatBin, kFormatEbin, kFormatMbin, kToEbin, kToMbin, kDeleteOthers,
                   kConvert})
        EXPECT_TRUE(C().IsEnabled(id)) << id;
    EXPECT_EQ(page_->Grid().Text(1, 0), "app.bin");   // ticking it scans the folder
    // Ticking one mode clears the other's check and disables its controls, so no moment is left
    // with both selected. Switching a mode off does not turn the other one on.
    Click(kPreProgramming, 1);
    page_->OnBnClickedPreProgramming();
    EXPECT_EQ(C().GetCheck(kLocalProgramming), 0);
    EXPECT_TRUE(C().IsEnabled(kBootSaveAddr));
    EXPECT_FALSE(C().IsEnabled(kUpload));
    Click(kLocalProgramming, 1);
    page_->OnBnClickedLocalProgramming();
    EXPECT_EQ(C().GetCheck(kPreProgramming), 0);
    EXPECT_FALSE(C().IsEnabled(kBootSaveAddr));
    Click(kLocalProgramming, 0);
    page_->OnBnClickedLocalProgramming();
    EXPECT_FALSE(C().IsEnabled(kCustomGrid));
    Click(kPreProgramming, 0);
    page_->OnBnClickedPreProgramming();
    EXPECT_FALSE(C().IsEnabled(kBootSaveAddr));
}

TEST_F(BasicPage, PlainImagesAreCompletedOnceByTheScan) {
    struct Case {
        std::size_t size, completed, sizeField;
    };
    // Padding goes up to the next multiple of 16, then 48 trailer bytes follow. 4096 needs no
    // padding and gives 4144; 4100 is padded to 4112 and gives 4160. The size field holds the
    // padded length without the trailer.
    for (const Case c : {Case{4096, 4144, 4096}, Case{4100, 4160, 4112}}) {
        // The scan rewrites images in place, so each case needs a fresh copy.
        fs::remove_all(dir_ / "CustomApp");
        WriteBytes(dir_ / "CustomApp/My_App.BIN", PlainImage(c.size, 0x01010000));
        Open();
        Click(kLocalProgramming, 1);
        page_->OnBnClickedLocalProgramming();
        const std::string once = ReadText(dir_ / "CustomApp/My_App.BIN");
        ASSERT_EQ(once.size(), c.completed);
        // Start of the 48-byte trailer. Bytes 4 and 5 are the low half of the size field, lowest
        // byte first: 4112 is 0x1010, stored as 10 10.
        const std::size_t t = c.completed - 48;
        EXPECT_EQ(static_cast<unsigned char>(once[t + 4]) | static_cast<unsigned char>(once[t + 5]) << 8,
                  static_cast<int>(c.sizeField));
        // The name field is twelve bytes, zero-filled. The explicit length 12 is needed because a
        // string built from the literal alone would end at the first zero.
        EXPECT_EQ(once.substr(t + 28, 12), std::string("My_App\0\0\0\0\0\0", 12));   // without ".BIN"
        EXPECT_EQ(page_->Grid().Text(1, 0), "My_App.BIN");
        EXPECT_EQ(page_->Grid().Text(1, 1), "0x01010000");
        EXPECT_EQ(page_->Grid().Text(1, 2), fmt::format("0x{:08X}", c.sizeField));
        EXPECT_TRUE(page_->Grid().IsChecked(1));
        page_->OnBnClickedUploadFirmware();
        EXPECT_EQ(ReadText(dir_ / "CustomApp/My_App.BIN"), once);   // a second scan changes nothing
    }
}

TEST_F(BasicPage, MoreThanFiveImagesGiveTheMessageAndAnEmptyGrid) {
    // Six images, one above the limit, with the extension case alternating: App0.BIN, App1.bin and
    // so on up to App5.bin.
    for (int i = 0; i < 6; ++i)
        WriteBytes(dir_ / fmt::format("CustomApp/App{}.{}", i, i % 2 ? "bin" : "BIN"),
                   ImageWithTrailer(0x01010000 + 0x1000 * static_cast<std::uint32_t>(i), 128));
    Open();
    Click(kLocalProgramming, 1);
    page_->OnBnClickedLocalProgramming();
    EXPECT_EQ(reporter_.reports.back(), (Report{true, rows::kNoRow, "Local folder firmware number greater than 5!"}));
    // Above the limit the list is left empty; the first five are not taken as a partial result.
    EXPECT_TRUE(model_->CustomFirmware().empty());
    // Row 0 holds the titles, so images fill rows 1 to 5.
    for (int row = 1; row < CustomFwGrid::kRows; ++row)
        EXPECT_EQ(page_->Grid().Text(row, 0), "");
    // With five images left, a new scan must recover without reopening the page.
    fs::remove(dir_ / "CustomApp/App5.bin");
    page_->OnBnClickedUploadFirmware();
    ASSERT_EQ(model_->CustomFirmware().size(), 5u);
    for (int row = 1; row < CustomFwGrid::kRows; ++row)
        EXPECT_EQ(page_->Grid().Text(row, 0), fmt::format("App{}.{}", row - 1, (row - 1) % 2 ? "bin" : "BIN"));
}

TEST_F(BasicPage, AnOpenScansTheCustomFolderOnce) {
    // Six images make a scan leave one report, so counting the reports counts the scans. Loading
    // and refreshing together must cause just one.
    for (int i = 0; i < 6; ++i)
        WriteBytes(dir_ / fmt::format("CustomApp/App{}.bin", i), ImageWithTrailer(0x01010000, 128));
    WriteText(Startup(), "<CfgIndex/><CfgBase><LocalCustomEnable>1</LocalCustomEnable></CfgBase>");
    Open(true);
    EXPECT_EQ(std::count(reporter_.reports.begin(), reporter_.reports.end(),
                         Report{true, rows::kNoRow, "Local folder firmware number greater than 5!"}),
              1);
    EXPECT_TRUE(C().IsEnabled(kCustomGrid));
}

TEST_F(BasicPage, LoadAddressLimitFollowsTheFamily) {
    SecondFamilyFolder();
    struct Case {
        std::string_view fwType;
        std::uint32_t address;
        bool shown;
    };
    // An image is shown when its load address lies above the flash base of the family. 0x01000000
    // is the base of TQ7031 itself and is refused while 0x01000010 passes; 0x00300000 is below
    // that base but above the 0x00200000 of TQ704x.
    const Case cases[] = {
        {"TQ704x", 0x00300000, true},  {"TQ7031", 0x00300000, false}, {"TQ7031", 0x01000000, false},
        {"TQ7031", 0x01000010, true},  {"TQ704x", 0x00200000, false},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir_ / "CustomApp");
        WriteBytes(dir_ / "CustomApp/a.bin", ImageWithTrailer(c.address, 128));
        Open();
        // The type is chosen before the scan, since the scan judges addresses by the current
        // family.
        SelectFwType(c.fwType);
        Click(kLocalProgramming, 1);
        page_->OnBnClickedLocalProgramming();
        ASSERT_EQ(model_->CustomFirmware().size(), 1u);   // a refused entry stays in the list
        EXPECT_EQ(page_->Grid().Text(1, 0), c.shown ? "a.bin" : "") << c.fwType << " " << c.address;
        EXPECT_EQ(page_->Grid().Text(1, 1).empty(), !c.shown);
    }
}

TEST_F(BasicPage, BootMarkAndClicks) {
    WriteBytes(dir_ / "CustomApp/a.bin", ImageWithTrailer(0x01010000, 128));
    WriteBytes(dir_ / "CustomApp/b.bin", ImageWithTrailer(0x01020000, 128));
    WriteText(Startup(), "<CfgIndex/><CfgBase><LocalCustomEnable>1</LocalCustomEnable>"
                         "<LocalCustomBoot>3</LocalCustomBoot></CfgBase>");
    Open(true);
    EXPECT_TRUE(page_->Grid().IsChecked(1));   // a boot index of 3 with two images marks row 1
    // Boot indexes count from 0 and grid rows from 1, so row 1 is index 0.
    EXPECT_EQ(page_->GetBootIndex(), 0);

    page_->OnNMClickCustomFwGrid(2, 1);   // another column
    page_->OnNMClickCustomFwGrid(3, 0);   // an empty row
    page_->OnNMClickCustomFwGrid(9, 0);   // no such cell
    EXPECT_EQ(page_->GetBootIndex(), 0);
    // Moves the mark from row 1 to row 2. There is a single boot image, so the old mark has to go.
    page_->OnNMClickCustomFwGrid(2, 0);
    EXPECT_EQ(page_->GetBootIndex(), 1);
    EXPECT_FALSE(page_->Grid().IsChecked(1));
    page_->OnNMClickCustomFwGrid(2, 0);   // its own mark stays
    EXPECT_TRUE(page_->Grid().IsChecked(2));
    // The model is updated with the click and holds the index, not the row.
    EXPECT_EQ(model_->Number("LocalCustomBoot"), 1);

    // From here on a click on row 1 has to leave index 1 in place.
    Click(kFormatMbin, 1);   // a merged image fixes its boot image
    page_->OnNMClickCustomFwGrid(1, 0);
    EXPECT_EQ(page_->GetBootIndex(), 1);
}

TEST(CustomFwGrid, ColumnsAndTitles) {
    // A width of 500 is split into three fifths for the name and one fifth for each of the other
    // columns.
    EXPECT_EQ(CustomFwGrid::ColumnWidths(500), (std::array<int, 3>{300, 100, 100}));
    CustomFwGrid grid;
    EXPECT_EQ(grid.Text(0, 1), "Load Address");
    grid.SetText(0, 1, "x");   // the title row is fixed
    EXPECT_EQ(grid.Text(0, 1), "Load Address");
    grid.SetLanguage(UiLanguage::Chinese);
    EXPECT_EQ(grid.Text(0, 0), "启动选项");
    // Only column 0 below the title row can carry the boot mark.
    EXPECT_FALSE(grid.IsCheckCell(0, 0));
    EXPECT_FALSE(grid.IsCheckCell(1, 1));
    EXPECT_TRUE(grid.IsCheckCell(5, 0));
}

TEST_F(BasicPage, StoredRowsAreCutAtTheFirstColonAndBadCountsReadNoRow) {
    // Sixteen byte values, lowest first within a word. Bytes 4 to 7, 128,0,0,0, give the size
    // 0x80; the last four, 0,0,1,1, give the load address 0x01010000.
    const std::string trailer = "76,86,1,0,128,0,0,0,0,0,0,0,0,0,1,1";
    struct Case {
        std::string size;
        std::size_t entries;
    };
    // One count in range, then a huge one, a negative one, one above the limit of five and one
    // that is no number. A bad count must give an empty list, not a failed load.
    for (const Case& c : {Case{"1", 1}, Case{"30000", 0}, Case{"-1", 0}, Case{"6", 0}, Case{"x", 0}}) {
        // The stored name contains a colon itself, so splitting "my:app.bin:..." at the first one
        // leaves "my" as the name.
        WriteText(Startup(), "<CfgIndex/><CfgBase><LocalCustomSize>" + c.size +
                                 "</LocalCustomSize><LocalCustomIndex0>my:app.bin:" + trailer +
                                 "</LocalCustomIndex0></CfgBase>");
        Open();
        // Opened without the startup file and then loaded with the flag false, which takes the
        // path of a later load instead of the startup one.
        ASSERT_TRUE(mirror_->LoadMirrorFile(Startup(), false));
        page_->RefreshAfterLoad(false);
        ASSERT_EQ(model_->CustomFirmware().size(), c.entries) << c.size;
        if (c.entries == 0)
            continue;
        EXPECT_EQ(model_->CustomFirmware()[0].name, "my");
    }
    // A sound row keeps its name and bytes and shows in the grid.
    WriteText(Startup(), "<CfgIndex/><CfgBase><LocalCustomSize>1</LocalCustomSize><LocalCustomIndex0>app.bin:" +
                             trailer + "</LocalCustomIndex0></CfgBase>");
    Open();
    ASSERT_TRUE(mirror_->LoadMirrorFile(Startup(), false));
    page_->RefreshAfterLoad(false);
    ASSERT_EQ(model_->CustomFirmware().size(), 1u);
    EXPECT_EQ(page_->Grid().Text(1, 1), "0x01010000");
    EXPECT_EQ(page_->Grid().Text(1, 2), "0x00000080");
}

// ---- loads and reopening -----------------------------------------------------------------

TEST_F(BasicPage, ASecondFamilyLoadIsNoFamilyChange) {
    SecondFamilyFolder();
    // Holds values that a real family switch would disturb, such as crystal pin GPIO_33, which the
    // reset to GPIO_2 would overwrite.
    WriteText(Startup(), "<CfgIndex/><CfgBase><TestFWICType>TQ704x</TestFWICType><XtalGPIO>GPIO_33</XtalGPIO>"
                         "</CfgBase><CfgExtra><NvdsAddr>0027F000</NvdsAddr><MemoryCheckEnable>1</MemoryCheckEnable>"
                         "</CfgExtra><CfgFlashOP><WriteFlashPinType>2</WriteFlashPinType></CfgFlashOP>");
    // The second pass opens the file saved at the end of the first, so the values must survive a
    // save as well as a load.
    for (int open = 0; open < 2; ++open) {
        changes_.clear();
        Open(true);
        EXPECT_EQ(C().GetText(kXtalIo), "GPIO_33");
        EXPECT_EQ(C().GetItems(kXtalIo).size(), 42u);
        EXPECT_EQ(model_->Text("NvdsAddr"), "0027F000");
        // The file says 1, but the loaded second family turns this check off.
        EXPECT_EQ(model_->Number("MemoryCheckEnable"), 0);
        // The pin comes from the list for pin type 2 of family 1, so type and family both have to
        // be in place before the pins are filled.
        EXPECT_EQ(model_->Text("CSPin"), FlashPinLists(2, 1)[0].items[0]);
        EXPECT_EQ(model_->Shared().familyAddresses.flashBase, 0x00200000u);
        EXPECT_EQ(C().GetText(kSocModel), "TQ704x");
        EXPECT_FALSE(C().IsEnabled(kEncryptedFw));
        // Listeners are told the family, but with the switched flag false, so other pages do not
        // reset what was just loaded.
        ASSERT_FALSE(changes_.empty());
        for (const FamilyChange& c : changes_) {
            EXPECT_FALSE(c.switched);
            EXPECT_EQ(c.chipFamily, 1);
        }
        ASSERT_TRUE(mirror_->SaveMirrorFile(Startup()));
    }
}

TEST_F(BasicPage, SaveAndReopenGiveBackTheSameControls) {
    SecondFamilyFolder();
    // Plain and encrypted images for the internal clock, so both firmware fields have a name to
    // save.
    WriteText(dir_ / "OtherOptions/FW_DUT/TQ7035/fw_int.bin", "i");
    WriteText(dir_ / "OtherOptions/FW_DUT/TQ7035/fw_int_enc.bin", "e");
    WriteText(dir_ / "OtherOptions/Enc_Vexlor/mode.bin", "m");
    WriteText(dir_ / "OtherOptions/Enc_Vexlor/key.bin", "k");
    WriteBytes(dir_ / "CustomApp/a.bin", ImageWithTrailer(0x01010000, 128));
    WriteBytes(dir_ / "CustomApp/b.bin", ImageWithTrailer(0x01020000, 256));
    Open();
    SelectFwType("TQ7035");
    Click(kInternalClk, 1);
    page_->OnBnClickedInternalClkFw();
    Click(kEncrypted, 1);
    page_->OnBnClickedEncrypted();
    C().SetSelection(kXtalIo, 9);
    Click(kXtalWriteNvds, 1);
    C().SetText(kXtalLimit, "55");
    C().SetText(kXtalNum, "3");
    C().SetText(kXtalOffset, "4");
    Click(kRssiTest, 0);
    // The RSSI test is off at this point; values of unused tests must still be saved and come
    // back.
    C().SetText(kRssiLimit, "-70");
    C().SetSelection(kPaInput, 40);
    C().SetSelection(kPaOutput, 33);
    Click(kRolling, 1);
    C().SetText(kRollInit, "10");
    C().SetText(kRollStep, "2");
    C().SetText(kRollBurnAddr, "1010");
    C().SetText(kPwmVol, "3300");
    C().SetText(kUartVol, "2500");
    C().SetText(kFlashVol, "1900");
    // The model goes first, because changing it clears the bits that are ticked next.
    C().SetSelection(kSocModel, 1);
    page_->OnCbnSelchangeSocModel();
    Click(kBit0, 1);
    Click(kBit3, 1);
    Click(kForceWrite, 1);
    Click(kLocalProgramming, 1);
    // The scan has to run before the grid click below, as a click on an empty row marks nothing.
    page_->OnBnClickedLocalProgramming();
    Click(kFormatBin, 1);
    page_->OnNMClickCustomFwGrid(2, 0);
    C().SetText(kBootSaveAddr, "01030000");
    model_->SetNumber("AutoSaveUI", 1);

    // Serialises just this page into an empty store, so other pages' values cannot hide or cause a
    // difference.
    auto snapshot = [this] {
        MirrorStore store;
        page_->WriteXmlNode(store);
        return AsText(store.SerializeMirrorXml());
    };
    const std::string before = snapshot();
    // Row 2 was clicked, so index 1 is stored.
    EXPECT_NE(before.find("<LocalCustomBoot>1</LocalCustomBoot>"), std::string::npos);
    EXPECT_NE(before.find("<DeFWFileName>fw_int.bin</DeFWFileName>"), std::string::npos);
    EXPECT_NE(before.find("<EncFWFileName>fw_int_enc.bin</EncFWFileName>"), std::string::npos);
    EXPECT_NE(before.find("<LocalCustomIndex1>b.bin:"), std::string::npos);
    // A second round catches values that come back right once but drift when saved again.
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(mirror_->AutoSave());
        Open(true);
        EXPECT_EQ(snapshot(), before) << "reopen " << round;
        EXPECT_TRUE(page_->Grid().IsChecked(2));
        EXPECT_TRUE(C().IsEnabled(kRollInit));
        EXPECT_FALSE(C().IsEnabled(kRssiLimit));
        EXPECT_TRUE(C().IsEnabled(kKeyInfo));
        EXPECT_EQ(C().GetCheck(kBit0), 1);
    }
}

} // namespace
} // namespace config_test

namespace config_test {
namespace {

// A scan killed at any moment leaves every image as it was or complete.
TEST_F(MirrorTest, AKilledCompletionLeavesEachImageOldOrComplete) {
    constexpr int kImages = 6;
    // Images of 1 MiB give the kill time to land in the middle of a write.
    constexpr std::size_t kSize = 1 << 20;
    const fs::path folder = dir_ / "CustomApp";
    std::vector<Bytes> originals;
    // One delay per round, so the length has to match the loop count. The values spread the kill
    // from before the child's first write to late in its work.
    constexpr int kDelaysMs[] = {0, 10, 25, 50, 100, 200};
    for (int round = 0; round < 6; ++round) {
        fs::remove_all(folder);
        originals.clear();
        for (int i = 0; i < kImages; ++i) {
            // Sizes differ by one byte. Image 0 is a multiple of 16 and needs no padding, while
            // images 1 to 5 do.
            Bytes image = PlainImage(kSize + static_cast<std::size_t>(i), 0x01010000);
            WriteBytes(folder / fmt::format("img{}.bin", i), image);
            originals.push_back(std::move(image));
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child completes the images one after another and leaves through _exit, which skips
        // the test framework's exit handlers and the stdio buffers copied by fork.
        if (child == 0) {
            for (const fs::path& p : ListFolderFiles(folder, "bin"))
                config::AppendImageTrailer(p, p.filename().string());
            ::_exit(0);
        }
        ::usleep(static_cast<useconds_t>(kDelaysMs[round] * 1000));
        ::kill(child, SIGKILL);
        // Waiting makes sure the child is really gone before its files are read. If it had already
        // finished, the kill changes nothing and this collects it.
        int status = 0;
        ::waitpid(child, &status, 0);
        int completed = 0;
        for (int i = 0; i < kImages; ++i) {
            const std::string now = ReadText(folder / fmt::format("img{}.bin", i));
            const std::string old = AsText(originals[static_cast<std::size_t>(i)]);
            // Length of a completed image: image 0 grows from 1048576 to 1048624, image 1 from
            // 1048577 to 1048592 + 48 = 1048640. The result exceeds the old size by at least 48,
            // so the length alone tells the two states apart.
            const std::size_t padded = (old.size() + 15) / 16 * 16 + 48;
            if (now.size() == padded) {
                EXPECT_EQ(now.substr(0, old.size()), old);
                ++completed;
            } else {
                // Any other length has to be the untouched original; a partly written file fails
                // here.
                EXPECT_EQ(now, old) << "round " << round << " image " << i;
            }
        }
        // Whatever the kill left, a scan then completes every image.
        for (const fs::path& p : ListFolderFiles(folder, "bin"))
            config::AppendImageTrailer(p, p.filename().string());
        // The exact length also shows that images completed before the kill did not get a second
        // trailer.
        for (int i = 0; i < kImages; ++i)
            EXPECT_EQ(ReadText(folder / fmt::format("img{}.bin", i)).size(),
                      (originals[static_cast<std::size_t>(i)].size() + 15) / 16 * 16 + 48);
        // The count depends on timing, so it is printed and not checked.
        std::printf("round %d: %d of %d images completed before the kill\n", round, completed, kImages);
    }
}

} // namespace
} // namespace config_test
