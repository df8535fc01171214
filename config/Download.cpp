// The download job: its worker, the per-port sequence and Interrupt.
#include "config/Download.h"

#include <algorithm>
#include <atomic>
#include <chrono>

#include <fmt/format.h>

#include "Common/GlobalFun.h"
#include "Common/Log.h"
#include "Common/MessageTable.h"
#include "Common/VirtualSerialPort.h"
#include "config/BlockCollect.h"
#include "config/BoardOperations.h"
#include "config/DownloadSupport.h"
#include "engine/LogicLayer.h"
#include "engine/PortEntry.h"
#include "engine/protocol/Communicate.h"
#include "platform/Paths.h"

namespace config {

namespace {

using Clock = std::chrono::steady_clock;

// Message rows.
constexpr int kMsgInterruptUnusual = 109;
constexpr int kMsgInterrupted = 110;
constexpr int kMsgNoComSingle = 126;
constexpr int kMsgNoComParallel = 127;
constexpr int kMsgFinished = 128;
constexpr int kMsgNotChecked = 129;
constexpr int kMsgStart = 130;
constexpr int kMsgBlockStart = 131, kMsgBlockOk = 132, kMsgBlockFail = 133;
constexpr int kMsgEraseLogsFail = 134, kMsgSkipData = 135;
constexpr int kMsgNvdsStart = 136, kMsgNvdsOk = 137, kMsgNvdsFail = 138;
constexpr int kMsgTestFwStart = 139, kMsgTestFwOk = 140, kMsgTestFwFail = 141;
constexpr int kMsgFlashStart = 142, kMsgFlashOk = 143, kMsgFlashFail = 144;
constexpr int kMsgCustomStart = 145, kMsgCustom = 146, kMsgCustomOk = 147, kMsgCustomFail = 148;
constexpr int kMsgEncStart = 149, kMsgEncOk = 150, kMsgEncFail = 151;
constexpr int kMsgBdStart = 152, kMsgBdOk = 153, kMsgBdFail = 154;
constexpr int kMsgMemStart = 155, kMsgMemOk = 156, kMsgMemFail = 157;
constexpr int kMsgHxStart = 158, kMsgHxOk = 159, kMsgHxFail = 160;
constexpr int kMsgTime = 161, kMsgCfgOk = 162, kMsgCfgFail = 163, kMsgUartAbnormal = 164;
constexpr int kMsgHxNotOnline = 39;
constexpr int kMsgPortTesting = 199;

constexpr std::size_t kSlotCount = 10;
constexpr std::uint8_t kEraseSector = 0x01;
constexpr std::array<std::uint8_t, 3> kEraseStore{0x11, 0x00, 0x00};

std::string EntryPortName(const stApp& entry) {
    if (!entry.info.strComName.empty()) return entry.info.strComName;
    return entry.pApp ? entry.pApp->m_strComName : std::string();
}

// Opens the port again through its link, with its current line settings;
// the old descriptor is closed by the link with its reader paused.
bool ReopenLink(Communicate& link) {
    const SerialParams params = link.GetParams();
    if (!link.Open(params.baudRate, params.byteSize, params.parity, params.stopBits)) return false;
    return link.IsMonitoring() || link.StartMonitoring();
}

bool PortListed(const std::string& name) {
    std::vector<stPortInfo> ports;
    VirtualSerialPort::EnumPorts(ports);
    return std::any_of(ports.begin(), ports.end(), [&](const stPortInfo& p) { return p.strComName == name; });
}

// The bytes of a table item, as far as its size says.
std::span<const std::uint8_t> ItemBytes(const FlashDataItem& item) {
    return std::span(item.data).first(std::min<std::size_t>(item.size, item.data.size()));
}

} // namespace

// The log window, bar and result of one port's slot, as the port's thread
// reports them. Texts and bars stay as they are once a stop was asked for.
struct ConfigDownload::Slot final : IPortSlotWindow {
    Slot(ConfigDownload& job, int index, int maximum, std::stop_token stop)
        : job(job), index(index), maximum(std::max(1, maximum)), stop(std::move(stop)) {}

