// The program's stdin commands against boards on pseudo-terminals.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <mutex>

#include <fmt/format.h>

#include <algorithm>
#include <functional>

#include "tools/dmwsim/Console.h"
#include "tools/dmwsim/StoreDecoder.h"

namespace dmwsim {
namespace {

namespace fs = std::filesystem;

// Boards and console report into the same list, so a test sees the lines of both in the order they
// came.
class ConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(boards.Start(2, &error)) << error;
        // Drops the lines reported while the boards started, so each test begins with an empty
        // list.
        Take();
    }

    void TearDown() override { fs::remove_all(root); }

    void Record(const std::string& line) {
        std::lock_guard lock(mutex);
        lines.push_back(line);
    }

    // Returns the lines since the last call and leaves the list empty. Tests also call it just to
    // discard output they do not check.
    std::vector<std::string> Take() {
        std::lock_guard lock(mutex);
        return std::exchange(lines, {});
    }

    fs::path root = fs::temp_directory_path() / ("dmwsim-console-" + std::to_string(getpid()));
    // The mutex and the list are declared before boards and console, whose callbacks use them.
    // Members are destroyed in reverse order, so a line reported during destruction still finds
    // both alive.
    std::mutex mutex;
    std::vector<std::string> lines;
    PtyBoards boards{root, [this](const std::string& line) { Record(line); }};
    Console console{boards, [this](const std::string& line) { Record(line); }};
};

TEST_F(ConsoleTest, FaultCommandSetsAndClearsTheBoardsFault) {
    EXPECT_TRUE(console.Execute("fault 1 0x0029 kth 3"));
    auto faults = boards.Board(1)->Faults();
    // Has to be an ASSERT: operator[] below would insert an empty fault for a missing command and
    // hide the real failure.
    ASSERT_EQ(faults.count(0x0029), 1u);
    EXPECT_EQ(faults[0x0029].kind, FaultKind::AnswerOnKth);
    EXPECT_EQ(faults[0x0029].arg, 3);
    EXPECT_EQ(Take(), std::vector<std::string>{"fault 1 0x0029 kth 3"});

    // Decimal 41 is 0x0029, so this addresses the fault set above. "none" removes the entry
    // instead of storing a fault of kind None.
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
    // In turn: "after" without a count, a count that is no number, and a surplus word.
    for (const char* bad : {"fault 0 0x0023 silence after", "fault 0 0x0023 silence after x",
                            "fault 0 0x0023 silence 1 2"}) {
        // Execute returns true for a rejected command as well; false is the signal to end the
        // program.
        EXPECT_TRUE(console.Execute(bad));
        const auto out = Take();
        ASSERT_EQ(out.size(), 1u) << bad;
        EXPECT_EQ(out[0].rfind("error:", 0), 0u) << bad;
    }
}

TEST_F(ConsoleTest, StoreCommandListsTheItemsKept) {
    boards.Board(1)->WithChip([](ChipState& chip) {
        // The flag chooses the word in the listing: true gives "store", false gives "flash". The
        // sum adds up the bytes, so 1 + 2 + 3 + 4 shows as 0x0000000A.
        chip.hx.stored.push_back(StoredItem{true, 0x2000, {1, 2, 3, 4}});
        chip.hx.stored.push_back(StoredItem{false, 0x01002000, {5}});
    });
    EXPECT_TRUE(console.Execute("store 1"));
    // The kept items are listed whether or not the memories decode. The flash holds no block here,
    // so its erased bytes read as magic 0xFFFFFFFF.
    EXPECT_EQ(Take(), (std::vector<std::string>{"store 1 2 items", "  store 0x00002000 4 bytes sum 0x0000000A",
                                                "  flash 0x01002000 1 bytes sum 0x00000005",
                                                "  block: bad magic 0xFFFFFFFF, nothing decoded"}));
    EXPECT_TRUE(console.Execute("store 7"));
    EXPECT_EQ(Take(), std::vector<std::string>{"error: no port 7"});
}

// A board's memories as a download leaves them: the block in its flash, a
// test firmware word-swapped and a BD list as it stands in its store.
struct SmallConfiguration {
    static constexpr std::uint32_t kFwStore = 0x2000, kBdStore = 0x4000;
    std::vector<std::uint8_t> fw, bd{1, 2, 3, 4, 5, 6}, block = std::vector<std::uint8_t>(config::kConfigBlockSize, 0);
    std::uint32_t checksum = 0;   // of the other 1020 bytes

