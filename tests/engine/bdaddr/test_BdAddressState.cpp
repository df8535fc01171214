// The allocation state in rsc.ini: read back at start, written before an
// address is handed out, never trusted when it cannot be read, and kept
// consistent when many testers allocate at once.
#include "BdTestSupport.h"

#include <algorithm>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
namespace profile = platform::profile;
using bdaddr_test::BdFixture;
using bdaddr_test::ReadText;
using bdaddr_test::Result;
using bdaddr_test::WriteText;

constexpr const char* kStart = "00:11:22:00:00:00";
constexpr const char* kEnd = "00:11:22:FF:FF:FF";
constexpr const char* kUnreadable = BdAddressAllocator::kTextStateUnreadable;
constexpr const char* kSaveFailed = BdAddressAllocator::kTextSaveFailed;

class StateTest : public BdFixture {
protected:
    void SetUp() override { WriteText(AddressFile(), "L0\nL1\nL2\nL3\n"); }

    // An allocator as the engine sets it up at start.
    void Configure(BdAddressAllocator& allocator, int source = 0) const {
        allocator.SetSource(static_cast<std::uint16_t>(source));
        allocator.SetRange(kStart, kEnd);
    }
};

struct SourceCase {
    const char* name;
    int source;
    std::vector<std::string> sequence;  // the first four allocations
};

const SourceCase kSources[] = {
    {"Range", 0, {"00:11:22:00:00:00", "00:11:22:00:00:01", "00:11:22:00:00:02", "00:11:22:00:00:03"}},
    {"File", 1, {"L0", "L1", "L2", "L3"}},
};

class StateSourceTest : public StateTest, public ::testing::WithParamInterface<SourceCase> {};

TEST_P(StateSourceTest, NewAllocatorContinuesAfterTheLastAddressGiven) {
    const SourceCase& c = GetParam();
    {
        auto first = MakeAllocator();
        Configure(first, c.source);
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(Next(first), (Result{true, c.sequence[i]}));
    }
    auto second = MakeAllocator();   // Alloc loads the state by itself
    Configure(second, c.source);
    EXPECT_EQ(Next(second), (Result{true, c.sequence[2]}));
    auto third = MakeAllocator();
    Configure(third, c.source);
    ASSERT_TRUE(third.Load());
    EXPECT_EQ(Next(third), (Result{true, c.sequence[3]}));
}

TEST_P(StateSourceTest, FailedSaveRefusesTheAddressAndKeepsTheState) {
    const SourceCase& c = GetParam();
    const fs::path rsc = folder_.Path() / "not-yet" / "rsc.ini";
    BdAddressAllocator allocator(rsc, AddressFile());
    Configure(allocator, c.source);
    std::string out;
    EXPECT_FALSE(allocator.Alloc(out));
    EXPECT_EQ(out, kSaveFailed);
    EXPECT_EQ(allocator.CurrentState().finalAddr, "");
    EXPECT_EQ(allocator.CurrentState().finalOffset, 0u);

    fs::create_directories(rsc.parent_path());
    EXPECT_TRUE(allocator.Alloc(out));
    EXPECT_EQ(out, c.sequence[0]);
}

TEST_P(StateSourceTest, ResetIsStoredForTheNextStart) {
    const SourceCase& c = GetParam();
    {
        auto first = MakeAllocator();
        Configure(first, c.source);
        Next(first);
        Next(first);
        ASSERT_TRUE(first.Reset());
    }
    auto second = MakeAllocator();
    Configure(second, c.source);
    EXPECT_EQ(Next(second), (Result{true, c.sequence[0]}));
}