    void AppendText(std::string_view text) override {
        if (stop.stop_requested()) return;
        job.Post({DownloadReport::kAppend, index, std::string(text)});
    }
    void Line(std::string_view text) { AppendPortSlotText(this, text); }
    void Row(int row) { Line(MessageText(row)); }
    void Result(bool ok, int okRow, int failRow) { Row(ok ? okRow : failRow); }

    // Follows the acknowledged frames, at most one post every kProgressPostGapMs;
    // the bar stays below its end until the port has finished.
    void FrameAcked() {
        ++frames;
        const Clock::time_point now = Clock::now();
        if (now - lastPost < std::chrono::milliseconds(kProgressPostGapMs)) return;
        lastPost = now;
        const int cap = maximum * 95 / 100;
        Progress(std::min(frames, cap));
    }
    void Progress(int position) {
        if (stop.stop_requested()) return;
        job.Post({DownloadReport::kProgress, index, {}, position, maximum});
    }
    bool Item(const DownloadItemData& item) {
        return DownloadItem(*entry, item, stop, [this] { FrameAcked(); });
    }

    ConfigDownload& job;
    int index;
    int maximum;
    std::stop_token stop;
    stApp* entry = nullptr;
    int frames = 0;
    Clock::time_point lastPost{};
};

namespace {

// The collection's lines and refusals as the download's reports; a stop
// ends the chain.
class SinkBlockReporter final : public IBlockReporter {
public:
    SinkBlockReporter(IDownloadSink& sink, std::stop_token stop) : sink_(sink), stop_(std::move(stop)) {}
    void Message(int row, std::string_view extra) override {
        sink_.Post({DownloadReport::kMessageBox, kIndexSlot, MessageText(row) + std::string(extra)});
    }
    bool Append(int row, std::string_view extra) override {
        if (stop_.stop_requested()) return false;
        std::string line = MessageText(row) + std::string(extra);
        sink_.Post({DownloadReport::kAppend, kIndexSlot, line + "\r\n"});
        return !stop_.stop_requested();
    }

private:
    IDownloadSink& sink_;
    std::stop_token stop_;
};

} // namespace

std::function<bool(DownloadSnapshot&, std::stop_token)> BlockCollectionChecks(IDownloadSink& sink) {
    return [&sink](DownloadSnapshot& snapshot, std::stop_token stop) {
        if (!snapshot.model) return true;
        SinkBlockReporter reporter(sink, stop);
        BlockCollection collection(*snapshot.model, snapshot.programDir, reporter);
        std::uint16_t range = 0;
        bool ok = collection.PreDownloadChecks();
        if (ok && !stop.stop_requested()) ok = collection.CheckConflicts(&range);
        snapshot.shared = snapshot.model->Shared();
        if (range > 0) snapshot.progressMaximum = range;
        return ok && !stop.stop_requested();
    };
}

DownloadSnapshot SnapshotOf(const ConfigModel& model) {
    DownloadSnapshot snapshot;
    snapshot.model = std::make_shared<ConfigModel>(model);
    snapshot.shared = model.Shared();
    snapshot.cfgOnly = model.Number("OnlyDwCfg") != 0;
    snapshot.hxFileName = model.Text("HXFileName");
    return snapshot;
}

DownloadPortList DownloadPortList::Of(CLogicLayer& engine) { return {&engine.m_csApp, &engine.m_vecApp}; }

ConfigDownload::ConfigDownload(DownloadPortList ports, IDownloadSink& sink) : ports_(ports), sink_(sink) {}

ConfigDownload::~ConfigDownload() {
    worker_.request_stop();
    WaitIdle(-1);
    watchdog_.request_stop();
}

void ConfigDownload::SetChecks(Checks checks) {
    std::lock_guard lock(mutex_);
    checks_ = std::move(checks);
}

bool ConfigDownload::OnBnClickedDownload(DownloadSnapshot snapshot) { return Start(Road::Single, std::move(snapshot)); }

bool ConfigDownload::StartParallelDownload(DownloadSnapshot snapshot) {
    return Start(Road::Parallel, std::move(snapshot));
}

bool ConfigDownload::ProgramHxFirmware(DownloadSnapshot snapshot) { return Start(Road::Program, std::move(snapshot)); }

bool ConfigDownload::Start(Road road, DownloadSnapshot snapshot) {
    std::jthread previous, watchdog;
    {
        std::lock_guard lock(mutex_);
        if (busy_) return false;
        busy_ = true;
        previous = std::move(worker_);
        watchdog = std::move(watchdog_);
    }
    // The job before has ended (busy was clear), so these joins are at once;
    // both threads take the lock on their way out, so it is not held here.
    watchdog.request_stop();
    watchdog = {};
    previous = {};
    if (snapshot.programDir.empty()) snapshot.programDir = platform::ProgramDir();
    std::lock_guard lock(mutex_);
    worker_ = std::jthread([this, road, snapshot = std::move(snapshot)](std::stop_token stop) mutable {
        if (road == Road::Program) ProgramHxWorker(snapshot, stop);
        else DownloadWorker(road, std::move(snapshot), stop);
        const bool stopped = stop.stop_requested();
        {
            std::lock_guard done(mutex_);
            busy_ = false;
        }
        ended_.notify_all();
        Post({DownloadReport::kJobEnded, kIndexSlot, {}, stopped ? 1 : 0});
    });
    return true;
}

void ConfigDownload::InterruptDownload() {
    std::lock_guard lock(mutex_);
    if (!busy_) return;
    Log::Inf("StartKill\n");
    worker_.request_stop();
    if (watchdog_.joinable()) return;   // already watching this job
    watchdog_ = std::jthread([this](std::stop_token stop) {
        std::unique_lock wait(mutex_);
        if (ended_.wait_for(wait, stop, std::chrono::milliseconds(kInterruptGraceMs), [this] { return !busy_; }))
            return;
        if (stop.stop_requested()) return;
        wait.unlock();
        const std::string text = MessageText(kMsgInterruptUnusual);
        Post({DownloadReport::kMessageBox, kIndexSlot, text});
        Post({DownloadReport::kAppend, kIndexSlot, "\r\n" + text + "\r\n"});
    });
}

bool ConfigDownload::WaitIdle(int timeoutMs) {
    std::unique_lock lock(mutex_);
    auto idle = [this] { return !busy_; };
    if (timeoutMs < 0) {
        ended_.wait(lock, idle);
        return true;
    }
    return ended_.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle);
}

