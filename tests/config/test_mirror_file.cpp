// The mirror file: printer, reader, load, save, import, export, Auto Save and
// the language-only write.
#include <fcntl.h>
#include <sys/stat.h>

#include "MirrorFixture.h"
#include "config/FolderPicks.h"

namespace config_test {
namespace {

using namespace config;

// ---- printer -------------------------------------------------------------------

TEST(MirrorStore, PrintsRootsInStoreOrderWithDuplicatesCutsAndSixteenBitNumbers) {
    MirrorStore store;
    // StoreMirrorString takes the text first and the name second, the other way round from
    // StoreMirrorControlText and StoreMirrorNumber. Here it opens a root; the values stored next
    // go under that root until another one is opened, so the order of these calls is the order of
    // the file.
    store.StoreMirrorString("CfgIndex", node_cfgindex);
    store.StoreMirrorControlText("MaxTestingCnt", "500");
    store.StoreMirrorNumber("AutoSaveUI", 1);
    store.StoreMirrorNumber("AutoSaveUI", 0);          // stored twice: twice, last value
    store.StoreMirrorNumber("LockUI", 40000);          // 16-bit: -25536
    store.StoreMirrorString("CfgBase", node_cfgbase);
    store.StoreMirrorControlText("RoilBurnAddr", "");  // empty content
    store.StoreMirrorControlText("XtalLimit", "a<b&c");
    // 254 ASCII bytes and a three-byte character: the cut leaves it out whole.
    store.StoreMirrorControlText("PWMVol", std::string(254, 'x') + "电");
    // A root that gets no values is printed as one closed tag, while an empty value such as
    // RoilBurnAddr keeps its opening and closing tag.
    store.StoreMirrorString("CfgExtra", node_cfgextra);
    store.StoreMirrorString("CfgFlashOP", node_flashop);
    store.StoreMirrorString("CfgDebug", node_cfghelp);
    store.StoreMirrorString("true", "PrintLogEnable");

    // The output ends with a zero byte after the last line break. It is added as a one-character
    // string because a zero inside the literal would end the text there.
    const std::string expected =
        "<CfgIndex>\n"
        "    <MaxTestingCnt>500</MaxTestingCnt>\n"
        "    <AutoSaveUI>0</AutoSaveUI>\n"
        "    <AutoSaveUI>0</AutoSaveUI>\n"
        "    <LockUI>-25536</LockUI>\n"
        "</CfgIndex>\n"
        "\n"          // the printer's blank line between top-level elements
        "<CfgBase>\n"
        "    <RoilBurnAddr></RoilBurnAddr>\n"
        "    <XtalLimit>a&lt;b&amp;c</XtalLimit>\n"
        "    <PWMVol>" + std::string(254, 'x') + "</PWMVol>\n"
        "</CfgBase>\n"
        "\n"
        "<CfgExtra/>\n"
        "\n"
        "<CfgFlashOP/>\n"
        "\n"
        "<CfgDebug>\n"
        "    <PrintLogEnable>true</PrintLogEnable>\n"
        "</CfgDebug>\n" + std::string(1, '\0');
    EXPECT_EQ(AsText(store.SerializeMirrorXml()), expected);
}

TEST(MirrorStore, CutNeverSplitsACharacter) {
    for (std::size_t ascii = 250; ascii <= 255; ++ascii) {
        const std::string cut = CutMirrorValue(std::string(ascii, 'a') + "电电电");
        EXPECT_LE(cut.size(), kMaxMirrorValueBytes);
        // The characters are three bytes long, so what is left beyond the ASCII part must divide
        // by 3; a remainder would mean a piece of a character. From 250, one more character gives
        // 253, while 254 or 255 would hold a split one.
        EXPECT_EQ((cut.size() - ascii) % 3, 0u) << ascii;
    }
    EXPECT_EQ(CutMirrorValue("short"), "short");
}

// The whole default file of the English interface, byte for byte.
TEST_F(MirrorTest, DefaultFileMatchesTheGoldenFileAndReadsBackInPython) {
    ConfigModel model(UiLanguage::English);
    MirrorFile mirror = Mirror(model);
    const Bytes bytes = mirror.SerializeMirrorXml();
    // A change to a default, a key's name or the order of keys shows up here, and the golden file
    // has to be changed with it. The golden file lacks the closing zero byte, which is added for
    // the comparison.
    const std::string golden = ReadText(fs::path(ZENTA_TEST_SOURCE_DIR) / "golden" / "defaults_en.xml");
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(AsText(bytes), golden + std::string(1, '\0'));
    EXPECT_TRUE(AsText(bytes).starts_with("<CfgIndex>\n"));
    EXPECT_EQ(bytes.back(), 0);

    ASSERT_TRUE(mirror.SaveMirrorFile(Startup()));
    EXPECT_TRUE(ReadBack(Startup(), {"CfgIndex/MaxTestingCnt=500", "CfgIndex/Language=1", "CfgExtra/StartIOStatus=Falling edge",
                                     "CfgExtra/StartAddr=12:34:56:78:90:AB", "CfgFlashOP/DirFlashSpeed=8M",
                                     "CfgFlashOP/CSPin=", "CfgDebug/PrintLogEnable=false"}));
}

// ---- reader --------------------------------------------------------------------

TEST(MirrorDocument, ReadsTheFirstOfEachNameAndTheThreeTypes) {
    const std::string text =
        "<CfgIndex><A>12</A><A>13</A><B>x1</B><C>true</C><D></D></CfgIndex><CfgIndex><E>1</E></CfgIndex>";
    const auto doc = MirrorDocument::Parse(Bytes(text.begin(), text.end()));
    ASSERT_TRUE(doc);
    // Both outputs start with marks of their own, 7 and "keep", so a read that leaves them alone
    // can be told from one that writes an empty or zero value.
    int n = 7;
    std::string t = "keep";
    EXPECT_TRUE(doc->ReadMirrorValue("CfgIndex", "A", 0, n, t));
    EXPECT_EQ(n, 12);
    // The return value says whether the element is there, not whether its text could be used: B is
    // found, so the result is true, but "x1" is no number and n keeps the 12 from A. Read as a
    // boolean, type 1, the same text gives 0.
    EXPECT_TRUE(doc->ReadMirrorValue("CfgIndex", "B", 0, n, t));   // no number: unchanged
    EXPECT_EQ(n, 12);
    EXPECT_TRUE(doc->ReadMirrorValue("CfgIndex", "C", 1, n, t));
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(doc->ReadMirrorValue("CfgIndex", "B", 1, n, t));
    EXPECT_EQ(n, 0);
    // An empty element counts as present and sets the text to "", unlike the missing ones below,
    // which leave it as it was.
    EXPECT_TRUE(doc->ReadMirrorValue("CfgIndex", "D", 2, n, t));
    EXPECT_EQ(t, "");
    t = "keep";
    EXPECT_FALSE(doc->ReadMirrorValue("CfgIndex", "E", 2, n, t));   // only the first CfgIndex counts
    EXPECT_FALSE(doc->ReadMirrorValue("CfgBase", "A", 2, n, t));
    EXPECT_EQ(t, "keep");
}

TEST(MirrorDocument, RefusesWhatIsNoXml) {
    // The last text needs its length given, 10 + 1 + 8 + 11 = 30, as the zero byte would otherwise
    // end it early. A zero inside the document is refused; one at the very end, as the printer
    // writes it, is accepted below.
    for (const std::string text : {std::string(), std::string("<CfgIndex><A>1</CfgIndex>"), std::string("garbage"),
                                   std::string("<CfgIndex>\0<A>1</A></CfgIndex>", 30)})
        EXPECT_FALSE(MirrorDocument::Parse(Bytes(text.begin(), text.end()))) << text;
    const std::string withZero = std::string("<CfgIndex/>") + std::string(1, '\0');
    EXPECT_TRUE(MirrorDocument::Parse(Bytes(withZero.begin(), withZero.end())));
}

TEST(MirrorDocument, StrictIntegers) {
    EXPECT_EQ(ParseMirrorInt("-90"), -90);
    EXPECT_EQ(ParseMirrorInt("2147483647"), 2147483647);
    // Written as a subtraction because 2147483648 does not fit an int, so its negation would not
    // be an int constant.
    EXPECT_EQ(ParseMirrorInt("-2147483648"), -2147483647 - 1);
    for (const char* bad : {"", "-", "12a", " 1", "2147483648", "0x10"})
        EXPECT_FALSE(ParseMirrorInt(bad)) << bad;
}

// ---- round trip ------------------------------------------------------------------

// A value other than the default for every key.
void ChangeEverything(ConfigModel& model) {
    int n = 0;
    // Walks the key table, so a key added there is covered without a change here. n % 3 + 1 runs
    // through 1, 2 and 3 and is never 0.
    for (const MirrorKey& k : MirrorKeyTable()) {
        ++n;
        if (k.key == "LocalCustomSize" || k.key == "LocalCustomBoot")
            continue;   // follow the list
        switch (k.form) {
        case ValueForm::Number: model.SetNumber(k.key, k.key == "WriteFlashPinType" ? 2 : (n % 3) + 1); break;
        case ValueForm::Bool: model.SetNumber(k.key, 1); break;
        case ValueForm::Text:
            // Three keys get well-formed values, because the save check refuses a count such as
            // "12a" and the loader refuses an address of five parts. The others get a multi-byte
            // character and their own key, so a value that lands under the wrong key is noticed.
            model.SetText(k.key, k.key == "MaxTestingCnt" ? "1234"
                                 : k.key == "StartAddr" ? "AA:BB:CC:DD:EE:01"
                                 : k.key == "EndAddr" ? "AA:BB:CC:DD:EE:FF"
                                                      : std::string("值") + std::string(k.key));
            break;
        case ValueForm::Combo: {
            ComboValue* c = model.Combo(k.key);
            if (c->editable)
                c->text = "7";
            else if (!c->items.empty())
                c->Select(static_cast<int>(c->items.size()) - 1);
            break;
        }
        }
    }
    // The lists are filled again from the settings made above, so the pins are chosen once more
    // afterwards; an index picked in the loop belongs to the old lists.
    model.RefillFlashPinLists();
    for (std::string_view key : kFlashPinKeys)
        model.Combo(key)->Select(static_cast<int>(model.Combo(key)->items.size()) - 1);
    CustomFwEntry a{"app1.bin", {}}, b{"app2.ebin", {}};
    // The two trailers count up from 0 and down from 255, so entries swapped or written twice do
    // not compare equal.
    for (std::size_t i = 0; i < 48; ++i) {
        a.trailer[i] = static_cast<std::uint8_t>(i);
        b.trailer[i] = static_cast<std::uint8_t>(255 - i);
    }
    model.CustomFirmware() = {a, b};
    model.SetNumber("LocalCustomBoot", 1);
    model.SetNumber("LocalCustomEnable", 0);   // the scan at open would replace the list
}

TEST_F(MirrorTest, EveryKeyRoundTrips) {
    ConfigModel saved(UiLanguage::English);
    ChangeEverything(saved);
    MirrorFile out = Mirror(saved);
    ASSERT_TRUE(out.SaveMirrorFile(dir_ / "all.xml"));

    ConfigModel loaded(UiLanguage::English);
    MirrorFile in = Mirror(loaded);
    ASSERT_TRUE(in.LoadMirrorFile(dir_ / "all.xml", false));
    for (const MirrorKey& k : MirrorKeyTable()) {
        EXPECT_EQ(loaded.Number(k.key), saved.Number(k.key)) << k.key;
        EXPECT_EQ(loaded.Text(k.key), saved.Text(k.key)) << k.key;
    }
    ASSERT_EQ(loaded.CustomFirmware().size(), 2u);
    EXPECT_EQ(loaded.CustomFirmware()[1].name, "app2.ebin");
    EXPECT_EQ(loaded.CustomFirmware()[1].trailer, saved.CustomFirmware()[1].trailer);
    EXPECT_EQ(loaded.Number("LocalCustomBoot"), 1);
    EXPECT_EQ(loaded.Number("LocalCustomSize"), 2);
    // Writing the loaded model gives the same file.
    EXPECT_EQ(in.SerializeMirrorXml(), out.SerializeMirrorXml());
    // A list entry is stored as the name, a colon and the 48 trailer bytes as decimal numbers.
    EXPECT_TRUE(ReadBack(dir_ / "all.xml", {"CfgBase/LocalCustomIndex0=app1.bin:0,1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,"
                                            "16,17,18,19,20,21,22,23,24,25,26,27,28,29,30,31,32,33,34,35,36,37,38,39,40,"
                                            "41,42,43,44,45,46,47",
                                            "CfgDebug/PrintLogEnable=true", "CfgExtra/AlarmPassTime=7"}));
}

TEST_F(MirrorTest, SecondFamilyListsSurviveTheLoad) {
    ConfigModel saved(UiLanguage::English, true);
    saved.SetText("TestFWICType", "TQ704x");
    saved.SetNumber("WriteFlashPinType", 0);
    // The family has to be applied before the pins are set, because it brings the lists that hold
    // GPIO_33. The ASSERT further down proves that the choice took; without it the round trip
    // could pass on some other item.
    saved.ApplyChipFamily();
    saved.SetText("XtalGPIO", "GPIO_33");         // only the second family has it
    saved.SetText("CSPin", "MSIO_7");
    saved.SetText("NvdsAddr", "0027F000");
    ASSERT_EQ(saved.Text("XtalGPIO"), "GPIO_33");
    ASSERT_TRUE(Mirror(saved).SaveMirrorFile(dir_ / "f2.xml"));

    ConfigModel loaded(UiLanguage::English, true);
    ASSERT_TRUE(Mirror(loaded).LoadMirrorFile(dir_ / "f2.xml", false));
    // The load has to switch the family before it selects the pins, or GPIO_33 would not be in the
    // list yet.
    EXPECT_EQ(loaded.Shared().m_nChipFamily, 1);
    EXPECT_EQ(loaded.Shared().familyAddresses.flashBase, 0x00200000u);
    EXPECT_EQ(loaded.Text("XtalGPIO"), "GPIO_33");
    EXPECT_EQ(loaded.Text("CSPin"), "MSIO_7");
    EXPECT_EQ(loaded.Text("NvdsAddr"), "0027F000");
    EXPECT_EQ(loaded.Text("DUTChipType"), "TQ704x");
}

// ---- missing keys, refused values, foreign names ----------------------------------

TEST_F(MirrorTest, MissingKeysAndRefusedValuesKeepTheirDefaults) {
    WriteText(dir_ / "part.xml",
              "<CfgIndex><MaxTestingCnt>42</MaxTestingCnt></CfgIndex>"
              "<CfgExtra><ButtonStart>0</ButtonStart><StartAddr>12:34:56:78:90</StartAddr>"
              "<EndAddr>12:34:56:FF:00:00</EndAddr><QuChongEnable>1</QuChongEnable><NvdsEnable>x</NvdsEnable>"
              "<IniFileName>../../etc/passwd</IniFileName><JsonFileName>sub/n.json</JsonFileName></CfgExtra>"
              "<CfgFlashOP><FlashDataBin1>..</FlashDataBin1></CfgFlashOP>");
    ConfigModel model(UiLanguage::English);
    // Set before the load, so that a refused name is seen to leave the model's present value and
    // not to clear it.
    model.SetText("IniFileName", "bd.ini");
    ASSERT_TRUE(Mirror(model).LoadMirrorFile(dir_ / "part.xml", false));
    EXPECT_EQ(model.Text("MaxTestingCnt"), "42");
    EXPECT_EQ(model.Number("ButtonStart"), 0);
    EXPECT_EQ(model.Text("StartAddr"), "12:34:56:78:90:AB");   // five parts: both keep theirs
    EXPECT_EQ(model.Text("EndAddr"), "12:34:56:FF:00:00");
    EXPECT_EQ(model.Number("QuChongEnable"), 1);               // the keys after it are read
    EXPECT_EQ(model.Number("NvdsEnable"), 0);                  // no number
    EXPECT_EQ(model.Text("IniFileName"), "bd.ini");            // names with a folder count as missing
    EXPECT_EQ(model.Text("JsonFileName"), "");
    EXPECT_EQ(model.Text("FlashDataBin1"), "");
    EXPECT_EQ(model.Text("DelayTime"), "0");                   // missing: default, not empty
    EXPECT_EQ(model.Text("StartIOStatus"), "Falling edge");
    EXPECT_EQ(model.Number("AutoSaveUI"), 1);
    EXPECT_EQ(model.Text("XtalLimit"), "100");
}

TEST_F(MirrorTest, EdgeAndLevelTextsMatchInEitherLanguage) {
    // The file stores the label as shown, not its index. The loader has to know the labels of both
    // languages, find the position and select it in its own list: "Rising edge" is item 1 and
    // comes out as "上升沿". The way back through zh.xml checks the other direction.
    ConfigModel english(UiLanguage::English);
    english.SetText("StartIOStatus", "Rising edge");
    english.SetText("OutputIOStatus", "Falling edge");
    english.SetText("WDTInitStatus", "High level");
    ASSERT_TRUE(Mirror(english).SaveMirrorFile(dir_ / "en.xml"));

    ConfigModel chinese(UiLanguage::Chinese);
    ASSERT_TRUE(Mirror(chinese).LoadMirrorFile(dir_ / "en.xml", false));
    EXPECT_EQ(chinese.Text("StartIOStatus"), "上升沿");
    EXPECT_EQ(chinese.Combo("StartIOStatus")->selected, 1);
    EXPECT_EQ(chinese.Text("OutputIOStatus"), "下降沿");
    EXPECT_EQ(chinese.Text("WDTInitStatus"), "高电平");
    ASSERT_TRUE(Mirror(chinese).SaveMirrorFile(dir_ / "zh.xml"));

    ConfigModel back(UiLanguage::English);
    ASSERT_TRUE(Mirror(back).LoadMirrorFile(dir_ / "zh.xml", false));
    EXPECT_EQ(back.Text("StartIOStatus"), "Rising edge");
    EXPECT_EQ(back.Text("WDTInitStatus"), "High level");
}

TEST(ConfigModelLists, UnknownTextSelectsTheLastItemTypedTextStays) {
    ConfigModel model;
    // "64M" is not in this fixed list, so the last item, "1M", is taken. An editable list keeps
    // unknown text as typed, but text that matches an item still selects it. Empty text leaves the
    // fixed list without a choice.
    model.SelectComboText("DirFlashSpeed", "64M");
    EXPECT_EQ(model.Text("DirFlashSpeed"), "1M");
    model.SelectComboText("AlarmPassTime", "5");   // editable: the typed duration stays
    EXPECT_EQ(model.Text("AlarmPassTime"), "5");
    model.SelectComboText("AlarmPassTime", "Always");
    EXPECT_EQ(model.Combo("AlarmPassTime")->selected, 1);
    model.SelectComboText("DirFlashSpeed", "");
    EXPECT_EQ(model.Text("DirFlashSpeed"), "");
}

// ---- language ------------------------------------------------------------------

TEST_F(MirrorTest, WithoutAStoredLanguageTheRadioFollowsTheInterface) {
    WriteText(Startup(), "<CfgIndex><LockUI>1</LockUI></CfgIndex>");
    ConfigModel model(UiLanguage::English);
    // The model is English and the argument Chinese, so the result shows that the argument
    // decides. The second open on the same file goes back to English: a missing key is set anew at
    // the open and not carried over.
    ASSERT_TRUE(Mirror(model).OpenAtStart(UiLanguage::Chinese));
    EXPECT_EQ(model.Number("Language"), kLanguageChinese);
    EXPECT_EQ(model.Number("LockUI"), 1);
    ASSERT_TRUE(Mirror(model).OpenAtStart(UiLanguage::English));
    EXPECT_EQ(model.Number("Language"), kLanguageEnglish);

    WriteText(Startup(), "<CfgIndex><Language>1</Language></CfgIndex>");
    ASSERT_TRUE(Mirror(model).OpenAtStart(UiLanguage::Chinese));
    EXPECT_EQ(model.Number("Language"), kLanguageEnglish);   // the stored choice wins
}

TEST_F(MirrorTest, LanguageAloneIsWrittenIntoAnExistingFile) {
    ConfigModel model(UiLanguage::English);
    // A value off its default shows that the write edits the file and does not print a fresh one
    // from defaults.
    model.SetText("RSSILimit", "-70");
    ASSERT_TRUE(Mirror(model).SaveMirrorFile(Startup()));
    const std::string before = ReadText(Startup());

    ASSERT_TRUE(WriteMirrorLanguage(Startup(), kLanguageChinese));
    std::string expected = before;
    const std::string from = "<Language>1</Language>", to = "<Language>0</Language>";
    // Swaps one element in the earlier text, so a change of spacing, order or closing byte
    // anywhere else fails the comparison.
    expected.replace(expected.find(from), from.size(), to);
    EXPECT_EQ(ReadText(Startup()), expected);   // everything else as it was
    EXPECT_TRUE(ReadBack(Startup(), {"CfgIndex/Language=0", "CfgBase/RSSILimit=-70"}));
}

TEST_F(MirrorTest, LanguageAloneWithoutAFileWritesCfgIndexAlone) {
    ASSERT_TRUE(WriteMirrorLanguage(Startup(), kLanguageEnglish));
    EXPECT_EQ(ReadText(Startup()), std::string("<CfgIndex>\n    <Language>1</Language>\n</CfgIndex>\n") + '\0');
    EXPECT_TRUE(ReadBack(Startup(), {"--roots=CfgIndex", "CfgIndex/Language=1"}));

    // A file that does not parse is kept aside first.
    WriteText(Startup(), "<CfgIndex><oops>");
    // The broken text moves to the .bad name and the new file holds the language alone; a good
    // file without the key, further down, keeps its other roots and values.
    ASSERT_TRUE(WriteMirrorLanguage(Startup(), kLanguageChinese));
    EXPECT_EQ(ReadText(dir_ / "OfflineUICfg.xml.bad"), "<CfgIndex><oops>");
    EXPECT_TRUE(ReadBack(Startup(), {"--roots=CfgIndex", "CfgIndex/Language=0"}));

    // A file without Language gets the key added.
    WriteText(Startup(), "<CfgIndex><LockUI>1</LockUI></CfgIndex><CfgBase/>");
    ASSERT_TRUE(WriteMirrorLanguage(Startup(), kLanguageChinese));
    EXPECT_TRUE(ReadBack(Startup(), {"--roots=CfgIndex,CfgBase", "CfgIndex/LockUI=1", "CfgIndex/Language=0"}));
}

// ---- open, Auto Save, failures -----------------------------------------------------

TEST_F(MirrorTest, FirstStartReportsFiftyOneAndAutoSaveCreatesTheFile) {
    ConfigModel model(UiLanguage::English);
    MirrorFile mirror = Mirror(model);
    EXPECT_FALSE(mirror.OpenAtStart(UiLanguage::English));
    // Row 51 tells that the file could not be loaded, and an empty report without a row follows
    // it. The result is false, but the model is usable with its defaults and the next Auto Save
    // writes them.
    EXPECT_EQ(reporter_.reports, (std::vector<Report>{{false, 51, ""}, {false, rows::kNoRow, ""}}));
    EXPECT_EQ(model.Text("MaxTestingCnt"), "500");
    ASSERT_TRUE(mirror.AutoSave());
    EXPECT_TRUE(ReadBack(Startup(), {"CfgIndex/AutoSaveUI=1"}));
    EXPECT_TRUE(reporter_.HasRow(rows::kReadIndexCfgOk));
}

TEST_F(MirrorTest, AMalformedFileFailsToLoadAndSurvivesAutoSaveAsBad) {
    // MaxTestingCnt is complete before the text breaks off, so a loader that applied values while
    // reading would leave 77 in the model instead of 500.
    const std::string broken = "<CfgIndex><MaxTestingCnt>77</MaxTestingCnt><CfgBase>";
    WriteText(Startup(), broken);
    ConfigModel model(UiLanguage::English);
    MirrorFile mirror = Mirror(model);
    EXPECT_FALSE(mirror.OpenAtStart(UiLanguage::English));
    EXPECT_TRUE(reporter_.HasRow(51));
    EXPECT_EQ(model.Text("MaxTestingCnt"), "500");   // nothing half-read
    // A path marked bad has its broken file set aside by the next save instead of being
    // overwritten.
    EXPECT_TRUE(mirror.IsMarkedBad(Startup()));

    ASSERT_TRUE(mirror.AutoSave());
    EXPECT_EQ(ReadText(dir_ / "OfflineUICfg.xml.bad"), broken);
    EXPECT_TRUE(ReadBack(Startup(), {"CfgIndex/MaxTestingCnt=500"}));
    bool told = false;
    for (const Report& r : reporter_.reports)
        told |= r.row == rows::kNoRow && r.extra.find("OfflineUICfg.xml.bad") != std::string::npos;
    EXPECT_TRUE(told);

    // A later bad file does not replace the one kept before.
    WriteText(Startup(), "again broken");
    // The save before wrote a good file, so the mark has to come from a new failed load. The
    // backup name is already taken; this text gets ".1" added, and both broken texts survive.
    EXPECT_FALSE(mirror.LoadMirrorFile(Startup(), false));
    ASSERT_TRUE(mirror.SaveMirrorFile(Startup()));
    EXPECT_EQ(ReadText(dir_ / "OfflineUICfg.xml.bad"), broken);
    EXPECT_EQ(ReadText(dir_ / "OfflineUICfg.xml.bad.1"), "again broken");
}

TEST_F(MirrorTest, ALanguageChangeAfterAFailedOpenKeepsOneBadFile) {
    WriteText(Startup(), "not xml");
    ConfigModel model(UiLanguage::English);
    MirrorFile mirror = Mirror(model);
    EXPECT_FALSE(mirror.OpenAtStart(UiLanguage::English));
    // The mirror marked this path when the open failed, but the file there is now a good one. The
    // save must take that into account, or it would move the good file to .bad.1.
    ASSERT_TRUE(WriteMirrorLanguage(Startup(), kLanguageChinese));   // sets the bad file aside itself
    model.SetNumber("Language", kLanguageChinese);
    ASSERT_TRUE(mirror.AutoSave());
    EXPECT_EQ(ReadText(dir_ / "OfflineUICfg.xml.bad"), "not xml");
    EXPECT_FALSE(fs::exists(dir_ / "OfflineUICfg.xml.bad.1"));
    EXPECT_TRUE(ReadBack(Startup(), {"CfgIndex/Language=0", "CfgIndex/MaxTestingCnt=500"}));
}

TEST_F(MirrorTest, ARefusedCheckWritesNothing) {
    WriteText(Startup(), "old");
    ConfigModel model(UiLanguage::English);
    model.SetText("MaxTestingCnt", "12a");
    MirrorFile mirror = Mirror(model);
    bool conflictRan = false;
    mirror.SetConflictCheck([&] { conflictRan = true; return true; });
    EXPECT_FALSE(mirror.SaveMirrorFile(Startup()));
    EXPECT_EQ(ReadText(Startup()), "old");
    EXPECT_TRUE(conflictRan);   // runs in every case
    EXPECT_EQ(reporter_.reports, (std::vector<Report>{{true, 120, ""}}));

    // A later page check refuses after the index check passed.
    model.SetText("MaxTestingCnt", "123456789");
    // The checks are paired with the row reported when they pass: 115 is the index check, 116 the
    // first one here. The second refuses, so neither 117 nor 118 appears and nothing is written.
    mirror.SetPageChecks({{[] { return true; }, 116}, {[] { return false; }, 117}, {[] { return true; }, 118}});
    reporter_.reports.clear();
    EXPECT_FALSE(mirror.SaveMirrorFile(Startup()));
    EXPECT_EQ(reporter_.reports, (std::vector<Report>{{false, 115, ""}, {false, 116, ""}}));
    EXPECT_EQ(ReadText(Startup()), "old");
    const auto& block = model.Shared().blockArea;
    // The block is filled although the save was refused. The count is stored as a number, low byte
    // first: 123456789 is 0x075BCD15, so byte 940 holds 0x15 and byte 943 holds 0x07.
    EXPECT_EQ(block[940] | block[941] << 8 | block[942] << 16 | block[943] << 24, 123456789);
    EXPECT_EQ(block[961], 1);   // English
}

TEST_F(MirrorTest, SaveReplacesTheFileInsteadOfRewritingIt) {
    ConfigModel model(UiLanguage::English);
    MirrorFile mirror = Mirror(model);
    ASSERT_TRUE(mirror.SaveMirrorFile(Startup()));
    struct stat first {}, second {};
    ASSERT_EQ(::stat(Startup().c_str(), &first), 0);
    // While this descriptor is open the old inode cannot be freed, so its number cannot be given
    // to the new file and the comparison below is reliable.
    const int keep = ::open(Startup().c_str(), O_RDONLY);   // holds the old inode
    model.SetText("RSSILimit", "-80");
    ASSERT_TRUE(mirror.SaveMirrorFile(Startup()));
    ASSERT_EQ(::stat(Startup().c_str(), &second), 0);
    EXPECT_NE(first.st_ino, second.st_ino);
    ::close(keep);
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir_))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u);   // no temporary left behind

    // A folder that cannot be written: the save fails and the file stays.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    model.SetText("RSSILimit", "-60");
    // The result is kept in a variable so the permissions are back before anything is checked or
    // cleaned up. Root ignores the permission bits, so the checks are skipped for it.
    const bool saved = mirror.SaveMirrorFile(Startup());
    fs::permissions(dir_, fs::perms::owner_all);
    if (::geteuid() != 0) {
        EXPECT_FALSE(saved);
        EXPECT_TRUE(ReadBack(Startup(), {"CfgBase/RSSILimit=-80"}));
    }
}

