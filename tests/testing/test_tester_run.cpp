// One device run of a port's tester against the simulated board, in
// process: the failures the run itself decides, with what the panel, the
// host's result text and the counters show after each; the identity steps;
// the recycling of unused addresses; and the masking of the device keys.
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine/protocol/BoardCommand.h"
#include "engine/protocol/Communicate.h"
#include "testing/TestErrorCode.h"
#include "tests/testing/TesterTestSupport.h"
#include "tools/dmwsim/InProcessPort.h"

namespace {

using namespace tester_test;
using dmwsim::BoardSim;
using dmwsim::Fault;
using dmwsim::FaultKind;

// A tester whose chip steps are the defaults, with a hook in InitChip.
class RunTester final : public CFPTester {
public:
    using CFPTester::CFPTester;
    // Runs in place of the default InitChip when set. It receives the tester, so a scenario can
    // stop it, push errors or change its flags in the middle of a run.
    std::function<bool(RunTester&)> initChip;
    bool xtalPasses = true;
    int rssiRuns = 0;
    bool InitChip() override { return initChip ? initChip(*this) : CFPTester::InitChip(); }
    bool XTALTrim() override {
        // The run's verdict text is built from the error list, so a failing item has to push its
        // code as well as return false; this one shows as "FAIL 0x10".
        if (!xtalPasses)
            PushError(kErrXtalTrim);
        return xtalPasses;
    }
    bool RSSI() override {
        // The count tells whether the run went on to this item after XTALTrim had failed.
        ++rssiRuns;
        return true;
    }
};

// Reads the bytes unchanged. A file that does not exist gives an empty string, which the recycling
// test uses to mean that no address was written.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class TesterRun : public TesterFixture {
public:
    // The scenario tables reach the fixture through a reference.
    using TesterFixture::panel;

    // Also called by hand from tests that need a new link. It overwrites stationItems, so a test
    // that wants other stations must set them afterwards.
    void SetUp() override {
        LinkOwner owner;
        owner.portName = "sim-run";
        // The port is bound to the board that exists at this moment. After board is replaced, the
        // link must be built again or the tester would go on talking to the old one.
        link = std::make_unique<Communicate>(std::move(owner), std::make_unique<dmwsim::InProcessPort>(board));
        ASSERT_TRUE(link->Open(115200));
        ASSERT_TRUE(link->StartMonitoring());
        settings.stationItems = {{"MT", {"XtalTrim", "RSSI"}}};
    }
    // The tester goes first because it holds a bare pointer to the link. It must also go before
    // the fixture's members are destroyed, since the events it points to are declared after it and
    // would vanish earlier. A second call finds both pointers empty and does nothing.
    void TearDown() override {
        tester.reset();
        link.reset();
    }

    // The tester is built on first use and kept until a test resets it. The link pointer is fixed
    // at that moment, while the settings, QR code, disk state and allocator answer are read
    // through callbacks, so a test may still change those between runs.
    RunTester& Tester() {
        if (!tester) {
            TesterContext context = BaseContext();
            context.link = link.get();
            context.loger = &csvLoger;
            context.comName = "ttySIM1";
            context.programDir = dir.Path();
            context.runSettings = [this] { return settings; };
            context.dutQRCode = [this](int, int) { return qrCode; };
            context.diskFull = [this] { return diskFull; };
            // The text is handed over even when the allocation is reported as failed, so a case
            // can set both parts of the answer independently.
            context.allocBdAddress = [this](std::string& out) {
                out = allocText;
                return allocOk;
            };
            context.macKeyAnswer = &macKeyAnswer;
            context.groupRelease = &groupRelease;
            context.macKeyRequest = &macKeyRequest;
            context.dutMac = [](int) { return std::string("0A:0B:0C:0D:0E:0F"); };
            context.dutKey = [](int) { return std::string(kHostKey); };
            // Short enough that the case in which the host never answers does not slow the tests
            // down.
            context.macKeyAnswerWaitMs = 100;
            tester = std::make_unique<RunTester>(std::move(context));
            tester->SetPanel(&panel);
            tester->InitTestLog();
        }
        return *tester;
    }

