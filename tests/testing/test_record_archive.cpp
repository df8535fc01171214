// Record folders of a device and their archives: what SaveType keeps, the
// folder's place and files, and archives that succeed or fail.
#include <gtest/gtest.h>

#include "LogerDevices.h"
#include "LogerTestSupport.h"

namespace loger_test {
namespace {

const std::string kUserArea = std::string("\x01\x00\x02\x00\xAB\xCD", 6);
const std::string kRomArea = std::string("\x10\x00\x01\x00\x00", 5);

class RecordFolder : public LogerFixture {
protected:
    fs::path DeviceFolder(const std::string& address = "AA-BB-CC-DD-EE-01") const {
        return settings_.dataDir / "MTDB" / kDate / "ORDER_1_Jig01_Port02" / address;
    }
    fs::path Record() const { return DeviceFolder() / "20260304-102001"; }

    // A device with USER data written and read back, ROM data written only.
    std::unique_ptr<ELoger> DeviceWithNvds(bool passed) {
        auto loger = MakeLoger();
        RegisterGroups(*loger);
        SetDevice(*loger, 1, passed);
        loger->SetValue("USER_Parameters:WriteNVDS", ResultValue::Text(kUserArea + std::string(2042, '\0')));
        loger->SetValue("USER_Parameters:WriteNVDSLen", ResultValue::Decimal(6));
        loger->SetValue("ROM_Parameters:WriteNVDS", ResultValue::Text(kRomArea));
        loger->SetValue("ROM_Parameters:WriteNVDSLen", ResultValue::Decimal(5));
        loger->SetValue("USER_Parameters:ReadBackNVDS", ResultValue::Text(kUserArea));
        loger->SetValue("USER_Parameters:ReadBackNVDSLen", ResultValue::Decimal(6));
        return loger;
    }

    // As the sequence ends a station: the row, then the archive for 3 and 4.
    void RecordStation(ELoger& loger) {
        loger.BuildCsvRow("MT");
        if (settings_.saveType == 3 || settings_.saveType == 4)
            loger.ZipRecord("MT");
    }

