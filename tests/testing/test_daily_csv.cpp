// Daily result table: header block and rows, file names, damaged tables,
// cells that hold separators, unwritable tables and the pre-run check.
#include <gtest/gtest.h>

#include "LogerDevices.h"
#include "LogerTestSupport.h"
#include "testing/DailyTable.h"

namespace loger_test {
namespace {

class DailyCsv : public LogerFixture {};

TEST_F(DailyCsv, FirstAndSecondDeviceMatchTheGoldenTable) {
    auto loger = MakeLoger();
    RegisterGroups(*loger);
    SetDevice(*loger, 1, true);
    ASSERT_TRUE(loger->BuildCsvRow("MT"));
    SetDevice(*loger, 2, false);
    ASSERT_TRUE(loger->BuildCsvRow("MT"));

    const fs::path table = loger->DailyCsvPath();
    const fs::path golden = fs::path(ZENTA_TEST_SOURCE_DIR) / "golden" / "daily_two_devices.csv";
    if (std::getenv("ZENTA_UPDATE_GOLDEN"))   // after a deliberate change of the table
        fs::copy_file(table, golden, fs::copy_options::overwrite_existing);
    EXPECT_EQ(ReadText(table), ReadText(golden));
    // 11 ORDER keys and 31 device keys, each cell followed by ",".
    EXPECT_TRUE(Readback({"csv", table.string(), "12", "12", "0", "32", "32", "32"}));
    EXPECT_TRUE(messages_.empty());
}

TEST_F(DailyCsv, FileNameFollowsStationOrderPortAndAdapter) {
    struct Case {
        std::string stationId, order, adapter, expected;
    };
    const Case cases[] = {
        {"ST1", "ORDER_1.xml", "001122AABBCC", "ST1_ORDER_1_Jig01_Port02_001122AABBCC_20260304.csv"},
        {"", "ORDER_1", "", "ORDER_1_Jig01_Port02_20260304.csv"},
        {"", "a.b.c", "001122AABBCC", "a_Jig01_Port02_001122AABBCC_20260304.csv"},
        {"../up", "x/y\\z", "", ".._up_x_y_z_Jig01_Port02_20260304.csv"},
        {"..", "..", "", "____Jig01_Port02_20260304.csv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        settings_.stationId = c.stationId;
        adapter_ = c.adapter;
        auto loger = MakeLoger(c.order);
        EXPECT_EQ(loger->DailyCsvPath(), settings_.logDir / "Log" / c.expected);
    }
}

TEST_F(DailyCsv, RowAfterACutShortLineStartsOnItsOwnLine) {
    struct Case {
        const char* name;
        std::string before, after;
    };
    const std::string lf = "\n\n\nA,B,\n";
    const std::string crlf = "\r\n\r\n\r\nA,B,\r\n";
    const Case cases[] = {
        {"complete LF table", lf + "1,2,\n", lf + "1,2,\n3,4,\n"},
        {"cut LF table", lf + "1,2", lf + "1,2\n3,4,\n"},
        {"cut CR LF table", crlf + "1,2", crlf + "1,2\r\n3,4,\r\n"},
        {"cut between CR and LF", crlf + "1,2\r", crlf + "1,2\r\n3,4,\r\n"},
        {"empty file gets the header", "", lf + "3,4,\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto loger = MakeLoger();
        loger->AddGroup("MT", {"A", "B"});
        WriteText(loger->DailyCsvPath(), c.before);
        loger->SetValue("A", ResultValue::Decimal(3));
        loger->SetValue("B", ResultValue::Decimal(4));
        ASSERT_TRUE(loger->BuildCsvRow("MT"));
        EXPECT_EQ(ReadText(loger->DailyCsvPath()), c.after);
    }
}

TEST_F(DailyCsv, SeparatorsInsideCellsCannotShiftColumns) {
    auto loger = MakeLoger();
    loger->AddGroup("ORDER", {"OrderName"});
    loger->AddGroup("MT", {"A", "B", "C"});
    loger->SetValue("OrderName", ResultValue::Text("x,y\nz"));
    loger->SetValue("A", ResultValue::Text("a,b\nc\r\nd"));
    loger->SetValue("C", ResultValue::Text("last"));
    ASSERT_TRUE(loger->BuildCsvRow("MT"));

    EXPECT_EQ(ReadText(loger->DailyCsvPath()), "OrderName,\nx;y z,\n\nA,B,C,\na;b c  d,,last,\n");
    EXPECT_TRUE(Readback({"csv", loger->DailyCsvPath().string(), "2", "2", "0", "4", "4"}));
}

TEST_F(DailyCsv, UnregisteredGroupWritesNoTable) {
    auto loger = MakeLoger();
    RegisterGroups(*loger);
    SetDevice(*loger, 1, true);
    EXPECT_FALSE(loger->BuildCsvRow("SMT"));
    EXPECT_FALSE(fs::exists(loger->DailyCsvPath()));
}

TEST_F(DailyCsv, TableThatCannotOpenWarnsTheHostAndKeepsTheRecord) {
    settings_.saveType = 1;
    auto loger = MakeLoger();
    RegisterGroups(*loger);
    SetDevice(*loger, 1, true);
    fs::create_directories(loger->DailyCsvPath());   // a folder where the table belongs

    EXPECT_FALSE(loger->BuildCsvRow("MT"));
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].key, 0);
    EXPECT_EQ(messages_[0].value, 0);
    EXPECT_EQ(messages_[0].message, 1026u);
    EXPECT_EQ(messages_[0].data, 0);
    EXPECT_EQ(messages_[0].code, 9);
    const fs::path record = settings_.dataDir / "MTDB" / kDate / "ORDER_1_Jig01_Port02" / "AA-BB-CC-DD-EE-01" /
                            "20260304-102001";
    EXPECT_TRUE(fs::exists(record / "WriteNVDS.bin"));
}

TEST_F(DailyCsv, PrepareReportsWhenTheTableOfTheNextRowCannotBeWritten) {
    struct Case {
        const char* name;
        void (*arrange)(const fs::path& logDir, const fs::path& table);
        bool unusable;
    };
    const Case cases[] = {
        {"fresh folder", [](const fs::path&, const fs::path&) {}, false},
        {"existing table", [](const fs::path&, const fs::path& t) { WriteText(t, "x\n"); }, false},
        {"log folder is a file", [](const fs::path& d, const fs::path&) { WriteText(d, "x"); }, true},
        {"table is a folder", [](const fs::path&, const fs::path& t) { fs::create_directories(t); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(settings_.logDir);
        auto loger = MakeLoger();
        c.arrange(settings_.logDir, loger->DailyCsvPath());
        EXPECT_EQ(loger->PrepareDailyCsv(), c.unusable);
        if (!c.unusable) {
            EXPECT_TRUE(fs::is_directory(settings_.logDir / "Log"));
        }
    }
}

class ResultText : public LogerFixture {};

TEST_F(ResultText, AppendsOnlyKeysNotYetInTheText) {
    auto loger = MakeLoger();
    loger->AddGroup("MT", {"ChipUID", "BdAddress", "Result", "Error", "TestFwLoadAddr", "XO_Offset", "RSSI"});
    loger->SetValue("ChipUID", ResultValue::Text("UID1"));
    loger->SetValue("BdAddress", ResultValue::Text("AA:BB:CC:DD:EE:FF"));
    loger->SetValue("Result", ResultValue::Pass(true));
    loger->SetValue("Error", ResultValue::Text("0x00"));
    loger->SetValue("TestFwLoadAddr", ResultValue::Hex(26));
    loger->SetValue("XO_Offset", ResultValue::Float(1.5f));

    std::string text = "BdAddress=AA:BB:CC:DD:EE:FF| Error =0x00";
    loger->GetResultText("MT", text);
    EXPECT_EQ(text, "BdAddress=AA:BB:CC:DD:EE:FF| Error =0x00|ChipUID=UID1|TestFwLoadAddr=0X001A|XO_Offset=1.500\n");

    std::string untouched = "x=1";
    loger->GetResultText("SMT", untouched);
    EXPECT_EQ(untouched, "x=1");
}

} // namespace
} // namespace loger_test
