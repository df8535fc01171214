// Host time of the whole per-device sequence on simulated boards over
// pseudo-terminals: a reference unit and 2 or 16 DUTs (a start needs more
// than two port entries, so 2 is the smallest station), the engine linked in
// and driven through its C interface with the station configured as in the
// station tests. For each size: the run's wall time from the start request
// to the last DUT's end, every DUT's own sequence time (its "TESTING" to its
// end on the panel), the waits the sequence prescribes on one DUT's path,
// and the sequence time without them. The process CPU time includes the
// simulated boards, which run in this process.
// A plain program: it prints its figures and is not a test.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "tests/engine/station/ConfiguredEngine.h"

namespace {

using namespace station;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double CpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// The waits the sequence prescribes on one DUT's path with this project (not
// time-outs): before and after the frames of each image, between frames
// (500 ms for the UART firmware, 10 ms otherwise), after the UART firmware
// starts, and while the test firmware boots and settles.
double PrescribedWaitsMs(const Project& project) {
    constexpr double kSettle = 200, kUartGap = 500, kGap = 10, kUartOnline = 300, kBoot = 800, kOnlineSettle = 100;
    const auto frames = [](std::size_t bytes) { return static_cast<double>((bytes + 1023) / 1024); };
    const double uart = kSettle + frames(project.uart.size()) * kUartGap + kSettle + kUartOnline;
    const double test = kSettle + frames(project.test.size()) * kGap + kSettle + kBoot + kOnlineSettle;
    return uart + test;
}

struct Figures {
    bool ok = false;
    double wallMs = 0, meanDutMs = 0, maxDutMs = 0, cpuMs = 0;
};

Figures RunOnce(int duts) {
    Figures figures;
    std::random_device rd;
    const fs::path base = fs::temp_directory_path() /
                          ("zenta-bench-seq-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    const Project project;
    if (!WriteProjectFolder(base / "program", project)) return figures;
    setenv("ZENTA_PROGRAM_DIR", (base / "program").c_str(), 1);
    setenv("ZENTA_DEVICE_ROOT", (base / "root").c_str(), 1);
    {
        dmwsim::PtyBoards boards(base / "root");
        std::string error;
        if (!boards.Start(duts + 1, &error)) {
            std::fprintf(stderr, "boards: %s\n", error.c_str());
            return figures;
        }
        UntrimDuts(boards);
        Panel::Get().Clear();
        KVX_SetCallbackFunction("SetBriefText", &OnPanel<0>);
        KVX_SetValue("VexlorDll", "1");
        if (KVX_Init("", "PREFIX|ORDER") != KVX_OK) return figures;
        CLogicLayer& engine = *CLogicLayer::Instance();
        const auto deadline = Clock::now() + 30s;
        const auto opened = [&] {
            std::lock_guard lock(engine.m_csApp);
            return engine.m_vecApp.size() == static_cast<std::size_t>(duts + 1);
        };
        while (!opened() && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
        std::vector<std::uint32_t> keys;
        for (int p = 0; p < duts; ++p) keys.push_back(Key(0, p));
        if (opened() && ConfigureEngine(engine, project)) {
            const double cpu0 = CpuMs();
            const auto start = Clock::now();
            KVX_SetValue("StartTest", std::to_string((1u << duts) - 1).c_str());
            const bool ended = Panel::Get().WaitRunsEnded(keys, 120s);
            figures.wallMs = Ms(Clock::now() - start);
            figures.cpuMs = CpuMs() - cpu0;
            bool passed = ended;
            for (const std::uint32_t key : keys) {
                const auto texts = Panel::Get().Texts("SetBriefText", key);
                passed = passed && !texts.empty() && texts.back() == "PASS";
                const double ms = Ms(Panel::Get().LastRunTime(key));
                figures.meanDutMs += ms / duts;
                figures.maxDutMs = std::max(figures.maxDutMs, ms);
            }
            figures.ok = passed;
        }
        KVX_UnInit();
    }
    unsetenv("ZENTA_DEVICE_ROOT");
    unsetenv("ZENTA_PROGRAM_DIR");
    std::error_code ec;
    fs::remove_all(base, ec);
    return figures;
}

} // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    InstallPortTesters();
    constexpr int kRounds = 3;
    const double waits = PrescribedWaitsMs(Project{});
    std::printf("prescribed waits on one DUT's path: %.0f ms\n", waits);
    std::printf("%5s %5s %10s %12s %12s %12s %14s\n", "DUTs", "round", "wall ms", "mean DUT ms", "max DUT ms",
                "net DUT ms", "CPU ms / DUT");
    for (const int duts : {2, 16}) {
        for (int round = 0; round < kRounds; ++round) {
            const Figures f = RunOnce(duts);
            if (!f.ok) {
                std::printf("%5d %5d   run failed (not every DUT passed)\n", duts, round);
                continue;
            }
            std::printf("%5d %5d %10.1f %12.1f %12.1f %12.1f %14.1f\n", duts, round, f.wallMs, f.meanDutMs, f.maxDutMs,
                        f.meanDutMs - waits, f.cpuMs / duts);
        }
    }
    return 0;
}
