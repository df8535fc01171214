// bench_link: how fast the engine's board link runs over pseudo-terminals
// against the board simulator. Prints its figures and judges nothing; the
// targets printed next to them are for the reader.
//
//   bench_link [--ports N] [--seconds S] [--idle-seconds S] [--download firmware|data|both]
//              [--quiet-log]
//
// The downloads send what the tester sends: a start request, 1 MiB in data
// frames of 1024 bytes through the program-flash request, an end request with
// the byte sum, every request waiting for its acknowledgement. A firmware
// image waits 200 ms before and after its frames and 10 ms before each
// frame; a flash-data file sends its frames back to back. The time a
// download should take is the line time of every byte that crossed the line
// both ways (ten bits a byte at 921600 baud, as the simulator counts them)
// plus those waits; the overhead is what the host and the pseudo-terminals
// add to that. Each frame's excess beyond its line time is split at the
// board, which notes when the frame's last byte reached it: the time until
// the simulator has the frame (the write, the pseudo-terminal's delivery, the
// simulator's wake-up) and the time from the moment its reply is due until
// the request returns (the delivery back, the read thread, the hand-over to
// the waiting request).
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
using Micros = std::chrono::duration<double, std::micro>;

constexpr std::uint32_t kPacedRate = 921600;
constexpr std::size_t kTransferBytes = std::size_t{1} << 20;
constexpr std::size_t kFrameBytes = 1024;
constexpr std::size_t kReplyFrameBytes = 9;      // acknowledgement: 8 framing bytes and the status
constexpr std::size_t kFrameHeader = 7;          // type, address, length
constexpr std::uint32_t kLoadAddress = 0x01010000;
constexpr std::size_t kTrailerBytes = 48;        // image descriptor at the end of a firmware image
constexpr std::size_t kStartBytes = 40;          // the descriptor bytes the start request carries
constexpr int kOnlineWaitMs = 300;
constexpr std::size_t kRecordLimit = 1;      // only the last frame's arrival is read

struct Options {
    int ports = 16;
    double seconds = 2.0;         // per round-trip figure
    double idleSeconds = 5.0;
    bool firmware = true;
    bool data = true;
    bool quietLog = false;
};

bool ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--quiet-log") options.quietLog = true;
        else if (arg == "--ports" && hasValue) options.ports = std::clamp(std::atoi(argv[++i]), 1, 64);
        else if (arg == "--seconds" && hasValue) options.seconds = std::max(0.1, std::atof(argv[++i]));
        else if (arg == "--idle-seconds" && hasValue) options.idleSeconds = std::max(0.1, std::atof(argv[++i]));
        else if (arg == "--download" && hasValue) {
            const std::string_view kind = argv[++i];
            if (kind != "firmware" && kind != "data" && kind != "both") return false;
            options.firmware = kind != "data";
            options.data = kind != "firmware";
        } else return false;
    }
    return true;
}

void PutLe(Bytes& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void SetLe32(Bytes& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t ByteSum(const Bytes& bytes, std::size_t count) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < count; ++i) sum += bytes[i];
    return sum;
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

// The online query: an 8-byte request, a reply of a few bytes.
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
        result.wireMicros = Micros(dmwsim::LineTime(perTrip, kPacedRate)).count();
    }
    return result;
}

// --- downloads ---------------------------------------------------------------------

// The requests and waits of one kind of download, as the tester makes them.
struct Download {
    const char* name;
    bool firmware;                // start with the image descriptor, else {target, address, length}
    std::uint8_t frameType;
    std::uint8_t endType;         // the end request's first byte
    int waitMs;                   // each request's time-out
    std::chrono::milliseconds aroundFrames;   // before the first and after the last frame
    std::chrono::milliseconds beforeFrame;
};

constexpr Download kFirmware{"firmware image", true, 1, 1, 1000, std::chrono::milliseconds(200),
                             std::chrono::milliseconds(10)};
constexpr Download kFlashData{"flash-data file", false, 1, 2, 1000, std::chrono::milliseconds(0),
                              std::chrono::milliseconds(0)};

