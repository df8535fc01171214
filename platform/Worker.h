#pragma once
// A thread that is asked to stop, woken and joined: never terminated.
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

namespace platform {

// Names the calling thread as tools that list threads show it (at most 15
// bytes are kept).
void SetThreadName(std::string_view name);

class StoppableThread {
public:
    using Body = std::function<void(std::stop_token)>;

    StoppableThread() = default;
    ~StoppableThread();                 // RequestStop() and a full Join()
    StoppableThread(const StoppableThread&) = delete;
    StoppableThread& operator=(const StoppableThread&) = delete;

    // Starts the body on a new thread, named name when one is given; false
    // when one is still running.
    bool Start(Body body, std::string name = {});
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
