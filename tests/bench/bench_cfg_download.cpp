// bench_cfg_download: how long the configuration download takes against
// simulated boards whose line runs paced at 921600 baud, to one board and to
// N at once. Prints its figures and judges nothing.
//
//   bench_cfg_download [--ports N] [--gui]
//
// Per board: the measured time of its sequence (the slot's own "Time:"
// line), the needed time (line time of every byte both ways at ten bits a
// byte, plus the pauses the sequence prescribes) and the overhead. Then the
// N-board aggregate throughput against one board. With --gui the N-board
// round also posts its reports to an offscreen dialog's Cascading page, as
// the dialog does, while a 5 ms timer on the GUI thread records its gaps:
// the largest and the 99th percentile.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#ifdef ZENTA_BENCH_GUI
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include "config/ui/CMultipleCfg.h"
#include "config/ui/COffLineCfg.h"
#endif

#include "Common/MessageTable.h"
#include "config/Download.h"
#include "engine/PortEntry.h"
#include "engine/protocol/Communicate.h"
#include "tools/dmwsim/BoardSim.h"
#include "tools/dmwsim/InProcessPort.h"
#include "tools/dmwsim/LineTiming.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
constexpr std::uint32_t kRate = 921600;

struct Sink : config::IDownloadSink {
    void Post(config::DownloadReport r) override {
        std::lock_guard lock(mutex);
        if (r.kind == config::DownloadReport::kAppend) texts[r.slot] += r.text;
        if (r.kind == config::DownloadReport::kResult) ++passed;
        if (also) also->Post(std::move(r));
    }
    config::IDownloadSink* also = nullptr;
    std::mutex mutex;
    std::map<int, std::string> texts;
    int passed = 0;
};

Bytes Pattern(std::size_t n, unsigned seed) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + seed);
    return b;
}

void Item(config::DialogShared& sh, std::size_t slot, std::uint32_t store, Bytes data, std::string name = {}) {
    auto& item = sh.items[slot];
    item.storeAddress = store;
    item.size = static_cast<std::uint32_t>(data.size());
    item.data = std::move(data);
    item.fileName = std::move(name);
    item.nameStoreAddress = 0x3F000;
}

config::DownloadSnapshot Configuration(const fs::path& dir) {
    using namespace config;
    DownloadSnapshot s;
    s.programDir = dir;
    s.logFolder = dir / "Log";
    s.hxFileName = "hx.bin";
    s.slotCount = kMaxDownloadPorts;
    s.slotChecked.assign(kMaxDownloadPorts, true);
    auto& sh = s.shared;
    Item(sh, kSlotTestFirmware, 0x2000, Pattern(48 * 1024, 1));
    Item(sh, kSlotNvdsItems, 0, Pattern(2048, 2));
    for (std::size_t i = 0; i < 5; ++i) Item(sh, kSlotFlashData + i, 0x20000 + 0x10000 * i, Pattern(16 * 1024, 3 + i));
    for (std::size_t i = 0; i < 5; ++i)
        Item(sh, kSlotCustomFirmware + i, 0x80000 + 0x10000 * i, Pattern(24 * 1024, 9 + i), std::string(50, 'a' + i));
    Item(sh, kSlotCustomEncryption, 0xE0000, Pattern(20 * 1024, 20));
    Item(sh, kSlotBdAddressList, 0xF0000, Pattern(600, 21));
    Item(sh, kSlotMemoryCheck, 0xF8000, Pattern(8 * 1024, 22));
    for (std::size_t f = 0; f < 6; ++f) sh.DownloadFlags[f] = 1;
    Bytes hx = Pattern(16 * 1024 + 904, 30);
    hx[hx.size() - 904] = 'L';
    hx[hx.size() - 903] = 'V';
    fs::create_directories(dir / "OtherOptions" / "FW_HX");
    std::ofstream(dir / "OtherOptions" / "FW_HX" / "hx.bin", std::ios::binary)
        .write(reinterpret_cast<const char*>(hx.data()), static_cast<std::streamsize>(hx.size()));
    return s;
}

// The pauses one board's sequence prescribes, in ms: the register settle, the
// reset pulses, the pause before the erase, after each flash row and custom
// image, before the closing texts, and before each programmer-unit frame.
double PrescribedMs(const dmwsim::BoardSim& board, std::size_t hxFrames) {
    return 100.0 + 10.0 * static_cast<double>(board.RtsPulses()) + 10 + 5 * 10 + 5 * 10 + 10 +
           10.0 * static_cast<double>(hxFrames);
}

double MeasuredMs(const std::string& text) {
    std::smatch m;
    static const std::regex time("(\\d+)min (\\d+)s (\\d+)ms");
    if (!std::regex_search(text, m, time)) return 0;
    return std::stod(m[1]) * 60000 + std::stod(m[2]) * 1000 + std::stod(m[3]);
}

struct Round {
    double wallMs = 0;
    double measuredMs = 0;   // mean per board
    double neededMs = 0;
    int passed = 0;
};

// Runs the GUI thread's event loop until `done`; none: waits plainly.
using Wait = std::function<void(config::ConfigDownload&)>;