std::size_t FrameCount(std::size_t bytes) { return (bytes + kFrameBytes - 1) / kFrameBytes; }

Clock::duration PrescribedPauses(const Download& d, std::size_t bytes) {
    return 2 * d.aroundFrames + static_cast<long>(FrameCount(bytes)) * d.beforeFrame;
}

// Pseudo-random bytes; a firmware image ends in its descriptor: the marker,
// the byte sum of everything before the descriptor and the load address.
Bytes MakeImage(unsigned seed, bool firmware) {
    Bytes image(kTransferBytes);
    std::uint32_t x = 2463534242u + seed;
    for (auto& b : image) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<std::uint8_t>(x);
    }
    if (firmware) {
        const std::size_t trailer = image.size() - kTrailerBytes;
        std::fill(image.begin() + static_cast<std::ptrdiff_t>(trailer), image.end(), std::uint8_t{0});
        image[trailer] = 'L';
        image[trailer + 1] = 'V';
        SetLe32(image, trailer + 8, ByteSum(image, trailer));
        SetLe32(image, trailer + 12, kLoadAddress);
    }
    return image;
}

struct Transfer {
    bool ok = false;
    Clock::duration took{};
    Clock::duration expected{};    // request and reply bytes at the line rate, plus the pauses
    std::vector<double> frameExcessMicros;   // each frame's round trip beyond its own line time
    std::vector<double> toBoardMicros;       // of which before the board had the frame
    std::vector<double> fromBoardMicros;     // and after its reply was due
};

bool SendImage(Communicate& link, const dmwsim::BoardSim& board, const Download& d, const Bytes& image,
               Transfer& times) {
    Bytes start;
    if (d.firmware) {
        const auto descriptor = image.end() - static_cast<std::ptrdiff_t>(kTrailerBytes);
        start.assign(descriptor, descriptor + static_cast<std::ptrdiff_t>(kStartBytes));
    } else {
        start.push_back(0);   // internal flash
        PutLe(start, kLoadAddress, 4);
        PutLe(start, static_cast<std::uint32_t>(image.size()), 4);
    }
    if (!link.GetProgramStart(start, d.waitMs)) return false;
    std::this_thread::sleep_for(d.aroundFrames);
    link.SetShortRead(true);
    bool ok = true;
    Bytes frame;
    frame.reserve(kFrameHeader + kFrameBytes);
    for (std::size_t at = 0; ok && at < image.size(); at += kFrameBytes) {
        const std::size_t n = std::min(kFrameBytes, image.size() - at);
        frame.assign({d.frameType});
        PutLe(frame, kLoadAddress + static_cast<std::uint32_t>(at), 4);
        PutLe(frame, static_cast<std::uint32_t>(n), 2);
        frame.insert(frame.end(), image.begin() + static_cast<std::ptrdiff_t>(at),
                     image.begin() + static_cast<std::ptrdiff_t>(at + n));
        if (d.beforeFrame.count() > 0) std::this_thread::sleep_for(d.beforeFrame);
        const auto sent = Clock::now();
        ok = link.GetProgramFlash(frame, d.waitMs);
        const auto returned = Clock::now();
        const auto requestLine = dmwsim::LineTime(frame.size() + 8, kPacedRate);
        const auto replyLine = dmwsim::LineTime(kReplyFrameBytes, kPacedRate);
        times.frameExcessMicros.push_back(Micros(returned - sent - requestLine - replyLine).count());
        const auto received = board.Received();
        if (!ok || received.empty()) continue;
        const auto frameEnd = received.back().time;   // its last byte, as the board's line has it
        times.toBoardMicros.push_back(Micros(frameEnd - requestLine - sent).count());
        times.fromBoardMicros.push_back(Micros(returned - (frameEnd + replyLine)).count());
    }
    link.SetShortRead(false);
    std::this_thread::sleep_for(d.aroundFrames);
    if (!ok) return false;
    Bytes end{d.endType};
    PutLe(end, ByteSum(image, image.size()), 4);
    return link.GetProgramEnd(end, d.waitMs);
}

