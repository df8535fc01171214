// NVDS item files: what a file must hold before any item is written, how the
// items of several files add up per section, and the request payloads and
// section images of the NVDS step.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Log.h"
#include "testing/NvdsItems.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string Item(const std::string& id, int length, const std::string& value, const std::string& format) {
    return "{\"id\":\"" + id + "\",\"length\":" + std::to_string(length) + ",\"type\":\"uint\",\"value\":\"" + value +
           "\",\"format\":\"" + format + "\"}";
}

// An item of n bytes (ascii values are at most 255 characters).
std::string SizedItem(const std::string& id, int n) {
    return n <= 255 ? Item(id, n, std::string(static_cast<std::size_t>(n), 'a'), "ascii") : Item(id, n, "5A", "stream");
}

std::string File(const std::string& rom, const std::string& user = "", const std::string& sdk = "") {
    return "{\"ROM_Parameters\":[" + rom + "],\"USER_Parameters\":[" + user + "],\"SDK_Parameters\":[" + sdk + "]}";
}

std::string Section(const std::string& name, const std::string& items) {
    return "{\"" + name + "\":[" + items + "]}";
}

NvdsFileResult Parse(const std::string& text, NvdsItemSet& set) {
    std::string detail;
    return ParseNvdsItemText(text, set, detail);
}

std::vector<std::uint16_t> Tags(const NvdsItemSet& set, NvdsSection section) {
    std::vector<std::uint16_t> tags;
    for (const auto& item : set.Items(section))
        tags.push_back(item.tag);
    return tags;
}