std::set<std::string> ConfigDownload::FailedPorts() const {
    std::lock_guard lock(failedMutex_);
    return failed_;
}

void ConfigDownload::MarkFailed(const std::string& port, bool failed) {
    std::lock_guard lock(failedMutex_);
    if (failed) failed_.insert(port);
    else failed_.erase(port);
}

bool ConfigDownload::FailedBefore(const std::string& port) const {
    std::lock_guard lock(failedMutex_);
    return failed_.contains(port);
}

void ConfigDownload::DownloadWorker(Road road, DownloadSnapshot snapshot, std::stop_token stop) {
    Post({DownloadReport::kControls, kIndexSlot, {}, 0});
    Post({DownloadReport::kSetText, kIndexSlot, {}});

    Checks checks;
    {
        std::lock_guard lock(mutex_);
        checks = checks_;
    }
    const bool checked = !checks || checks(snapshot, stop);
    // The block's checksum is always stored.
    StoreBlockChecksum(snapshot.shared);
    HxImage image;
    bool ready = checked && !stop.stop_requested();
    if (ready) {
        if (const int row = CheckHxFirmwareFile(snapshot.programDir, snapshot.hxFileName, image); row != 0) {
            Post({DownloadReport::kMessageBox, kIndexSlot, MessageText(row)});
            ready = false;
        }
    }

    const std::size_t slots = std::clamp<std::size_t>(snapshot.slotCount, 0, kMaxDownloadPorts);
    for (std::size_t i = 0; i < slots; ++i)
        Post({DownloadReport::kReset, static_cast<int>(i), {}, 0, snapshot.progressMaximum});
    Post({DownloadReport::kProgress, kIndexSlot, {}, 0, snapshot.progressMaximum});

    std::vector<char> results;
    std::size_t ports = 0;
    if (ready && !stop.stop_requested()) {
        PortPhase(road, snapshot, image, stop, results);
        ports = results.size();
    }
    Post({DownloadReport::kControls, kIndexSlot, {}, 1});
    Log::Inf("Process End\n");

    if (stop.stop_requested()) {
        ReportInterrupted(road, snapshot, ports);
        return;
    }
    const bool any = std::any_of(results.begin(), results.end(), [](char r) { return r != 0; });
    if (!any) Post({DownloadReport::kBarColour, kIndexSlot, {}, 0, 0, SlotColour::Red});
    if (road == Road::Parallel || !any)
        Post({DownloadReport::kProgress, kIndexSlot, {}, snapshot.progressMaximum, snapshot.progressMaximum});
    Post({DownloadReport::kMessageBox, kIndexSlot, MessageText(kMsgFinished)});
}