    // Gives an empty string when no brief text was shown. Calls made before the last panel.Clear()
    // would count too, so the loops clear the panel for each case.
    std::string LastBrief() const {
        const auto briefs = panel.Calls("brief");
        return briefs.empty() ? std::string() : briefs.back().text;
    }
    // A line may have been appended or set as a detail; either counts, but the text must match in
    // full.
    bool DetailShown(const std::string& text) const {
        for (const PanelCall& call : panel.Calls())
            if ((call.what == "append" || call.what == "detail") && call.text == text)
                return true;
        return false;
    }
    StatisticsCounts PortCounts() { return Tester().Statistics().port; }
    // Clears the 16 UID bytes in the simulated eFuse, which the run must treat as an error
    // although the read itself succeeds.
    void ZeroUid() {
        board->WithChip([](dmwsim::ChipState& chip) {
            std::fill_n(chip.efuse.begin() + dmwsim::kEfuseUidOffset, 16, 0);
        });
    }
    // Stores 0x11, 0x22 up to 0x66 in rising order. The address is written with the last byte
    // first, so the tester reports 66:55:44:33:22:11.
    void SetEfuseBdAddress() {
        board->WithChip([](dmwsim::ChipState& chip) {
            for (int i = 0; i < 6; ++i)
                chip.efuse[dmwsim::kEfuseBdAddrOffset + i] = static_cast<std::uint8_t>(0x11 * (i + 1));
        });
    }
    fs::path RecycleFile() const { return dir.Path() / "RecycleAddr" / "recycle_bd_address.ini"; }

    // Sixteen pairs of hex digits joined by dashes, 47 characters in all.
    static constexpr const char* kHostKey = "A1-B2-C3-D4-E5-F6-07-18-29-3A-4B-5C-6D-7E-8F-90";

    // The link's port shares ownership of the board, so a test can change the chip or set faults
    // while the link is in use. The seed 3 fixes the chip's contents, the NVDS key among them.
    std::shared_ptr<BoardSim> board = std::make_shared<BoardSim>(dmwsim::DefaultChip(3));
    std::unique_ptr<Communicate> link;
    // The environment is built by a lambda called on the spot. The folders are looked up through
    // the inner callback, which needs the fixture to outlive the logger, as it does for a member.
    ELoger csvLoger{ELoger::Port{0, 1}, [this] {
                        ELogerEnvironment environment;
                        environment.settings = [this] {
                            ELogerSettings s;
                            s.logDir = dir.Path() / "log";
                            s.dataDir = dir.Path() / "data";
                            return s;
                        };
                        return environment;
                    }()};
    std::unique_ptr<RunTester> tester;
    RunSettings settings;
    std::string qrCode;
    bool diskFull = false;
    bool allocOk = true;
    std::string allocText = "C0:FF:EE:00:00:01";
    platform::Event macKeyAnswer{false, false};
    platform::Event macKeyRequest{false, false};
    platform::Event groupRelease{false, false};
};

TEST_F(TesterRun, PassingRunShowsPassAndCountsOnePass) {
    EXPECT_TRUE(Tester().Test());
    EXPECT_EQ(LastBrief(), "PASS");
    const std::string results = Tester().GetTestResults();
    EXPECT_NE(results.find("Error=0x00"), std::string::npos) << results;
    // The counts are passes, failures and runs. The first two count stations and the last counts
    // the run, which shows once there are two stations.
    EXPECT_EQ(PortCounts(), (StatisticsCounts{1, 0, 1}));
    // The tab is added to the UID for the station that was recorded; a run of two stations ends in
    // two.
    EXPECT_EQ(Tester().m_strChipUID.back(), '\t');
}