TEST(NvdsItemText, SectionsKeepTheirItemsInFileOrder) {
    NvdsItemSet set;
    const std::string text = File(Item("0x0201", 2, "1234", "hex") + "," + Item("0x0010", 3, "abc", "ascii"), "",
                                  Item("A5", 6, "11:22:33:44:55:66", "address"));
    ASSERT_EQ(Parse(text, set), NvdsFileResult::Loaded);
    EXPECT_EQ(Tags(set, NvdsSection::Rom), (std::vector<std::uint16_t>{0x0201, 0x0010}));
    EXPECT_TRUE(set.Items(NvdsSection::User).empty());
    EXPECT_EQ(Tags(set, NvdsSection::Sdk), std::vector<std::uint16_t>{0xA5});
    EXPECT_EQ(set.Items(NvdsSection::Rom)[0].data, (Bytes{0x34, 0x12}));
    EXPECT_EQ(set.Items(NvdsSection::Sdk)[0].data, (Bytes{0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
}

TEST(NvdsItemText, MissingOrNullSectionHasNoItems) {
    NvdsItemSet set;
    ASSERT_EQ(Parse("{\"SDK_Parameters\":null,\"ROM_Parameters\":[" + SizedItem("1", 1) + "]}", set),
              NvdsFileResult::Loaded);
    EXPECT_EQ(set.Items(NvdsSection::Rom).size(), 1u);
    EXPECT_TRUE(set.Items(NvdsSection::User).empty());
    EXPECT_TRUE(set.Items(NvdsSection::Sdk).empty());
}

TEST(NvdsItemText, WrittenElsewhereTagsAreSkippedUnchecked) {
    NvdsItemSet set;
    const std::string text =
        File("{\"id\":\"c0b1\"},{\"id\":\"0xC001\",\"length\":\"x\"},{\"id\":\"1C0B1\"}," + SizedItem("7", 1));
    ASSERT_EQ(Parse(text, set), NvdsFileResult::Loaded);
    EXPECT_EQ(Tags(set, NvdsSection::Rom), std::vector<std::uint16_t>{7});
}

TEST(NvdsItemText, RefusedItems) {
    struct Case {
        const char* label;
        std::string item;
    } cases[] = {
        {"length as a string", R"({"id":"1","length":"2","type":"t","value":"ab","format":"ascii"})"},
        {"length not integral", R"({"id":"1","length":2.5,"type":"t","value":"ab","format":"ascii"})"},
        {"no id", R"({"length":2,"type":"t","value":"ab","format":"ascii"})"},
        {"id a number", R"({"id":1,"length":2,"type":"t","value":"ab","format":"ascii"})"},
        {"no type", R"({"id":"1","length":2,"value":"ab","format":"ascii"})"},
        {"value a number", R"({"id":"1","length":2,"type":"t","value":12,"format":"dec"})"},
        {"no format", R"({"id":"1","length":2,"type":"t","value":"ab"})"},
        {"element not an object", R"("1")"},
        {"unknown format", Item("1", 2, "ab", "text")},
        {"ascii value shorter than its length", Item("1", 4, "abc", "ascii")},
        {"hex value wider than its length", Item("1", 1, "1FF", "hex")},
        {"stream value longer than its length", Item("1", 2, "112233", "stream")},
        {"length 0", Item("1", 0, "", "stream")},
        {"negative length", Item("1", -4, "1", "dec")},
        {"length beyond an empty section image", Item("1", 509, "00", "stream")},
        {"length beyond the request buffer", Item("1", 1100, "00", "stream")},
    };
    for (const auto& c : cases) {
        NvdsItemSet set;
        std::string detail;
        const std::string text = File(SizedItem("2", 1), "", SizedItem("3", 1) + "," + c.item);
        EXPECT_EQ(ParseNvdsItemText(text, set, detail), NvdsFileResult::ParamError) << c.label;
        EXPECT_NE(detail.find("SDK_Parameters[1]"), std::string::npos) << c.label << ": " << detail;
        for (NvdsSection section : kNvdsSections)   // the good items before it are not kept
            EXPECT_TRUE(set.Items(section).empty()) << c.label;
    }
}

TEST(NvdsItemText, RefusedFileShapes) {
    struct Case {
        const char* label;
        std::string text;
        NvdsFileResult expected;
    } cases[] = {
        {"empty", "", NvdsFileResult::LoadError},
        {"not JSON", "{\"ROM_Parameters\":[", NvdsFileResult::LoadError},
        {"array at the root", "[" + SizedItem("1", 1) + "]", NvdsFileResult::LoadError},
        {"text at the root", "\"ROM_Parameters\"", NvdsFileResult::LoadError},
        {"nesting too deep", std::string(100000, '[') + std::string(100000, ']'), NvdsFileResult::LoadError},
        {"section an object", "{\"USER_Parameters\":" + SizedItem("1", 1) + "}", NvdsFileResult::ParamError},
        {"section a text", "{\"USER_Parameters\":\"x\"}", NvdsFileResult::ParamError},
    };
    for (const auto& c : cases) {
        NvdsItemSet set;
        EXPECT_EQ(Parse(c.text, set), c.expected) << c.label;
    }
}

// ---- the 512-byte section image across files --------------------------------

TEST(NvdsItemSections, RecordsFillTheImageExactly) {
    NvdsItemSet set;
    ASSERT_EQ(Parse(File(SizedItem("1", 252) + "," + SizedItem("2", 252)), set), NvdsFileResult::Loaded);
    EXPECT_EQ(NvdsRecordBytes(set.Items(NvdsSection::Rom)), kNvdsImageSize);

    NvdsItemSet over;
    EXPECT_EQ(Parse(File(SizedItem("1", 252) + "," + SizedItem("2", 253)), over), NvdsFileResult::ParamError);
    EXPECT_TRUE(over.Items(NvdsSection::Rom).empty());
}

TEST(NvdsItemSections, FilesAccumulatePerSection) {
    NvdsItemSet set;
    ASSERT_EQ(Parse(File(SizedItem("1", 300), SizedItem("2", 300)), set), NvdsFileResult::Loaded);
    ASSERT_EQ(Parse(Section("SDK_Parameters", SizedItem("3", 500)), set), NvdsFileResult::Loaded);
    ASSERT_EQ(Parse(File(SizedItem("4", 100)), set), NvdsFileResult::Loaded);
    EXPECT_EQ(Tags(set, NvdsSection::Rom), (std::vector<std::uint16_t>{1, 4}));
    EXPECT_EQ(Tags(set, NvdsSection::User), std::vector<std::uint16_t>{2});
    EXPECT_EQ(Tags(set, NvdsSection::Sdk), std::vector<std::uint16_t>{3});

    // 304 + 104 bytes of ROM records are there; 105 more do not fit, and
    // the refused file's USER item is not kept either.
    EXPECT_EQ(Parse(File(SizedItem("5", 101), SizedItem("6", 1)), set), NvdsFileResult::ParamError);
    EXPECT_EQ(Tags(set, NvdsSection::Rom), (std::vector<std::uint16_t>{1, 4}));
    EXPECT_EQ(Tags(set, NvdsSection::User), std::vector<std::uint16_t>{2});
}

// ---- requests and images ---------------------------------------------------

TEST(NvdsRequests, Payloads) {
    const NvdsItem item{0xA1B2, {0x01, 0x02, 0x03}};
    const auto init = NvdsInitRequest(0x0107E000, 0x0002);
    const auto read = NvdsReadRequest(0xA1B2);
    EXPECT_EQ(Bytes(init.begin(), init.end()),
              (Bytes{3, 0x00, 0xE0, 0x07, 0x01, 0x02, 0x00}));
    EXPECT_EQ(NvdsWriteRequest(item), (Bytes{0, 0xB2, 0xA1, 3, 0, 1, 2, 3}));
    EXPECT_EQ(Bytes(read.begin(), read.end()), (Bytes{1, 0xB2, 0xA1, 0x00, 0x04}));
    EXPECT_EQ(NvdsRecord(item), (Bytes{0xB2, 0xA1, 3, 0, 1, 2, 3}));
}

TEST(NvdsRequests, ReplyRecordNeedsTheWholeRecord) {
    const Bytes reply{0x00, 0x28, 0xB2, 0xA1, 2, 0, 7, 8, 0xEE};
    const auto record = NvdsReplyRecord(reply, 2);
    EXPECT_EQ(Bytes(record.begin(), record.end()), (Bytes{0xB2, 0xA1, 2, 0, 7, 8}));
    EXPECT_EQ(NvdsReplyRecord(reply, 3).size(), 7u);
    EXPECT_TRUE(NvdsReplyRecord(reply, 4).empty());
    EXPECT_TRUE(NvdsReplyRecord(Bytes{0x00}, 0).empty());
}

TEST(NvdsRequests, ImageRefusesAnOverflowWhole) {
    NvdsImage image;
    EXPECT_TRUE(image.Append(Bytes(500, 0x11)));
    EXPECT_FALSE(image.Append(Bytes(13, 0x22)));
    EXPECT_EQ(image.Count(), 500);
    EXPECT_EQ(image.Buffer()[500], 0);
    EXPECT_TRUE(image.Append(Bytes(12, 0x33)));
    EXPECT_EQ(image.Count(), kNvdsImageSize);
    EXPECT_EQ(image.Filled().back(), 0x33);
    EXPECT_FALSE(image.Append(Bytes(1, 0x44)));
}

// ---- files and folders -----------------------------------------------------

class NvdsItemFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Log::SetLogFolder(ZENTA_TEST_BINARY_DIR "/log"); }
    void SetUp() override {
        dir_ = fs::path(ZENTA_TEST_BINARY_DIR) / "nvds_items" /
               ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    fs::path Write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return dir_ / name;
    }
    fs::path dir_;
};

TEST_F(NvdsItemFiles, JsonFilesInNameOrderWithoutRegardToCase) {
    Write("b.json", "{}");
    Write("a.JSON", "{}");
    Write("c.txt", "{}");
    Write("d.json.bak", "{}");
    fs::create_directories(dir_ / "e.json");
    EXPECT_EQ(FindNvdsItemFiles(dir_), (std::vector<fs::path>{dir_ / "a.JSON", dir_ / "b.json"}));
    EXPECT_TRUE(FindNvdsItemFiles(dir_ / "missing").empty());
}

TEST_F(NvdsItemFiles, LoadingStopsAtTheFirstRefusedFile) {
    const auto first = Write("1.json", File(SizedItem("1", 1)));
    const auto bad = Write("2.json", "not json");
    const auto third = Write("3.json", File(SizedItem("3", 1)));
    struct Case {
        const char* label;
        std::vector<fs::path> files;
        NvdsFileResult expected;
        std::vector<std::uint16_t> romTags;
    } cases[] = {
        {"all good", {first, third}, NvdsFileResult::Loaded, {1, 3}},
        {"bad in the middle", {first, bad, third}, NvdsFileResult::LoadError, {1}},
        {"missing file", {dir_ / "0.json", first}, NvdsFileResult::OpenError, {}},
        {"a folder", {dir_, first}, NvdsFileResult::OpenError, {}},
    };
    for (const auto& c : cases) {
        NvdsItemSet set;
        EXPECT_EQ(LoadNvdsItemFiles(c.files, set), c.expected) << c.label;
        EXPECT_EQ(Tags(set, NvdsSection::Rom), c.romTags) << c.label;
    }
}

} // namespace
