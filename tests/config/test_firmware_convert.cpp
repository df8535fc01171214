// "Convert" on the Basic page: the merged .mbin read back with the engine's
// own loaders, the per-image .ebin containers, and what the merge refuses,
// keeps and deletes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <optional>

#include "Common/EbinContainer.h"
#include "Common/GlobalFun.h"
#include "config/ConfigModel.h"
#include "config/FirmwareConvert.h"
#include "config/MirrorFile.h"
#include "engine/ProjectFiles.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Answers in place of the save dialog. An unset answer means the user cancelled, and asked tells a
// refusal that came before the dialog from one after it.
class Chooser : public config::IFileChooser {
public:
    std::optional<fs::path> ChooseOpen(const fs::path&, std::string_view) override { return std::nullopt; }
    std::optional<fs::path> ChooseSave(const fs::path& start, std::string_view extension,
                                       std::string_view name) override {
        ++asked;
        EXPECT_EQ(extension, ".mbin");
        EXPECT_EQ(name, "MergeBin");
        startFolder = start;
        return answer;
    }
    std::optional<fs::path> answer;
    fs::path startFolder;
    int asked = 0;
};

class Reporter : public config::IProgressReporter {
public:
    void Progress(int, std::string_view) override {}
    void Message(int row, std::string_view extra) override { messages.push_back({row, std::string(extra)}); }
    std::vector<std::pair<int, std::string>> messages;
};

// The seed shifts the pattern, so the images of one test differ in every byte they share and a
// mix-up of records shows. Values wrap at 256: with seed 1, byte 20 is 261 cut to 5.
Bytes Image(std::size_t n, unsigned seed) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>(i * 13 + seed);
    return bytes;
}

// A file that cannot be opened gives an empty vector, so check the size before indexing the
// result.
Bytes ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

class Convert : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process id make the folder unique, so tests running side by side do not
        // delete each other's files.
        program = fs::path(ZENTA_TEST_BINARY_DIR) / "firmware_convert" / (std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(program);
        folder = program / "CustomApp";
        fs::create_directories(folder);
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(program, ec);
    }
    void Put(const std::string& name, const Bytes& bytes) {
        std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                            static_cast<std::streamsize>(bytes.size()));
    }
    // Three images of 1000, 2000 and 3000 bytes; the grid shows them.
    void PutThree() {
        for (std::size_t i = 0; i < 3; ++i) {
            Put(names[i], Image(1000 * (i + 1), static_cast<unsigned>(i)));
            request.gridNames.push_back(names[i]);
        }
    }
    std::vector<std::string> Listing(const fs::path& dir) const {
        std::vector<std::string> out;
        for (const auto& item : fs::directory_iterator(dir)) out.push_back(item.path().filename().string());
        // directory_iterator gives no fixed order, so the names are sorted before they are
        // compared.
        std::sort(out.begin(), out.end());
        return out;
    }
    // Returns the message row of the outcome: 31 merged, 28 grid differs from the folder, 29 not
    // written, 30 no images, and 0 when the dialog was cancelled. The callback counts reloads
    // after a delete.
    int Merge() {
        request.folder = folder;
        return config::ConvertFirmware(request, chooser, reporter, [this] { ++reloads; });
    }

    fs::path program, folder;
    std::vector<std::string> names{"app_a.bin", "app_b.bin", "app_c.bin"};
    config::MergeRequest request;
    Chooser chooser;
    Reporter reporter;
    int reloads = 0;
};

