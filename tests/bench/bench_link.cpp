// bench_link: how fast the engine's board link runs over pseudo-terminals
// against the board simulator. Prints its figures and judges nothing; the
// targets printed next to them are for the reader.
//
//   bench_link [--ports N] [--seconds S] [--idle-seconds S] [--quiet-log]
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "Common/Log.h"
#include "Common/VirtualSerialPort.h"
#include "engine/protocol/Communicate.h"
#include "tools/dmwsim/PtyBoards.h"

namespace {

namespace fs = std::filesystem;
using dmwsim::Clock;
using Bytes = std::vector<std::uint8_t>;
using Seconds = std::chrono::duration<double>;

constexpr std::uint32_t kPacedRate = 921600;
constexpr std::size_t kTransferBytes = std::size_t{1} << 20;
constexpr std::size_t kFrameBytes = 1024;
constexpr std::uint32_t kItemAddress = 0x01010000;
constexpr int kFrameWaitMs = 800;       // the configuration download's wait
constexpr int kOnlineWaitMs = 300;
constexpr std::size_t kRecordLimit = 16;

struct Options {
    int ports = 16;
    double seconds = 2.0;         // per round-trip figure
    double idleSeconds = 5.0;
    bool quietLog = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--quiet-log") options.quietLog = true;
        else if (arg == "--ports" && value) options.ports = std::clamp(std::atoi(argv[++i]), 1, 64);
        else if (arg == "--seconds" && value) options.seconds = std::max(0.1, std::atof(argv[++i]));
        else if (arg == "--idle-seconds" && value) options.idleSeconds = std::max(0.1, std::atof(argv[++i]));
        else return false;
    }
    return true;
}