void ConfigDownload::ReportInterrupted(Road road, const DownloadSnapshot& snapshot, std::size_t ports) {
    const std::string text = MessageText(kMsgInterrupted);
    const int maximum = snapshot.progressMaximum;
    if (road == Road::Parallel) {
        for (std::size_t i = 0; i < ports; ++i) {
            if (i >= snapshot.slotChecked.size() || !snapshot.slotChecked[i]) continue;
            const int slot = static_cast<int>(i);
            Post({DownloadReport::kLogColour, slot, {}, 0, 0, SlotColour::Red});
            Post({DownloadReport::kBarColour, slot, {}, 0, 0, SlotColour::Red});
            Post({DownloadReport::kProgress, slot, {}, maximum, maximum});
            Post({DownloadReport::kAppend, slot, text + "\r\n"});
        }
    } else {
        Post({DownloadReport::kAppend, kIndexSlot, "\r\n" + text + "\r\n"});
    }
    Post({DownloadReport::kBarColour, kIndexSlot, {}, 0, 0, SlotColour::Red});
    Post({DownloadReport::kProgress, kIndexSlot, {}, maximum, maximum});
}

void ConfigDownload::PortPhase(Road road, DownloadSnapshot& snapshot, const HxImage& image, std::stop_token stop,
                               std::vector<char>& results) {
    std::unique_lock lock(*ports_.lock);
    auto& entries = *ports_.entries;
    if (road == Road::Single) {
        if (entries.empty()) {
            Post({DownloadReport::kAppend, kIndexSlot, MessageText(kMsgNoComSingle) + "\r\n"});
            return;
        }
        for (auto& entry : entries) {
            if (!entry || EntryPortName(*entry) != snapshot.portName) continue;
            results.push_back(DownloadPort(*entry, kIndexSlot, true, snapshot, image, stop) ? 1 : 0);
        }
        return;
    }
    if (entries.empty()) {
        const std::size_t slots = std::min<std::size_t>(snapshot.slotCount, kMaxDownloadPorts);
        for (std::size_t i = 0; i < slots; ++i)
            Post({DownloadReport::kAppend, static_cast<int>(i), MessageText(kMsgNoComParallel) + "\r\n"});
        return;
    }
    const std::size_t count = std::min(entries.size(), kMaxDownloadPorts);
    if (entries.size() > count)
        Log::Err("[DownloadWorker] {} port entries; the download serves the first {}\n", entries.size(), count);
    results.assign(count, 0);
    std::vector<char> failed(count, 0);
    {
        std::vector<std::jthread> threads;
        threads.reserve(count);
        for (std::size_t i = 0; i < count; ++i) {
            stApp* entry = entries[i].get();
            const bool checked = i < snapshot.slotChecked.size() && snapshot.slotChecked[i];
            threads.emplace_back([&, entry, checked, i] {
                if (!entry) return;
                results[i] = DownloadPort(*entry, static_cast<int>(i), checked, snapshot, image, stop) ? 1 : 0;
                failed[i] = checked && !results[i];
            });
        }
    }   // joined here
    const bool anyRed = std::any_of(failed.begin(), failed.end(), [](char f) { return f != 0; });
    Post({DownloadReport::kBarColour, kIndexSlot, {}, 0, 0, anyRed ? SlotColour::Red : SlotColour::Green});
}