// ---- import, export ------------------------------------------------------------------

TEST_F(MirrorTest, ImportNeedsAReadableFileOnly) {
    ConfigModel source(UiLanguage::English);
    source.SetText("RSSILimit", "-55");
    ASSERT_TRUE(Mirror(source).SaveMirrorFile(dir_ / "other.xml"));
    fs::permissions(dir_ / "other.xml", fs::perms::owner_read);

    reporter_.reports.clear();
    ConfigModel model(UiLanguage::English);
    MirrorFile mirror = Mirror(model);
    chooser_.answer = dir_ / "other.xml";
    EXPECT_TRUE(mirror.Import());
    EXPECT_EQ(chooser_.lastStart, dir_);
    EXPECT_EQ(chooser_.lastExtension, ".xml");
    EXPECT_EQ(model.Text("RSSILimit"), "-55");
    EXPECT_EQ(reporter_.reports, (std::vector<Report>{{false, rows::kNoRow, ""}, {false, 111, ""}}));

    // A cancelled dialog and a file that is not there end in the same row.
    for (const std::optional<fs::path>& answer :
         {std::optional<fs::path>(), std::optional<fs::path>(dir_ / "missing.xml")}) {
        reporter_.reports.clear();
        chooser_.answer = answer;
        EXPECT_FALSE(mirror.Import());
        EXPECT_EQ(reporter_.reports.back(), (Report{false, 112, ""}));
    }
}