TEST_F(Convert, MergedFileLoadsBackThroughTheEngine) {
    PutThree();
    request.bootRow = 2;
    chooser.answer = folder / "MergeBin.mbin";
    EXPECT_EQ(Merge(), 31);
    EXPECT_EQ(chooser.startFolder, folder);
    EXPECT_EQ(reporter.messages, (std::vector<std::pair<int, std::string>>{{31, ""}}));

    const Bytes file = ReadAll(folder / "MergeBin.mbin");
    ASSERT_GT(file.size(), 6u);
    EXPECT_EQ(file[0], 2);
    EXPECT_EQ(file[1], 3);
    // The file starts with the boot row, the image count and a 32-bit little-endian byte sum, six
    // bytes together. The encrypted container follows, and the sum covers the container as stored,
    // not the plain data.
    const std::span<const std::uint8_t> container(file.begin() + 6, file.end());
    EXPECT_EQ(static_cast<std::uint32_t>(file[2] | file[3] << 8 | file[4] << 16 | file[5] << 24),
              ByteSum(container, 0, static_cast<std::ptrdiff_t>(container.size())));
    Bytes plain;
    ASSERT_TRUE(DecryptEbin(container, plain));
    // 6000 bytes of image data plus 780 more, which is 260 for each of the three images.
    EXPECT_EQ(plain.size(), 6780u);

    std::vector<TestFile> parsed;
    std::int32_t kind = -1;
    ASSERT_EQ(ParseMergedBin(file, kind, parsed), kMergedBinLoaded);
    EXPECT_EQ(kind, 2);
    // Copied into a folder of its own, because CustomApp still holds the three source images
    // beside it.
    fs::create_directories(program / "alone");
    fs::copy_file(folder / "MergeBin.mbin", program / "alone" / "MergeBin.mbin");
    std::vector<TestFile> loaded;
    kind = -1;
    ASSERT_EQ(LoadMergedBinFiles(program / "alone", loaded, kind), kMergedBinLoaded);
    EXPECT_EQ(kind, 2);
    for (const auto* images : {&parsed, &loaded}) {
        ASSERT_EQ(images->size(), 3u);
        for (std::size_t i = 0; i < 3; ++i) {
            EXPECT_EQ((*images)[i].m_strFileName, names[i]);
            EXPECT_EQ(*(*images)[i].m_pData, Image(1000 * (i + 1), static_cast<unsigned>(i)));
        }
    }
    EXPECT_EQ(reloads, 0) << "no Delete Others";
}

TEST_F(Convert, LongNamesKeepEveryByteAndCutOnACharacterBoundary) {
    // 251 + 4 and, for the second name, 125 * 2 + 5 both give 255 bytes, the longest file name
    // common Linux file systems take.
    std::string ascii(251, 'n');
    ascii += ".bin";   // 255 bytes
    std::string wide;
    while (wide.size() < 250) wide += "\xC3\xA9";   // é
    wide += "x.bin";   // 255 bytes
    ASSERT_EQ(ascii.size(), 255u);
    ASSERT_EQ(wide.size(), 255u);
    Put(ascii, Image(10, 1));
    Put(wide, Image(20, 2));
    request.gridNames = {ascii, wide};
    std::sort(request.gridNames.begin(), request.gridNames.end());
    chooser.answer = program / "out.mbin";
    ASSERT_EQ(Merge(), 31);
    std::vector<TestFile> parsed;
    std::int32_t kind = -1;
    ASSERT_EQ(ParseMergedBin(ReadAll(program / "out.mbin"), kind, parsed), kMergedBinLoaded);
    ASSERT_EQ(parsed.size(), 2u);
    EXPECT_EQ(parsed[0].m_strFileName, request.gridNames[0]);
    EXPECT_EQ(parsed[1].m_strFileName, request.gridNames[1]);

    std::string longer;
    while (longer.size() < 260) longer += "\xE4\xB8\xAD";   // 中, three bytes
    // The loop stops at 87 characters, 261 bytes. A cut at 255 falls right after the 85th, so no
    // character is split. In the next case a cut at 255 would keep the first byte of the two-byte
    // character, so the name ends at 254.
    const std::string cut = config::MergedRecordName(longer);
    EXPECT_EQ(cut.size(), 255u);
    EXPECT_EQ(cut, longer.substr(0, 255));
    const std::string two = config::MergedRecordName(std::string(254, 'a') + "\xC3\xA9" + "zz");
    EXPECT_EQ(two, std::string(254, 'a')) << "é would be split";
}

