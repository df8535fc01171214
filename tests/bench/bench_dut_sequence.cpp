// Host time per DUT of the whole per-device sequence, in process: N chip
// testers (1, then 16), each over its own simulated board through the
// in-process transport and each on its own thread, run a full passing
// sequence several rounds (test and UART firmware, flash data, crystal trim,
// RSSI, eFuse, NVDS, restart into the image, result records). Per DUT it
// takes the wall time of Test() and subtracts the time the steps spent in
// their prescribed pauses, as the tester itself counts them; the rest is the
// host's own work plus the reply waits of the simulator, which answers at
// once because its line is not paced. It also prints the CPU time of each
// tester thread and of the whole process (the simulated boards and the
// links' read threads run in this process).
//
// The crystal-trim and RSSI barriers are released before each run, as the
// test manager does once a reference unit has started its PWM and its
// broadcast: no reference unit takes part, and the items wait for nothing.
// A plain program: it prints its figures and is not a test.
//
//     bench_dut_sequence [rounds]    (default 3)
//
// The result files go below the temporary folder (TMPDIR): on a disk their
// durable writes (fsync) take part of the net time, on a tmpfs nearly none.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <numeric>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "Common/EbinContainer.h"
#include "Common/GlobalFun.h"
#include "Common/PortIo.h"
#include "engine/protocol/Communicate.h"
#include "platform/Event.h"
#include "testing/BleTester.h"
#include "testing/ELoger.h"
#include "tests/testing/ProjectImages.h"
#include "testing/PassCounters.h"
#include "tools/dmwsim/BoardSim.h"
#include "tools/dmwsim/ChipState.h"
#include "tools/dmwsim/InProcessPort.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kNvdsStart = project_images::Project::kNvdsStart;
constexpr std::uint16_t kNvdsPages = project_images::Project::kNvdsPages;
constexpr const char* kFlashDataName = "data.bin";

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double ProcessCpuMs() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1000.0 + t.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double ThreadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1000.0 + static_cast<double>(t.tv_nsec) / 1e6;
}

using project_images::PutLe32;

TestFile Named(const std::string& name, const std::string& fileName, Bytes bytes) {
    TestFile file;
    file.m_strName = name;
    file.m_strFileName = fileName;
    file.m_pData = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return file;
}

// The customer image programmed before: its descriptor heads the chip's image
// info table and the restart at the end of the record boots its boot part.
ImageDescriptor CustomerDescriptor() {
    ImageDescriptor d{};
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(0x30 + i);
    return d;
}

// The project every DUT runs: images, flash data, eFuse files and an NVDS
// item file in one program folder that the testers only read.
struct Project : project_images::Project {
    fs::path folder;

    bool Write() const { return project_images::WriteTesterFiles(folder, *this); }

    BleFirmwareSettings Firmware() const {
        BleFirmwareSettings s;
        s.namedImages = {Named("UARTTestFile", "UARTTestFile.bin", uart), Named("DMWTestFile", "DMWTestFile.bin", test)};
        s.flashData = {Named("", kFlashDataName, flashData)};
        s.program.m_nNvdsStart = kNvdsStart;
        s.program.m_nNvdsPages = kNvdsPages;
        s.program.m_strFlashDataAddr[0] = "0x01080000";
        s.program.m_strFlashDataBin[0] = kFlashDataName;
        s.program.m_bUiEncrypted = 1;
        s.program.m_bModeCtrlEncrypted = true;   // the mode control file sets the encryption word
        s.program.m_nCustomFwMode = 0;
        s.program.m_nBootInfoIndex = 0;
        const ImageDescriptor customer = CustomerDescriptor();
        BootInfoRecord boot{};
        std::copy_n(customer.begin() + 4, boot.size(), boot.begin());
        s.bootInfos = {boot};
        s.flashDownload = 1;
        s.dataKey = 1;
        s.firmwareKind = 0;
        s.firmwareIndex = {0, -1};
        s.firmwareRecords[0] = {customer};
        return s;
    }
};

