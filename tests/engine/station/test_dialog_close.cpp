// The run configuration follows the configuration's files: with the engine
// linked in and driven through its C interface, closing the configuration
// dialog ("DetailCfgDialog"; here a headless runner that imports or saves
// as the dialog would) makes the next run take what was saved, and a save
// the dialog refused leaves the runs as they were. A station set up with
// the page's key files burns the same eFuse as one set up with the engine's
// Efuse containers.
#include <functional>

#include "config/RunConfigProvider.h"
#include "engine/api/MT.h"
#include "testing/PortTesterBinding.h"
#include "tests/engine/station/ConfigFiles.h"

namespace station {
namespace {

class DialogStation : public Station {
protected:
    Exports LoadExports() override {
        InstallPortTesters();
        config::InstallRunConfigProvider();
        return LinkedExports();
    }
    void WriteProject() override { ASSERT_TRUE(WriteConfiguredProject(Program(), project_, files_)); }
    void TearDown() override {
        Lib::TheMT().SetConfigDialogRunner({});
        Station::TearDown();
    }

    // Closes the dialog after `work` ran in it, as the host's shortcut does.
    void CloseDialogAfter(std::function<void(config::ConfigModel&, config::MirrorFile&)> work) {
        Lib::TheMT().SetConfigDialogRunner([this, work] {
            config::ConfigModel model;
            config::SilentReporter reporter;
            FixedChooser chooser(Program() / "imported.xml");
            config::MirrorFile mirror(model, reporter, chooser, Program());
            mirror.OpenAtStart(config::UiLanguage::English);
            work(model, mirror);
        });
        ASSERT_EQ(api_.SetValue("DetailCfgDialog", "True"), KVX_OK);
    }

    // How many runs each DUT port has started so far.
    using RunCounts = std::vector<std::pair<std::uint32_t, std::size_t>>;
    static std::size_t Started(std::uint32_t key) {
        const auto texts = Panel::Get().Texts("SetBriefText", key);
        return static_cast<std::size_t>(std::count(texts.begin(), texts.end(), "TESTING"));
    }
    // Starts a run on the DUT ports; returns their counts before it. The
    // reference unit is idle again only a moment after the last DUT of the
    // run before showed its result, and a start before that does nothing:
    // the start is asked for again until the ports run.
    RunCounts StartPorts(const std::vector<int>& ports) {
        std::uint32_t mask = 0;
        RunCounts before;
        for (const int p : ports) {
            mask |= 1u << p;
            before.emplace_back(Key(0, p), Started(Key(0, p)));
        }
        const auto running = [&] {
            return std::all_of(before.begin(), before.end(), [](const auto& b) { return Started(b.first) > b.second; });
        };
        for (int attempt = 0; attempt < 50 && !running(); ++attempt) {
            EXPECT_EQ(api_.SetValue("StartTest", std::to_string(mask).c_str()), KVX_OK);
            for (int wait = 0; wait < 100 && !running(); ++wait) std::this_thread::sleep_for(5ms);
        }
        return before;
    }
    // Waits until every port has started a run after `before` (and ended
    // it, details included, when asked).
    void WaitPorts(const RunCounts& before, bool ended) {
        const auto deadline = std::chrono::steady_clock::now() + 180s;
        std::vector<std::uint32_t> keys;
        for (const auto& [key, count] : before) {
            keys.push_back(key);
            while (!(Started(key) > count && (!ended || Panel::Get().WaitRunsEnded({key}, 0s)))) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "a DUT did not run";
                std::this_thread::sleep_for(5ms);
            }
        }
        if (ended) WaitDetailsEnded(keys);
    }
    void RunPorts(const std::vector<int>& ports) {
        const RunCounts before = StartPorts(ports);
        WaitPorts(before, true);
    }

    std::string LimitLines(int port) {
        const auto details = Panel::Get().Texts("SetDetailText", Key(0, port));
        return details.empty() ? std::string() : details.back();
    }

