// How much of one core the engine uses while nothing happens: the simulator
// program keeps N boards plugged (16 by default) in a process of its own, the
// engine library is loaded by path as a host loads it, and once every port
// is open the process's CPU time is taken over a quiet interval.
//
//   bench_idle_cpu [SECONDS] [PORTS]
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/api/ZentaLibrary.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; }

struct CpuTimes {
    double user = 0;
    double system = 0;
};

CpuTimes ProcessTimes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return {Seconds(usage.ru_utime), Seconds(usage.ru_stime)};
}

// What the scheduler counts for one thread: time on the CPU in nanoseconds
// and the number of times it was put on a processor (about its wake-ups),
// the first and third fields of its schedstat.
struct ThreadTimes {
    std::string name;
    long long ns = 0;
    long long runs = 0;
};

std::string ThreadName(const fs::path& task) {
    std::ifstream in(task / "comm");
    std::string name;
    std::getline(in, name);
    return name;
}

std::map<int, ThreadTimes> ThreadRuntimes() {
    std::map<int, ThreadTimes> threads;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream in(task.path() / "schedstat");
        ThreadTimes times;
        long long waited = 0;
        if (!(in >> times.ns >> waited >> times.runs)) continue;
        times.name = ThreadName(task.path());
        threads[std::atoi(task.path().filename().c_str())] = std::move(times);
    }
    return threads;
}

// A thread's kind is its name up to the first space: every port's read
// thread ("read ttyUSB3") counts as "read".
std::string Kind(const std::string& name) { return name.substr(0, name.find(' ')); }

template <class F>
bool WaitFor(F&& done, std::chrono::seconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

struct Library {
    void* handle = nullptr;
    decltype(&KVX_Init) Init = nullptr;
    decltype(&KVX_UnInit) UnInit = nullptr;
    decltype(&KVX_SetValue) SetValue = nullptr;
    decltype(&KVX_GetDeviceList) GetDeviceList = nullptr;

    bool Load(const char* path) {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            std::fprintf(stderr, "dlopen %s: %s\n", path, dlerror());
            return false;
        }
        Init = reinterpret_cast<decltype(Init)>(dlsym(handle, "KVX_Init"));
        UnInit = reinterpret_cast<decltype(UnInit)>(dlsym(handle, "KVX_UnInit"));
        SetValue = reinterpret_cast<decltype(SetValue)>(dlsym(handle, "KVX_SetValue"));
        GetDeviceList = reinterpret_cast<decltype(GetDeviceList)>(dlsym(handle, "KVX_GetDeviceList"));
        return Init && UnInit && SetValue && GetDeviceList;
    }
    int Keys() {
        int keys[64];
        int count = 64;
        GetDeviceList(keys, &count);
        return count;
    }
};

pid_t StartSimulator(const fs::path& root, int ports) {
    const std::string program = DMWSIM_PROGRAM;
    const std::string rootText = root.string();
    const std::string portsText = std::to_string(ports);
    std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--root"),
                               const_cast<char*>(rootText.c_str()), const_cast<char*>("--ports"),
                               const_cast<char*>(portsText.c_str()), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        std::fprintf(stderr, "cannot start %s\n", program.c_str());
        return -1;
    }
    return pid;
}

void StopSimulator(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
}

} // namespace

int main(int argc, char** argv) {
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int ports = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 18) : 16;

    char pattern[] = "/tmp/zenta-bench-idle-XXXXXX";
    if (!mkdtemp(pattern)) return 1;
    const fs::path base = pattern;
    fs::create_directories(base / "program");
    const fs::path root = base / "root";

    const pid_t simulator = StartSimulator(root, ports);
    int rc = 1;
    Library lib;
    if (simulator > 0 &&
        WaitFor([&] { return fs::exists(root / "dev" / ("ttyUSB" + std::to_string(ports - 1))); }, 10s) &&
        lib.Load(ZENTA_LIBRARY_PATH)) {
        setenv("ZENTA_PROGRAM_DIR", (base / "program").c_str(), 1);
        setenv("ZENTA_DEVICE_ROOT", root.c_str(), 1);
        lib.SetValue("VexlorDll", "1");
        lib.Init("", "BENCH|IDLE");
        const auto started = Clock::now();
        if (WaitFor([&] { return lib.Keys() == ports; }, 10s)) {
            const auto opened = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
            std::this_thread::sleep_for(1s);   // let start-up settle

            const CpuTimes before = ProcessTimes();
            const auto threadsBefore = ThreadRuntimes();
            const auto t0 = Clock::now();
            std::this_thread::sleep_for(std::chrono::seconds(seconds));
            const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
            const CpuTimes after = ProcessTimes();
            const auto threadsAfter = ThreadRuntimes();

            const double user = after.user - before.user;
            const double system = after.system - before.system;
            std::printf("ports open: %d after %lld ms\n", ports, static_cast<long long>(opened.count()));
            std::printf("idle CPU over %.1f s: %.2f %% of one core (user %.0f ms, system %.0f ms), %zu threads\n",
                        wall, 100.0 * (user + system) / wall, user * 1000.0, system * 1000.0,
                        threadsAfter.size());
            // The busiest threads and every kind of thread, to see what
            // costs when the figure is high.
            struct Use {
                std::string name;
                double ms = 0;
                long long runs = 0;
                int threads = 0;
            };
            std::vector<Use> busy;
            std::map<std::string, Use> kinds;
            for (const auto& [tid, now] : threadsAfter) {
                const auto it = threadsBefore.find(tid);
                const ThreadTimes then = it == threadsBefore.end() ? ThreadTimes{} : it->second;
                const Use use{now.name, static_cast<double>(now.ns - then.ns) / 1e6, now.runs - then.runs, 1};
                busy.push_back(use);
                Use& kind = kinds[Kind(now.name)];
                kind.name = Kind(now.name);
                kind.ms += use.ms;
                kind.runs += use.runs;
                ++kind.threads;
            }
            std::sort(busy.begin(), busy.end(), [](const Use& a, const Use& b) { return a.ms > b.ms; });
            std::printf("busiest threads (CPU, times put on a processor per second):\n");
            for (std::size_t i = 0; i < busy.size() && i < 4; ++i)
                std::printf("  %-16s %6.1f ms %7.1f /s\n", busy[i].name.c_str(), busy[i].ms,
                            static_cast<double>(busy[i].runs) / wall);
            std::vector<Use> byKind;
            for (const auto& [name, use] : kinds) byKind.push_back(use);
            std::sort(byKind.begin(), byKind.end(), [](const Use& a, const Use& b) { return a.ms > b.ms; });
            std::printf("by kind:\n");
            for (const Use& use : byKind)
                std::printf("  %-16s x%-3d %6.1f ms %7.1f /s\n", use.name.c_str(), use.threads, use.ms,
                            static_cast<double>(use.runs) / wall);
            rc = 0;
        } else {
            std::fprintf(stderr, "only %d of %d ports opened\n", lib.Keys(), ports);
        }
        lib.UnInit();
    }
    StopSimulator(simulator);
    std::error_code ec;
    fs::remove_all(base, ec);
    return rc;
}