// The failures the run decides by itself. Pre-check failures leave the
// counters alone; every other failure counts one failed run.
TEST_F(TesterRun, FailuresShowTheirTextResultAndCounters) {
    struct Case {
        const char* name;
        std::function<void(TesterRun&)> setUp;
        std::string brief;          // the panel's last brief text
        std::string detail;         // a detail line that must have been shown ("" none)
        std::string result;         // must occur in the host's result text
        StatisticsCounts counts;    // the port's counters after the run
    };
    const StatisticsCounts none{0, 0, 0};
    const StatisticsCounts oneFail{0, 1, 1};
    // The rows up to "disk full" are refused before the run begins and leave the counters at zero.
    // From "UID unreadable" on, the run has started and counts one failure.
    const Case cases[] = {
        {"alarm open",
         [](TesterRun& t) {
             // The first run is made here to get the window open. The disk is then free again, so
             // the refusal that follows can come only from the window. The result text still holds
             // the entry of that first run, and the cleared panel explains the empty brief text.
             t.settings.alarm = true;
             t.diskFull = true;
             t.Tester().Test();   // a failed pre-check opens the window
             t.diskFull = false;
             t.panel.Clear();
         },
         "", "Alarm close Failed!", "Disk Space is Full", none},
        {"QR code of 16 characters",
         [](TesterRun& t) {
             // Lengths of 16 and 18 lie one below and one above 17, so both sides of that length
             // are tried.
             t.settings.recvQrCode = true;
             t.qrCode = std::string(16, 'Q');
         },
         "QRCode is illeagle", "QRCode is illeagle", "QRCode is illeagle", none},
        {"QR code of 18 characters",
         [](TesterRun& t) {
             t.settings.recvQrCode = true;
             t.qrCode = std::string(18, 'Q');
         },
         "QRCode is illeagle", "QRCode is illeagle", "QRCode is illeagle", none},
        {"disk full", [](TesterRun& t) { t.diskFull = true; }, "FAIL", "Disk Space is Full", "Disk Space is Full",
         none},
        {"UID unreadable",
         [](TesterRun& t) { t.board->SetFault(board::kCmdEfuse, Fault{FaultKind::Silence}); },
         "FAIL 0xFD\n", "Test Stop", "Error=0xfd ", oneFail},
        {"UID all zero", [](TesterRun& t) { t.ZeroUid(); }, "FAIL 0x13\n", "Chip UID Error", "Error=0x13 ",
         oneFail},
        {"BD addresses used up",
         [](TesterRun& t) {
             // The allocator reports failure with no text; in the next case it reports success but
             // delivers a text that is not an address. Both end with 0xFD, and the detail line
             // tells them apart.
             t.settings.bdAddrProgram = true;
             t.allocOk = false;
             t.allocText.clear();
         },
         "FAIL 0xFD\n", "Test Stop", "BdAddress=BdAddress has used up", oneFail},
        {"address not valid",
         [](TesterRun& t) {
             t.settings.bdAddrProgram = true;
             t.allocText = "not an address";
         },
         "FAIL 0xFD\n", "Check BdAddress Fail", "Error=0xfd ", oneFail},
        {"MAC and key time-out", [](TesterRun& t) { t.settings.macKeyEnable = true; }, "FAIL 0xFD\n", "Test Stop",
         "Error=0xfd ", oneFail},
        {"stopped",
         [](TesterRun& t) {
             // The step itself returns true, so the failure has to come from the stop request and
             // not from InitChip.
             t.Tester().initChip = [](RunTester& r) {
                 r.StopTest();
                 return true;
             };
         },
         "FAIL 0xFD\n", "Test Stop", "Error=0xfd ", oneFail},
        {"stop relay after an item",
         [](TesterRun& t) { t.groupRelease.Set(); }, "FAIL 0xFD\n", "Test Stop", "Error=0xfd ", oneFail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The order matters: the old tester and link go before the board is replaced, and the
        // settings are cleared before SetUp fills in the station list. Creating a tester earlier
        // would tie it to the wrong link.
        TearDown();
        board = std::make_shared<BoardSim>(dmwsim::DefaultChip(3));
        settings = {};
        qrCode.clear();
        diskFull = false;
        allocOk = true;
        allocText = "C0:FF:EE:00:00:01";
        // The counters belong to the fixture and outlive the tester. Without this the failures of
        // earlier cases would add up and the comparison with one failure would break.
        counters.Set({0, 1}, {});
        panel.Clear();
        SetUp();
        Tester();
        c.setUp(*this);
        EXPECT_FALSE(Tester().Test());
        EXPECT_EQ(LastBrief(), c.brief);
        if (!c.detail.empty()) {
            EXPECT_TRUE(DetailShown(c.detail)) << c.detail;
        }
        const std::string results = Tester().GetTestResults();
        EXPECT_NE(results.find(c.result), std::string::npos) << results;
        EXPECT_EQ(PortCounts(), c.counts);
    }
}

// Three runs in a row: the first fails on the full disk and opens the window, the second is
// refused although the disk is free again, and the third passes.
TEST_F(TesterRun, AlarmWindowIsEndedByTheRunItRefuses) {
    settings.alarm = true;
    diskFull = true;
    EXPECT_FALSE(Tester().Test());
    EXPECT_TRUE(Tester().AlarmOpen());
    diskFull = false;
    EXPECT_FALSE(Tester().Test());   // refused, and the window closes
    // The window runs on a thread of its own and closes some time after Test has returned, so its
    // state is polled for up to three seconds.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (Tester().AlarmOpen() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_FALSE(Tester().AlarmOpen());
    EXPECT_TRUE(Tester().Test());   // the next run goes ahead
}

TEST_F(TesterRun, TesterWithAnOpenAlarmWindowIsDestroyedAtOnce) {
    settings.alarm = true;
    diskFull = true;
    EXPECT_FALSE(Tester().Test());
    ASSERT_TRUE(Tester().AlarmOpen());
    // Nobody closes the window here, so the destructor has to end it before joining. Waiting for a
    // user would hang the test or exceed the two seconds.
    const auto start = std::chrono::steady_clock::now();
    tester.reset();   // joins the window's thread
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

// A failing item ends its station's items unless IsTestContinual is set;
// detailed reports mark the items left out. The run fails either way.
TEST_F(TesterRun, FailingItemEndsTheStationUnlessContinual) {
    struct Case {
        bool continual;
        int format;
        int rssiRuns;
        bool markedNotRun;
    };
    // Without the continual setting RSSI does not run, and format 3 reports it as "RSSI=*" while
    // format 0 stays silent. With the setting it runs once and therefore gets no mark.
    for (const Case c : {Case{false, 0, 0, false}, Case{false, 3, 0, true}, Case{true, 0, 1, false}}) {
        SCOPED_TRACE(::testing::Message() << "continual " << c.continual << " format " << c.format);
        // A new tester starts rssiRuns at zero again; the count would otherwise carry over from
        // one case to the next.
        tester.reset();
        panel.Clear();
        settings.testContinual = c.continual;
        resultFormat = c.format;
        Tester().xtalPasses = false;
        EXPECT_FALSE(Tester().Test());
        EXPECT_EQ(Tester().rssiRuns, c.rssiRuns);
        EXPECT_EQ(DetailShown("RSSI=*"), c.markedNotRun);
        EXPECT_EQ(LastBrief(), "FAIL 0x10\n");
    }
}

TEST_F(TesterRun, TwoStationsWriteTwoRowsAndCountTwoPasses) {
    settings.stationItems = {{"SMT", {"XtalTrim"}}, {"MT", {"RSSI", "TestRecord"}}};
    EXPECT_TRUE(Tester().Test());
    // Two passes but one run: both stations count a pass of their own.
    EXPECT_EQ(PortCounts(), (StatisticsCounts{2, 0, 1}));
    EXPECT_EQ(Tester().m_strChipUID.substr(Tester().m_strChipUID.size() - 2), "\t\t");
    const std::string results = Tester().GetTestResults();
    const auto first = results.find("Error=0x00");
    ASSERT_NE(first, std::string::npos);
    // Both stations passed, but the host's text keeps one pass entry, so a second search must find
    // nothing.
    EXPECT_EQ(results.find("Error=0x00", first + 1), std::string::npos) << results;
}

TEST_F(TesterRun, IdentityStepsReadTheChip) {
    SetEfuseBdAddress();
    std::string uid;
    ASSERT_TRUE(Tester().GetChipUID(uid));
    // Sixteen bytes as two hex digits each.
    EXPECT_EQ(uid.size(), 32u);
    std::string address;
    EXPECT_TRUE(Tester().GetBDAddr(address));
    EXPECT_EQ(address, "66:55:44:33:22:11");
    EXPECT_FALSE(Tester().m_bNoEfuseBdAddr);
    EXPECT_EQ(Tester().m_nXtal, 0x100);

    // A failing NVDS area request still publishes the slot's position.
    std::optional<std::array<std::uint8_t, 16>> published{std::array<std::uint8_t, 16>{}};
    // The first tester is dropped and a new link made, because the key steps below use a tester of
    // their own with a different context.
    TearDown();
    SetUp();
    TesterContext context = BaseContext();
    context.link = link.get();
    // The variable starts out holding a key of zeros. It becomes empty only if the tester really
    // publishes "no key" after the failed request, so a callback that was never made would be
    // noticed.
    context.publishKey = [&](int, int, const std::optional<std::array<std::uint8_t, 16>>& key) { published = key; };
    RunTester keyTester(std::move(context));
    board->SetFault(board::kCmdNvds, Fault{FaultKind::WrongStatus});
    EXPECT_FALSE(keyTester.GetNvdsKey());
    EXPECT_FALSE(published.has_value());
    EXPECT_NE(log.All().find("[J0P1] [CFPTester::GetNvdsKey] [Get key Info] \n01 00 02"), std::string::npos)
        << log.All();
    board->ClearFaults();
    EXPECT_TRUE(keyTester.GetNvdsKey());
    ASSERT_TRUE(published.has_value());
    // The simulated key starts at 0x10 plus the seed, so seed 3 gives 0x13 as its first byte.
    EXPECT_EQ((*published)[0], 0x10 + 3);
}

TEST_F(TesterRun, EntryStepFailuresPushTheirCodes) {
    struct Case {
        const char* name;
        std::function<bool(CFPTester&)> step;
        std::uint16_t command;
        // The download mode step reports its failure through the detail line alone, so its code is
        // 0 and the list must not contain it.
        std::uint16_t code;   // 0: none
        const char* detail;
    };
    std::array<std::uint8_t, 512> imageInfo{};
    const Case cases[] = {
        {"boot info erase", [](CFPTester& t) { return t.EraseBootInfo(); }, board::kCmdSystemCfg, kErrBootInfoWrite,
         "Error of Erase Boot Info"},
        {"image info erase", [](CFPTester& t) { return t.EraseImageInfo(); }, board::kCmdSystemCfg,
         kErrImageInfoErase, "Error of Clear All ImageInfo"},
        {"image info read", [&](CFPTester& t) { return t.ReadImageInfo(imageInfo); }, board::kCmdSystemCfg,
         kErrImageInfoRead, "Error of Read ImageInfo"},
        {"download mode", [](CFPTester& t) { return t.EnterDFU(); }, board::kCmdReadRam, 0, "Error of Enter DFU"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        board->ClearFaults();
        // The step is run once without a fault, which proves that the failure below comes from the
        // fault and not from the setup.
        EXPECT_TRUE(c.step(Tester()));
        EXPECT_TRUE(Tester().Errors().Empty());
        board->SetFault(c.command, Fault{FaultKind::WrongStatus});
        panel.Clear();
        EXPECT_FALSE(c.step(Tester()));
        EXPECT_EQ(Tester().Errors().Contains(c.code), c.code != 0);
        EXPECT_TRUE(DetailShown(c.detail));
        // The tester is shared by the cases; the pushed code would otherwise break the check for
        // an empty error list in the next one.
        Tester().ResetTestInfo();
    }
    // The board still has its last fault, but the buffer of 100 bytes is reason enough for a
    // refusal, since the table read above takes 512.
    std::array<std::uint8_t, 100> small{};
    EXPECT_FALSE(Tester().ReadImageInfo(small));   // too small for the table
}

// An encrypted chip runs only when the chip on the jig answers with a
// firmware that can program it; the answer is taken from this chip.
TEST_F(TesterRun, ChipCheckUsesTheCurrentChipsDeviceType) {
    struct Case {
        std::string mode;
        dmwsim::OnlineStatus online;
        bool encrypted;
        bool passes;
    };
    // In mode C0 an encrypted chip passes when its firmware runs and fails in download mode; a
    // plain chip passes in download mode. In mode C4 the encrypted chip passes in download mode
    // too.
    const Case cases[] = {
        {"C0", dmwsim::OnlineStatus::Download, false, true},
        {"C0", dmwsim::OnlineStatus::Download, true, false},
        {"C0", dmwsim::OnlineStatus::FirmwareRuns, true, true},
        {"C4", dmwsim::OnlineStatus::Download, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + (c.encrypted ? " encrypted" : " plain"));
        board->WithChip([&](dmwsim::ChipState& chip) {
            chip.online = c.online;
            // The byte that marks the simulated chip as encrypted. It is written in each case
            // because the board is kept from one case to the next.
            chip.efuse[338] = c.encrypted ? 1 : 0;
        });
        // A stale type must have no influence: the second case has to fail even though this value
        // is already there when the run starts.
        Tester().m_nDevType = 4;   // left by an earlier chip
        settings.chipMode = c.mode;
        panel.Clear();
        EXPECT_EQ(Tester().Test(), c.passes);
        EXPECT_EQ(DetailShown("Chip Error"), !c.passes);
    }
}

// A failed run gives the allocator's address back once, and never one that
// went into the chip's eFuse or one the chip brought along.
TEST_F(TesterRun, UnusedAllocatedAddressIsRecycledOncePerRun) {
    struct Case {
        const char* name;
        bool efuseAddress;      // the chip has an address of its own
        bool burned;            // the run wrote the address to eFuse before failing
        std::string expected;   // the recycle file afterwards
    };
    const Case cases[] = {
        {"allocated and failed", false, false, "C0:FF:EE:00:00:01\n"},
        {"written to eFuse", false, true, ""},
        {"chip's own address", true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lines are appended to the file, so the one from the first case has to go before the
        // next. When nothing is recycled the file does not exist and reads as empty.
        fs::remove_all(dir.Path() / "RecycleAddr");
        tester.reset();
        board = std::make_shared<BoardSim>(dmwsim::DefaultChip(3));
        TearDown();
        SetUp();
        if (c.efuseAddress)
            SetEfuseBdAddress();
        settings.bdAddrProgram = true;
        // With two stations, giving the address back per station would write two lines; the
        // expected file holds one.
        settings.stationItems = {{"SMT", {"XtalTrim"}}, {"MT", {"RSSI"}}};
        // The hook runs after the address was allocated, sets the flag that says whether it went
        // into the eFuse, and then fails the run. The captured case stays alive, since Test is
        // called within the same pass of the loop.
        Tester().initChip = [&c](RunTester& t) {
            t.m_bBdAddrInEfuse = c.burned;
            t.PushError(kErrFirmwareDownload);
            return false;
        };
        EXPECT_FALSE(Tester().Test());
        EXPECT_EQ(ReadFile(RecycleFile()), c.expected);
    }
}

TEST_F(TesterRun, RecycleFlagIsFalseWhenTheFileCannotBeWritten) {
    // An ordinary file takes the folder's name, so the folder cannot be created and the write
    // fails. The temporary stream closes at the end of the statement, before the tester tries.
    std::ofstream(dir.Path() / "RecycleAddr") << "a file where the folder should be";
    Tester().m_strBdAddr = "C0:FF:EE:00:00:01";
    EXPECT_FALSE(Tester().RecycleBDAddr());
    const auto flag = csvLoger.GetValue("RecycleFlag");
    // The flag must be there and say "failed"; a value left out would hide the failure in the
    // record.
    ASSERT_TRUE(flag.has_value());
    EXPECT_FALSE(flag->Passed());
}

// Ports give addresses back at the same time: every line of the file is one
// whole address.
TEST_F(TesterRun, RecycleLinesOfConcurrentPortsNeverInterleave) {
    constexpr int kPorts = 4;
    constexpr int kEach = 50;
    std::vector<std::unique_ptr<CFPTester>> testers;
    for (int p = 0; p < kPorts; ++p) {
        TesterContext context = BaseContext();
        // The port number becomes the last byte of the tester's address, 00 to 03. The writers are
        // separate testers, so a lock inside one tester could not keep their lines apart.
        context.port = static_cast<std::uint16_t>(p);
        context.loger = nullptr;
        context.programDir = dir.Path();
        testers.push_back(std::make_unique<CFPTester>(std::move(context)));
        testers.back()->m_strBdAddr = fmt::format("C0:FF:EE:00:00:{:02X}", p);
    }
    std::vector<std::thread> threads;
    for (auto& t : testers)
        threads.emplace_back([&t] {
            // The reference captured here points into the vector, which must not grow while the
            // threads run.
            for (int i = 0; i < kEach; ++i)
                EXPECT_TRUE(t->RecycleBDAddr());
        });
    for (auto& thread : threads)
        thread.join();
    // Reading starts after the joins, when the writers are done. Four ports with 50 lines each
    // must give 200, so a lost line is noticed as well as a mixed one.
    std::istringstream lines(ReadFile(RecycleFile()));
    int count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        EXPECT_TRUE(line.size() == 17 && line.starts_with("C0:FF:EE:00:00:0")) << line;
    EXPECT_EQ(count, kPorts * kEach);
}

TEST_F(TesterRun, KeysAppearInNoLogLineAndNoCellInTheClear) {
    settings.macKeyEnable = true;
    // The answer is set before the run, so the wait for the host's address and key ends at once
    // instead of timing out.
    macKeyAnswer.Set();
    EXPECT_TRUE(Tester().Test());
    EXPECT_TRUE(macKeyRequest.IsSet());
    // The tester itself keeps the key in the clear for its work; what follows checks the places it
    // is written to.
    EXPECT_EQ(Tester().m_strKey, kHostKey);

    // Skips "A1-" and leaves off "-90", since masking may show the ends. The 41 characters between
    // must not appear anywhere.
    const std::string hostKeyMiddle = std::string(kHostKey).substr(3, 41);
    // The chip's NVDS key of seed 3: 13 14 15 ... 22.
    const std::string chipKeyMiddle = "14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20 21";
    const std::string logText = log.All();
    EXPECT_EQ(logText.find(hostKeyMiddle), std::string::npos) << logText;
    EXPECT_EQ(logText.find(chipKeyMiddle), std::string::npos) << logText;
    // Shows that a key line was logged at all; with none, the two searches above would succeed
    // without proving anything.
    EXPECT_NE(logText.find("Key value"), std::string::npos);

    const std::string csv = ReadFile(csvLoger.DailyCsvPath());
    ASSERT_FALSE(csv.empty());
    EXPECT_NE(csv.find("UserKey"), std::string::npos);
    EXPECT_EQ(csv.find(hostKeyMiddle), std::string::npos) << csv;
    // The cell must hold the masked key, so leaving it empty would not pass either.
    EXPECT_NE(csv.find("A1*"), std::string::npos) << csv;
    EXPECT_EQ(Tester().GetTestResults().find(hostKeyMiddle), std::string::npos);
}

} // namespace