Transfer TimedTransfer(Communicate& link, dmwsim::BoardSim& board, const Download& d, const Bytes& image) {
    Transfer result;
    for (auto* v : {&result.frameExcessMicros, &result.toBoardMicros, &result.fromBoardMicros})
        v->reserve(FrameCount(image.size()));
    const std::uint64_t bytesBefore = LineBytes(board);
    const auto start = Clock::now();
    result.ok = SendImage(link, board, d, image, result);
    result.took = Clock::now() - start;
    result.expected = dmwsim::LineTime(LineBytes(board) - bytesBefore, kPacedRate) + PrescribedPauses(d, image.size());
    return result;
}

bool Stored(dmwsim::BoardSim& board, const Bytes& image) {
    return board.WithChip([&](dmwsim::ChipState& chip) { return chip.flash.Read(kLoadAddress, image.size()); }) == image;
}

double Overhead(const Transfer& t) {
    const double expected = Seconds(t.expected).count();
    return Percent(Seconds(t.took).count() - expected, expected);
}

double Quantile(std::vector<double> values, double q) {
    if (values.empty()) return 0;
    const auto at = static_cast<std::size_t>(q * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(at), values.end());
    return values[at];
}

struct Parallel {
    std::vector<Transfer> ports;
    Clock::duration wall{};
    double cpuPercent = 0;        // of one core, links and simulator together
};

Parallel TransferOnAll(std::vector<std::unique_ptr<Communicate>>& links, dmwsim::PtyBoards& boards,
                       const Download& d) {
    const std::size_t count = links.size();
    std::vector<Bytes> images;
    for (std::size_t k = 0; k < count; ++k) images.push_back(MakeImage(static_cast<unsigned>(k) + 1, d.firmware));
    Parallel result;
    result.ports.resize(count);
    std::latch ready(static_cast<std::ptrdiff_t>(count) + 1);
    {
        std::vector<std::jthread> threads;
        for (std::size_t k = 0; k < count; ++k)
            threads.emplace_back([&, k] {
                const auto board = boards.Board(static_cast<int>(k));
                ready.arrive_and_wait();
                result.ports[k] = TimedTransfer(*links[k], *board, d, images[k]);
            });
        const double cpu = CpuSeconds();
        ready.arrive_and_wait();
        const auto start = Clock::now();
        threads.clear();   // joins
        result.wall = Clock::now() - start;
        result.cpuPercent = Percent(CpuSeconds() - cpu, Seconds(result.wall).count());
    }
    for (std::size_t k = 0; k < count; ++k)
        result.ports[k].ok = result.ports[k].ok && Stored(*boards.Board(static_cast<int>(k)), images[k]);
    return result;
}

// --- report ------------------------------------------------------------------------

void PrintRoundTrips(const char* label, const RoundTrips& r) {
    fmt::print("round trips, one port, {:<22} {:>8.0f} /s", label, r.perSecond);
    if (r.wireMicros > 0) fmt::print("  (line time of one at 921600: {:.0f} us)", r.wireMicros);
    if (r.failed > 0) fmt::print("  FAILED {}", r.failed);
    fmt::print("\n");
}

void PrintSingle(const Download& d, const Transfer& t) {
    const auto pauses = PrescribedPauses(d, kTransferBytes);
    fmt::print("1 MiB {} in 1024-byte frames, one port, paced at 921600 baud{}\n", d.name, t.ok ? "" : "  FAILED");
    fmt::print("  measured              {:>9.3f} s\n", Seconds(t.took).count());
    fmt::print("  line time + pauses    {:>9.3f} s  (line {:.3f} s, pauses {:.3f} s)\n", Seconds(t.expected).count(),
               Seconds(t.expected - pauses).count(), Seconds(pauses).count());
    fmt::print("  overhead              {:>9.2f} %  (target: at most 2 %)\n", Overhead(t));
    fmt::print("  per frame beyond its line time: median {:.0f} us, 99 % within {:.0f} us  (target: median at most "
               "100 us)\n",
               Quantile(t.frameExcessMicros, 0.5), Quantile(t.frameExcessMicros, 0.99));
    fmt::print("    until the simulator has the frame: median {:.0f} us; from its reply's due time until the "
               "request returns: median {:.0f} us\n",
               Quantile(t.toBoardMicros, 0.5), Quantile(t.fromBoardMicros, 0.5));
}