// A fresh, untrimmed chip as it comes to the jig.
dmwsim::ChipState FreshChip() {
    dmwsim::ChipState chip = dmwsim::DefaultChip(3);
    chip.efuse[dmwsim::kEfuseXtalOffset] = chip.efuse[dmwsim::kEfuseXtalOffset + 1] = 0;
    chip.flash.Write(dmwsim::kImageInfoAddress, CustomerDescriptor());
    return chip;
}

// The in-process transport with a clock on it: the time from the end of each
// request's write to the first reply bytes the link's read thread takes, so
// that the net time can be split into the wait for replies and the rest.
class TimedPort final : public IPortIo {
public:
    explicit TimedPort(std::shared_ptr<dmwsim::BoardSim> board) : board_(board), inner_(std::move(board)) {}

    bool Open(const std::string& name, const SerialParams& params) override { return inner_.Open(name, params); }
    bool SetParams(const SerialParams& params) override { return inner_.SetParams(params); }
    bool Write(const std::uint8_t* data, std::size_t length, std::size_t* written) override {
        const bool ok = inner_.Write(data, length, written);
        // The unpaced board has queued its reply by now; a request that
        // gets none starts no wait.
        if (board_->NextOutputTime()) writtenAt_ = Clock::now().time_since_epoch().count();
        return ok;
    }
    int Read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) override {
        const int n = inner_.Read(buffer, capacity, timeoutMs);
        if (n > 0) {
            const auto at = writtenAt_.exchange(0);
            if (at != 0) replyWait_ += Clock::now().time_since_epoch().count() - at;
        }
        return n;
    }
    void Interrupt() override { inner_.Interrupt(); }
    void Purge() override { inner_.Purge(); }
    void Close() override { inner_.Close(); }
    bool IsOpen() const override { return inner_.IsOpen(); }
    void SetEnabled(bool enabled) override { inner_.SetEnabled(enabled); }
    bool IsEnabled() const override { return inner_.IsEnabled(); }
    const std::string& Name() const override { return inner_.Name(); }

    // Sum of the waits so far, in the clock's ticks.
    Clock::rep ReplyWait() const { return replyWait_.load(); }

private:
    std::shared_ptr<dmwsim::BoardSim> board_;
    dmwsim::InProcessPort inner_;
    std::atomic<Clock::rep> writtenAt_{0};
    std::atomic<Clock::rep> replyWait_{0};
};

// Unique addresses for every DUT of every round.
class AddressPool {
public:
    bool Next(std::string& out) {
        const std::uint32_t n = next_++;
        out = fmt::format("C0:FF:EE:{:02X}:{:02X}:{:02X}", (n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF);
        return true;
    }

private:
    std::atomic<std::uint32_t> next_{0x10};
};

// Keeps the detail lines of the current run, for the report of a run that
// did not pass.
class DetailPanel final : public ITesterPanel {
public:
    void SetBriefText(int, int, const std::string&) override {}
    void SetDetailText(int, int, const std::string& t) override { Add(t); }
    void AppendDetails(int, int, const std::string& t) override { Add(t); }
    void SetExtraInfo(int, int, int, const std::string&) override {}
    void SetProgress(int, int, float) override {}
    void SetPortBottomInfo(int, int, const std::string&) override {}
    void SetBottomInfo(const std::string&) override {}
    void Clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    std::string All() const {
        std::lock_guard lock(mutex_);
        std::string all;
        for (const std::string& line : lines_) all += "    " + line + "\n";
        return all;
    }

private:
    void Add(const std::string& t) {
        std::lock_guard lock(mutex_);
        lines_.push_back(t);
    }
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

// One DUT: its board, link, result files, counters and tester.
struct Dut {
    Dut(int index, const fs::path& base, const Project& project, AddressPool& pool)
        : dir(base / fmt::format("dut{:02d}", index)),
          counters(dir / "rsc.ini"),
          loger(ELoger::Port{0, static_cast<std::uint16_t>(index)}, Environment(dir)) {
        fs::create_directories(dir);
        LinkOwner owner;
        owner.port = index;
        owner.portName = fmt::format("sim-dut{}", index);
        auto timed = std::make_unique<TimedPort>(board);
        port = timed.get();
        link = std::make_unique<Communicate>(std::move(owner), std::move(timed));

        TesterContext context;
        context.jig = 0;
        context.port = static_cast<std::uint16_t>(index);
        context.comName = fmt::format("ttySIM{}", index);
        context.goEvent = &go;
        context.link = link.get();
        context.loger = &loger;
        context.counters = &counters;
        context.programDir = dir;
        // Information and errors reach the log, as with LogLevel 1; the
        // lines are counted, not kept.
        context.logLets = [](int type) { return type <= 3; };
        context.log = [this](int, const std::string& line) { logBytes += line.size(); };
        context.runSettings = [] {
            RunSettings run;
            run.bdAddrProgram = true;
            run.stationItems = {{"MT", {"XtalTrim", "RSSI", "TestRecord"}}};
            return run;
        };
        context.allocBdAddress = [&pool](std::string& out) { return pool.Next(out); };
        context.nvdsArea = [] { return std::pair<std::uint32_t, std::uint16_t>{kNvdsStart, kNvdsPages}; };
        tester = std::make_unique<BleTester>(std::move(context));
        tester->SetPanel(&panel);

        BleStepSettings steps;
        steps.xtalLimit = 2000;
        steps.xtalRepeatNum = 1;
        steps.xtalRepeatOffset = 100;
        steps.rssiLimit = -90;
        steps.station = "OQC";   // the station that burns the eFuse
        steps.bdFromEfuse = 1;
        steps.nvdsStart = kNvdsStart;
        steps.nvdsPages = kNvdsPages;
        steps.programDir = project.folder;
        steps.xtalTrimFinish = &xtalTrimFinish;
        steps.rssiFinish = &rssiFinish;
        tester->SetStepSettings(std::move(steps));
        tester->SetFirmwareSettings(project.Firmware());
    }
    ~Dut() {
        tester.reset();
        link.reset();
    }