void PutLe(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

std::uint64_t LineBytes(const dmwsim::BoardSim& board) {
    const auto totals = board.Totals();
    return totals.received + totals.sent;
}

double Percent(double part, double whole) { return whole > 0 ? 100.0 * part / whole : 0.0; }

// --- the links ---------------------------------------------------------------------

std::unique_ptr<Communicate> Connect(const fs::path& root, int k, std::uint32_t rate) {
    LinkOwner owner;
    owner.port = k;
    owner.portName = (root / fmt::format("dev/ttyUSB{}", k)).string();
    auto link = std::make_unique<Communicate>(std::move(owner), std::make_unique<VirtualSerialPort>());
    if (!link->Open(rate) || !link->StartMonitoring()) return nullptr;
    return link;
}

std::vector<std::unique_ptr<Communicate>> ConnectAll(const fs::path& root, int ports) {
    std::vector<std::unique_ptr<Communicate>> links;
    for (int k = 0; k < ports; ++k) {
        links.push_back(Connect(root, k, kPacedRate));
        if (!links.back()) {
            fmt::print(stderr, "bench_link: cannot open the link to port {}\n", k);
            return {};
        }
    }
    return links;
}

// --- CPU ---------------------------------------------------------------------------

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The process's CPU time over wall time while it idles, in % of one core.
double IdleCpuPercent(double seconds) {
    const double cpu = CpuSeconds();
    const auto start = Clock::now();
    std::this_thread::sleep_for(Seconds(seconds));
    return Percent(CpuSeconds() - cpu, Seconds(Clock::now() - start).count());
}

// --- round trips -------------------------------------------------------------------

struct RoundTrips {
    double perSecond = 0;
    double wireMicros = 0;        // the line time of one request and its reply
    int failed = 0;
};

RoundTrips MeasureRoundTrips(Communicate& link, const dmwsim::BoardSim& board, double seconds) {
    const std::uint64_t bytesBefore = LineBytes(board);
    const auto start = Clock::now();
    int done = 0;
    RoundTrips result;
    Communicate::OnlineReply reply{};
    while (Seconds(Clock::now() - start).count() < seconds) {
        if (link.IsDevOnline(&reply, kOnlineWaitMs)) ++done;
        else ++result.failed;
    }
    const double took = Seconds(Clock::now() - start).count();
    result.perSecond = done / took;
    if (done > 0) {
        const auto perTrip = (LineBytes(board) - bytesBefore) / static_cast<std::uint64_t>(done);
        result.wireMicros = std::chrono::duration<double, std::micro>(dmwsim::LineTime(perTrip, kPacedRate)).count();
    }
    return result;
}

// --- transfers ---------------------------------------------------------------------

Bytes MakeImage(unsigned seed) {
    Bytes image(kTransferBytes);
    std::uint32_t x = 2463534242u + seed;
    for (auto& b : image) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    return image;
}

// One configuration item: start frame, 1024-byte data frames back to back,
// end frame with the byte sum, as the configuration download sends them.
bool SendItem(Communicate& link, const Bytes& image) {
    Bytes start{0};
    PutLe(start, kItemAddress, 4);
    PutLe(start, static_cast<std::uint32_t>(image.size()), 4);
    if (!link.GetProgramStart(start, kFrameWaitMs)) return false;
    link.SetShortRead(true);
    bool ok = true;
    std::uint32_t sum = 0;
    for (std::size_t at = 0; ok && at < image.size(); at += kFrameBytes) {
        const std::size_t n = std::min(kFrameBytes, image.size() - at);
        Bytes frame{1};
        PutLe(frame, kItemAddress + static_cast<std::uint32_t>(at), 4);
        PutLe(frame, static_cast<std::uint32_t>(n), 2);
        frame.insert(frame.end(), image.begin() + static_cast<std::ptrdiff_t>(at),
                     image.begin() + static_cast<std::ptrdiff_t>(at + n));
        for (std::size_t i = at; i < at + n; ++i) sum += image[i];
        ok = link.GetProgramFlash(frame, kFrameWaitMs);
    }
    link.SetShortRead(false);
    Bytes end{2};
    PutLe(end, sum, 4);
    return ok && link.GetProgramEnd(end, kFrameWaitMs);
}

struct Transfer {
    bool ok = false;
    Clock::duration took{};
    Clock::duration wire{};        // request and reply bytes at the line rate
};

Transfer TimedTransfer(Communicate& link, dmwsim::BoardSim& board, const Bytes& image) {
    const std::uint64_t bytesBefore = LineBytes(board);
    const auto start = Clock::now();
    Transfer result;
    result.ok = SendItem(link, image);
    result.took = Clock::now() - start;
    result.wire = dmwsim::LineTime(LineBytes(board) - bytesBefore, kPacedRate);
    const Bytes stored = board.WithChip([&](dmwsim::ChipState& chip) { return chip.flash.Read(kItemAddress, image.size()); });
    result.ok = result.ok && stored == image;
    return result;
}

double Overhead(const Transfer& t) {
    const double wire = Seconds(t.wire).count();
    return Percent(Seconds(t.took).count() - wire, wire);
}

struct Parallel {
    std::vector<Transfer> ports;
    Clock::duration wall{};
};

Parallel TransferOnAll(std::vector<std::unique_ptr<Communicate>>& links, dmwsim::PtyBoards& boards) {
    const std::size_t count = links.size();
    std::vector<Bytes> images;
    for (std::size_t k = 0; k < count; ++k) images.push_back(MakeImage(static_cast<unsigned>(k) + 1));
    Parallel result;
    result.ports.resize(count);
    std::latch ready(static_cast<std::ptrdiff_t>(count) + 1);
    {
        std::vector<std::jthread> threads;
        for (std::size_t k = 0; k < count; ++k)
            threads.emplace_back([&, k] {
                const auto board = boards.Board(static_cast<int>(k));
                ready.arrive_and_wait();
                result.ports[k] = TimedTransfer(*links[k], *board, images[k]);
            });
        ready.arrive_and_wait();
        const auto start = Clock::now();
        threads.clear();   // joins
        result.wall = Clock::now() - start;
    }
    return result;
}

// --- report ------------------------------------------------------------------------

void PrintRoundTrips(const char* label, const RoundTrips& r) {
    fmt::print("round trips, one port, {:<22} {:>8.0f} /s", label, r.perSecond);
    if (r.wireMicros > 0) fmt::print("  (line time of one at 921600: {:.0f} us)", r.wireMicros);
    if (r.failed > 0) fmt::print("  FAILED {}", r.failed);
    fmt::print("\n");
}

void PrintSingle(const Transfer& t) {
    fmt::print("1 MiB in 1024-byte frames, one port, paced at 921600 baud{}\n", t.ok ? "" : "  FAILED");
    fmt::print("  measured              {:>9.3f} s\n", Seconds(t.took).count());
    fmt::print("  line time + pauses    {:>9.3f} s  (no pauses: the frames go back to back)\n",
               Seconds(t.wire).count());
    fmt::print("  overhead              {:>9.2f} %  (target: at most 2 %)\n", Overhead(t));
}

void PrintParallel(const Parallel& p, const Transfer& single) {
    bool ok = true;
    double worst = 0;
    for (const Transfer& t : p.ports) {
        ok = ok && t.ok;
        worst = std::max(worst, Overhead(t));
    }
    const double wall = Seconds(p.wall).count();
    const double aggregate = p.ports.size() * static_cast<double>(kTransferBytes) / wall;
    const double one = kTransferBytes / Seconds(single.took).count();
    fmt::print("1 MiB each on {} ports at once, paced at 921600 baud{}\n", p.ports.size(), ok ? "" : "  FAILED");
    fmt::print("  wall time             {:>9.3f} s\n", wall);
    fmt::print("  aggregate             {:>9.1f} KiB/s  (one port: {:.1f} KiB/s)\n", aggregate / 1024, one / 1024);
    fmt::print("  ratio to one port     {:>9.2f}    (target: at least 15)\n", aggregate / one);
    fmt::print("  worst port overhead   {:>9.2f} %\n", worst);
}

int Run(const Options& options, const fs::path& root) {
    dmwsim::PtyBoards boards(root);
    std::string error;
    if (!boards.Start(options.ports, &error)) {
        fmt::print(stderr, "bench_link: {}\n", error);
        return 1;
    }
    for (int k = 0; k < options.ports; ++k) {
        boards.Board(k)->SetListenRates({115200, kPacedRate});
        boards.Board(k)->SetRecordLimit(kRecordLimit);
    }
    const double simIdle = IdleCpuPercent(options.idleSeconds);
    auto links = ConnectAll(root, options.ports);
    if (links.empty()) return 1;
    const double linksIdle = IdleCpuPercent(options.idleSeconds);
    fmt::print("CPU, {} idle links open for {:.0f} s     {:>8.2f} % of one core  (target: under 2 %)\n",
               options.ports, options.idleSeconds, linksIdle);
    fmt::print("  of which the simulator's {} boards  {:>8.2f} %, the links {:.2f} %\n", options.ports, simIdle,
               linksIdle - simIdle);

    PrintRoundTrips("unpaced", MeasureRoundTrips(*links[0], *boards.Board(0), options.seconds));
    for (int k = 0; k < options.ports; ++k) boards.Board(k)->SetPacing(true);
    PrintRoundTrips("paced at 921600 baud", MeasureRoundTrips(*links[0], *boards.Board(0), options.seconds));

    const Transfer single = TimedTransfer(*links[0], *boards.Board(0), MakeImage(0));
    PrintSingle(single);
    PrintParallel(TransferOnAll(links, boards), single);
    links.clear();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        fmt::print(stderr, "usage: bench_link [--ports N] [--seconds S] [--idle-seconds S] [--quiet-log]\n");
        return 2;
    }
    const std::string tag = fmt::format("bench-link-{}", getpid());
    const fs::path root = fs::temp_directory_path() / tag;
    const fs::path logs = fs::temp_directory_path() / (tag + "-log");
    Log::SetLogFolder(logs);
    if (options.quietLog) Log::GetLogger()->SetLevel(Log::Error);
    fmt::print("bench_link: {} ports, link log {}\n", options.ports,
               options.quietLog ? "errors only" : "at its default level");
    const int rc = Run(options, root);
    Log::ReleaseLogger();
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::remove_all(logs, ec);
    return rc;
}
