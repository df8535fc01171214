// Allocation results of both sources, one table per source. Every address
// handed out must already stand in rsc.ini when Alloc returns.
#include "BdTestSupport.h"

#include <string>
#include <vector>

namespace {

using bdaddr_test::BdFixture;
using bdaddr_test::Result;
using bdaddr_test::WriteText;

constexpr const char* kInvalid = BdAddressAllocator::kTextInvalid;
constexpr const char* kAboveEnd = BdAddressAllocator::kTextStartAboveEnd;
const Result kUsedUp{false, ""};

struct RangeCase {
    const char* name;
    const char* start;
    const char* end;
    const char* storedLast;  // FinalAddr already in rsc.ini, or null
    std::vector<Result> expected;
};

const RangeCase kRangeCases[] = {
    {"CountsThroughCarryUpToEnd", "00:11:22:33:44:FE", "00:11:22:33:45:00", nullptr,
     {{true, "00:11:22:33:44:FE"}, {true, "00:11:22:33:44:FF"}, {true, "00:11:22:33:45:00"}, kUsedUp, kUsedUp}},
    {"CarriesThroughTwoParts", "AA:BB:CC:00:00:00", "AA:BB:CC:01:00:00", "AA:BB:CC:00:FF:FF",
     {{true, "AA:BB:CC:01:00:00"}, kUsedUp}},
    {"CarriesIntoUpperParts", "00:00:00:FF:FF:FF", "00:00:01:00:00:00", nullptr,
     {{true, "00:00:00:FF:FF:FF"}, {true, "00:00:01:00:00:00"}, kUsedUp}},
    {"OneDigitStartGivenAsWritten", "A:B:C:D:E:F", "0A:0B:0C:0D:0E:FF", nullptr,
     {{true, "A:B:C:D:E:F"}, {true, "A:B:C:D:E:10"}}},
    {"PartsNotReachedByCarryKeepTheirText", "aa:bb:cc:dd:ee:fe", "AA:BB:CC:DD:EF:00", nullptr,
     {{true, "aa:bb:cc:dd:ee:fe"}, {true, "aa:bb:cc:dd:ee:FF"}, {true, "aa:bb:cc:dd:EF:00"}, kUsedUp}},
    // Mended: the first allocation no longer hands out a start above the end.
    {"StartAboveEndIsRefusedFromTheFirstAllocation", "00:00:00:00:00:05", "00:00:00:00:00:04", nullptr,
     {{false, kAboveEnd}, {false, kAboveEnd}}},
    // Mended: the end test compares all 48 bits, not only parts 3 to 5.
    {"UpperPartsTakePartInTheEndTest", "11:22:33:00:00:05", "99:99:99:00:00:05", nullptr,
     {{true, "11:22:33:00:00:05"}, {true, "11:22:33:00:00:06"}}},
    {"EndInUpperPartsIsNotPassed", "00:00:01:FF:FF:FE", "00:00:02:00:00:00", nullptr,
     {{true, "00:00:01:FF:FF:FE"}, {true, "00:00:01:FF:FF:FF"}, {true, "00:00:02:00:00:00"}, kUsedUp}},
    {"TopOfTheAddressSpace", "FF:FF:FF:FF:FF:FE", "FF:FF:FF:FF:FF:FF", nullptr,
     {{true, "FF:FF:FF:FF:FF:FE"}, {true, "FF:FF:FF:FF:FF:FF"}, kUsedUp}},
    {"LastAddressAtTheEndIsUsedUp", "00:00:00:00:00:00", "00:00:00:00:00:09", "00:00:00:00:00:09",
     {kUsedUp}},
    // Mended: a range set above the stored last address starts at its start
    // instead of counting on below it.
    {"RangeMovedAboveTheLastAddressStartsAtItsStart", "00:00:00:00:01:00", "00:00:00:00:01:01",
     "00:00:00:00:00:10", {{true, "00:00:00:00:01:00"}, {true, "00:00:00:00:01:01"}, kUsedUp}},
    {"StartWithFiveParts", "00:11:22:33:44", "00:11:22:33:44:55", nullptr, {{false, kInvalid}}},
    {"EndWithABadDigit", "00:11:22:33:44:00", "00:11:22:33:44:GG", nullptr, {{false, kInvalid}}},
    {"EndWithAThreeDigitPart", "00:11:22:33:44:00", "00:11:22:33:44:100", nullptr, {{false, kInvalid}}},
    {"EmptyRange", "", "", nullptr, {{false, kInvalid}}},
};

class RangeAllocTest : public BdFixture, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeAllocTest, GivesTheTableResultsAndStoresEachAddressFirst) {
    const RangeCase& c = GetParam();
    if (c.storedLast)
        WriteText(Rsc(), std::string("[BdAddress]\r\nFinalAddr=") + c.storedLast + "\r\nFinalOffset=0\r\n");
    auto allocator = MakeAllocator();
    allocator.SetRange(c.start, c.end);
    std::string lastGiven = c.storedLast ? c.storedLast : "<missing>";
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        const Result got = Next(allocator);
        EXPECT_EQ(got, c.expected[i]) << "allocation " << i;
        if (got.ok)
            lastGiven = got.text;
        EXPECT_EQ(StoredAddr(), lastGiven) << "allocation " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RangeAllocTest, ::testing::ValuesIn(kRangeCases),
                         [](const auto& info) { return std::string(info.param.name); });