    bool Open() { return link->Open(dmwsim::BoardSim::kDefaultRate) && link->StartMonitoring(); }

    // A new chip on the jig, the barriers released, the log cleared.
    void Prepare() {
        board->WithChip([](dmwsim::ChipState& chip) { chip = FreshChip(); });
        board->ClearReceived();
        xtalTrimFinish.Set();
        rssiFinish.Set();
        panel.Clear();
    }

    // What a passing run must have left on the chip: the flash data, the
    // NVDS item and crystal word, both copies of the production block, and
    // every request at the default rate (no rate search, so no settle or
    // probe waits inside the link). Empty when it is all there.
    std::string Unprogrammed(const Project& project) {
        std::string missing;
        board->WithChip([&](dmwsim::ChipState& chip) {
            if (chip.flash.Read(0x01080000, project.flashData.size()) != project.flashData) missing += " flash data;";
            if (!chip.nvds.contains(0x0010)) missing += " NVDS item;";
            if (!chip.nvds.contains(BleTester::kXtalNvdsTag)) missing += " crystal word;";
            const auto production = [&](std::size_t at) { return Bytes(chip.efuse.begin() + at, chip.efuse.begin() + at + 8); };
            if (production(292) != production(52) || production(292) == Bytes(8, 0)) missing += " production block;";
        });
        for (const dmwsim::ReceivedFrame& frame : board->Received())
            if (frame.lineRate != dmwsim::BoardSim::kDefaultRate) {
                missing += " a request at another rate;";
                break;
            }
        return missing;
    }

    static ELogerEnvironment Environment(const fs::path& dir) {
        ELogerEnvironment environment;
        environment.settings = [dir] {
            ELogerSettings s;
            s.logDir = dir / "log";
            s.dataDir = dir / "data";
            return s;
        };
        return environment;
    }