bool ConfigDownload::DownloadPort(stApp& entry, int slot, bool checked, const DownloadSnapshot& snapshot,
                                  const HxImage& image, std::stop_token stop) {
    Slot out(*this, slot, snapshot.progressMaximum, stop);
    out.entry = &entry;
    const std::string name = EntryPortName(entry);
    const Clock::time_point started = Clock::now();
    if (stop.stop_requested()) return false;
    // 1. The slot shows its port.
    if (slot != kIndexSlot) Post({DownloadReport::kCaption, slot, name});
    Post({DownloadReport::kSetText, slot, name + "\r\n"});
    Communicate* link = DownloadLink(entry);
    // A tester runs on the port: no request of ours may land between its own.
    const bool inRun = PortInRun(entry);
    // 2. A port that failed last time is opened again first.
    if (link && !inRun && checked && FailedBefore(name)) {
        for (int attempt = 0; attempt < kReopenTries; ++attempt) {
            const bool opened = ReopenLink(*link);
            Log::Inf("---------------{} ReopenDev {}----------\n", name, opened ? 1 : 0);
            if (opened || !PauseFor(stop, kDownloadPauseMs)) break;
        }
    }
    // 3.
    Post({DownloadReport::kProgress, slot, {}, 0, out.maximum});
    Post({DownloadReport::kBarColour, slot, {}, 0, 0, SlotColour::Green});
    // 4.
    if (!checked) {
        out.Row(kMsgNotChecked);
        return false;
    }
    bool ok = false;
    if (!link) {
        Log::Err("[DownloadPort] {} has no board link\n", name);
    } else if (inRun) {
        out.Row(kMsgPortTesting);
    } else {
        Communicate::RequestStopScope scope(*link, stop);
        ok = PortSequence(entry, out, snapshot, image, stop);
    }
    if (stop.stop_requested()) return false;

    // 17. Closing steps.
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
    out.Line(fmt::format("{} {}min {}s {}ms", MessageText(kMsgTime), elapsed / 60000, (elapsed / 1000) % 60,
                         elapsed % 1000));
    out.Row(ok ? kMsgCfgOk : kMsgCfgFail);
    PauseFor(stop, kDownloadPauseMs);
    Post({DownloadReport::kLogColour, slot, {}, 0, 0, ok ? SlotColour::Green : SlotColour::Red});
    if (!ok) Post({DownloadReport::kBarColour, slot, {}, 0, 0, SlotColour::Red});
    Post({DownloadReport::kProgress, slot, {}, out.maximum, out.maximum});
    out.Line(name);
    if (ok) Post({DownloadReport::kResult, slot, {}, 1});
    MarkFailed(name, !ok);
    // 18. A failed port that is still there is opened again.
    if (!ok && link && !inRun && PortListed(name)) {
        bool opened = false;
        for (int attempt = 0; attempt < kReopenAfterFailureTries && !opened; ++attempt) {
            opened = ReopenLink(*link);
            if (!opened && !PauseFor(stop, kReopenAfterFailureGapMs)) break;
        }
        if (!opened) out.Row(kMsgUartAbnormal);
    }
    return ok;
}