TEST_F(MirrorTest, ExportReportsItsResult) {
    ConfigModel model(UiLanguage::English);
    MirrorFile mirror = Mirror(model);
    EXPECT_FALSE(mirror.Export());   // cancelled
    EXPECT_EQ(reporter_.reports.back(), (Report{false, 114, ""}));
    EXPECT_EQ(chooser_.lastName, "OfflineUICfg");
    chooser_.answer = dir_ / "out.xml";
    EXPECT_TRUE(mirror.Export());
    EXPECT_EQ(reporter_.reports.back(), (Report{false, 113, ""}));
    EXPECT_TRUE(ReadBack(dir_ / "out.xml", {"CfgIndex/MaxTestingCnt=500"}));
}

// ---- folder picks at open ---------------------------------------------------------------

TEST_F(MirrorTest, OpenTakesFileNamesFromTheFoldersOverStoredOnes) {
    WriteText(dir_ / "OtherOptions/FW_DUT/TQ7031/b_EXT.bin", "b");
    WriteText(dir_ / "OtherOptions/FW_DUT/TQ7031/A_ext.bin", "a");
    // Has both "ext" and "enc" in its name, so it is the encrypted image and not a candidate for
    // DeFWFileName, though it would sort after b_EXT.bin.
    WriteText(dir_ / "OtherOptions/FW_DUT/TQ7031/fw_ext_enc.bin", "e");
    WriteText(dir_ / "OtherOptions/FW_DUT/TQ7031/notes.txt", "ext");
    WriteText(dir_ / "OtherOptions/Enc_Vexlor/Mode_control.bin", "m");
    WriteText(dir_ / "OtherOptions/Enc_Vexlor/Encrypt_KEY_info.BIN", "k");
    WriteText(dir_ / "OtherOptions/FW_HX/hx_ENC_1.bin", "h");
    WriteText(dir_ / "OtherOptions/BDAddr/bd.ini", "i");
    WriteText(dir_ / "NVDS/a.json", "{}");
    WriteText(dir_ / "NVDS/my_nvds.json", "{}");
    WriteText(dir_ / "OtherOptions/Enc_Custom/one.bin", "1");
    WriteText(dir_ / "OtherOptions/Enc_Custom/two.bin", "2");
    WriteBytes(dir_ / "CustomApp/app.bin", ImageWithTrailer(0x01010000, 2048));
    WriteBytes(dir_ / "FlashData/data.bin", Bytes(2048, 7));
    // Apart from data.bin, the files named here are not in the folders, so the checks below show
    // which keys are picked anew and which keep the stored text.
    WriteText(Startup(),
              "<CfgIndex/><CfgBase><DeFWFileName>old_ext.bin</DeFWFileName><KeyInfoFileName>old.bin</KeyInfoFileName>"
              "<LocalCustomEnable>1</LocalCustomEnable><LocalCustomBoot>3</LocalCustomBoot>"
              "<LocalCustomSize>1</LocalCustomSize><LocalCustomIndex0>gone.bin:1,2</LocalCustomIndex0></CfgBase>"
              "<CfgExtra><JsonFileName>kept.json</JsonFileName></CfgExtra>"
              "<CfgFlashOP><FlashDataBin1>data.bin</FlashDataBin1></CfgFlashOP>"
              "<CfgDebug><HXFileName>old_enc.bin</HXFileName></CfgDebug>");

    ConfigModel model(UiLanguage::English);
    ASSERT_TRUE(Mirror(model).OpenAtStart(UiLanguage::English));
    EXPECT_EQ(model.Text("DeFWFileName"), "b_EXT.bin");   // last in case-blind order
    EXPECT_EQ(model.Text("EncFWFileName"), "fw_ext_enc.bin");
    EXPECT_EQ(model.Text("KeyInfoFileName"), "Encrypt_KEY_info.BIN");
    EXPECT_EQ(model.Text("ModeCtrlFileName"), "Mode_control.bin");
    EXPECT_EQ(model.Text("HXFileName"), "hx_ENC_1.bin");
    EXPECT_EQ(model.Text("IniFileName"), "bd.ini");
    EXPECT_EQ(model.Text("JsonFileName"), "kept.json");   // the Optional page keeps stored names
    // Two files lie where one is expected: the last one is taken and a row reports it.
    EXPECT_EQ(model.Text("UserEncBin"), "two.bin");
    EXPECT_TRUE(reporter_.HasRow(rows::kEncCustomNotOne));
    ASSERT_EQ(model.CustomFirmware().size(), 1u);
    EXPECT_EQ(model.CustomFirmware()[0].name, "app.bin");
    EXPECT_EQ(model.Number("LocalCustomBoot"), 0);        // 3 names no entry
    EXPECT_EQ(model.Shared().items[kSlotFlashData].size, 2048u);
    EXPECT_EQ(model.Shared().items[kSlotFlashData].data, Bytes(2048, 7));

    // Import keeps the stored names.
    ConfigModel imported(UiLanguage::English);
    ASSERT_TRUE(Mirror(imported).LoadMirrorFile(Startup(), false));
    EXPECT_EQ(imported.Text("DeFWFileName"), "old_ext.bin");
    ASSERT_EQ(imported.CustomFirmware().size(), 1u);
    EXPECT_EQ(imported.CustomFirmware()[0].name, "gone.bin");
}

