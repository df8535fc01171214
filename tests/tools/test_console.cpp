// The program's stdin commands against boards on pseudo-terminals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <mutex>

#include "tools/dmwsim/Console.h"

namespace dmwsim {
namespace {

namespace fs = std::filesystem;

class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(boards.Start(2, &error)) << error;
        Take();
    }

    void TearDown() override { fs::remove_all(root); }

    void Record(const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    }

    std::vector<std::string> Take() {
        std::lock_guard lock(mutex);
        return std::exchange(lines, {});
    }

    fs::path root = fs::temp_directory_path() / ("dmwsim-console-" + std::to_string(getpid()));
    std::mutex mutex;
    std::vector<std::string> lines;
    PtyBoards boards{root, [this](const std::string& line) { Record(line); }};
    Console console{boards, [this](const std::string& line) { Record(line); }};
};

TEST_F(ConsoleTest, FaultCommandSetsAndClearsTheBoardsFault) {
    EXPECT_TRUE(console.Execute("fault 1 0x0029 kth 3"));
    auto faults = boards.Board(1)->Faults();
    ASSERT_EQ(faults.count(0x0029), 1u);
    EXPECT_EQ(faults[0x0029].kind, FaultKind::AnswerOnKth);
    EXPECT_EQ(faults[0x0029].arg, 3);
    EXPECT_EQ(Take(), std::vector<std::string>{"fault 1 0x0029 kth 3"});

    EXPECT_TRUE(console.Execute("fault 1 41 none"));
    EXPECT_TRUE(boards.Board(1)->Faults().empty());
    EXPECT_TRUE(boards.Board(0)->Faults().empty());
}

TEST_F(ConsoleTest, FaultAfterSparesTheFirstRequests) {
    EXPECT_TRUE(console.Execute("fault 0 0x0024 delay 5000 after 3"));
    auto faults = boards.Board(0)->Faults();
    ASSERT_EQ(faults.count(0x0024), 1u);
    EXPECT_EQ(faults[0x0024].kind, FaultKind::Delay);
    EXPECT_EQ(faults[0x0024].arg, 5000);
    EXPECT_EQ(faults[0x0024].spare, 3);
    EXPECT_EQ(Take(), std::vector<std::string>{"fault 0 0x0024 delay 5000 after 3"});
    EXPECT_TRUE(console.Execute("fault 0 0x0023 silence after 1"));
    EXPECT_EQ(boards.Board(0)->Faults()[0x0023].spare, 1);
    Take();
    for (const char* bad : {"fault 0 0x0023 silence after", "fault 0 0x0023 silence after x",
                            "fault 0 0x0023 silence 1 2"}) {
        EXPECT_TRUE(console.Execute(bad));
        const auto out = Take();
        ASSERT_EQ(out.size(), 1u) << bad;
        EXPECT_EQ(out[0].rfind("error:", 0), 0u) << bad;
    }
}

TEST_F(ConsoleTest, StoreCommandListsTheItemsKept) {
    boards.Board(1)->WithChip([](ChipState& chip) {
        chip.hx.stored.push_back(StoredItem{true, 0x2000, {1, 2, 3, 4}});
        chip.hx.stored.push_back(StoredItem{false, 0x01002000, {5}});
    });
    EXPECT_TRUE(console.Execute("store 1"));
    EXPECT_EQ(Take(), (std::vector<std::string>{"store 1 2 items", "  store 0x00002000 4 bytes sum 0x0000000A",
                                                "  flash 0x01002000 1 bytes sum 0x00000005",
                                                "  block: bad magic 0xFFFFFFFF, nothing decoded"}));
    EXPECT_TRUE(console.Execute("store 7"));
    EXPECT_EQ(Take(), std::vector<std::string>{"error: no port 7"});
}

TEST_F(ConsoleTest, LogCommandFillsTheBoardsLogArea) {
    EXPECT_TRUE(console.Execute("log 1 3"));
    EXPECT_EQ(Take(), std::vector<std::string>{"log 1 3 records"});
    const auto area = boards.Board(1)->WithChip(
        [](ChipState& chip) { return chip.hx.store.Read(kBoardLogAddress, 4 * kBoardLogRecordSize); });
    EXPECT_NE(area[2 * kBoardLogRecordSize], 0xFF);
    EXPECT_EQ(area[3 * kBoardLogRecordSize], 0xFF);

    console.Execute("log 1 1366");
    console.Execute("log 9 1");
    const auto errors = Take();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0].rfind("error: bad record count", 0), 0u) << errors[0];
    EXPECT_EQ(errors[1], "error: no port 9");
}

TEST_F(ConsoleTest, UnplugAndPlugReportOneLineEach) {
    console.Execute("unplug 1");
    EXPECT_FALSE(boards.IsPlugged(1));
    EXPECT_EQ(Take(), std::vector<std::string>{"unplugged 1"});
    console.Execute("plug 1");
    EXPECT_TRUE(boards.IsPlugged(1));
    const auto lines = Take();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("plugged 1 " + (root / "dev/ttyUSB1").string() + " /dev/pts/", 0), 0u);
}

TEST_F(ConsoleTest, StatusGivesOneLinePerBoard) {
    console.Execute("fault 0 0x0001 silence");
    Take();
    console.Execute("status");
    const auto lines = Take();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find("port 0 plugged"), std::string::npos);
    EXPECT_NE(lines[0].find("faults 0x0001:silence"), std::string::npos);
    EXPECT_NE(lines[1].find("faults none"), std::string::npos);
}

TEST_F(ConsoleTest, QuitEndsAndBlankLinesAreIgnored) {
    EXPECT_TRUE(console.Execute("   "));
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(console.Execute("quit"));
}

TEST_F(ConsoleTest, BadCommandsGetAnErrorLineAndChangeNothing) {
    for (const char* line : {"fault 0 0x0029 sometimes", "fault 9 0x0029 silence", "fault 0 zz silence",
                             "fault 0 0x10000 silence", "fault 0 0x29 delay x", "plug 7", "plug 0", "unplug -1",
                             "jump", "status now"}) {
        console.Execute(line);
        const auto lines = Take();
        ASSERT_EQ(lines.size(), 1u) << line;
        EXPECT_EQ(lines[0].rfind("error: ", 0), 0u) << line;
    }
    EXPECT_TRUE(boards.Board(0)->Faults().empty());
    EXPECT_TRUE(boards.IsPlugged(0));
}

TEST(ParseNumber, DecimalAndHexadecimal) {
    EXPECT_EQ(ParseNumber("41"), 41);
    EXPECT_EQ(ParseNumber("0x0029"), 0x29);
    EXPECT_EQ(ParseNumber("0X2a"), 0x2A);
    EXPECT_FALSE(ParseNumber(""));
    EXPECT_FALSE(ParseNumber("0x"));
    EXPECT_FALSE(ParseNumber("12a"));
    EXPECT_FALSE(ParseNumber("-3"));
}

} // namespace
} // namespace dmwsim