bool ConfigDownload::PortSequence(stApp& entry, Slot& out, const DownloadSnapshot& snapshot, const HxImage& image,
                                  std::stop_token stop) {
    const DialogShared& shared = snapshot.shared;
    auto flag = [&](DownloadFlag f) { return shared.DownloadFlags[f] != 0; };
    auto stopped = [&] { return stop.stop_requested(); };
    std::atomic<bool> stopFlag{false};
    std::stop_callback onStop(stop, [&] { stopFlag = true; });

    // 5. Preparation and the board's logs.
    out.Row(kMsgStart);
    const bool prepared = BoardRegisterSetBits(entry);
    std::string text;
    SaveBoardLogsCsv(entry, &out, text, &stopFlag, snapshot.logFolder);
    bool ok = prepared && !stopped() && EraseTestRecords(entry, &out) && !stopped() && ReadHxEfuse(entry, &out);
    if (!ok || stopped()) return false;

    // 6. The configuration block.
    out.Row(kMsgBlockStart);
    ok = out.Item({kConfigBlockAddress, std::span(shared.blockArea).first(kConfigBlockSize), 0});
    out.Result(ok, kMsgBlockOk, kMsgBlockFail);
    if (!ok || stopped()) return false;

    // 7. The block alone: the board's log area is erased, the data skipped.
    if (snapshot.cfgOnly) {
        Communicate& link = *DownloadLink(entry);
        ok = BoardSendFixedCommand(entry);
        for (std::uint16_t sector = kLogSectorFirst; ok && sector <= kLogSectorLast; ++sector) {
            if (stopped()) return false;
            std::array<std::uint8_t, 16> erase{kEraseSector};
            PutLe16(&erase[1], sector);
            if (!link.GetEraseFlash(erase, 3, kDownloadEraseWaitMs)) {
                out.Row(kMsgEraseLogsFail);
                ok = false;
            }
        }
        if (stopped()) return false;
        out.Row(kMsgSkipData);
        BoardResetPulse(entry);
        return ok;
    }

    // 8. The store is erased.
    if (!PauseFor(stop, kDownloadPauseMs)) return false;
    {
        std::array<std::uint8_t, 16> erase{};
        std::copy(kEraseStore.begin(), kEraseStore.end(), erase.begin());
        ok = BoardSendFixedCommand(entry) && DownloadLink(entry)->GetEraseFlash(erase, 3, kDownloadEraseWaitMs);
    }
    if (!ok || stopped()) return false;

    auto swapped = [&](std::uint32_t address, std::span<const std::uint8_t> bytes) {
        const std::vector<std::uint8_t> copy = WordSwappedCopy(bytes);
        return out.Item({address, copy, 1});
    };

    // 9. NVDS: the ten parts joined.
    if (flag(kFlagNvds)) {
        out.Row(kMsgNvdsStart);
        std::vector<std::uint8_t> nvds;
        for (std::size_t i = 0; i < 10; ++i) {
            const auto bytes = ItemBytes(shared.items[kSlotNvdsItems + i]);
            const std::size_t room = kNvdsDownloadMax - nvds.size();
            if (bytes.size() > room) Log::Err("[DownloadPort] NVDS beyond {} bytes cut\n", kNvdsDownloadMax);
            nvds.insert(nvds.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(std::min(room, bytes.size())));
        }
        ok = swapped(0, nvds);
        out.Result(ok, kMsgNvdsOk, kMsgNvdsFail);
        if (!ok || stopped()) return false;
    }
    // 10. Test firmware.
    if (const FlashDataItem& fw = shared.items[kSlotTestFirmware]; fw.size > 0) {
        out.Row(kMsgTestFwStart);
        ok = swapped(fw.storeAddress, ItemBytes(fw));
        out.Result(ok, kMsgTestFwOk, kMsgTestFwFail);
        if (!ok || stopped()) return false;
    }
    // 11. Flash data.
    if (flag(kFlagFlashData)) {
        for (std::size_t i = 0; i < 10 && ok; ++i) {
            const FlashDataItem& item = shared.items[kSlotFlashData + i];
            if (item.size > 0) {
                out.Row(kMsgFlashStart);
                ok = swapped(item.storeAddress, ItemBytes(item));
                out.Result(ok, kMsgFlashOk, kMsgFlashFail);
            }
            if (!PauseFor(stop, kDownloadPauseMs)) return false;
        }
        if (!ok || stopped()) return false;
    }
    // 12. Custom firmware, then the table of their names.
    if (flag(kFlagLocalCustom)) {
        std::vector<std::uint8_t> names;
        const FlashDataItem* first = nullptr;
        int k = 0;
        for (std::size_t i = 0; i < 10 && ok; ++i) {
            const FlashDataItem& item = shared.items[kSlotCustomFirmware + i];
            if (item.size == 0) continue;
            if (!first) first = &item;
            ++k;
            out.Line(fmt::format("{}{}", MessageText(kMsgCustomStart), k));
            ok = swapped(item.storeAddress, ItemBytes(item));
            out.Line(fmt::format("{}{}{}", MessageText(kMsgCustom), k, MessageText(ok ? kMsgCustomOk : kMsgCustomFail)));
            if (!ok) break;
            // Each name with its own length, zero-padded to a whole word.
            const std::size_t padded = RoundUp4(item.fileName.size());
            if (names.size() + padded > kNameTableSize) {
                Log::Err("[DownloadPort] custom firmware names exceed {} bytes\n", kNameTableSize);
                ok = false;
                break;
            }
            names.insert(names.end(), item.fileName.begin(), item.fileName.end());
            names.resize(names.size() + padded - item.fileName.size(), 0);
            if (!PauseFor(stop, kDownloadPauseMs)) return false;
        }
        if (ok && first) ok = swapped(first->nameStoreAddress, names);
        if (!ok || stopped()) return false;
    }
    // 13. Custom-encryption firmware.
    if (flag(kFlagUserEnc)) {
        out.Row(kMsgEncStart);
        const FlashDataItem& item = shared.items[kSlotCustomEncryption];
        ok = swapped(item.storeAddress, ItemBytes(item));
        out.Result(ok, kMsgEncOk, kMsgEncFail);
        if (!ok || stopped()) return false;
    }
    // 14. BD address list, in its own byte order.
    if (flag(kFlagBdList)) {
        out.Row(kMsgBdStart);
        const FlashDataItem& item = shared.items[kSlotBdAddressList];
        const auto bytes = ItemBytes(item);
        std::vector<std::uint8_t> padded(bytes.begin(), bytes.end());
        padded.resize(RoundUp4(padded.size()), 0);
        ok = out.Item({item.storeAddress, padded, 1});
        out.Result(ok, kMsgBdOk, kMsgBdFail);
        if (!ok || stopped()) return false;
    }
    // 15. Memory-check firmware.
    if (flag(kFlagMemoryCheck)) {
        out.Row(kMsgMemStart);
        const FlashDataItem& item = shared.items[kSlotMemoryCheck];
        ok = swapped(item.storeAddress, ItemBytes(item));
        out.Result(ok, kMsgMemOk, kMsgMemFail);
        if (!ok || stopped()) return false;
    }
    // 16. The programmer unit's firmware.
    out.Row(kMsgHxStart);
    std::string error;
    ok = DownloadHxFirmwareStep(entry, image, error, stop);
    if (!error.empty()) out.Line(error);
    out.Result(ok, kMsgHxOk, kMsgHxFail);
    return ok && !stopped();
}

