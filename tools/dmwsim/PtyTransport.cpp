#include "tools/dmwsim/PtyTransport.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stop_token>

namespace dmwsim {

namespace {

// The loop looks at the board's plug state at least this often. Everything
// else wakes it (the client's bytes, the times the board computes, Stop);
// only a board unplugged directly, not through its PtyBoards, waits for
// this look, so it can be rare and an idle board costs next to nothing.
constexpr auto kIdlePoll = std::chrono::milliseconds(500);
// A paced line hands bytes over at their time; the kernel's default slack of
// 50 us per wake would add up over the frames of a download.
constexpr unsigned long kTimerSlackNs = 5000;
// Even so a sleeping thread runs some tens of microseconds after its timer,
// more on a loaded or virtual machine. A reply completed that late would
// charge the simulator's own wake-up to the host, so the loop sleeps until
// this long before the last byte of a reply is due and waits out the rest
// awake. Only the ends of replies are kept this exactly: the slices of a
// long reply may come late, the host cannot act on them before the end.
constexpr auto kWakeAhead = std::chrono::microseconds(150);

timespec ToTimespec(Clock::duration wait) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(wait).count();
    return timespec{static_cast<time_t>(ns / 1'000'000'000), static_cast<long>(ns % 1'000'000'000)};
}

} // namespace

PtyTransport::PtyTransport(std::shared_ptr<BoardSim> board) : board_(std::move(board)) {}

PtyTransport::~PtyTransport() { Stop(); }

bool PtyTransport::Start(std::string* error) {
    if (thread_.joinable()) {
        if (error) *error = "the transport already runs";
        return false;
    }
    auto pty = OpenPty(error);
    if (!pty) return false;
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        ClosePty(*pty);
        if (error) *error = "eventfd failed";
        return false;
    }
    pty_ = *pty;
    serving_ = true;
    thread_ = std::jthread([this](std::stop_token stop) { Serve(stop); });
    return true;
}

void PtyTransport::Stop() {
    if (thread_.joinable()) {
        thread_.request_stop();
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto n = write(wakeFd_, &one, sizeof one);
        thread_.join();
    }
    serving_ = false;
    ClosePty(pty_);
    if (wakeFd_ >= 0) close(wakeFd_);
    wakeFd_ = -1;
}

bool PtyTransport::Running() const { return serving_; }

void PtyTransport::Serve(std::stop_token stop) {
    prctl(PR_SET_TIMERSLACK, kTimerSlackNs, 0, 0, 0);
    while (!stop.stop_requested() && board_->Plugged()) {
        pollfd fds[2] = {{pty_.master, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
        const timespec timeout = ToTimespec(PollTimeout());
        const int ready = ppoll(fds, 2, &timeout, nullptr);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0 && (fds[0].revents & POLLIN)) PumpInput();
        FlushDue();
    }
    // An unplugged board takes its pty with it, so the client sees a hang-up
    // at once rather than silence.
    serving_ = false;
    if (!stop.stop_requested()) ClosePty(pty_);
}

void PtyTransport::PumpInput() {
    std::uint8_t buf[4096];
    const ssize_t n = read(pty_.master, buf, sizeof buf);
    if (n <= 0) return;
    board_->HostWrite(std::span(buf, static_cast<std::size_t>(n)), PtyLineRate(pty_.master));
}

// Bytes that do not fit the pty's buffer are lost, as on a UART nobody reads.
void PtyTransport::FlushDue() {
    const std::vector<std::uint8_t> out = board_->TakeDueOutput(Clock::now());
    if (out.empty() || pty_.master < 0) return;
    [[maybe_unused]] const ssize_t n = write(pty_.master, out.data(), out.size());
}

// Zero in the last moments before the end of a reply: the loop then polls
// without sleeping until the end is due.
Clock::duration PtyTransport::PollTimeout() const {
    bool chunkEnd = false;
    const auto next = board_->NextOutputTime(&chunkEnd);
    const Clock::time_point now = Clock::now();
    if (!next) return kIdlePoll;
    const Clock::duration lead = chunkEnd ? Clock::duration(kWakeAhead) : Clock::duration::zero();
    return std::clamp<Clock::duration>(*next - lead - now, Clock::duration::zero(), kIdlePoll);
}

} // namespace dmwsim
