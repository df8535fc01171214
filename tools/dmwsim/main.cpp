// dmwsim: simulated programmer boards on pseudo-terminals under a fake
// device root, for running the engine and the host without hardware.
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "tools/dmwsim/Console.h"
#include "tools/dmwsim/PtyBoards.h"

namespace {

// The usage text names this limit as a plain number, so both have to change together.
constexpr int kMaxPorts = 64;
constexpr std::size_t kRecordLimit = 1000;

constexpr const char* kUsage =
    "Usage: dmwsim --root DIR --ports N [--rates R1,R2,...] [--pace] [--hx-encrypted]\n"
    "\n"
    "Keeps N simulated programmer boards plugged, each on its own pseudo-terminal,\n"
    "published under the device root DIR as DIR/dev/ttyUSB<k> with the sysfs\n"
    "entries of the boards' USB serial bridge. Point the engine at them with\n"
    "ZENTA_DEVICE_ROOT=DIR. The tree is removed when the program ends\n"
    "(quit, SIGINT, SIGTERM or SIGHUP).\n"
    "\n"
    "Options:\n"
    "  --root DIR        device root to create (must not hold sys or dev yet)\n"
    "  --ports N         number of boards, 1 to 64\n"
    "  --rates LIST      line rates the boards answer at (default 115200)\n"
    "  --pace            run each line at its rate like a real UART (10 bits a\n"
    "                    byte both ways); by default bytes cross at once\n"
    "  --hx-encrypted    boards whose programmer unit is encrypted (its eFuse\n"
    "                    word 338 set), as on a production station: they take a\n"
    "                    firmware update; by default the unit is not encrypted\n"
    "  --help            this text\n"
    "\n"
    "Commands on standard input, one per line:\n"
    "  unplug K                   take board K away (its pty closes)\n"
    "  plug K                     plug board K in again at the same USB position\n"
    "  fault K CMD KIND [ARG]     inject a fault into board K's answers to CMD\n"
    "                             (a number, e.g. 0x0029); KIND is one of\n"
    "                             silence, status [S], checksum, delay [MS],\n"
    "                             kth [K], split [CHUNKS], noise [BYTES], unplug,\n"
    "                             command [CODE], short [BYTES],\n"
    "                             none (clears the fault); \"after N\" lets the\n"
    "                             command's first N requests pass unfaulted\n"
    "  store K                    the items board K kept of a configuration\n"
    "  status                     one line per board\n"
    "  quit                       end\n";

// An empty root and zero ports stand for "not given"; ParseOptions rejects them at its end, so
// Serve can rely on both being set.
struct Options {
    std::string root;
    int ports = 0;
    std::set<std::uint32_t> rates{dmwsim::BoardSim::kDefaultRate};
    bool pace = false;
    bool hxEncrypted = false;
    bool help = false;
};

// Reads a list separated by commas. Repeats collapse in the set, so 9600,115200,9600 gives two
// rates, and one comma at the end is accepted. One bad entry rejects the whole list.
std::optional<std::set<std::uint32_t>> ParseRates(std::string_view text) {
    std::set<std::uint32_t> rates;
    while (!text.empty()) {
        // Without a further comma, find returns npos, which is clamped to the end so that the last
        // entry is the rest of the text.
        const std::size_t comma = std::min(text.find(','), text.size());
        const auto rate = dmwsim::ParseNumber(text.substr(0, comma));
        // The range is checked before the cast, which would otherwise cut a larger number down to
        // some other rate.
        if (!rate || *rate == 0 || *rate > 0xFFFFFFFFL) return std::nullopt;
        rates.insert(static_cast<std::uint32_t>(*rate));
        // Clamped because the last entry has no comma behind it to skip, and remove_prefix must
        // not go past the end.
        text.remove_prefix(std::min(comma + 1, text.size()));
    }
    if (rates.empty()) return std::nullopt;
    return rates;
}

// An error text, or empty when the options are complete.
std::string ParseOptions(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--help" || arg == "-h") {
            // Returns at once, so help works without the required options. An error in an option
            // before it is still reported first.
            options.help = true;
            return {};
        }
        if (arg == "--pace") {
            options.pace = true;
            continue;
        }
        if (arg == "--hx-encrypted") {
            options.hxEncrypted = true;
            continue;
        }
        // The options without a value are dealt with above, so whatever gets here needs one. An
        // unknown option in last place is therefore reported as lacking a value, and elsewhere as
        // unknown.
        if (!hasValue) return fmt::format("{} needs a value", arg);
        // Moves i past the value, which is taken as it stands even if it begins with dashes.
        const std::string_view value = argv[++i];
        if (arg == "--root") {
            options.root = value;
        } else if (arg == "--ports") {
            const auto n = dmwsim::ParseNumber(value);
            if (!n || *n < 1 || *n > kMaxPorts) return fmt::format("--ports must be 1 to {}", kMaxPorts);
            options.ports = static_cast<int>(*n);
        } else if (arg == "--rates") {
            auto rates = ParseRates(value);
            if (!rates) return fmt::format("bad --rates \"{}\"", value);
            // Replaces the default rate rather than adding to it.
            options.rates = *rates;
        } else {
            return fmt::format("unknown option {}", arg);
        }
    }
    if (options.root.empty() || options.ports == 0) return "--root and --ports are required";
    return {};
}