TEST_F(Convert, RefusalsLeaveFilesAlone) {
    // A grid that differs from the folder: no dialog.
    PutThree();
    // The grid now has two names and the folder three images, so the merge stops before it asks
    // for a target.
    request.gridNames.pop_back();
    EXPECT_EQ(Merge(), 28);
    EXPECT_EQ(chooser.asked, 0);

    // Cancel writes nothing.
    request.gridNames.push_back(names[2]);
    const auto before = Listing(folder);
    EXPECT_EQ(Merge(), 0);
    EXPECT_EQ(chooser.asked, 1);
    EXPECT_EQ(Listing(folder), before);

    // A folder without images: the file already there stays as it was.
    fs::remove_all(folder);
    fs::create_directories(folder);
    // An existing merged file does not count as an image, so the merge still finds nothing to do,
    // and the refusal comes before the target is opened for writing.
    Put("MergeBin.mbin", Bytes{1, 2, 3});
    request.gridNames.clear();
    chooser.answer = folder / "MergeBin.mbin";
    EXPECT_EQ(Merge(), 30);
    EXPECT_EQ(ReadAll(folder / "MergeBin.mbin"), (Bytes{1, 2, 3}));

    // A file that cannot be written.
    Put("a.bin", Image(100, 3));
    request.gridNames = {"a.bin"};
    // The parent folder is missing; the merge reports the failed write and does not create the
    // folder.
    chooser.answer = program / "missing" / "x.mbin";
    EXPECT_EQ(Merge(), 29);
    EXPECT_FALSE(fs::exists(program / "missing"));
}

TEST_F(Convert, DeleteOthersOnlyInTheFolder) {
    PutThree();
    Put("old.ebin", Image(50, 4));
    Put("notes.txt", Image(5, 5));
    Put("readme.bin.txt", Image(5, 6));
    request.deleteOthers = true;

    // Saved elsewhere: nothing goes.
    const auto before = Listing(folder);
    chooser.answer = program / "elsewhere.mbin";
    EXPECT_EQ(Merge(), 31);
    EXPECT_EQ(Listing(folder), before);
    EXPECT_EQ(reloads, 0);

    chooser.answer = folder / "MergeBin.mbin";
    EXPECT_EQ(Merge(), 31);
    // The three sources and old.ebin go. The last extension counts, so readme.bin.txt stays, and
    // so does the file just merged. The reload runs once for the whole clean-up, not once per
    // file.
    EXPECT_EQ(Listing(folder), (std::vector<std::string>{"MergeBin.mbin", "notes.txt", "readme.bin.txt"}));
    EXPECT_EQ(reloads, 1);
}

TEST_F(Convert, EbinRunReportsWhatItConverted) {
    PutThree();
    Put("notes.txt", Image(5, 5));
    config::ConfigModel model;
    Reporter page;
    // The 0 asks for one .ebin per image, the 1 further down for the merge. The model's grid is
    // still empty here, yet three files are converted: this path works from the folder.
    config::OnBnClickedConvert(model, program, 0, false, chooser, page);
    EXPECT_EQ(page.messages, (std::vector<std::pair<int, std::string>>{{196, "3"}}));
    EXPECT_EQ(chooser.asked, 0);
    std::vector<TestFile> loaded;
    LoadEbinFiles(folder, loaded);
    ASSERT_EQ(loaded.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(loaded[i].m_strFileName, names[i].substr(0, names[i].size() - 4) + ".ebin");
        EXPECT_EQ(*loaded[i].m_pData, Image(1000 * (i + 1), static_cast<unsigned>(i)));
    }

    // A container that cannot be written is named, the others still made.
    for (const std::string& ebin : {"app_a.ebin", "app_b.ebin", "app_c.ebin"}) fs::remove(folder / ebin);
    // A folder with the container's name makes the write fail for that image even when the tests
    // run as root, where permission bits would not.
    fs::create_directories(folder / "app_b.ebin");
    page.messages.clear();
    config::OnBnClickedConvert(model, program, 0, false, chooser, page);
    EXPECT_EQ(page.messages, (std::vector<std::pair<int, std::string>>{{196, "2"}, {197, "app_b.bin"}}));
    EXPECT_TRUE(fs::is_regular_file(folder / "app_c.ebin"));
    fs::remove(folder / "app_b.ebin");

    // The merge through the page takes the grid and the boot row from the model.
    for (const std::string& name : names) model.CustomFirmware().push_back({name, {}});
    model.SetNumber("LocalCustomBoot", 1);
    fs::remove(folder / "app_a.ebin");
    chooser.answer = program / "page.mbin";
    config::OnBnClickedConvert(model, program, 1, false, chooser, page);
    // Messages of the earlier run are still in the list, so the last one is checked.
    EXPECT_EQ(page.messages.back().first, 31);
    EXPECT_EQ(ReadAll(program / "page.mbin").at(0), 1);
}

} // namespace
