// The Index page's logic over in-memory controls: the lock's ids, the
// language buttons, the status wording, the progress box and its stop flag,
// the re-layout's font tiers, and the device poll's requests and results.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Common/MessageTable.h"
#include "config/CfgIndex.h"
#include "config/Controls.h"
#include "config/DevicePoll.h"

namespace {

using namespace config;

struct Box : IProgressBox {
    void AppendLine(std::string_view line) override { lines.emplace_back(line); }
    std::vector<std::string> lines;
};

TEST(CfgIndex, LockDisablesExactlyTheConfigurationGroupsAndUnlockRestoresThem) {
    FakeControls controls;
    Box box;
    CCfgIndex index(controls, box);
    const std::vector<int> listed = {1203, 1292, 1293, 1543, 1297, 1261, 1528, 1308,
                                     1260, 1282, 1279, 1280, 1322, 1281, 1565};
    const std::vector<int> untouched = {1295, 1287, 1286, 1046, 1047, 1283, 1552, 1234};
    controls.SetCheck(index_ids::kLock, 1);
    EXPECT_FALSE(index.OnBnClickedLockConfigurations());
    for (int id : listed) EXPECT_FALSE(controls.IsEnabled(id)) << id;
    for (int id : untouched) EXPECT_TRUE(controls.IsEnabled(id)) << id;
    controls.SetCheck(index_ids::kLock, 0);
    EXPECT_TRUE(index.OnBnClickedLockConfigurations());
    for (int id : listed) EXPECT_TRUE(controls.IsEnabled(id)) << id;
}

TEST(CfgIndex, OnlyTheOtherLanguageIsAChange) {
    struct Case {
        int id;
        UiLanguage current;
        std::optional<UiLanguage> choice;
    };
    const Case cases[] = {
        {index_ids::kChinese, UiLanguage::English, UiLanguage::Chinese},
        {index_ids::kEnglish, UiLanguage::Chinese, UiLanguage::English},
        {index_ids::kChinese, UiLanguage::Chinese, std::nullopt},
        {index_ids::kEnglish, UiLanguage::English, std::nullopt},
        {index_ids::kLock, UiLanguage::English, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(LanguageButtonChoice(c.id, c.current), c.choice) << c.id;
}

TEST(CfgIndex, StatusWordsEveryProbeResultAndIsSetOnlyWhenItChanges) {
    EXPECT_EQ(DeviceStatusRow(std::nullopt), 93);
    EXPECT_EQ(DeviceStatusRow(ComStatus::Connected), 94);
    EXPECT_EQ(DeviceStatusRow(ComStatus::EfuseReadFailed), 95);
    EXPECT_EQ(DeviceStatusRow(ComStatus::HxNotCalibrated), 95);
    EXPECT_EQ(DeviceStatusRow(ComStatus::Disconnected), 96);

    g_nLanguage = 1;
    FakeControls controls;
    Box box;
    CCfgIndex index(controls, box);
    index.ShowDeviceStatus(ComStatus::Connected);
    EXPECT_EQ(controls.GetText(index_ids::kStatusText), MessageText(94, 1));
    g_nLanguage = 0;
}

TEST(CfgIndex, ProgressBoxTakesRowsAndEmptyLinesAndNothingWhileStopped) {
    g_nLanguage = 0;
    FakeControls controls;
    Box box;
    std::vector<std::string> boxes;
    CCfgIndex index(controls, box, [&](const std::string& text) { boxes.push_back(text); });
    index.Progress(rows::kFailedToImportStartupFile);
    index.Progress(rows::kNoRow);
    index.AppendProgressBlock("cut", true);
    index.Message(rows::kInvalidTotalTestCount);
    EXPECT_EQ(box.lines, (std::vector<std::string>{MessageText(51), "", "", "cut"}));
    EXPECT_EQ(boxes, std::vector<std::string>{MessageText(120)});
    index.SetStopFlag(true);
    EXPECT_FALSE(index.AppendProgressText("late"));
    EXPECT_EQ(box.lines.size(), 4u);
}

TEST(Relayout, SmallStepsAddUpAndOnlyBothRatiosAboveTheBandGiveLargeFonts) {
    struct Case {
        double rx, ry;
        LayoutTier tier;
    };
    const Case cases[] = {
        {1.05, 1.05, LayoutTier::Unchanged}, {0.995, 1.08, LayoutTier::Unchanged},
        {0.99, 1.0, LayoutTier::Normal},     {1.09, 1.09, LayoutTier::Normal},
        {1.10, 1.10, LayoutTier::Large},     {1.5, 1.05, LayoutTier::Normal},
        {0.5, 0.5, LayoutTier::Normal},
    };
    for (const Case& c : cases) EXPECT_EQ(RelayoutTier(c.rx, c.ry), c.tier) << c.rx << " " << c.ry;
    EXPECT_EQ(RelayoutTier(1.0, 1.0, false), LayoutTier::Normal);

    Relayout layout;
    EXPECT_EQ(layout.Resize(1000, 600), LayoutTier::Normal);
    EXPECT_EQ(layout.Resize(1050, 630), LayoutTier::Unchanged);   // +5 %: kept
    EXPECT_EQ(layout.Resize(1100, 660), LayoutTier::Large);       // +10 % of the first size
    EXPECT_EQ(layout.Resize(1000, 600), LayoutTier::Normal);

    EXPECT_EQ(IndexFontsFor(LayoutTier::Large, UiLanguage::Chinese).download, 25);
    EXPECT_EQ(IndexFontsFor(LayoutTier::Normal, UiLanguage::English).download, 15);
    EXPECT_EQ(AboutFontsFor(LayoutTier::Large, UiLanguage::Chinese).group, 27);
    EXPECT_EQ(AboutFontsFor(LayoutTier::Normal, UiLanguage::English).icon, 48);
}

// A device list in memory; probes take a while, as a board's do.
class FakeSource : public IDeviceSource {
public:
    std::vector<std::string> ListPorts() override {
        std::lock_guard lock(mutex);
        return ports;
    }
    Probe ProbePort(const std::string& comName) override {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::lock_guard lock(mutex);
        probed.push_back(comName);
        Probe probe;
        for (const auto& port : ports)
            if (port == comName) probe.status = ComStatus::Connected;
        return probe;
    }
    bool TakeDeviceListChanged() override { return changed.exchange(false); }
    bool HasEntries() override {
        std::lock_guard lock(mutex);
        return !ports.empty();
    }
    std::mutex mutex;
    std::vector<std::string> ports;
    std::vector<std::string> probed;
    std::atomic<bool> changed{false};
};

class Results {
public:
    void Add(const DevicePollResult& r) {
        std::lock_guard lock(mutex_);
        results_.push_back(r);
    }
    std::vector<DevicePollResult> WaitFor(std::size_t count) {
        for (int i = 0; i < 400; ++i) {
            {
                std::lock_guard lock(mutex_);
                if (results_.size() >= count) return results_;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        std::lock_guard lock(mutex_);
        return results_;
    }

private:
    std::mutex mutex_;
    std::vector<DevicePollResult> results_;
};

TEST(DevicePoll, FirstTickRefreshesLaterTicksFollowTheEngineAndAnEmptyListSaysSo) {
    auto owned = std::make_unique<FakeSource>();
    FakeSource& source = *owned;
    source.ports = {"ttyUSB0", "ttyUSB1"};
    Results results;
    DevicePoller poller(std::move(owned), [&](const DevicePollResult& r) { results.Add(r); }, 0);

    poller.RequestTick();
    auto got = results.WaitFor(1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_TRUE(got[0].listRefreshed);
    EXPECT_EQ(got[0].ports, source.ports);
    EXPECT_EQ(got[0].comName, "ttyUSB0");
    EXPECT_EQ(got[0].probe.status, ComStatus::Connected);

    // A quiet tick reports nothing; a selection is probed by name.
    poller.RequestTick();
    poller.RequestStatus("ttyUSB9");
    got = results.WaitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_FALSE(got[1].listRefreshed);
    EXPECT_EQ(got[1].comName, "ttyUSB9");
    EXPECT_EQ(got[1].probe.status, std::nullopt);

    // The boards go: the next tick refreshes to an empty list, no probe.
    {
        std::lock_guard lock(source.mutex);
        source.ports.clear();
    }
    source.changed = true;
    poller.RequestTick();
    got = results.WaitFor(4);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_TRUE(got[2].listRefreshed && got[2].ports.empty() && got[2].probed);
    EXPECT_EQ(got[2].probe.status, std::nullopt);
    EXPECT_TRUE(got[3].noEntries);
}

TEST(DevicePoll, ADetachedPollerDeliversNothingAndEndsInTheBackground) {
    auto owned = std::make_unique<FakeSource>();
    owned->ports = {"ttyUSB0"};
    std::atomic<int> delivered{0};
    auto poller = std::make_unique<DevicePoller>(std::move(owned),
                                                 [&](const DevicePollResult&) { ++delivered; }, 200);
    poller->RequestRefresh();
    const auto start = std::chrono::steady_clock::now();
    DevicePoller::Retire(std::move(poller));
    // The caller does not wait for the settle time or the probe.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(delivered, 0);
}

} // namespace
