// Start-of-run figures on simulated boards over pseudo-terminals, with one
// reference unit and 16 DUT ports, the engine driven through its C interface:
//   - the time from a start request to the last go signal, split at the
//     moment the HX reset request reached the reference board (the rest is
//     that request's reply and the go signals; the start delay is 0);
//   - the test manager's CPU use while the station is idle.
// A plain program: it prints its figures and is not a test.
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine/LogicLayer.h"
#include "engine/api/ZentaLibrary.h"
#include "tools/dmwsim/PtyBoards.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kDuts = 16;
constexpr int kRounds = 20;
constexpr auto kIdleWindow = 5s;
constexpr std::uint16_t kCmdHxResetDut = 0x0203;

// The host callback of the MAC and key request runs on the test manager's
// thread: it names the thread whose CPU clock is read.
std::atomic<bool> g_managerSeen{false};
clockid_t g_managerClock{};

int RecordManagerThread(int, const char*, int) {
    if (!g_managerSeen && pthread_getcpuclockid(pthread_self(), &g_managerClock) == 0) g_managerSeen = true;
    return 0;
}

double CpuSeconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool WaitUntil(const std::function<bool()>& done, std::chrono::seconds limit = 20s) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

std::vector<CApp*> Duts(CLogicLayer& engine) {
    std::vector<CApp*> duts;
    std::lock_guard lock(engine.m_csApp);
    for (const auto& entry : engine.m_vecApp)
        if (entry->pApp->m_nRole == 1) duts.push_back(entry->pApp.get());
    return duts;
}

} // namespace

int main() {
    std::random_device rd;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("zenta-bench-start-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(dir / "program");
    setenv("ZENTA_PROGRAM_DIR", (dir / "program").c_str(), 1);
    setenv("ZENTA_DEVICE_ROOT", (dir / "root").c_str(), 1);
    std::ofstream(dir / "program" / "cfg.ini") << "[DeviceNum]\nRefPort=0\nPortMax=16\n[Log]\nCustomcomm=No\n";

    int rc = 1;
    {
        dmwsim::PtyBoards boards(dir / "root");
        std::string error;
        if (!boards.Start(1 + kDuts, &error)) {
            std::fprintf(stderr, "boards: %s\n", error.c_str());
            return 1;
        }
        KVX_SetValue("VexlorDll", "1");
        KVX_Init("", "PREFIX|ORDER");
        KVX_SetCallbackFunction("GetBLEMacKey", &RecordManagerThread);
        CLogicLayer& engine = *CLogicLayer::Instance();
        engine.m_nStartDelay = 0;
        if (!WaitUntil([&] {
                std::lock_guard lock(engine.m_csApp);
                return engine.m_vecApp.size() == 1 + kDuts;
            })) {
            std::fprintf(stderr, "the ports did not open\n");
        } else {
            std::vector<double> total, toReset, afterReset;
            for (int round = 0; round < kRounds; ++round) {
                const auto duts = Duts(engine);
                std::vector<Clock::time_point> goTimes(duts.size());
                std::vector<std::jthread> waiters;
                for (std::size_t i = 0; i < duts.size(); ++i)
                    waiters.emplace_back([&, i] {
                        if (duts[i]->GetEvent(kEventGo).Wait(5000)) goTimes[i] = Clock::now();
                    });
                std::this_thread::sleep_for(20ms);   // every waiter is waiting
                boards.Board(0)->ClearReceived();
                const auto start = Clock::now();
                KVX_SetValue("StartTest", std::to_string(kAllPortsMask).c_str());
                waiters.clear();
                Clock::time_point reset{};
                for (const auto& frame : boards.Board(0)->Received())
                    if (frame.command == kCmdHxResetDut) reset = frame.time;
                const auto last = *std::max_element(goTimes.begin(), goTimes.end());
                total.push_back(Ms(last - start));
                toReset.push_back(Ms(reset - start));
                afterReset.push_back(Ms(last - reset));
                // Let the round end: every DUT asks for its MAC (records the
                // test manager's thread) and finishes.
                for (CApp* dut : duts) dut->GetEvent(kEventMacKeyRequest).Set();
                for (CApp* dut : duts) {
                    dut->GetEvent(kEventMacKeyAnswer).Wait(5000);
                    dut->EndRun();
                }
                WaitUntil([&] {
                    std::lock_guard lock(engine.m_csApp);
                    return engine.m_vecApp.front()->nState == 0xFF;
                });
            }
            auto median = [](std::vector<double> v) {
                std::sort(v.begin(), v.end());
                return v[v.size() / 2];
            };
            std::printf("start request -> last go signal, %d DUT ports, start delay 0, median of %d:\n", kDuts,
                        kRounds);
            std::printf("  total                         %8.3f ms (max %.3f)\n", median(total),
                        *std::max_element(total.begin(), total.end()));
            std::printf("  request -> HX reset at board  %8.3f ms (check, eFuse read, panels)\n", median(toReset));
            std::printf("  HX reset -> last go           %8.3f ms (HX reply and the go signals)\n",
                        median(afterReset));

            if (!g_managerSeen) {
                std::fprintf(stderr, "the test manager's thread was not seen\n");
            } else {
                const double before = CpuSeconds(g_managerClock);
                const auto from = Clock::now();
                std::this_thread::sleep_for(kIdleWindow);
                const double used = CpuSeconds(g_managerClock) - before;
                const double seconds = std::chrono::duration<double>(Clock::now() - from).count();
                std::printf("test manager CPU while idle, %d DUT ports: %.3f %% of one core over %.1f s "
                            "(target < 1 %%)\n", kDuts, 100.0 * used / seconds, seconds);
                rc = 0;
            }
        }
        KVX_UnInit();
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return rc;
}