    FileConfig files_;
};

TEST_F(DialogStation, ImportedRssiLimitTakesEffectAtCloseAndARefusedSaveKeepsIt) {
    WriteProject();
    StartBoards(5);
    StartEngine(5);
    // A mirror file whose RSSI limit the boards' -42 cannot meet, imported
    // and saved in the dialog while a run is on: that run keeps what it
    // took at its start and passes.
    FileConfig stricter = files_;
    stricter.rssiLimit = "-30";
    ASSERT_TRUE(WriteMirror(Program(), Program() / "imported.xml", stricter));
    const RunCounts first = StartPorts({0, 1});
    WaitPorts(first, false);
    CloseDialogAfter([](config::ConfigModel&, config::MirrorFile& mirror) {
        ASSERT_TRUE(mirror.Import());
        ASSERT_TRUE(mirror.AutoSave());
    });
    WaitPorts(first, true);
    ASSERT_FALSE(HasFatalFailure());
    for (int p = 0; p < 2; ++p) {
        EXPECT_EQ(Brief(p), "PASS") << Details(p);
        EXPECT_EQ(ResultEntry(Results(p), "RSSI"), "Pass, -42");
    }

    // The next run takes the imported limit.
    EXPECT_EQ(LimitLines(2), "XtalTrim: [1598000, 1602000]  MaxXoOffsetChange 12\nRSSI: MinRssi -30\n");
    RunPorts({2, 3});
    ASSERT_FALSE(HasFatalFailure());
    for (int p = 2; p < 4; ++p) {
        SCOPED_TRACE("DUT port " + std::to_string(p));
        EXPECT_NE(Brief(p).find("FAIL 0x11"), std::string::npos) << Brief(p);
        EXPECT_EQ(ResultEntry(Results(p), "RSSI"), "Fail, -42") << Results(p);
    }

    // The operator puts the old limit back but the save is refused (Total
    // Test Count): nothing is written, the stricter limit stays.
    const auto bytes = [this] {
        std::ifstream in(Program() / config::kMirrorFileName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string saved = bytes();
    CloseDialogAfter([](config::ConfigModel& model, config::MirrorFile& mirror) {
        model.SetText("RSSILimit", "-90");
        model.SetText("MaxTestingCnt", "12x");
        EXPECT_FALSE(mirror.AutoSave());
    });
    EXPECT_EQ(bytes(), saved);
    EXPECT_EQ(LimitLines(2), "XtalTrim: [1598000, 1602000]  MaxXoOffsetChange 12\nRSSI: MinRssi -30\n");
    RunPorts({2, 3});
    ASSERT_FALSE(HasFatalFailure());
    for (int p = 2; p < 4; ++p) EXPECT_NE(Brief(p).find("FAIL 0x11"), std::string::npos) << Brief(p);
}

TEST_F(DialogStation, PageKeyFilesAndEfuseContainersBurnTheSameEfuse) {
    files_.dataKey = false;   // a fresh data key would differ from chip to chip
    const auto runAndRead = [&] {
        std::vector<Bytes> efuses;
        WriteProject();
        StartBoards(3);
        StartEngine(3);
        RunPorts({0, 1});
        for (int p = 0; p < 2; ++p) {
            EXPECT_EQ(Brief(p), "PASS") << Details(p);
            efuses.push_back(boards_->Board(p + 1)->WithChip(
                [](dmwsim::ChipState& c) { return Bytes(c.efuse.begin(), c.efuse.end()); }));
        }
        EXPECT_EQ(api_.UnInit(), KVX_OK);
        started_ = false;
        boards_ = std::make_unique<dmwsim::PtyBoards>(base_ / "root");
        Panel::Get().Clear();
        return efuses;
    };
    const auto fromContainers = runAndRead();
    ASSERT_FALSE(HasFailure());
    files_.pageKeyFiles = true;
    ASSERT_FALSE(fs::exists(Program() / "OtherOptions" / "Enc_Vexlor"));
    const auto fromPageFiles = runAndRead();
    ASSERT_FALSE(HasFailure());
    EXPECT_FALSE(fs::exists(Program() / "Efuse" / "Mode_control.ebin"));
    // The DUTs ask for their BD addresses in no fixed order: the same
    // addresses, and every other byte the same.
    const auto address = [](const Bytes& efuse) { return Slice(efuse, 292, 6); };
    EXPECT_EQ((std::set<Bytes>{address(fromPageFiles[0]), address(fromPageFiles[1])}),
              (std::set<Bytes>{address(fromContainers[0]), address(fromContainers[1])}));
    for (std::size_t d = 0; d < 2; ++d) {
        SCOPED_TRACE("DUT " + std::to_string(d));
        const auto withoutAddress = [](Bytes efuse) {
            std::fill_n(efuse.begin() + 52, 6, 0);
            std::fill_n(efuse.begin() + 292, 6, 0);
            return efuse;
        };
        const Bytes a = withoutAddress(fromPageFiles[d]), b = withoutAddress(fromContainers[d]);
        std::string differ;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i] != b[i]) differ += std::to_string(i) + " ";
        EXPECT_EQ(differ, "") << "eFuse bytes that differ";
        EXPECT_EQ(Slice(fromPageFiles[d], 336, 4), Project::kModeControl);
        EXPECT_EQ(Slice(fromPageFiles[d], 340, 172), project_.keyInfo);
    }
}

} // namespace
} // namespace station