Round Run(int ports, const fs::path& dir, config::IDownloadSink* also = nullptr, const Wait& wait = {}) {
    std::recursive_mutex lock;
    std::vector<std::unique_ptr<stApp>> entries;
    std::vector<std::shared_ptr<dmwsim::BoardSim>> sims;
    for (int i = 0; i < ports; ++i) {
        auto sim = std::make_shared<dmwsim::BoardSim>(dmwsim::DefaultChip(static_cast<unsigned>(i + 1)));
        sim->WithChip([](dmwsim::ChipState& chip) { chip.hx.efuse[config::kHxEncryptionWord] = 1; });
        sim->SetListenRates({kRate});
        sim->SetPacing(true);
        sim->SetRecordLimit(16);
        auto entry = std::make_unique<stApp>();
        entry->info.strComName = fmt::format("ttyUSB{}", i);
        entry->pApp = std::make_unique<CApp>(nullptr);
        entry->pApp->m_strComName = entry->info.strComName;
        LinkOwner owner;
        owner.portName = entry->info.strComName;
        entry->pApp->AttachLink(std::make_unique<Communicate>(owner, std::make_unique<dmwsim::InProcessPort>(sim)));
        entry->pApp->m_pCom->Open(kRate);
        entry->pApp->m_pCom->StartMonitoring();
        sims.push_back(sim);
        entries.push_back(std::move(entry));
    }
    Sink sink;
    sink.also = also;
    config::ConfigDownload job({&lock, &entries}, sink);
    const auto start = std::chrono::steady_clock::now();
    job.StartParallelDownload(Configuration(dir));
    if (wait) wait(job);
    job.WaitIdle(-1);
    Round round;
    round.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    round.passed = sink.passed;
    const std::size_t hxFrames = (16 * 1024 + 904 + 1023) / 1024;
    for (int i = 0; i < ports; ++i) {
        const auto totals = sims[i]->Totals();
        const double lineMs = static_cast<double>(totals.received + totals.sent) * 10.0 * 1000.0 / kRate;
        round.neededMs += lineMs + PrescribedMs(*sims[i], hxFrames);
        round.measuredMs += MeasuredMs(sink.texts[i]);
    }
    round.neededMs /= ports;
    round.measuredMs /= ports;
    return round;
}

} // namespace

int main(int argc, char** argv) {
    int ports = 16;
    bool gui = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--ports" && i + 1 < argc) ports = std::max(1, std::min(18, std::atoi(argv[++i])));
        else if (arg == "--gui") gui = true;
        else {
            std::fprintf(stderr, "usage: bench_cfg_download [--ports N] [--gui]\n");
            return 2;
        }
    }
    const fs::path dir = fs::temp_directory_path() / fmt::format("bench_cfg_download_{}", ::getpid());
    const Round one = Run(1, dir);
#ifdef ZENTA_BENCH_GUI
    std::unique_ptr<QApplication> app;
    std::unique_ptr<ConfigUi::COffLineCfg> dialog;
    std::unique_ptr<QtDownloadSink> guiSink;
    std::vector<double> gaps;
    Wait wait;
    if (gui) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int qtArgc = 1;
        app = std::make_unique<QApplication>(qtArgc, argv);
        ConfigUi::DialogHost host;
        host.programDir = dir;   // its mirror file goes there, not into the working folder
        dialog = std::make_unique<ConfigUi::COffLineCfg>(std::move(host));
        dialog->show();
        CMultipleCfg* page = &dialog->CascadingPage();
        guiSink = std::make_unique<QtDownloadSink>(page, [page](const config::DownloadReport& r) { page->Apply(r); });
        wait = [&gaps](config::ConfigDownload& job) {
            QElapsedTimer clock;
            QTimer tick;
            tick.setTimerType(Qt::PreciseTimer);
            tick.setInterval(5);
            clock.start();
            qint64 last = clock.nsecsElapsed();
            QObject::connect(&tick, &QTimer::timeout, [&] {
                const qint64 now = clock.nsecsElapsed();
                gaps.push_back(static_cast<double>(now - last) / 1e6);
                last = now;
                if (job.WaitIdle(0)) QCoreApplication::quit();
            });
            tick.start();
            QCoreApplication::exec();
            QCoreApplication::processEvents();   // the last posts
        };
    }
    const Round many = Run(ports, dir, guiSink.get(), wait);
#else
    const Round many = Run(ports, dir);
#endif
    auto show = [](const char* what, int n, const Round& r) {
        fmt::print("{:>2} board{}: {} passed, per board measured {:8.1f} ms, needed {:8.1f} ms, overhead {:5.2f} % "
                   "(target <= 3 %), wall {:8.1f} ms\n",
                   n, n == 1 ? " " : "s", r.passed, r.measuredMs, r.neededMs,
                   100.0 * (r.measuredMs - r.neededMs) / r.neededMs, r.wallMs);
        (void)what;
    };
    show("one", 1, one);
    show("many", ports, many);
    fmt::print("aggregate: {} boards give {:.2f} times one board's throughput (target >= 15 for 16)\n", ports,
               ports * one.wallMs / many.wallMs);
#ifdef ZENTA_BENCH_GUI
    if (gui && !gaps.empty()) {
        std::sort(gaps.begin(), gaps.end());
        const double p99 = gaps[std::min(gaps.size() - 1, gaps.size() * 99 / 100)];
        fmt::print("--gui: 5 ms timer on the dialog's GUI thread during the {}-board download: {} ticks, largest gap "
                   "{:.1f} ms, 99th percentile {:.1f} ms (target: no stall over 50 ms)\n",
                   ports, gaps.size(), gaps.back(), p99);
    }
#else
    if (gui) fmt::print("--gui: the dialog's views are not part of this build; no GUI-thread figures\n");
#endif
#ifdef ZENTA_BENCH_GUI
    guiSink.reset();
    dialog.reset();   // saves its mirror file before the folder goes
#endif
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