    fs::path dir;
    std::shared_ptr<dmwsim::BoardSim> board = std::make_shared<dmwsim::BoardSim>(FreshChip());
    TimedPort* port = nullptr;   // owned by the link
    std::unique_ptr<Communicate> link;
    PassCounters counters;
    ELoger loger;
    DetailPanel panel;
    platform::Event go{false, false};
    platform::Event xtalTrimFinish{false, false};
    platform::Event rssiFinish{false, false};
    std::atomic<std::size_t> logBytes{0};
    std::unique_ptr<BleTester> tester;
};

// What one DUT's run took.
struct RunFigures {
    bool passed = false;
    double rawMs = 0;           // wall time of Test()
    double pauseAskedMs = 0;    // the prescribed pauses as the steps asked for them
    double pauseSpentMs = 0;    // the time the steps spent in them
    double replyWaitMs = 0;     // requests written to their replies read (simulator and read thread)
    double threadCpuMs = 0;     // CPU time of the tester's thread during Test()
    double lineKBytes = 0;      // bytes on the DUT's line, both ways
    std::size_t frames = 0;     // requests the board received
};

RunFigures RunOne(Dut& dut) {
    RunFigures f;
    const std::int64_t askedBefore = dut.tester->PauseAskedMs();
    const std::int64_t spentBefore = dut.tester->PauseSpentUs();
    const auto lineBefore = dut.board->Totals();
    const std::size_t framesBefore = dut.board->ReceivedTotal();
    const Clock::rep replyBefore = dut.port->ReplyWait();
    const double cpuBefore = ThreadCpuMs();
    const Clock::time_point begin = Clock::now();
    f.passed = dut.tester->Test();
    f.rawMs = Ms(Clock::now() - begin);
    f.threadCpuMs = ThreadCpuMs() - cpuBefore;
    f.replyWaitMs = Ms(Clock::duration(dut.port->ReplyWait() - replyBefore));
    f.pauseAskedMs = static_cast<double>(dut.tester->PauseAskedMs() - askedBefore);
    f.pauseSpentMs = static_cast<double>(dut.tester->PauseSpentUs() - spentBefore) / 1000.0;
    const auto lineAfter = dut.board->Totals();
    f.lineKBytes = static_cast<double>((lineAfter.received - lineBefore.received) + (lineAfter.sent - lineBefore.sent)) / 1024.0;
    f.frames = dut.board->ReceivedTotal() - framesBefore;
    return f;
}

struct Summary {
    double mean = 0, max = 0;
};

Summary Summarise(const std::vector<RunFigures>& runs, double RunFigures::*field) {
    Summary s;
    for (const RunFigures& r : runs) {
        s.mean += r.*field;
        s.max = std::max(s.max, r.*field);
    }
    if (!runs.empty()) s.mean /= static_cast<double>(runs.size());
    return s;
}

// Runs `count` DUTs at once for `rounds` rounds; false when a run failed.
bool Measure(int count, int rounds, const fs::path& base, const Project& project, AddressPool& pool) {
    std::vector<std::unique_ptr<Dut>> duts;
    for (int i = 0; i < count; ++i) {
        duts.push_back(std::make_unique<Dut>(i, base / fmt::format("n{}", count), project, pool));
        if (!duts.back()->Open()) {
            std::fprintf(stderr, "DUT %d: the in-process link did not open\n", i);
            return false;
        }
        duts.back()->tester->InitTestLog();
    }

    std::vector<RunFigures> runs;
    std::vector<double> roundWallMs;
    bool allPassed = true;
    const double cpuBefore = ProcessCpuMs();
    for (int round = 0; round < rounds; ++round) {
        for (auto& dut : duts) dut->Prepare();
        std::vector<RunFigures> figures(static_cast<std::size_t>(count));
        std::barrier start(count + 1);
        std::vector<std::jthread> threads;
        for (int i = 0; i < count; ++i)
            threads.emplace_back([&, i] {
                start.arrive_and_wait();
                figures[static_cast<std::size_t>(i)] = RunOne(*duts[static_cast<std::size_t>(i)]);
            });
        start.arrive_and_wait();
        const Clock::time_point begin = Clock::now();
        threads.clear();   // joins
        roundWallMs.push_back(Ms(Clock::now() - begin));
        for (int i = 0; i < count; ++i) {
            const RunFigures& f = figures[static_cast<std::size_t>(i)];
            Dut& dut = *duts[static_cast<std::size_t>(i)];
            if (!f.passed) {
                allPassed = false;
                std::fprintf(stderr, "%d DUTs, round %d, DUT %d did not pass:\n%s", count, round + 1, i,
                             dut.panel.All().c_str());
            } else if (const std::string missing = dut.Unprogrammed(project); !missing.empty()) {
                allPassed = false;
                std::fprintf(stderr, "%d DUTs, round %d, DUT %d passed without:%s\n", count, round + 1, i,
                             missing.c_str());
            }
            runs.push_back(f);
        }
    }
    const double cpuMs = ProcessCpuMs() - cpuBefore;

    const Summary raw = Summarise(runs, &RunFigures::rawMs);
    const Summary asked = Summarise(runs, &RunFigures::pauseAskedMs);
    const Summary spent = Summarise(runs, &RunFigures::pauseSpentMs);
    const Summary threadCpu = Summarise(runs, &RunFigures::threadCpuMs);
    const Summary reply = Summarise(runs, &RunFigures::replyWaitMs);
    const Summary line = Summarise(runs, &RunFigures::lineKBytes);
    // Net host time: the run apart from the prescribed pauses; split into
    // the tester thread's CPU, the reply waits and the rest (durable writes
    // of the result files, wake-ups of threads).
    std::vector<RunFigures> net = runs, other = runs;
    for (RunFigures& r : net) r.rawMs -= r.pauseSpentMs;
    for (RunFigures& r : other) r.rawMs -= r.pauseSpentMs + r.threadCpuMs + r.replyWaitMs;
    const Summary host = Summarise(net, &RunFigures::rawMs);
    const Summary rest = Summarise(other, &RunFigures::rawMs);
    const double frames = static_cast<double>(runs.empty() ? 0 : runs.front().frames);
    const double wall = roundWallMs.empty() ? 0 : std::accumulate(roundWallMs.begin(), roundWallMs.end(), 0.0) /
                                                      static_cast<double>(roundWallMs.size());

    std::printf("%d DUT%s at once, %d rounds, %zu runs%s\n", count, count == 1 ? "" : "s", rounds, runs.size(),
                allPassed ? ", all passed" : ", NOT ALL PASSED");
    std::printf("  per DUT, mean / max (ms):\n");
    std::printf("    raw time of Test()        %9.1f / %9.1f\n", raw.mean, raw.max);
    std::printf("    prescribed pauses, asked  %9.1f / %9.1f\n", asked.mean, asked.max);
    std::printf("    prescribed pauses, spent  %9.1f / %9.1f\n", spent.mean, spent.max);
    std::printf("    net host time             %9.1f / %9.1f\n", host.mean, host.max);
    std::printf("      tester thread on CPU    %9.1f / %9.1f\n", threadCpu.mean, threadCpu.max);
    std::printf("      waiting for replies     %9.1f / %9.1f\n", reply.mean, reply.max);
    std::printf("      other waits             %9.1f / %9.1f   (result files written durably, wake-ups)\n",
                rest.mean, rest.max);
    std::printf("  line per DUT run: %.0f requests, %.1f KiB both ways (not paced)\n", frames, line.mean);
    std::printf("  wall time of a round: %.1f ms\n", wall);
    std::printf("  process CPU: %.1f ms in all, %.1f ms per DUT run\n\n", cpuMs,
                runs.empty() ? 0.0 : cpuMs / static_cast<double>(runs.size()));
    return allPassed;
}

} // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    if (argc > 1) rounds = std::max(1, std::atoi(argv[1]));

    std::random_device rd;
    const fs::path base =
        fs::temp_directory_path() / fmt::format("zenta-bench-dutseq-{}-{:08x}", ::getpid(), static_cast<unsigned>(rd()));
    fs::create_directories(base);
    Project project;
    project.folder = base / "project";
    if (!project.Write()) {
        std::fprintf(stderr, "the project folder could not be written below %s\n", base.c_str());
        return 2;
    }

    std::printf("Per-DUT sequence on in-process simulated boards (unpaced line, no reference unit;\n"
                "the crystal-trim and RSSI barriers are released before each run)\n"
                "result files below %s\n\n", base.c_str());
    AddressPool pool;
    bool ok = Measure(1, rounds, base, project, pool);
    ok = Measure(16, rounds, base, project, pool) && ok;

    std::error_code ec;
    fs::remove_all(base, ec);
    return ok ? 0 : 1;
}
