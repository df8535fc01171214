#pragma once
// A thread that is asked to stop, woken and joined: never terminated.
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

namespace platform {

class StoppableThread {
public:
    using Body = std::function<void(std::stop_token)>;

    StoppableThread() = default;
    ~StoppableThread();                 // RequestStop() and a full Join()
    StoppableThread(const StoppableThread&) = delete;
    StoppableThread& operator=(const StoppableThread&) = delete;

    // Starts the body on a new thread; false when one is still running.
    bool Start(Body body);
    // Sets the stop request; waits that take Token() wake at once.
    void RequestStop();
    // Waits up to timeoutMs (kInfinite: for ever) for the body to return.
    // True when it has returned (the thread is then joined). A thread still
    // running after the time-out is left running and can be joined later.
    bool Join(int timeoutMs = -1);
    // RequestStop() then Join(timeoutMs).
    bool Stop(int timeoutMs = -1);
    bool Running() const;               // started and not yet returned
    std::stop_token Token() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    std::jthread thread_;
};

} // namespace platform