    SmallConfiguration() {
        namespace blk = config::blk;
        // Deliberately not a multiple of four, so the stored copy gets padding that decoding has
        // to leave out again.
        fw.resize(1001);
        for (std::size_t i = 0; i < fw.size(); ++i) fw[i] = static_cast<std::uint8_t>(i * 5 + 3);
        // The mark is set before the sum below is taken, since the sum covers it.
        fw[fw.size() - 48] = 'L';
        fw[fw.size() - 47] = 'V';
        auto put = [&](std::size_t at, std::uint32_t v) {
            for (int i = 0; i < 4; ++i) block[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        };
        put(blk::kMagic, config::kConfigBlockMagic);
        put(blk::kTestFwSum, Sum(fw));
        put(blk::kTestFwStore, kFwStore);
        // Copies 40 bytes, from 48 before the end to 8 before it. The decoder looks for an image
        // that has this trailer and the sum above.
        std::copy(fw.end() - 48, fw.end() - 8, block.begin() + blk::kTestFwTrailer);
        block[blk::kBdSource] = 1;
        put(blk::kBdListStore, kBdStore);
        put(blk::kBdListSize, static_cast<std::uint32_t>(bd.size()));
        // Taken while the checksum field is still zero, so the field does not count itself. Any
        // field put after this line would make the checksum wrong.
        checksum = Sum(block);
        put(blk::kChecksum, checksum);
    }
    static std::uint32_t Sum(const std::vector<std::uint8_t>& bytes) {
        std::uint32_t sum = 0;
        for (auto b : bytes) sum += b;
        return sum;
    }
    // Changes the block in the board's flash and gives it a checksum to match.
    static void Rewrite(ChipState& chip, std::size_t at, std::uint32_t value) {
        // Works on a copy in a fixed order: patch the value, zero the checksum field, sum, then
        // store the new sum. Without the zeroing, the old checksum's bytes would be counted in.
        auto block = chip.flash.Read(config::kBoardBlockAddress, config::kConfigBlockSize);
        for (int i = 0; i < 4; ++i) block[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
        std::fill_n(block.begin() + config::blk::kChecksum, 4, std::uint8_t{0});
        const std::uint32_t sum = Sum(block);
        for (int i = 0; i < 4; ++i) block[config::blk::kChecksum + i] = static_cast<std::uint8_t>(sum >> (8 * i));
        chip.flash.Write(config::kBoardBlockAddress, block);
    }
    void WriteTo(ChipState& chip) const {
        chip.flash.Write(config::kBoardBlockAddress, block);
        std::vector<std::uint8_t> swapped(fw);
        // Rounds up to whole words, as the swap below works on four bytes at a time: 1001 becomes
        // 1004.
        swapped.resize((swapped.size() + 3) & ~std::size_t{3}, 0);
        // Reverses each word: the first four bytes 3, 8, 13, 18 are stored as 18, 13, 8, 3.
        for (std::size_t at = 0; at < swapped.size(); at += 4) std::reverse(swapped.begin() + at, swapped.begin() + at + 4);
        chip.hx.store.Write(kFwStore, swapped);
        std::vector<std::uint8_t> padded(bd);
        // The six bytes are padded to eight but not swapped. The size in the block stays 6, which
        // keeps the padding out of the decoded list.
        padded.resize(8, 0);
        chip.hx.store.Write(kBdStore, padded);
    }
};

TEST_F(ConsoleTest, StoreCommandDecodesTheConfiguration) {
    const SmallConfiguration config;
    const std::string sum = fmt::format("0x{:08X}", SmallConfiguration::Sum(config.fw));
    const std::string checksum = fmt::format("0x{:08X}", config.checksum);
    struct Case {
        const char* name;
        // Runs on a good configuration just written to the board, so each case differs from "good"
        // only by its own change.
        std::function<void(ChipState&)> spoil;
        std::vector<std::string> decoded;
    } cases[] = {
        {"good", [](ChipState&) {},
         {"  block: magic ok, checksum " + checksum + " ok, 2 items",
          "  test firmware at 0x00002000: 1001 bytes sum " + sum + " ok", "  bd list at 0x00004000: 6 bytes ok"}},
        {"magic", [](ChipState& chip) { chip.flash.Write(config::kBoardBlockAddress, std::vector<std::uint8_t>{'Y'}); },
         {"  block: bad magic 0x4C564559, nothing decoded"}},
        {"checksum", [](ChipState& chip) { chip.flash.Write(config::kBoardBlockAddress + 600, std::vector<std::uint8_t>{7}); },
         {fmt::format("  block: bad checksum {}, the bytes sum to 0x{:08X}, nothing decoded", checksum,
                      config.checksum + 7)}},
        {"store byte", [](ChipState& chip) { chip.hx.store.Write(0x2010, std::vector<std::uint8_t>{0}); },
         {"  block: magic ok, checksum " + checksum + " ok, 2 items",
          "  test firmware at 0x00002000: 0 bytes sum " + sum + " FAILED: no image with the block's trailer and sum",
          "  bd list at 0x00004000: 6 bytes ok"}},
        {"size beyond the store",
         [](ChipState& chip) { SmallConfiguration::Rewrite(chip, config::blk::kBdListSize, 0xFFFFFFFF); },
         {fmt::format("  block: magic ok, checksum 0x{:08X} ok, 2 items", config.checksum + 4 * 0xFF - 6),
          "  test firmware at 0x00002000: 1001 bytes sum " + sum + " ok",
          "  bd list at 0x00004000: 0 bytes FAILED: beyond the store"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boards.Board(1)->WithChip([&](ChipState& chip) {
            // Writing everything anew also undoes the previous case's change, so the order of the
            // cases does not matter.
            config.WriteTo(chip);
            c.spoil(chip);
        });
        EXPECT_TRUE(console.Execute("store 1"));
        // Zero items, because WriteTo fills the memories directly and adds nothing to the list of
        // kept items.
        std::vector<std::string> expected{"store 1 0 items"};
        expected.insert(expected.end(), c.decoded.begin(), c.decoded.end());
        EXPECT_EQ(Take(), expected);
    }
    // The decoded items in their files' own byte order.
    boards.Board(1)->WithChip([&](ChipState& chip) { config.WriteTo(chip); });
    const DecodedStore store = boards.Board(1)->WithChip([](ChipState& chip) { return DecodeStore(chip); });
    ASSERT_TRUE(store.Ok());
    // Equality here shows that the word swap was undone and the three padding bytes were dropped.
    EXPECT_EQ(store.Find("test firmware")->bytes, config.fw);
    EXPECT_EQ(store.Find("bd list")->bytes, config.bd);
}

TEST_F(ConsoleTest, LogCommandFillsTheBoardsLogArea) {
    EXPECT_TRUE(console.Execute("log 1 3"));
    EXPECT_EQ(Take(), std::vector<std::string>{"log 1 3 records"});
    // Reads one record more than was written: the third must be there and the fourth still erased,
    // shown by its first byte being 0xFF.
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
    // Only the start of the line is compared, because the number of the pseudo-terminal differs
    // from run to run.
    EXPECT_EQ(lines[0].rfind("plugged 1 " + (root / "dev/ttyUSB1").string() + " /dev/pts/", 0), 0u);
}

TEST_F(ConsoleTest, StatusGivesOneLinePerBoard) {
    console.Execute("fault 0 0x0001 silence");
    // Discards the line that confirms the fault, so only the status output is counted.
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
    // Among the less obvious ones, 0x10000 is one more than a 16-bit command can hold, "plug 0"
    // names a board that is already plugged, and "status now" has a word too many.
    for (const char* line : {"fault 0 0x0029 sometimes", "fault 9 0x0029 silence", "fault 0 zz silence",
                             "fault 0 0x10000 silence", "fault 0 0x29 delay x", "plug 7", "plug 0", "unplug -1",
                             "jump", "status now"}) {
        console.Execute(line);
        const auto lines = Take();
        ASSERT_EQ(lines.size(), 1u) << line;
        EXPECT_EQ(lines[0].rfind("error: ", 0), 0u) << line;
    }
    // The list holds four bad fault commands for board 0, and none of them may leave an entry.
    EXPECT_TRUE(boards.Board(0)->Faults().empty());
    EXPECT_TRUE(boards.IsPlugged(0));
}

TEST(ParseNumber, DecimalAndHexadecimal) {
    EXPECT_EQ(ParseNumber("41"), 41);
    EXPECT_EQ(ParseNumber("0x0029"), 0x29);
    EXPECT_EQ(ParseNumber("0X2a"), 0x2A);
    // Text without digits gives no value, and neither does a bare prefix. "12a" is refused as a
    // whole instead of being read as 12, and a sign is not accepted.
    EXPECT_FALSE(ParseNumber(""));
    EXPECT_FALSE(ParseNumber("0x"));
    EXPECT_FALSE(ParseNumber("12a"));
    EXPECT_FALSE(ParseNumber("-3"));
}

} // namespace
} // namespace dmwsim
