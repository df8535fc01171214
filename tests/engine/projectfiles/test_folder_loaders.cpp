// Plain folder loading, container loading and the image-to-container
// conversion over fixture folders.
#include <algorithm>

#include "ProjectFixture.h"

using namespace projectfiles_test;

namespace {

class FolderFiles : public ProjectFolder {};

const std::vector<std::string> kMixedNames = {"a.json", "B.JSON", "c.ini", "d.INI", "e.bin", "F.Bin", "g.txt"};

TEST_F(FolderFiles, PatternFollowsTheFolderPath) {
    struct Case {
        const char* folder;
        std::vector<std::string> names;
    } cases[] = {
        {"Proj_NVDS", {"a.json", "B.JSON"}},
        {"BDAddr", {"c.ini", "d.INI"}},
        {"FlashData", {"e.bin", "F.Bin"}},
        {"NVDS_BDAddr", {"a.json", "B.JSON"}},   // NVDS is tested first
        {"nvds", {"e.bin", "F.Bin"}},            // the words are case-sensitive
    };
    for (const auto& c : cases) {
        for (const auto& name : kMixedNames)
            WriteFile(Dir(c.folder) / name, BytesOf("x" + name));
        std::vector<TestFile> files;
        LoadFolderFiles(Dir(c.folder), files);
        EXPECT_EQ(Names(files), c.names) << c.folder;
    }
}

TEST_F(FolderFiles, ListingIsSortedWithoutRegardToCase) {
    for (const char* name : {"c.bin", "A.bin", "b.BIN", "a.bin"})
        WriteFile(Dir("FlashData") / name, BytesOf(name));
    std::vector<TestFile> files;
    LoadFolderFiles(Dir("FlashData"), files);
    EXPECT_EQ(Names(files), (std::vector<std::string>{"A.bin", "a.bin", "b.BIN", "c.bin"}));
}

TEST_F(FolderFiles, ReadsWholeContentAndAppends) {
    Bytes image(70000);
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 31);
    WriteFile(Dir("FlashData") / "fw.bin", image);
    std::vector<TestFile> files(1);
    files[0].m_strFileName = "earlier";
    LoadFolderFiles(Dir("FlashData"), files);
    ASSERT_EQ(files.size(), 2u);
    EXPECT_EQ(files[0].m_strFileName, "earlier");
    EXPECT_EQ(files[1].m_strFileName, "fw.bin");
    EXPECT_TRUE(files[1].m_strName.empty());
    EXPECT_TRUE(std::ranges::equal(files[1].Bytes(), image));
    EXPECT_EQ(files[1].Size(), 70000);

    TestFile copy = files[1];   // a copy shares the buffer
    EXPECT_EQ(copy.Data(), files[1].Data());
}

TEST_F(FolderFiles, SkipsEmptyFilesAndFoldersAndMissingFolders) {
    WriteFile(Dir("FlashData") / "empty.bin", {});
    WriteFile(Dir("FlashData") / "ok.bin", {1});
    fs::create_directories(Dir("FlashData") / "sub.bin");
    std::vector<TestFile> files;
    LoadFolderFiles(Dir("FlashData"), files);
    EXPECT_EQ(Names(files), std::vector<std::string>{"ok.bin"});

    files.clear();
    LoadFolderFiles(Dir("Missing"), files);
    LoadEbinFiles(Dir("Missing"), files);
    EXPECT_TRUE(files.empty());
}

TEST_F(FolderFiles, FolderTextWithBackslashes) {
    WriteFile(Dir("Customer") / "fw.bin", {1, 2});
    std::string text = Dir("Customer").string();
    std::replace(text.begin(), text.end(), '/', '\\');
    std::vector<TestFile> files;
    LoadFolderFiles(text, files);
    EXPECT_EQ(Names(files), std::vector<std::string>{"fw.bin"});
}

TEST_F(FolderFiles, UnreadableFileIsSkipped) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the super-user";
    WriteFile(Dir("FlashData") / "locked.bin", {1});
    WriteFile(Dir("FlashData") / "ok.bin", {2});
    fs::permissions(Dir("FlashData") / "locked.bin", fs::perms::none);
    std::vector<TestFile> files;
    LoadFolderFiles(Dir("FlashData"), files);
    EXPECT_EQ(Names(files), std::vector<std::string>{"ok.bin"});
    EXPECT_NE(LogText().find("locked.bin"), std::string::npos);
}

class EbinFiles : public ProjectFolder {};

TEST_F(EbinFiles, ConvertedImagesLoadBackExactly) {
    const Bytes first = {1, 2, 3, 4, 5}, second(4096, 0x5A);
    WriteFile(Dir("CustomApp") / "fw.bin", first);
    WriteFile(Dir("CustomApp") / "BOOT.BIN", second);
    ConvertBinToEbin(Dir("CustomApp"));
    EXPECT_TRUE(fs::exists(Dir("CustomApp") / "fw.ebin"));
    EXPECT_TRUE(fs::exists(Dir("CustomApp") / "BOOT.ebin"));

    std::vector<TestFile> files;
    LoadEbinFiles(Dir("CustomApp"), files);
    ASSERT_EQ(Names(files), (std::vector<std::string>{"BOOT.ebin", "fw.ebin"}));
    EXPECT_TRUE(std::ranges::equal(files[0].Bytes(), second));
    EXPECT_TRUE(std::ranges::equal(files[1].Bytes(), first));
}

TEST_F(EbinFiles, ConversionReplacesOlderContainerAndLeavesNoTemporaryFile) {
    WriteFile(Dir("CustomApp") / "fw.bin", {9, 8, 7});
    WriteFile(Dir("CustomApp") / "fw.ebin", BytesOf("stale"));
    ConvertBinToEbin(Dir("CustomApp"));

    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Dir("CustomApp")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"fw.bin", "fw.ebin"}));
    Bytes plain;
    ASSERT_TRUE(DecryptEbin(ReadFile(Dir("CustomApp") / "fw.ebin"), plain));
    EXPECT_EQ(plain.size(), 5u);
    EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 3, Bytes{9, 8, 7}.begin()));
}

TEST_F(EbinFiles, MalformedContainersAreRefusedWithAReason) {
    struct Case {
        const char* name;
        Bytes content;
        bool logged;
    } cases[] = {
        {"garbage.ebin", BytesOf("not a container at all, not at all, not at all, not at all......"), true},
        {"short.ebin", Bytes(10, 0), true},
        {"nofiller.ebin", Container({0x42}), true},
        {"fillerOnly.ebin", Container({0, 0}), false},   // an empty image: no record
        {"empty.ebin", {}, true},
    };
    for (const auto& c : cases)
        WriteFile(Dir("Ebin") / c.name, c.content);
    WriteFile(Dir("Ebin") / "good.ebin", Container({7, 7, 7, 0, 0}));

    std::vector<TestFile> files;
    LoadEbinFiles(Dir("Ebin"), files);
    ASSERT_EQ(Names(files), std::vector<std::string>{"good.ebin"});
    EXPECT_EQ(files[0].Bytes().size(), 3u);
    const std::string log = LogText();
    for (const auto& c : cases)
        EXPECT_EQ(log.find(c.name) != std::string::npos, c.logged) << c.name;
}

} // namespace