INSTANTIATE_TEST_SUITE_P(Sources, StateSourceTest, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

struct StoredCase {
    const char* name;
    const char* rscText;
    const char* firstRange;  // first address of the range source
    const char* firstFile;   // first line of the file source
};

const StoredCase kAcceptedStates[] = {
    {"NoSection", "[User]\r\nTotal_Pass=3\r\n", kStart, "L0"},
    {"EmptyState", "[BdAddress]\r\nFinalAddr=\r\nFinalOffset=0\r\n", kStart, "L0"},
    {"OnlyTheOffset", "[BdAddress]\r\nFinalOffset=2\r\n", kStart, "L2"},
    {"OnlyTheAddress", "[BdAddress]\r\nFinalAddr=00:11:22:00:00:07\r\n", "00:11:22:00:00:08", "L0"},
    {"BlanksAndCaseOfNames", "[bdaddress]\nfinaladdr = 00:11:22:0:0:FF \nFINALOFFSET =  3 \n",
     "00:11:22:0:01:00", "L3"},
};

class AcceptedStateTest : public StateTest, public ::testing::WithParamInterface<StoredCase> {};

TEST_P(AcceptedStateTest, ContinuesFromTheStoredState) {
    const StoredCase& c = GetParam();
    WriteText(Rsc(), c.rscText);
    auto allocator = MakeAllocator();
    Configure(allocator);
    ASSERT_TRUE(allocator.Load());
    EXPECT_EQ(Next(allocator), (Result{true, c.firstRange}));
    allocator.SetSource(1);
    EXPECT_EQ(Next(allocator), (Result{true, c.firstFile}));
}

INSTANTIATE_TEST_SUITE_P(Table, AcceptedStateTest, ::testing::ValuesIn(kAcceptedStates),
                         [](const auto& info) { return std::string(info.param.name); });

struct CorruptCase {
    const char* name;
    const char* state;
};

const CorruptCase kCorruptStates[] = {
    {"AddressNotHex", "[BdAddress]\r\nFinalAddr=zz\r\nFinalOffset=0\r\n"},
    {"AddressWithFiveParts", "[BdAddress]\r\nFinalAddr=00:11:22:33:44\r\nFinalOffset=0\r\n"},
    {"AddressPartOfThreeDigits", "[BdAddress]\r\nFinalAddr=00:11:22:33:44:555\r\nFinalOffset=0\r\n"},
    {"OffsetNotANumber", "[BdAddress]\r\nFinalAddr=\r\nFinalOffset=abc\r\n"},
    {"OffsetNegative", "[BdAddress]\r\nFinalAddr=\r\nFinalOffset=-1\r\n"},
    {"OffsetWithTrailingText", "[BdAddress]\r\nFinalAddr=\r\nFinalOffset=12x\r\n"},
    {"OffsetEmpty", "[BdAddress]\r\nFinalAddr=\r\nFinalOffset=\r\n"},
    {"OffsetBeyond32Bits", "[BdAddress]\r\nFinalAddr=\r\nFinalOffset=99999999999\r\n"},
};

class CorruptStateTest : public StateTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptStateTest, RefusesAllocationUntilReset) {
    const std::string text = std::string("[User]\r\nTotal_Pass=3\r\n") + GetParam().state;
    WriteText(Rsc(), text);
    auto allocator = MakeAllocator();
    Configure(allocator);
    EXPECT_FALSE(allocator.Load());
    for (int source : {0, 1}) {
        allocator.SetSource(static_cast<std::uint16_t>(source));
        EXPECT_EQ(Next(allocator), (Result{false, kUnreadable})) << "source " << source;
    }
    // The end of a test saves the state; that must not paper over the fault.
    EXPECT_FALSE(allocator.Save());
    EXPECT_EQ(ReadText(Rsc()), text);

    ASSERT_TRUE(allocator.Reset());
    allocator.SetSource(0);
    EXPECT_EQ(Next(allocator), (Result{true, kStart}));
    EXPECT_EQ(profile::GetString(Rsc(), "User", "Total_Pass", ""), "3");
}

TEST_P(CorruptStateTest, IsFoundByAllocWithoutAnExplicitLoad) {
    WriteText(Rsc(), GetParam().state);
    auto allocator = MakeAllocator();
    Configure(allocator);
    EXPECT_EQ(Next(allocator), (Result{false, kUnreadable}));
}

INSTANTIATE_TEST_SUITE_P(Table, CorruptStateTest, ::testing::ValuesIn(kCorruptStates),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StateTest, StateFileThatCannotBeReadRefusesAllocation) {
    fs::create_directories(Rsc());   // a folder in place of the file
    auto allocator = MakeAllocator();
    Configure(allocator);
    EXPECT_FALSE(allocator.Load());
    EXPECT_EQ(Next(allocator), (Result{false, kUnreadable}));
    // Reset cannot store a fresh state over it, so the refusal stays.
    EXPECT_FALSE(allocator.Reset());
    EXPECT_EQ(Next(allocator), (Result{false, kUnreadable}));
}

TEST_F(StateTest, AllocationKeepsTheOtherSectionsOfTheFile) {
    WriteText(Rsc(), "; counters\r\n[User]\r\nTotal_Pass=3\r\nPass_J1_P1=2\r\n");
    auto allocator = MakeAllocator();
    Configure(allocator);
    Next(allocator);
    EXPECT_EQ(ReadText(Rsc()),
              "; counters\r\n[User]\r\nTotal_Pass=3\r\nPass_J1_P1=2\r\n"
              "[BdAddress]\r\nFinalAddr=00:11:22:00:00:00\r\nFinalOffset=0\r\n");
}

// 18 testers allocate at once while the pass counters are written to the
// same file.
TEST_F(StateTest, ConcurrentTestersGetDistinctAddressesAndCountersSurvive) {
    constexpr int kTesters = 18;
    constexpr int kEach = 25;
    constexpr int kCounterWrites = 200;
    auto allocator = MakeAllocator();
    Configure(allocator);
    std::vector<std::vector<std::string>> given(kTesters);
    std::vector<int> failures(kTesters, 0);
    {
        std::vector<std::jthread> threads;
        for (int t = 0; t < kTesters; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    std::string out;
                    if (allocator.Alloc(out))
                        given[t].push_back(out);
                    else
                        ++failures[t];
                }
            });
        threads.emplace_back([this] {
            for (int i = 1; i <= kCounterWrites; ++i)
                profile::WriteString(Rsc(), "User", "Total_Pass", std::to_string(i));
        });
    }
    std::set<std::string> all;
    for (int t = 0; t < kTesters; ++t) {
        EXPECT_EQ(failures[t], 0) << "tester " << t;
        all.insert(given[t].begin(), given[t].end());
    }
    ASSERT_EQ(all.size(), static_cast<std::size_t>(kTesters * kEach));
    EXPECT_EQ(*all.begin(), kStart);
    EXPECT_EQ(StoredAddr(), *all.rbegin());
    EXPECT_EQ(profile::GetString(Rsc(), "User", "Total_Pass", ""), std::to_string(kCounterWrites));

    auto restarted = MakeAllocator();
    Configure(restarted);
    const Result next = Next(restarted);
    EXPECT_TRUE(next.ok);
    EXPECT_GT(next.text, *all.rbegin());
}

} // namespace