void PrintParallel(const Download& d, const Parallel& p, const Transfer& single) {
    bool ok = true;
    double worst = 0;
    for (const Transfer& t : p.ports) {
        ok = ok && t.ok;
        worst = std::max(worst, Overhead(t));
    }
    const double wall = Seconds(p.wall).count();
    const double aggregate = static_cast<double>(p.ports.size()) * static_cast<double>(kTransferBytes) / wall;
    const double one = static_cast<double>(kTransferBytes) / Seconds(single.took).count();
    fmt::print("1 MiB {} each on {} ports at once, paced at 921600 baud{}\n", d.name, p.ports.size(),
               ok ? "" : "  FAILED");
    fmt::print("  wall time             {:>9.3f} s\n", wall);
    fmt::print("  aggregate             {:>9.1f} KiB/s  (one port: {:.1f} KiB/s)\n", aggregate / 1024, one / 1024);
    fmt::print("  ratio to one port     {:>9.2f}    (target: at least 15)\n", aggregate / one);
    fmt::print("  worst port overhead   {:>9.2f} %\n", worst);
    fmt::print("  CPU                   {:>9.1f} % of one core  (links and simulator)\n", p.cpuPercent);
}

bool RunDownload(const Download& d, std::vector<std::unique_ptr<Communicate>>& links, dmwsim::PtyBoards& boards) {
    const Bytes image = MakeImage(0, d.firmware);
    Transfer single = TimedTransfer(*links[0], *boards.Board(0), d, image);
    single.ok = single.ok && Stored(*boards.Board(0), image);
    PrintSingle(d, single);
    const Parallel all = TransferOnAll(links, boards, d);
    PrintParallel(d, all, single);
    return single.ok && std::all_of(all.ports.begin(), all.ports.end(), [](const Transfer& t) { return t.ok; });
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
    fmt::print("CPU, {} idle links open for {:g} s     {:>8.2f} % of one core  (target: under 2 %)\n",
               options.ports, options.idleSeconds, linksIdle);
    fmt::print("  of which the simulator's {} boards  {:>8.2f} %, the links {:.2f} %\n", options.ports, simIdle,
               linksIdle - simIdle);

    PrintRoundTrips("unpaced", MeasureRoundTrips(*links[0], *boards.Board(0), options.seconds));
    for (int k = 0; k < options.ports; ++k) boards.Board(k)->SetPacing(true);
    PrintRoundTrips("paced at 921600 baud", MeasureRoundTrips(*links[0], *boards.Board(0), options.seconds));

    bool ok = true;
    if (options.firmware) ok = RunDownload(kFirmware, links, boards) && ok;
    if (options.data) ok = RunDownload(kFlashData, links, boards) && ok;
    links.clear();
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (!ParseOptions(argc, argv, options)) {
        fmt::print(stderr, "usage: bench_link [--ports N] [--seconds S] [--idle-seconds S] "
                           "[--download firmware|data|both] [--quiet-log]\n");
        return 2;
    }
    const std::string tag = fmt::format("bench-link-{}", getpid());
    const fs::path root = fs::temp_directory_path() / tag;
    const fs::path logs = fs::temp_directory_path() / (tag + "-log");
    Log::SetLogFolder(logs);
    if (options.quietLog) Log::GetLogger()->SetLevel(Log::Error);
    // Other work on the machine delays every wake-up of the links; the load
    // average tells how much there was.
    double load[1] = {0};
    if (getloadavg(load, 1) != 1) load[0] = -1;
    fmt::print("bench_link: {} ports on {} processors (load average {:.1f}), link log {}\n", options.ports,
               std::thread::hardware_concurrency(), load[0], options.quietLog ? "errors only" : "at its default level");
    const int rc = Run(options, root);
    Log::ReleaseLogger();
    std::error_code ec;
    fs::remove_all(root, ec);
    fs::remove_all(logs, ec);
    return rc;
}