struct FileCase {
    const char* name;
    const char* text;
    int skipRepeated;
    std::vector<Result> expected;
    const char* offsetAfter;
};

const FileCase kFileCases[] = {
    {"SkipsRepeatedLines", "X\nY\nX\nZ\n", 1, {{true, "X"}, {true, "Y"}, {true, "Z"}, kUsedUp}, "4"},
    {"KeepsRepeatedLinesWithoutTheSwitch", "X\nY\nX\nZ\n", 0,
     {{true, "X"}, {true, "Y"}, {true, "X"}, {true, "Z"}, kUsedUp}, "4"},
    {"RepeatsToTheEndUseTheFileUp", "X\nX\nX", 1, {{true, "X"}, kUsedUp, kUsedUp}, "3"},
    {"WindowsLineEndsAreNotPartOfTheAddress", "00:00:00:00:00:01\r\n00:00:00:00:00:02\r\n", 0,
     {{true, "00:00:00:00:00:01"}, {true, "00:00:00:00:00:02"}, kUsedUp}, "2"},
    {"LinesAreHandedOutAsTheyStand", "X\n\nnot an address\nlast without line end", 0,
     {{true, "X"}, {true, ""}, {true, "not an address"}, {true, "last without line end"}, kUsedUp}, "4"},
    {"EmptyFileIsUsedUp", "", 1, {kUsedUp, kUsedUp}, "<missing>"},
};

class FileAllocTest : public BdFixture, public ::testing::WithParamInterface<FileCase> {};

TEST_P(FileAllocTest, GivesTheLinesInOrderAndStoresTheOffsetFirst) {
    const FileCase& c = GetParam();
    WriteText(AddressFile(), c.text);
    auto allocator = MakeAllocator();
    allocator.SetSource(1);
    allocator.SetSkipRepeated(static_cast<std::uint16_t>(c.skipRepeated));
    int storedBefore = 0;
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        const Result got = Next(allocator);
        EXPECT_EQ(got, c.expected[i]) << "allocation " << i;
        const int stored = platform::profile::GetInt(Rsc(), "BdAddress", "FinalOffset", 0);
        if (got.ok) {
            EXPECT_GT(stored, storedBefore) << "allocation " << i;
        }
        storedBefore = stored;
    }
    EXPECT_EQ(StoredOffset(), c.offsetAfter);
}

INSTANTIATE_TEST_SUITE_P(Table, FileAllocTest, ::testing::ValuesIn(kFileCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BdFixture, MissingAddressFileIsUsedUpUntilItAppears) {
    auto allocator = MakeAllocator();
    allocator.SetSource(1);
    EXPECT_EQ(Next(allocator), kUsedUp);
    EXPECT_EQ(Next(allocator), kUsedUp);
    WriteText(AddressFile(), "X\n");
    EXPECT_EQ(Next(allocator), (Result{true, "X"}));
}

TEST_F(BdFixture, ResetStartsTheFileAgainWithoutReadingItAgain) {
    WriteText(AddressFile(), "X\nY\n");
    auto allocator = MakeAllocator();
    allocator.SetSource(1);
    EXPECT_EQ(Next(allocator), (Result{true, "X"}));
    WriteText(AddressFile(), "P\nQ\n");
    ASSERT_TRUE(allocator.Reset());
    EXPECT_EQ(StoredOffset(), "0");
    EXPECT_EQ(Next(allocator), (Result{true, "X"}));
    EXPECT_EQ(Next(allocator), (Result{true, "Y"}));
}

TEST_F(BdFixture, ResetStartsTheRangeAgain) {
    auto allocator = MakeAllocator();
    allocator.SetRange("00:00:00:00:00:01", "00:00:00:00:00:09");
    Next(allocator);
    Next(allocator);
    ASSERT_TRUE(allocator.Reset());
    EXPECT_EQ(StoredAddr(), "");
    EXPECT_EQ(Next(allocator), (Result{true, "00:00:00:00:00:01"}));
}

TEST_F(BdFixture, SwitchingTheSourceKeepsTheOtherSourcesState) {
    WriteText(AddressFile(), "X\nY\n");
    auto allocator = MakeAllocator();
    allocator.SetRange("00:00:00:00:00:01", "00:00:00:00:00:09");
    EXPECT_EQ(Next(allocator), (Result{true, "00:00:00:00:00:01"}));
    allocator.SetSource(1);
    EXPECT_EQ(Next(allocator), (Result{true, "X"}));
    allocator.SetSource(0);
    EXPECT_EQ(Next(allocator), (Result{true, "00:00:00:00:00:02"}));
    allocator.SetSource(1);
    EXPECT_EQ(Next(allocator), (Result{true, "Y"}));
}

} // namespace
