// Collectors that read files below the program folder: test firmware and
// key files, custom firmware images, the address list and the two further
// firmware images.
#include "BlockFixture.h"

namespace config_test {
namespace {

using config::BlockCollection;
using config::ConfigModel;
using config::UiLanguage;
namespace c = config;

class FileCollect : public BlockTest {
protected:
    BlockCollection Fresh() {
        blockReporter_.reports.clear();
        BlockCollection collection = Collection(model_);
        collection.ResetStaging();
        return collection;
    }
    ConfigModel model_{UiLanguage::English, true};
};

TEST_F(FileCollect, TestFirmwareKindsFlagsAndMissingFiles) {
    const std::string dir = "OtherOptions/FW_DUT/TQ7031/";
    Put(dir + "plain.bin", MakeImage(3000, 0x01004000, 48, 1, "x7031y"));
    Put(dir + "noflag.bin", MakeImage(3000, 0x01004000, 48, 1, "TQ7035"));
    Put(dir + "enc.bin", MakeImage(3000, 0x01008000, 904, 1));
    Put(dir + "short.bin", Bytes(47, 0));
    model_.SetText("DeFWFileName", "plain.bin");
    EXPECT_TRUE(Fresh().CollectTestFw());
    EXPECT_EQ(model_.Shared().items[c::kSlotTestFirmware].targetAddress, 0x01004000u);

    model_.SetText("DeFWFileName", "noflag.bin");
    EXPECT_FALSE(Fresh().CollectTestFw());
    EXPECT_EQ(blockReporter_.Boxes(), std::vector<int>{3});
    model_.SetText("DeFWFileName", "short.bin");
    EXPECT_FALSE(Fresh().CollectTestFw());
    EXPECT_EQ(blockReporter_.Boxes(), std::vector<int>{1});
    model_.SetText("DeFWFileName", "../TQ7031/plain.bin");
    EXPECT_TRUE(Fresh().CollectTestFw());   // a name with a separator counts as missing
    EXPECT_EQ(blockReporter_.Boxes(), std::vector<int>{5});
    EXPECT_EQ(model_.Shared().items[c::kSlotTestFirmware].size, 0u);

    model_.SetNumber("TestFWType", 1);
    model_.SetText("EncFWFileName", "enc.bin");
    EXPECT_TRUE(Fresh().CollectTestFw());
    EXPECT_EQ(model_.Shared().items[c::kSlotTestFirmware].targetAddress, 0x01008000u);
    model_.SetText("EncFWFileName", "plain.bin");
    EXPECT_FALSE(Fresh().CollectTestFw());
    EXPECT_EQ(blockReporter_.Boxes(), std::vector<int>{0});
    model_.SetText("EncFWFileName", "gone.bin");
    EXPECT_TRUE(Fresh().CollectTestFw());
    EXPECT_EQ(blockReporter_.Boxes(), std::vector<int>{4});

    // The second family's test firmware is plain whatever the radio says,
    // and carries no flag.
    Put("OtherOptions/FW_DUT/TQ704x/fw.bin", MakeImage(3000, 0x00204000, 48, 1, "none"));
    model_.SetText("TestFWICType", "TQ704x");
    model_.ApplyChipFamily();
    model_.SetText("DeFWFileName", "fw.bin");
    EXPECT_TRUE(Fresh().CollectTestFw());
    EXPECT_TRUE(blockReporter_.Boxes().empty());
    EXPECT_EQ(model_.Shared().items[c::kSlotTestFirmware].targetAddress, 0x00204000u);
}

TEST_F(FileCollect, KeyFilesOnlyUnderEncrypted) {
    const std::string dir = "OtherOptions/Enc_Vexlor/";
    Put(dir + "mode.bin", {1, 2, 3, 4});
    Put(dir + "mode5.bin", {1, 2, 3, 4, 5});
    Put(dir + "key.bin", Bytes(172, 9));
    Put(dir + "key171.bin", Bytes(171, 9));
    model_.SetText("ModeCtrlFileName", "gone.bin");
    EXPECT_TRUE(Fresh().CollectEncryptKeyFiles());   // "Unencrypted": nothing read

    model_.SetNumber("TestFWType", 1);
    struct K {
        const char* mode;
        const char* key;
        int row;
    };
    for (const K& k : {K{"gone.bin", "key.bin", 7}, K{"mode5.bin", "key.bin", 6}, K{"mode.bin", "gone.bin", 9},
                       K{"mode.bin", "key171.bin", 8}, K{"mode.bin", "key.bin", -1}}) {
        SCOPED_TRACE(k.mode + std::string(" ") + k.key);
        model_.SetText("ModeCtrlFileName", k.mode);
        model_.SetText("KeyInfoFileName", k.key);
        EXPECT_EQ(Fresh().CollectEncryptKeyFiles(), k.row < 0);
        EXPECT_EQ(blockReporter_.Boxes(), k.row < 0 ? std::vector<int>{} : std::vector<int>{k.row});
    }
    const auto& b = model_.Shared().blockArea;
    EXPECT_EQ(Bytes(b.begin() + 4, b.begin() + 8), (Bytes{1, 2, 3, 4}));
    EXPECT_EQ(b[180], 1);
    EXPECT_EQ(Bytes(b.begin() + 8, b.begin() + 180), Bytes(172, 9));
}

TEST_F(FileCollect, CustomImagesNumberedByTheFilesWithATrailer) {
    model_.SetNumber("LocalCustomEnable", 1);
    EXPECT_FALSE(Fresh().CollectCustomFw());   // no files
    EXPECT_EQ(blockReporter_.Boxes(), std::vector<int>{21});

    const Bytes a = MakeImage(2000, 0x01010000, 48, 1);
    const Bytes none = MakeImage(2000, 0, 0, 2);                 // no trailer
    const Bytes exact = MakeImage(904, 0x01030000, 904, 3);      // trailer at its first byte
    Bytes sign = MakeImage(3000, 0x01040000, 904, 4);
    std::copy_n("SIGN", 4, sign.end() - 784);
    Put("CustomApp/1a.bin", a);
    Put("CustomApp/2none.bin", none);
    Put("CustomApp/3exact.bin", exact);
    Put("CustomApp/4sign.bin", sign);
    ASSERT_TRUE(Fresh().CollectCustomFw()) << ::testing::PrintToString(blockReporter_.reports);
    const auto& items = model_.Shared().items;
    const auto& b = model_.Shared().blockArea;
    EXPECT_EQ(items[c::kSlotCustomFirmware].fileName, "1a.bin");
    EXPECT_EQ(items[c::kSlotCustomFirmware + 1].fileName, "3exact.bin");
    EXPECT_EQ(items[c::kSlotCustomFirmware + 1].targetAddress, 0x01030000u);
    EXPECT_EQ(items[c::kSlotCustomFirmware + 2].fileName, "4sign.bin");
    EXPECT_EQ(items[c::kSlotCustomFirmware + 3].size, 0u);
    // Store: 0x2000, 0x3000, 0x4000; names at 0x5000.
    EXPECT_EQ(c::GetLe32(b, 229 + 4), 0x2000u);
    EXPECT_EQ(c::GetLe32(b, 229 + 56 + 4), 0x3000u);
    EXPECT_EQ(c::GetLe32(b, 229 + 112 + 4), 0x4000u);
    EXPECT_EQ(c::GetLe32(b, 229 + 48), 0x5000u);
    EXPECT_EQ(c::GetLe32(b, 229 + 56 + 48), 0x5008u);   // "1a.bin" 6 -> 8
    EXPECT_EQ(c::GetLe32(b, 229 + 112 + 48), 0x5014u);  // "3exact.bin" 10 -> 12
    // Kinds: plain 0, trailer 904 bytes before the end 2, signed 1.
    EXPECT_EQ(b[229 + 53], 0);
    EXPECT_EQ(b[229 + 56 + 53], 2);
    EXPECT_EQ(b[229 + 112 + 53], 1);
    EXPECT_EQ(b[229 + 284], 3);   // entries
    EXPECT_EQ(b[229 + 286], 2);   // local programming
    EXPECT_EQ(model_.Shared().NextItemAddress, 0x5000u);
    EXPECT_EQ(model_.Shared().NextItemSize, 8u + 12u + 12u);   // "4sign.bin" 9 -> 12
}

TEST_F(FileCollect, CustomNamesCountTheirBytesAndTheListIsAtMostFive) {
    model_.SetNumber("LocalCustomEnable", 1);
    const Bytes image = MakeImage(100, 0x01010000);
    const std::string fifty = std::string(46, 'n') + ".bin";
    Put("CustomApp/" + fifty, image);
    EXPECT_TRUE(Fresh().CollectCustomFw());
    Put("CustomApp/" + std::string(47, 'n') + ".bin", image);
    EXPECT_FALSE(Fresh().CollectCustomFw());
    EXPECT_EQ(blockReporter_.Boxes(), std::vector<int>{22});
    fs::remove_all(dir_ / "CustomApp");
    // 24 characters of two bytes each: 52 bytes.
    std::string wide;
    for (int i = 0; i < 24; ++i)
        wide += "\xC3\xA9";
    Put("CustomApp/" + wide + ".bin", image);
    EXPECT_FALSE(Fresh().CollectCustomFw());
    EXPECT_EQ(blockReporter_.Boxes(), std::vector<int>{22});
    fs::remove_all(dir_ / "CustomApp");
    for (int i = 0; i < 6; ++i)
        Put("CustomApp/" + std::to_string(i) + ".bin", image);
    EXPECT_FALSE(Fresh().CollectCustomFw());
    EXPECT_EQ(blockReporter_.Boxes(), std::vector<int>{21});
}

TEST_F(FileCollect, PreProgrammingBootSaveAddress) {
    model_.SetNumber("PreCustomEnable", 1);
    for (auto [text, row] : {std::pair{"01000000", -1}, std::pair{"01000800", 23}, std::pair{"00FFF000", 23},
                             std::pair{"", 23}}) {
        SCOPED_TRACE(text);
        model_.SetText("PreStartAddr", text);
        EXPECT_EQ(Fresh().CollectCustomFw(), row < 0);
        EXPECT_EQ(blockReporter_.Boxes(), row < 0 ? std::vector<int>{} : std::vector<int>{row});
    }
    model_.SetText("PreStartAddr", "01050000");
    ASSERT_TRUE(Fresh().CollectCustomFw());
    const auto& b = model_.Shared().blockArea;
    EXPECT_EQ(c::GetLe32(b, 229 + 280), 0x01050000u);
    EXPECT_EQ(b[229 + 286], 1);
}

TEST_F(FileCollect, AddressListLinesDuplicatesAndMissingFile) {
    model_.SetNumber("BDAddrEnable", 1);
    model_.SetNumber("BDAddrType", 1);
    model_.SetText("IniFileName", "list.ini");
    EXPECT_FALSE(Fresh().CollectBdAddress());
    ASSERT_EQ(blockReporter_.reports.size(), 1u);
    EXPECT_NE(blockReporter_.reports[0].extra.find("list.ini"), std::string::npos);

    PutText("OtherOptions/BDAddr/list.ini", "01:02:03:04:05:06\r\nnot an address\r\n01:02:03:04:05:06\r\n1:2:3:4:5:7");
    ASSERT_TRUE(Fresh().CollectBdAddress());
    EXPECT_EQ(model_.Shared().items[c::kSlotBdAddressList].data,
              (Bytes{6, 5, 4, 3, 2, 1, 6, 5, 4, 3, 2, 1, 7, 5, 4, 3, 2, 1}));
    EXPECT_EQ(c::GetLe32(model_.Shared().blockArea, 774), 18u);
    model_.SetNumber("QuChongEnable", 1);
    ASSERT_TRUE(Fresh().CollectBdAddress());
    EXPECT_EQ(model_.Shared().items[c::kSlotBdAddressList].size, 12u);
    EXPECT_EQ(model_.Shared().DownloadFlags[c::kFlagBdList], 1);
}

TEST_F(FileCollect, CustomEncryptionAndMemoryCheckFirmware) {
    Put("OtherOptions/Enc_Custom/user.bin", MakeImage(500, 0x01060000));
    Put("OtherOptions/Enc_Custom/bad.bin", MakeImage(500, 0, 0));
    Put("OtherOptions/CK_Memory/mem.bin", MakeImage(300, 0x01070000));
    model_.SetNumber("UserEncEnable", 1);
    model_.SetText("UserEncBin", "gone.bin");
    EXPECT_FALSE(Fresh().CollectUserEncFw());
    EXPECT_EQ(blockReporter_.Boxes(), std::vector<int>{69});
    model_.SetText("UserEncBin", "bad.bin");
    EXPECT_FALSE(Fresh().CollectUserEncFw());
    EXPECT_EQ(blockReporter_.Boxes(), std::vector<int>{68});
    model_.SetText("UserEncBin", "user.bin");
    BlockCollection collection = Fresh();
    ASSERT_TRUE(collection.CollectUserEncFw());
    model_.SetNumber("MemoryCheckEnable", 1);
    model_.SetText("MemoryCheckBin", "gone.bin");
    EXPECT_FALSE(collection.CollectMemoryCheckFw());
    EXPECT_EQ(blockReporter_.Boxes(), std::vector<int>{73});
    model_.SetText("MemoryCheckBin", "mem.bin");
    ASSERT_TRUE(collection.CollectMemoryCheckFw());
    const auto& b = model_.Shared().blockArea;
    EXPECT_EQ(c::GetLe32(b, 836), 0x2000u);
    EXPECT_EQ(b[880], 1);
    EXPECT_EQ(c::GetLe32(b, 888), 0x3000u);
    EXPECT_EQ(b[932], 1);
    EXPECT_EQ(model_.Shared().items[c::kSlotMemoryCheck].targetAddress, 0x01070000u);
    EXPECT_EQ(model_.Shared().DownloadFlags[c::kFlagUserEnc], 1);
    EXPECT_EQ(model_.Shared().DownloadFlags[c::kFlagMemoryCheck], 1);
}

} // namespace
} // namespace config_test
