// Boards plugged in and out under a running engine, as the host sees it
// through the library's exports and callbacks.
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <iostream>

#include "HostStation.h"

namespace e2e {
namespace {

constexpr std::uint16_t kEfuseCommand = 0x0029;
constexpr const char* kLimitText = "Device Error: Dut is out of range(Max 18)";

std::size_t LimitMessages() {
    std::size_t n = 0;
    for (const auto& m : HostLog::Get().Posted())
        if (m.message == 1026 && m.code == 0 && m.text == kLimitText) ++n;
    return n;
}

using HotPlug = HostStation;

TEST_F(HotPlug, FourBoardsGetFourKeysAndReadyPanelsWithinASecond) {
    StartBoards(4);
    const auto started = Clock::now();
    StartEngine();
    ASSERT_TRUE(Eventually([&] { return Keys().size() == 4; }, 1s)) << "keys: " << Keys().size();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    std::cout << "four boards entered after " << took.count() << " ms\n";

    EXPECT_EQ(Keys(), (std::vector<std::uint32_t>{Key(0, 0), Key(0, 1), Key(0, 2), Key(0, 3)}));
    for (int k = 0; k < 4; ++k) {
        const std::uint32_t key = Key(0, k);
        EXPECT_EQ(LastText("SetBriefText", key), "READY") << k;
        EXPECT_EQ(LastText("SetPortVisual", key), "true") << k;
        EXPECT_EQ(LastText("SetExtraInfo", key), "1|ttyUSB" + std::to_string(k)) << k;
        int status = -1;
        EXPECT_EQ(host_->GetTestStatus(static_cast<int>(key), &status), KVX_OK);
    }
    host_->SetValue("GetDeviceChange", "");
    EXPECT_EQ(host_->Value("GetDeviceChange"), "1");
    host_->SetValue("SetDeviceChange", "");
    host_->SetValue("GetDeviceChange", "");
    EXPECT_EQ(host_->Value("GetDeviceChange"), "0");
}

// Each case unplugs some boards, then plugs them back in the given order:
// every board comes back under the key it had, whatever the order.
struct ReplugCase {
    const char* name;
    std::vector<int> unplug;
    std::vector<int> plugOrder;
};
void PrintTo(const ReplugCase& c, std::ostream* os) { *os << c.name; }

class Replug : public HostStation, public ::testing::WithParamInterface<ReplugCase> {};

TEST_P(Replug, GoneBoardLosesItsKeyAndGetsItBack) {
    const ReplugCase& c = GetParam();
    StartBoards(4);
    StartEngine();
    ASSERT_TRUE(Eventually([&] { return Keys().size() == 4; }));
    const auto before = SortedKeys();

    for (const int k : c.unplug) ASSERT_TRUE(boards_->Unplug(k));
    ASSERT_TRUE(Eventually([&] { return Keys().size() == 4 - c.unplug.size(); }));
    for (const int k : c.unplug) {
        EXPECT_FALSE(HasKey(Key(0, k))) << k;
        EXPECT_EQ(LastText("SetBriefText", Key(0, k)), "NO SIGNAL") << k;
        EXPECT_EQ(LastText("SetPortVisual", Key(0, k)), "false") << k;
    }

    for (const int k : c.plugOrder) {
        std::string error;
        ASSERT_TRUE(boards_->Plug(k, &error)) << error;
        ASSERT_TRUE(Eventually([&] { return HasKey(Key(0, k)); })) << k;
    }
    EXPECT_EQ(SortedKeys(), before);
    for (const int k : c.unplug) EXPECT_EQ(LastText("SetBriefText", Key(0, k)), "READY") << k;
}

INSTANTIATE_TEST_SUITE_P(Cases, Replug,
                         ::testing::Values(ReplugCase{"OneInTheMiddle", {2}, {2}},
                                           ReplugCase{"FirstAndLastBackInReverse", {0, 3}, {3, 0}},
                                           ReplugCase{"AllBackInReverse", {0, 1, 2, 3}, {3, 2, 1, 0}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The host asks a board for its status (an eFuse read that the board is slow
// to answer) and the board is unplugged while the request waits: the call
// returns at once with the failure, the key goes, nothing crashes.
TEST_F(HotPlug, UnplugMidRequestFailsTheRequestAndRemovesTheKey) {
    StartBoards(4);
    StartEngine();
    ASSERT_TRUE(Eventually([&] { return Keys().size() == 4; }));
    auto board = boards_->Board(1);
    board->SetFault(kEfuseCommand, dmwsim::Fault{dmwsim::FaultKind::Delay, 10000});

    // The host's thread: the value runs the request synchronously.
    auto status = std::async(std::launch::async, [&] {
        const int rc = host_->SetValue("UpdateComStatus", "ttyUSB1");
        const auto returned = Clock::now();
        return std::make_pair(rc, returned);
    });
    ASSERT_TRUE(Eventually([&] { return board->ReceivedCount(kEfuseCommand) >= 1; }));
    const auto unplugged = Clock::now();
    ASSERT_TRUE(boards_->Unplug(1));
    const auto [rc, returned] = status.get();
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(returned - unplugged);
    std::cout << "status request returned " << took.count() << " ms after the unplug\n";
    EXPECT_EQ(rc, KVX_OK);
    EXPECT_LT(took, 100ms);
    EXPECT_EQ(host_->Value("UpdateComStatus"), "读eFuse失败");

    ASSERT_TRUE(Eventually([&] { return Keys().size() == 3; }));
    EXPECT_FALSE(HasKey(Key(0, 1)));
    EXPECT_EQ(LastText("SetBriefText", Key(0, 1)), "NO SIGNAL");
    // The other boards still answer.
    host_->SetValue("UpdateComStatus", "ttyUSB2");
    EXPECT_EQ(host_->Value("UpdateComStatus"), "已连接");
    EXPECT_EQ(board->ReceivedCount(kEfuseCommand), 1u);

    std::string error;
    ASSERT_TRUE(boards_->Plug(1, &error)) << error;
    ASSERT_TRUE(Eventually([&] { return HasKey(Key(0, 1)); }));
    board->ClearFaults();
    host_->SetValue("UpdateComStatus", "ttyUSB1");
    EXPECT_EQ(host_->Value("UpdateComStatus"), "已连接");
}

// The board's node goes and comes back between two scans: the old
// descriptor is dead, so the port is torn down and opened again under its
// key, and its panel shows it.
TEST_F(HotPlug, BoardBackBeforeTheNextScanIsOpenedAnew) {
    StartBoards(2);
    StartEngine();
    ASSERT_TRUE(Eventually([&] { return Keys().size() == 2; }));
    const std::uint32_t key = Key(0, 1);
    ASSERT_EQ(HostLog::Get().Texts("SetBriefText", key).size(), 1u);

    ASSERT_TRUE(boards_->Unplug(1));
    std::string error;
    ASSERT_TRUE(boards_->Plug(1, &error)) << error;

    ASSERT_TRUE(Eventually([&] { return HostLog::Get().Texts("SetBriefText", key).size() >= 3; }));
    ASSERT_TRUE(Eventually([&] { return LastText("SetBriefText", key) == "READY" && HasKey(key); }));
    EXPECT_EQ(HostLog::Get().Texts("SetBriefText", key),
              (std::vector<std::string>{"READY", "NO SIGNAL", "READY"}));
    EXPECT_EQ(HostLog::Get().Texts("SetBriefText", Key(0, 0)), (std::vector<std::string>{"READY"}));
}

// Once nothing has changed for a while the device manager sleeps until the
// device folders announce a change: a board unplugged or plugged then is
// still seen at once, well before the look it takes once a second anyway.
TEST_F(HotPlug, IdleStationSeesAnUnplugAndAPlugAtOnce) {
    constexpr auto kQuiet = 1500ms;   // past the quick rounds that follow a change
    constexpr auto kPrompt = 500ms;
    StartBoards(2);
    StartEngine();
    ASSERT_TRUE(Eventually([&] { return Keys().size() == 2; }));
    const std::uint32_t key = Key(0, 1);

    std::this_thread::sleep_for(kQuiet);
    auto changed = Clock::now();
    ASSERT_TRUE(boards_->Unplug(1));
    ASSERT_TRUE(Eventually([&] { return !HasKey(key); }, 2s));
    const auto unplugSeen = Clock::now() - changed;

    std::this_thread::sleep_for(kQuiet);
    std::string error;
    changed = Clock::now();
    ASSERT_TRUE(boards_->Plug(1, &error)) << error;
    ASSERT_TRUE(Eventually([&] { return HasKey(key); }, 2s));
    const auto plugSeen = Clock::now() - changed;

    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    std::cout << "idle station: unplug seen after " << duration_cast<milliseconds>(unplugSeen).count()
              << " ms, plug after " << duration_cast<milliseconds>(plugSeen).count() << " ms\n";
    EXPECT_LT(unplugSeen, kPrompt);
    EXPECT_LT(plugSeen, kPrompt);
    EXPECT_EQ(LastText("SetBriefText", key), "READY");
}

// 18 entries fill the engine; a 19th board is told once when it arrives, not
// in every scan while it waits, and gets its entry when one of the 18 goes.
TEST_F(HotPlug, DutLimitIsReportedOncePerArrival) {
    StartBoards(19);
    ASSERT_TRUE(boards_->Unplug(18));
    StartEngine();
    ASSERT_TRUE(Eventually([&] { return Keys().size() == 18; }));
    EXPECT_EQ(LimitMessages(), 0u);

    std::string error;
    ASSERT_TRUE(boards_->Plug(18, &error)) << error;
    ASSERT_TRUE(Eventually([&] { return LimitMessages() == 1; }));
    // No event marks a scan that sends nothing: give the engine several.
    std::this_thread::sleep_for(300ms);
    EXPECT_EQ(LimitMessages(), 1u);
    EXPECT_EQ(Keys().size(), 18u);

    // Position 18 is DUT 18: jig 1, port 2 with 16 ports a jig.
    ASSERT_TRUE(boards_->Unplug(0));
    ASSERT_TRUE(Eventually([&] { return HasKey(Key(1, 2)) && !HasKey(Key(0, 0)); }));
    EXPECT_EQ(Keys().size(), 18u);
    EXPECT_EQ(LimitMessages(), 1u);

    // Back again, board 0 is a new arrival that finds the engine full.
    ASSERT_TRUE(boards_->Plug(0, &error)) << error;
    ASSERT_TRUE(Eventually([&] { return LimitMessages() == 2; }));
    ASSERT_TRUE(boards_->Unplug(5));
    ASSERT_TRUE(Eventually([&] { return HasKey(Key(0, 0)) && !HasKey(Key(0, 5)); }));
    EXPECT_EQ(LimitMessages(), 2u);
}

// cfg.ini [DeviceNum]: RefPort picks the reference unit by position; the
// other boards are numbered around it, PortMax to a jig.
struct LayoutCase {
    const char* name;
    const char* cfg;
    int boards;
    std::vector<std::uint32_t> keys;   // in the library's order: reference first
    std::uint32_t reference;           // 0xFFFFFFFF: none
};
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }

class Layout : public HostStation, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(Layout, NumbersThePortsByPosition) {
    const LayoutCase& c = GetParam();
    WriteCfg(c.cfg);
    StartBoards(c.boards);
    StartEngine();
    ASSERT_TRUE(Eventually([&] { return Keys().size() == c.keys.size(); }));
    EXPECT_EQ(Keys(), c.keys);
    if (c.reference == 0xFFFFFFFFu) return;

    EXPECT_EQ(Keys().front(), c.reference);
    EXPECT_EQ(LastText("SetBriefText", c.reference), "READY");
    // Its cell is never shown.
    for (const auto& shown : HostLog::Get().Texts("SetPortVisual", c.reference)) EXPECT_EQ(shown, "false");
    // The host's status calls see only the DUTs.
    int status = -1;
    EXPECT_EQ(host_->GetTestStatus(static_cast<int>(c.reference), &status), KVX_NO_DEVICE);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Layout,
    ::testing::Values(
        LayoutCase{"NoReferenceByDefault", "", 3, {Key(0, 0), Key(0, 1), Key(0, 2)}, 0xFFFFFFFFu},
        LayoutCase{"ReferenceInTheMiddle", "[DeviceNum]\nRefPort=1\n", 3, {Key(0, 16), Key(0, 0), Key(0, 1)},
                   Key(0, 16)},
        LayoutCase{"ReferenceFirstTwoPortsAJig", "[DeviceNum]\nRefPort=0\nPortMax=2\nJigMax=2\n", 4,
                   {Key(0, 2), Key(0, 0), Key(0, 1), Key(1, 0)}, Key(0, 2)}),
    [](const auto& info) { return std::string(info.param.name); });

// The reference unit's place survives its unplugging: back, it is the
// reference unit again and no DUT has moved.
TEST_F(HotPlug, ReferenceUnitComesBackAsTheReferenceUnit) {
    WriteCfg("[DeviceNum]\nRefPort=0\n");
    StartBoards(3);
    StartEngine();
    ASSERT_TRUE(Eventually([&] { return Keys().size() == 3; }));
    const auto before = Keys();
    ASSERT_TRUE(boards_->Unplug(0));
    ASSERT_TRUE(Eventually([&] { return Keys().size() == 2; }));
    EXPECT_EQ(Keys(), (std::vector<std::uint32_t>{Key(0, 0), Key(0, 1)}));
    std::string error;
    ASSERT_TRUE(boards_->Plug(0, &error)) << error;
    ASSERT_TRUE(Eventually([&] { return Keys().size() == 3; }));
    EXPECT_EQ(Keys(), before);
}


// Text of every file of the program's Log folder.
std::string LogFolderText(const std::filesystem::path& program) {
    std::string all;
    std::error_code ec;
    for (const auto& file : std::filesystem::recursive_directory_iterator(program / "Log", ec)) {
        if (!file.is_regular_file()) continue;
        std::ifstream in(file.path(), std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
}

// The station is set up with its reference unit in the first position. Back
// with that board unplugged, no DUT stands in for it: the DUTs keep their
// keys and a start is refused with a message naming the reason. Plugged in,
// the board takes its own place and no DUT's entry is renewed.
TEST_F(HotPlug, MissingReferenceRefusesTheStartAndTakesItsPlaceWhenPlugged) {
    WriteCfg("[DeviceNum]\nRefPort=0\n");
    StartBoards(3);
    StartEngine();
    const std::vector<std::uint32_t> station{Key(0, 16), Key(0, 0), Key(0, 1)};
    ASSERT_TRUE(Eventually([&] { return Keys().size() == 3; }));
    EXPECT_EQ(Keys(), station);
    StopEngine();
    EXPECT_TRUE(std::filesystem::exists(base_ / "program" / "station.ini"));

    ASSERT_TRUE(boards_->Unplug(0));
    HostLog::Get().Clear();
    StartEngine();
    ASSERT_TRUE(Eventually([&] { return Keys().size() == 2; }));
    std::this_thread::sleep_for(200ms);   // a few more scans: nothing changes
    EXPECT_EQ(Keys(), (std::vector<std::uint32_t>{Key(0, 0), Key(0, 1)}));

    EXPECT_EQ(host_->SetValue("StartTest", "3"), KVX_OK);
    EXPECT_TRUE(Eventually([&] {
        return LogFolderText(base_ / "program").find("Reference unit missing") != std::string::npos;
    }));
    EXPECT_EQ(LastText("SetBriefText", Key(0, 0)), "READY");   // no run was prepared

    std::string error;
    ASSERT_TRUE(boards_->Plug(0, &error)) << error;
    ASSERT_TRUE(Eventually([&] { return Keys().size() == 3; }));
    EXPECT_EQ(Keys(), station);
    for (const std::uint32_t dut : {Key(0, 0), Key(0, 1)})
        EXPECT_EQ(HostLog::Get().Texts("SetBriefText", dut), (std::vector<std::string>{"READY"})) << dut;
}

} // namespace
} // namespace e2e
