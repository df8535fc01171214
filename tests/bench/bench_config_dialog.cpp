// Configuration dialog figures, in process on the offscreen platform:
//   - the time to open the dialog with a full mirror file (every key), from
//     construction until it is shown with its pages filled (target < 300 ms);
//   - the longest stall of the GUI thread while the Index page probes 16
//     simulated boards one after the other (target <= 50 ms).
// A plain program: it prints its figures and is not a test.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Common/MessageTable.h"
#include "config/ConfigModel.h"
#include "config/MirrorFile.h"
#include "config/ui/COffLineCfg.h"
#include "config/ui/CCfgIndexPage.h"
#include "engine/App.h"
#include "engine/PortEntry.h"
#include "engine/protocol/Communicate.h"
#include "tools/dmwsim/BoardSim.h"
#include "tools/dmwsim/InProcessPort.h"
#include "tests/config/InProcessBoards.h"

namespace {

constexpr int kOpenRounds = 10;
constexpr int kBoards = 16;

// 16 boards in process, each behind its own board link, as the engine's
// device list holds them.
class SimulatedBoards final : public config::IDeviceSource {
public:
    SimulatedBoards() {
        for (int k = 0; k < kBoards; ++k) boards_.Add(dmwsim::DefaultChip(0));
    }
    std::vector<std::string> ListPorts() override {
        const config::DeviceList list = boards_.List();
        std::lock_guard lock(*list.lock);
        std::vector<std::string> names;
        for (const auto& e : *list.entries) names.push_back(e->info.strComName);
        return names;
    }
    Probe ProbePort(const std::string& comName) override {
        const config::DeviceList list = boards_.List();
        std::lock_guard lock(*list.lock);
        Probe probe;
        for (const auto& e : *list.entries)
            if (e->info.strComName == comName) probe.status = EntryComProbe(*e);
        return probe;
    }
    bool TakeDeviceListChanged() override { return false; }
    bool HasEntries() override { return true; }

private:
    in_process::InProcessList boards_;
};

void WriteFullMirrorFile(const std::filesystem::path& dir) {
    config::ConfigModel model;
    config::SilentReporter silent;
    config::NoFileDialogs noDialogs;
    config::MirrorFile mirror(model, silent, noDialogs, dir);
    const std::vector<std::uint8_t> bytes = mirror.SerializeMirrorXml();
    std::ofstream(dir / config::kMirrorFileName, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

void BenchOpen(const std::filesystem::path& dir) {
    std::vector<double> ms;
    for (int round = 0; round < kOpenRounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        ConfigUi::DialogHost host;
        host.programDir = dir;
        ConfigUi::COffLineCfg dialog(host);
        dialog.show();
        QCoreApplication::processEvents();
        ms.push_back(double(clock.nsecsElapsed()) / 1e6);
        dialog.done(0);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("dialog open with a full mirror file: median %.1f ms, max %.1f ms over %d openings (target < 300 ms)\n",
                ms[ms.size() / 2], ms.back(), kOpenRounds);
}

void BenchProbeStall(const std::filesystem::path& dir) {
    ConfigUi::DialogHost host;
    host.programDir = dir;
    host.deviceSource = [] { return std::make_unique<SimulatedBoards>(); };
    ConfigUi::COffLineCfg dialog(host);
    dialog.show();
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("ctl_1286"));
    auto* status = dialog.findChild<QLabel*>(QStringLiteral("ctl_1323"));
    QElapsedTimer wait;
    wait.start();
    while (combo->count() < kBoards && wait.elapsed() < 10000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);

    // The GUI thread's heartbeat: the longest gap between 1 ms ticks.
    QElapsedTimer beat;
    qint64 longest = 0;
    QTimer heart;
    heart.setInterval(1);
    QObject::connect(&heart, &QTimer::timeout, [&] {
        longest = std::max(longest, beat.restart());
    });
    QElapsedTimer total;
    total.start();
    beat.start();
    heart.start();
    int answered = 0;
    for (int k = 0; k < kBoards; ++k) {
        combo->setCurrentIndex(k);
        emit combo->activated(k);
        QElapsedTimer one;
        one.start();
        while (status->text().isEmpty() && one.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        if (status->text() == QString::fromStdString(MessageText(94))) ++answered;
    }
    heart.stop();
    std::printf("GUI thread while %d boards were probed (%d answered \"Connect\", %.0f ms in all, "
                "%d ms settle each): longest stall %lld ms (target <= 50 ms)\n",
                kBoards, answered, double(total.elapsed()), host.settleMs, static_cast<long long>(longest));
    dialog.done(0);
}

} // namespace

int main(int argc, char** argv) {
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    const std::filesystem::path programDir = dir.path().toStdString();
    WriteFullMirrorFile(programDir);
    BenchOpen(programDir);
    BenchProbeStall(programDir);
    return 0;
}