TEST_F(MirrorTest, InternalClockAndSecondFamilyPicks) {
    WriteText(dir_ / "OtherOptions/FW_DUT/TQ7031/fw_ext_enc.bin", "e");
    WriteText(dir_ / "OtherOptions/FW_DUT/TQ7031/fw_ext.bin", "x");
    WriteText(dir_ / "OtherOptions/FW_DUT/TQ704x/fw_int_enc.bin", "i");
    ConfigModel model(UiLanguage::English, true);
    model.SetNumber("TestFWClkType", 1);
    // The clock type now asks for "int" in the name and this folder has "ext" files alone, so both
    // names end empty instead of falling back to the wrong image.
    PickTestFirmware(model, dir_);
    EXPECT_EQ(model.Text("DeFWFileName"), "");
    EXPECT_EQ(model.Text("EncFWFileName"), "");
    model.SetText("TestFWICType", "TQ704x");
    model.ApplyChipFamily();
    PickTestFirmware(model, dir_);
    EXPECT_EQ(model.Text("DeFWFileName"), "fw_int_enc.bin");   // the second family has no separate encrypted image
    EXPECT_EQ(model.Text("EncFWFileName"), "");
}

TEST_F(MirrorTest, PlainImagesGetTheirTrailerOnce) {
    Bytes image(4100, 0);
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            image[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(512, 0x54515858);
    put(516, 1);
    put(520, 2);
    put(524, 0x01010000);   // h3: load address
    put(528, 0x01010100);   // h4: run address
    // The sixth header word is the sum of the five before it, 0x5653595B here.
    put(532, 0x54515858 + 1 + 2 + 0x01010000 + 0x01010100);
    WriteBytes(dir_ / "CustomApp/app.bin", image);
    ASSERT_TRUE(AppendImageTrailer(dir_ / "CustomApp/app.bin", "app.bin"));
    const std::string once = ReadText(dir_ / "CustomApp/app.bin");
    // 4100 is filled up to the next multiple of 16, 4112, and 48 trailer bytes follow: 4160. The
    // checks below read the name at 28 in the trailer and the padded length at 4; the casts keep
    // bytes of 0x80 and above from turning negative.
    ASSERT_EQ(once.size(), 4160u);
    EXPECT_EQ(once.substr(4112 + 28, 3), "app");
    EXPECT_EQ(static_cast<unsigned char>(once[4112 + 4]) | static_cast<unsigned char>(once[4112 + 5]) << 8, 4112);
    EXPECT_FALSE(AppendImageTrailer(dir_ / "CustomApp/app.bin", "app.bin"));
    EXPECT_EQ(ReadText(dir_ / "CustomApp/app.bin"), once);
}

TEST_F(MirrorTest, MoreThanFiveCustomImagesEmptyTheList) {
    for (int i = 0; i < 6; ++i)
        WriteBytes(dir_ / ("CustomApp/app" + std::to_string(i) + ".bin"), ImageWithTrailer(0x01010000, 100));
    ConfigModel model(UiLanguage::English);
    // An entry from before, so the test shows that the refused scan empties the list and does not
    // leave old entries in it. Five images, after one is removed, are still taken.
    model.CustomFirmware() = {CustomFwEntry{"x.bin", {}}};
    ScanCustomFirmware(model, dir_, reporter_);
    EXPECT_TRUE(model.CustomFirmware().empty());
    EXPECT_EQ(reporter_.reports.back(), (Report{true, rows::kNoRow, "Local folder firmware number greater than 5!"}));
    fs::remove(dir_ / "CustomApp/app5.bin");
    ScanCustomFirmware(model, dir_, reporter_);
    EXPECT_EQ(model.CustomFirmware().size(), 5u);
}

} // namespace
} // namespace config_test