bool ConfigDownload::ProgramHxWorker(DownloadSnapshot& snapshot, std::stop_token stop) {
    Post({DownloadReport::kControls, kIndexSlot, {}, 0});
    HxImage image;
    bool ok = false;
    if (const int row = CheckHxFirmwareFile(snapshot.programDir, snapshot.hxFileName, image); row != 0) {
        Post({DownloadReport::kMessageBox, kIndexSlot, MessageText(row)});
    } else if (!stop.stop_requested()) {
        std::unique_lock lock(*ports_.lock);
        bool matched = false;
        for (auto& entry : *ports_.entries) {
            if (!entry || EntryPortName(*entry) != snapshot.portName) continue;
            matched = true;
            Slot out(*this, kIndexSlot, 100, stop);
            out.Row(kMsgHxStart);
            Post({DownloadReport::kBarColour, kIndexSlot, {}, 0, 0, SlotColour::Green});
            std::string error;
            ok = false;
            if (PortInRun(*entry)) {
                error = MessageText(kMsgPortTesting);
            } else if (Communicate* link = DownloadLink(*entry)) {
                Communicate::RequestStopScope scope(*link, stop);
                ok = ProgramHxFirmwareOnPort(*entry, image, error, stop, [&](std::size_t sent, std::size_t frames) {
                    out.Progress(static_cast<int>(5 + sent * 90 / std::max<std::size_t>(frames, 1)));
                });
            }
            if (!ok && !error.empty()) Post({DownloadReport::kMessageBox, kIndexSlot, error});
            out.Result(ok, kMsgHxOk, kMsgHxFail);
            out.Line("");
            if (!ok) break;
        }
        if (!matched) {
            const std::string text = MessageText(kMsgHxNotOnline);
            Post({DownloadReport::kAppend, kIndexSlot, text + "\r\n"});
        }
    }
    if (stop.stop_requested()) ok = false;
    Post({DownloadReport::kMessageBox, kIndexSlot, MessageText(ok ? kMsgHxOk : kMsgHxFail)});
    if (!ok) {
        Post({DownloadReport::kBarColour, kIndexSlot, {}, 0, 0, SlotColour::Red});
        Post({DownloadReport::kProgress, kIndexSlot, {}, 100, 100});
    } else {
        Post({DownloadReport::kProgress, kIndexSlot, {}, 100, 100});
    }
    Post({DownloadReport::kControls, kIndexSlot, {}, 1});
    return ok;
}

} // namespace config
