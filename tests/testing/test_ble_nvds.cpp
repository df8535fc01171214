// The NVDS steps of the chip's tester against the simulated chip: the items
// of the project's item files, the crystal word and the user key.
#include <gtest/gtest.h>

#include "tests/testing/BleSimFixture.h"
#include "testing/TestErrorCode.h"

namespace ble_test {
namespace {

using dmwsim::ChipState;

constexpr std::uint16_t kNvdsCommand = 0x0028;

std::string Item(const std::string& id, int length, const std::string& format, const std::string& value) {
    return "{\"id\":\"" + id + "\",\"length\":" + std::to_string(length) + ",\"type\":\"t\",\"value\":\"" + value +
           "\",\"format\":\"" + format + "\"}";
}

const std::string kFirstFile = "{\"ROM_Parameters\":[" + Item("0x0010", 2, "hex", "1234") + "," +
                               Item("c0b1", 1, "hex", "1") + "],\"USER_Parameters\":[" +
                               Item("0x0020", 3, "ascii", "abcde") + "]}";   // first 3 characters
const std::string kSecondFile = "{\"ROM_Parameters\":[" + Item("0x0011", 6, "address", "11:22:33:44:55:66") + "]}";

class NvdsOnSimulator : public BleOnSimulator {
protected:
    void SetUp() override {
        BleOnSimulator::SetUp();
        settings.nvdsStart = 0x010F0000;
        settings.nvdsPages = 4;
    }
    std::map<std::uint16_t, Bytes> Nvds() {
        return Chip([](ChipState& chip) { return chip.nvds; });
    }
};

TEST_F(NvdsOnSimulator, ItemsOfEveryFileReachTheChipAndAccumulatePerSection) {
    WriteText("NVDS/a.json", kFirstFile);
    WriteText("NVDS/b.JSON", kSecondFile);
    ASSERT_TRUE(Tester().JsonRW());

    const auto nvds = Nvds();
    EXPECT_EQ(nvds.at(0x0010), (Bytes{0x34, 0x12}));
    EXPECT_EQ(nvds.at(0x0020), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(nvds.at(0x0011), (Bytes{0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
    EXPECT_FALSE(nvds.contains(0xC0B1));
    const auto rf = Chip([](ChipState& chip) { return chip.rf; });
    EXPECT_EQ(rf.nvdsWrites.size(), 3u);
    EXPECT_EQ(rf.nvdsInits, 2u);   // ROM and USER; SDK has no items
    EXPECT_EQ(Chip([](ChipState& chip) { return chip.nvdsStart; }), 0x010F0000u);

    // Both files' ROM items are in one section image: 6 + 10 bytes.
    EXPECT_EQ(Text("ROM_Parameters:WriteNVDSLen"), "16");
    EXPECT_EQ(Text("ROM_Parameters:ReadBackNVDSLen"), "16");
    EXPECT_EQ(loger.GetValue("ROM_Parameters:WriteNVDS")->text, loger.GetValue("ROM_Parameters:ReadBackNVDS")->text);
    EXPECT_EQ(Text("USER_Parameters:WriteNVDSLen"), "7");
    EXPECT_EQ(Text("SDK_Parameters:WriteNVDSLen"), "0");
    EXPECT_NE(log.All().find("Item size Error"), std::string::npos);
    EXPECT_TRUE(Codes().empty());
}

TEST_F(NvdsOnSimulator, NoItemFilePassesWithoutARequest) {
    EXPECT_TRUE(Tester().JsonRW());
    EXPECT_NE(Details().find("NVDS File Not Exist"), std::string::npos);
    EXPECT_EQ(board->ReceivedCount(kNvdsCommand), 0u);
    EXPECT_TRUE(Codes().empty());
}

struct BadFileCase {
    const char* name;
    std::string text;
    const char* message;
    friend void PrintTo(const BadFileCase& c, std::ostream* os) { *os << c.name; }
};

class NvdsBadFile : public NvdsOnSimulator, public ::testing::WithParamInterface<BadFileCase> {};

// A sound file before the bad one is not written either: every file is
// checked before the first request.
TEST_P(NvdsBadFile, FailsWithCode29BeforeAnyRequest) {
    WriteText("NVDS/a.json", kFirstFile);
    WriteText("NVDS/b.json", GetParam().text);
    EXPECT_FALSE(Tester().JsonRW());
    EXPECT_EQ(Codes(), std::vector<std::uint16_t>{kErrNvdsItems});
    EXPECT_NE(Details().find(GetParam().message), std::string::npos) << Details();
    EXPECT_NE(log.All().find("NVDS Write Error"), std::string::npos);
    EXPECT_EQ(board->ReceivedCount(kNvdsCommand), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NvdsBadFile,
    ::testing::Values(
        BadFileCase{"not_json", "{\"ROM_Parameters\":[", "NVDS File Load Error"},
        BadFileCase{"length_as_text", "{\"ROM_Parameters\":[{\"id\":\"1\",\"length\":\"2\",\"type\":\"t\",\"value\":\"1\","
                                      "\"format\":\"hex\"}]}",
                    "Read NVDS File Param Error"},
        BadFileCase{"value_shorter_than_its_length", "{\"USER_Parameters\":[" + Item("0x30", 4, "ascii", "abc") + "]}",
                    "Read NVDS File Param Error"},
        BadFileCase{"length_past_the_section", "{\"SDK_Parameters\":[" + Item("0x31", 600, "hex", "1") + "]}",
                    "Read NVDS File Param Error"},
        BadFileCase{"section_overflows_with_the_other_file",
                    "{\"USER_Parameters\":[" + Item("0x32", 250, "stream", "01") + "," +
                        Item("0x33", 250, "stream", "02") + "]}",
                    "Read NVDS File Param Error"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NvdsOnSimulator, ReadBackThatDiffersFailsAndStopsTheLaterSections) {
    WriteText("NVDS/a.json", kFirstFile);
    Chip([](ChipState& chip) { chip.rf.nvdsCorruptOnRead = {0x0010}; });
    EXPECT_FALSE(Tester().JsonRW());
    EXPECT_EQ(Codes(), std::vector<std::uint16_t>{kErrNvdsItems});
    EXPECT_NE(log.All().find("ID:0x0010 "), std::string::npos);
    EXPECT_EQ(Text("ROM_Parameters:WriteNVDSLen"), "6");
    EXPECT_EQ(Text("ROM_Parameters:ReadBackNVDSLen"), "6");
    EXPECT_NE(loger.GetValue("ROM_Parameters:WriteNVDS")->text, loger.GetValue("ROM_Parameters:ReadBackNVDS")->text);
    EXPECT_FALSE(Nvds().contains(0x0020));   // USER is never written
}

TEST_F(NvdsOnSimulator, CrystalWordAndUserKeyAreWrittenAndTheKeyIsMasked) {
    BleTester& t = Tester();
    t.m_nXtalFreq = 0x155u << 10;
    t.m_strKey = "00112233445566778899AABBCCDDEEFF";
    ASSERT_TRUE(t.Wr_Xtal_Nvds());
    ASSERT_TRUE(t.Wr_User_Key());
    const auto nvds = Nvds();
    EXPECT_EQ(nvds.at(BleTester::kXtalNvdsTag), (Bytes{0x00, 0x54, 0x05, 0x00}));
    EXPECT_EQ(nvds.at(BleTester::kUserKeyNvdsTag),
              (Bytes{0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}));
    EXPECT_EQ(log.All().find("2233445566778899AABBCCDD"), std::string::npos);

    // Nothing to write without a trim or a key; a key that is no key fails.
    t.ResetTestInfo();
    Chip([](ChipState& chip) { chip.rf.nvdsWrites.clear(); });
    EXPECT_TRUE(t.Wr_Xtal_Nvds());
    EXPECT_TRUE(t.Wr_User_Key());
    t.m_strKey = "0011";
    EXPECT_FALSE(t.Wr_User_Key());
    EXPECT_TRUE(Chip([](ChipState& chip) { return chip.rf.nvdsWrites.empty(); }));
}

} // namespace
} // namespace ble_test
