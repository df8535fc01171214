// The merged image file: choice of the one file in a folder, header checks,
// container and image table, over fixture folders and in memory.
#include <unistd.h>

#include <algorithm>

#include "ProjectFixture.h"

using namespace projectfiles_test;

namespace {

const std::vector<MergedEntry> kTwoImages = {{"boot.bin", {1, 2, 3}}, {"app.bin", Bytes(300, 0xEE)}};

class MergedFolder : public ProjectFolder {};

TEST_F(MergedFolder, LoadsTheOneMergedFile) {
    WriteFile(Dir("CustomApp") / "all.mbin", MergedFile(7, kTwoImages));
    WriteFile(Dir("CustomApp") / ".hidden.bin", {1});   // dot names are not counted
    WriteFile(Dir("CustomApp") / "notes.txt", {1});
    std::vector<TestFile> files;
    std::int32_t kind = -1;
    ASSERT_EQ(LoadMergedBinFiles(Dir("CustomApp"), files, kind), kMergedBinLoaded);
    EXPECT_EQ(kind, 7);
    ASSERT_EQ(Names(files), (std::vector<std::string>{"boot.bin", "app.bin"}));
    EXPECT_TRUE(std::ranges::equal(files[0].Bytes(), kTwoImages[0].image));
    EXPECT_TRUE(std::ranges::equal(files[1].Bytes(), kTwoImages[1].image));
}

TEST_F(MergedFolder, ResultCodesOfTheFolder) {
    const Bytes good = MergedFile(1, kTwoImages);
    Bytes badSum = good;
    badSum[40] ^= 0x01;
    struct Case {
        const char* label;
        std::vector<std::pair<std::string, Bytes>> files;
        std::int32_t result;
        std::size_t records;
    } cases[] = {
        {"upper-case extension", {{"ALL.MBIN", good}}, kMergedBinLoaded, 2},
        {"no image", {{"none.mbin", MergedFile(1, {})}}, kMergedBinLoaded, 0},
        {"empty folder", {}, kMergedBinNotOneFile, 0},
        {"only a plain image", {{"fw.bin", good}}, kMergedBinNotOneFile, 0},
        {"merged and plain image", {{"all.mbin", good}, {"fw.bin", {1}}}, kMergedBinNotOneFile, 0},
        {"merged and container", {{"all.mbin", good}, {"fw.ebin", {1}}}, kMergedBinNotOneFile, 0},
        {"two merged files", {{"a.mbin", good}, {"b.mbin", good}}, kMergedBinNotOneFile, 0},
        {"checksum", {{"all.mbin", badSum}}, kMergedBinChecksum, 0},
        {"empty file", {{"all.mbin", {}}}, kMergedBinChecksum, 0},
    };
    int n = 0;
    for (const auto& c : cases) {
        const fs::path dir = Dir("case" + std::to_string(n++));
        fs::create_directories(dir);
        for (const auto& [name, content] : c.files)
            WriteFile(dir / name, content);
        std::vector<TestFile> files;
        std::int32_t kind = -1;
        EXPECT_EQ(LoadMergedBinFiles(dir, files, kind), c.result) << c.label;
        EXPECT_EQ(files.size(), c.records) << c.label;
    }
    std::vector<TestFile> files;
    std::int32_t kind = 0;
    EXPECT_EQ(LoadMergedBinFiles(Dir("Missing"), files, kind), kMergedBinNotOneFile);
}

TEST_F(MergedFolder, FileThatCannotBeReadGivesFour) {
    // Sizes are 32-bit in the records: a sparse file beyond that cannot be loaded.
    fs::create_directories(Dir("Big"));
    {
        std::ofstream(Dir("Big") / "big.mbin");
    }
    fs::resize_file(Dir("Big") / "big.mbin", std::uintmax_t{1} << 31);
    std::vector<TestFile> files;
    std::int32_t kind = -1;
    EXPECT_EQ(LoadMergedBinFiles(Dir("Big"), files, kind), kMergedBinUnreadable);
    EXPECT_EQ(kind, -1);
    EXPECT_NE(LogText().find("too large"), std::string::npos);
}

TEST_F(MergedFolder, ChecksumAndDecryptErrorsAreLogged) {
    Bytes badSum = MergedFile(1, kTwoImages);
    badSum.back() ^= 0x80;
    Bytes body = Container(MergedTable(kTwoImages));
    body[70] ^= 0x01;   // damaged container, sum made to match
    const Bytes badContainer = MergedFileFromBody(1, 2, body);

    std::vector<TestFile> files;
    std::int32_t kind = -1;
    EXPECT_EQ(ParseMergedBin(badSum, kind, files), kMergedBinChecksum);
    EXPECT_EQ(ParseMergedBin(badContainer, kind, files), kMergedBinContainer);
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(kind, -1);
    const std::string log = LogText();
    EXPECT_NE(log.find("Parse Merge bin error: check sum error"), std::string::npos);
    EXPECT_NE(log.find("Parse Merge bin error: decrypt error"), std::string::npos);
}

class MergedTableParse : public ProjectFolder {};

TEST_F(MergedTableParse, MalformedTablesAreRefusedWhole) {
    const Bytes oneEntry = MergedTable({{"a.bin", {1, 2, 3, 4}}});
    Bytes sizeTooLarge = oneEntry;
    sizeTooLarge[0] = 5;   // S = 5 with 4 image bytes present
    Bytes sizeHuge = oneEntry;
    sizeHuge[3] = 0xFF;    // S near 2^32
    const Bytes cutHeader(oneEntry.begin(), oneEntry.begin() + 259);
    struct Case {
        const char* label;
        std::uint8_t count;
        Bytes table;
    } cases[] = {
        {"more entries than the table holds", 2, oneEntry},
        {"image runs past the table", 1, sizeTooLarge},
        {"image size beyond any table", 1, sizeHuge},
        {"entry header cut short", 1, cutHeader},
        {"entry in an empty table", 1, {}},
    };
    for (const auto& c : cases) {
        std::vector<TestFile> files(1);
        std::int32_t kind = -1;
        EXPECT_EQ(ParseMergedBin(MergedFileFromBody(3, c.count, Container(c.table)), kind, files),
                  kMergedBinContainer)
            << c.label;
        EXPECT_EQ(files.size(), 1u) << c.label;
        EXPECT_EQ(kind, -1) << c.label;
    }
    EXPECT_NE(LogText().find("runs past the table"), std::string::npos);
}

TEST_F(MergedTableParse, NamesAndEmptyImages) {
    const std::string longName(300, 'n');
    const Bytes table = MergedTable({{longName, {1}}, {"empty.bin", {}}, {"last.bin", {2, 3}}});
    Bytes tail = table;
    tail.push_back(0x99);   // bytes behind the last entry are not read
    std::vector<TestFile> files;
    std::int32_t kind = 0;
    ASSERT_EQ(ParseMergedBin(MergedFileFromBody(2, 3, Container(tail)), kind, files), kMergedBinLoaded);
    ASSERT_EQ(files.size(), 2u);   // the empty image gives no record
    EXPECT_EQ(files[0].m_strFileName, std::string(255, 'n'));
    EXPECT_EQ(files[1].m_strFileName, "last.bin");
    EXPECT_TRUE(std::ranges::equal(files[1].Bytes(), Bytes{2, 3}));
    EXPECT_EQ(kind, 2);
}

TEST_F(MergedTableParse, HeaderShorterThanSixBytes) {
    for (std::size_t size = 0; size < 6; ++size) {
        std::vector<TestFile> files;
        std::int32_t kind = -1;
        EXPECT_EQ(ParseMergedBin(Bytes(size, 0), kind, files), kMergedBinChecksum) << size;
    }
}

} // namespace
