#pragma once
// The pseudo-terminal transport: one pty per board; a thread serves the
// master side, feeding what a client writes on the slave to the board at the
// slave's line rate and writing the board's replies back when they are due.
#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "tools/dmwsim/BoardSim.h"
#include "tools/dmwsim/PtyLine.h"

namespace dmwsim {

class PtyTransport {
public:
    explicit PtyTransport(std::shared_ptr<BoardSim> board);
    ~PtyTransport();                          // Stop()
    PtyTransport(const PtyTransport&) = delete;
    PtyTransport& operator=(const PtyTransport&) = delete;

    // Opens a new pty and starts serving it; false (with the reason) when
    // the pty cannot be made or the transport already runs.
    bool Start(std::string* error);
    // Asks the thread to stop, wakes and joins it, and closes the pty so a
    // client's reads end with a hang-up.
    void Stop();
    bool Running() const;
    const std::string& SlavePath() const { return pty_.slavePath; }

private:
    void Serve(std::stop_token stop);
    void PumpInput();
    void FlushDue();
    Clock::duration PollTimeout() const;

    std::shared_ptr<BoardSim> board_;
    PtyPair pty_;
    int wakeFd_ = -1;
    std::atomic<bool> serving_{false};
    std::jthread thread_;
};

} // namespace dmwsim
