/*
 * Implements the serial port interface by calling a BoardSim directly, passing the current line
 * rate along with each write. The open, enabled and interrupt flags are atomic because a Read
 * blocked in the board is ended from another thread: Interrupt and Close set their flag and then
 * wake the board's readers. Writing needs the port open and enabled, whereas Read looks only at
 * open.
 */
#include "tools/dmwsim/InProcessPort.h"

namespace dmwsim {

InProcessPort::InProcessPort(std::shared_ptr<BoardSim> board) : board_(std::move(board)) {}

bool InProcessPort::Open(const std::string& name, const SerialParams& params) {
    name_ = name;
    if (!board_ || !board_->Plugged()) {
        // A failed Open also closes a port that was open before.
        open_ = false;
        enabled_ = false;
        return false;
    }
    rate_ = params.baudRate;
    board_->PurgeOutput();
    // An interrupt left over from before the opening must not end the first Read.
    interrupt_ = false;
    open_ = true;
    enabled_ = true;
    return true;
}

bool InProcessPort::SetParams(const SerialParams& params) {
    if (!open_ || !board_->Plugged()) return false;
    rate_ = params.baudRate;
    board_->PurgeOutput();
    return true;
}

bool InProcessPort::Write(const std::uint8_t* data, std::size_t length, std::size_t* written) {
    if (written) *written = 0;
    if (!open_ || !enabled_ || !board_->Plugged() || (data == nullptr && length > 0)) return false;
    board_->HostWrite(std::span(data, length), rate_);
    if (written) *written = length;
    return true;
}

int InProcessPort::Read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) {
    // Takes a pending interrupt and clears it in one step, so it ends one Read only.
    if (interrupt_.exchange(false)) return kReadInterrupted;
    if (!open_) return kReadGone;
    // A negative time-out waits for ever, in slices the clock cannot overflow.
    int result = kReadTimeout;
    do {
        const int slice = timeoutMs < 0 ? 1000 : timeoutMs;
        const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(slice);
        result = board_->HostRead(buffer, capacity, deadline,
                                  [this] { return interrupt_.load() || !open_.load(); });
    } while (result == kReadTimeout && timeoutMs < 0);
    if (result == kReadInterrupted) {
        // The wait above also stops on Close and gives the same result as an interrupt, so open_
        // decides which of the two the caller is told.
        if (!open_) return kReadGone;
        interrupt_ = false;
    }
    return result;
}

void InProcessPort::Interrupt() {
    // Set before the wake-up, so a reader that wakes and checks the flag finds it.
    interrupt_ = true;
    board_->WakeReaders();
}

void InProcessPort::Purge() { board_->PurgeOutput(); }

bool InProcessPort::SetRts(bool on) {
    if (!open_ || !board_->Plugged()) return false;
    board_->HostSetRts(on);
    return true;
}

void InProcessPort::Close() {
    open_ = false;
    enabled_ = false;
    board_->WakeReaders();
}

bool InProcessPort::IsOpen() const { return open_; }

void InProcessPort::SetEnabled(bool enabled) { enabled_ = enabled && open_; }

bool InProcessPort::IsEnabled() const { return enabled_; }

const std::string& InProcessPort::Name() const { return name_; }

} // namespace dmwsim