    fs::path Archive() const { return DeviceFolder() / "20260304-102001.zip"; }
};

TEST_F(RecordFolder, SaveTypeDecidesFolderAndArchive) {
    struct Case {
        int saveType;
        bool passed, folder, archive;
    };
    const Case cases[] = {
        {0, true, false, false}, {0, false, false, false}, {1, true, true, false},  {1, false, true, false},
        {2, true, false, false}, {2, false, true, false},  {3, true, false, true},  {3, false, false, true},
        {4, true, false, false}, {4, false, false, true},  {7, true, true, false},  {7, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "SaveType " << c.saveType << (c.passed ? " pass" : " fail"));
        fs::remove_all(settings_.dataDir);
        settings_.saveType = c.saveType;
        RecordStation(*DeviceWithNvds(c.passed));
        EXPECT_EQ(fs::exists(Record()), c.folder);
        EXPECT_EQ(fs::exists(Archive()), c.archive);
    }
}

TEST_F(RecordFolder, FilesHoldEachAreaWithItsHeaderLine) {
    settings_.saveType = 1;
    RecordStation(*DeviceWithNvds(true));
    EXPECT_EQ(ReadText(Record() / "WriteNVDS.bin"),
              "USER_Parameters\t\n" + kUserArea + "ROM_Parameters\t\n" + kRomArea);
    EXPECT_EQ(ReadText(Record() / "ReadBackNVDS.bin"), "USER_Parameters\t\n" + kUserArea);
    EXPECT_EQ(fs::file_size(Record() / "ReadBackNVDS.bin"), 17u + 6u);
}

TEST_F(RecordFolder, AreaLengthIsBoundedByTheDataAndTheBuffer) {
    struct Case {
        const char* name;
        std::string data;
        std::optional<int> length;
        std::size_t written;
    };
    const Case cases[] = {
        {"length missing", "abc", std::nullopt, 0},
        {"negative length", "abc", -4, 0},
        {"length beyond the data", "abc", 100, 3},
        {"length beyond the buffer", std::string(3000, 'x'), 3000, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResultValueMap values;
        values["SDK_Parameters:WriteNVDS"] = ResultValue::Text(c.data);
        if (c.length)
            values["SDK_Parameters:WriteNVDSLen"] = ResultValue::Decimal(*c.length);
        EXPECT_EQ(RecordFileContent(values, kWriteNvdsFile), "SDK_Parameters\t\n" + c.data.substr(0, c.written));
    }
}

TEST_F(RecordFolder, EarlierLongerFileIsReplacedFromItsStart) {
    settings_.saveType = 1;
    WriteText(Record() / "ReadBackNVDS.bin", std::string(500, 'Z'));
    RecordStation(*DeviceWithNvds(true));
    EXPECT_EQ(ReadText(Record() / "ReadBackNVDS.bin"), "USER_Parameters\t\n" + kUserArea);
}

TEST_F(RecordFolder, OutsideNamesStayOneLevelBelowTheDataFolder) {
    struct Case {
        std::string address, startTime;
        std::string expected;   // relative to the stem folder; empty: no folder
    };
    const Case cases[] = {
        {"AA:BB:CC:DD:EE:FF", "20260304-102001", "AA-BB-CC-DD-EE-FF/20260304-102001"},
        {"../../../evil", "..", ".._.._.._evil/__"},
        {"a/b\\c", "t:1", "a_b_c/t-1"},
        {"", "20260304-102001", ""},
        {"AA:BB:CC:DD:EE:FF", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address + " " + c.startTime);
        ResultValueMap values;
        values["BdAddress"] = ResultValue::Text(c.address);
        values["StartTime"] = ResultValue::Text(c.startTime);
        const auto folder = RecordFolderFor("/D:/Data", "MT", kDate, "ORDER_1_Jig01_Port02", values);
        if (c.expected.empty()) {
            EXPECT_FALSE(folder.has_value());
            continue;
        }
        ASSERT_TRUE(folder.has_value());
        EXPECT_EQ(folder->recordFolder, fs::path("/D:/Data/MTDB") / kDate / "ORDER_1_Jig01_Port02" / c.expected);
    }
}

class RecordArchive : public RecordFolder {};

TEST_F(RecordArchive, OnlyTheArchiveRemainsAndItReadsBack) {
    settings_.saveType = 3;
    auto loger = DeviceWithNvds(true);
    loger->BuildCsvRow("MT");
    const fs::path expected = root_ / "expected";
    fs::copy(Record(), expected);
    ASSERT_TRUE(loger->ZipRecord("MT"));

    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(DeviceFolder()))
        left.push_back(entry.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"20260304-102001.zip"});
    EXPECT_TRUE(Readback({"zip", Archive().string(), "ReadBackNVDS.bin=" + (expected / "ReadBackNVDS.bin").string(),
                          "WriteNVDS.bin=" + (expected / "WriteNVDS.bin").string()}));
    EXPECT_EQ(std::system(("unzip -tq '" + Archive().string() + "' > /dev/null").c_str()), 0);
}

TEST_F(RecordArchive, NestedFoldersUseSlashesInEntryNames) {
    const fs::path folder = root_ / "tree";
    WriteText(folder / "top.bin", "top");
    WriteText(folder / "sub" / "inner" / "deep.bin", "deep");
    auto writer = MakeMinizipWriter();
    ASSERT_EQ(ZipFolder(folder, "tree.zip", root_ / "out", *writer), 0);
    EXPECT_TRUE(Readback({"zip", (root_ / "out" / "tree.zip").string(), "sub/=", "sub/inner/=",
                          "sub/inner/deep.bin=" + (folder / "sub" / "inner" / "deep.bin").string(),
                          "top.bin=" + (folder / "top.bin").string()}));
    EXPECT_FALSE(fs::exists(root_ / "out" / "tree.zip.part"));
}

TEST_F(RecordArchive, FailedArchiveKeepsTheRecordFolder) {
    for (ZipStep step : {ZipStep::Open, ZipStep::AddFile, ZipStep::Close}) {
        SCOPED_TRACE(static_cast<int>(step));
        fs::remove_all(settings_.dataDir);
        settings_.saveType = 3;
        zipFailure_ = step;
        auto loger = DeviceWithNvds(true);
        loger->BuildCsvRow("MT");
        const std::string written = ReadText(Record() / "WriteNVDS.bin");

        EXPECT_FALSE(loger->ZipRecord("MT"));
        EXPECT_EQ(ReadText(Record() / "WriteNVDS.bin"), written);
        EXPECT_TRUE(fs::exists(Record() / "ReadBackNVDS.bin"));
        EXPECT_FALSE(fs::exists(Archive()));
        EXPECT_FALSE(fs::exists(Archive().string() + ".part"));
    }
}

TEST_F(RecordArchive, DeviceWithoutAddressGetsNeitherFolderNorArchive) {
    settings_.saveType = 3;
    auto loger = DeviceWithNvds(true);
    loger->SetValue("BdAddress", ResultValue::Text(""));
    RecordStation(*loger);
    EXPECT_FALSE(fs::exists(settings_.dataDir));
}

} // namespace
} // namespace loger_test