// Prints whole lines under a lock, so lines from different threads do not mix. The mutex makes it
// impossible to copy, so Serve takes it by reference and hands out lambdas that refer to it.
class Printer {
public:
    void operator()(const std::string& line) {
        std::lock_guard lock(mutex_);
        std::fputs(line.c_str(), stdout);
        std::fputc('\n', stdout);
        // When stdout is a pipe it is buffered in blocks, and a reader would not see a line until
        // much later.
        std::fflush(stdout);
    }

private:
    std::mutex mutex_;
};

// Feeds complete lines of standard input to the console; false once it
// asked to quit.
bool ReadCommands(dmwsim::Console& console, std::string& pending, bool& inputOpen) {
    char buf[1024];
    const ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
    // A read error is treated like the end of input.
    if (n <= 0) {
        inputOpen = false;       // no more commands; the boards stay until a signal
        return true;
    }
    // pending keeps an unfinished line between calls. If "sta" arrives and then "tus\nqu", the
    // second call runs "status" and leaves "qu" waiting.
    pending.append(buf, static_cast<std::size_t>(n));
    for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        // Lines behind the one that quits are not run.
        if (!console.Execute(line)) return false;
    }
    return true;
}

// Starts and sets up the boards, then waits in one thread for a signal or for commands. Returns 1
// when the boards cannot be started and 0 after any later end. The printer must outlive this call,
// because the callbacks given to the boards and the console refer to it.
int Serve(const Options& options, int signalFd, Printer& print) {
    dmwsim::PtyBoards boards(options.root, [&print](const std::string& line) { print(line); });
    std::string error;
    if (!boards.Start(options.ports, &error)) {
        std::fprintf(stderr, "dmwsim: %s\n", error.c_str());
        return 1;
    }
    for (int k = 0; k < options.ports; ++k) {
        boards.Board(k)->SetListenRates(options.rates);
        boards.Board(k)->SetRecordLimit(kRecordLimit);
        boards.Board(k)->SetPacing(options.pace);
        if (options.hxEncrypted)
            boards.Board(k)->WithChip([](dmwsim::ChipState& chip) { chip.hx.efuse[dmwsim::kEfuseEncryptOffset] = 0x01; });
    }
    // Declared after boards, which it works on, so it is destroyed before them.
    dmwsim::Console console(boards, [&print](const std::string& line) { print(line); });
    std::string pending;
    bool inputOpen = true;
    for (;;) {
        // poll skips a negative descriptor. Once input has ended, standard input would otherwise
        // be reported ready on every round and the loop would spin.
        pollfd fds[2] = {{signalFd, POLLIN, 0}, {inputOpen ? STDIN_FILENO : -1, POLLIN, 0}};
        // After EINTR the revents fields are still the zeros set above, so both checks below do
        // nothing and the loop waits again.
        if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        // Looked at before the commands, so a signal wins when both are ready. Its data is not
        // read from the descriptor, as the first signal already ends the loop.
        if (fds[0].revents & POLLIN) break;
        // A closed pipe may report only POLLHUP; it still has to be read so that ReadCommands
        // notices the end and clears inputOpen.
        if ((fds[1].revents & (POLLIN | POLLHUP)) && !ReadCommands(console, pending, inputOpen)) break;
    }
    print("stopped");
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    if (const std::string error = ParseOptions(argc, argv, options); !error.empty()) {
        // Wrong options give exit code 2 and the usage on stderr, while a failure to start gives
        // 1. Help that was asked for goes to stdout with code 0.
        std::fprintf(stderr, "dmwsim: %s\n\n%s", error.c_str(), kUsage);
        return 2;
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // Blocked before any thread starts, so every thread inherits the mask and
    // the signals arrive only through the descriptor.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const int signalFd = signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (signalFd < 0) {
        std::perror("dmwsim: signalfd");
        return 1;
    }
    // Created before Serve and destroyed after it, so the boards' callbacks can still print while
    // Serve takes them down.
    Printer print;
    const int rc = Serve(options, signalFd, print);
    close(signalFd);
    return rc;
}
