#include "platform/Worker.h"

#include <pthread.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace platform {

void SetThreadName(std::string_view name)
{
    // The kernel keeps 15 bytes and a terminator; a longer name is refused
    // whole, so it is cut here.
    const std::string cut(name.substr(0, 15));
    pthread_setname_np(pthread_self(), cut.c_str());
}

// Shared by the owner and the thread, so that the thread can report its end
// even while the owner is being destroyed.
struct StoppableThread::State {
    std::mutex lock;
    std::condition_variable ended;
    bool done = false;
};

StoppableThread::~StoppableThread()
{
    // Only a body that destroys its own owner gets false here: it cannot join
    // itself, so it is let go to finish on its own.
    if (!Stop() && thread_.joinable())
        thread_.detach();
}

bool StoppableThread::Start(Body body, std::string name)
{
    if (!body || Running())
        return false;
    if (thread_.joinable())
        thread_.join();  // the last body has returned; only the join is left
    auto state = std::make_shared<State>();
    state_ = state;
    thread_ = std::jthread([state, body = std::move(body), name = std::move(name)](std::stop_token stop) {
        if (!name.empty())
            SetThreadName(name);
        body(std::move(stop));
        std::lock_guard lock(state->lock);
        state->done = true;
        state->ended.notify_all();
    });
    return true;
}

void StoppableThread::RequestStop()
{
    thread_.request_stop();
}

bool StoppableThread::Join(int timeoutMs)
{
    if (!thread_.joinable())
        return true;
    // The body cannot wait for its own end.
    if (thread_.get_id() == std::this_thread::get_id())
        return false;
    {
        std::unique_lock lock(state_->lock);
        auto hasEnded = [this] { return state_->done; };
        if (timeoutMs < 0)
            state_->ended.wait(lock, hasEnded);
        else if (!state_->ended.wait_for(lock, std::chrono::milliseconds(timeoutMs), hasEnded))
            return false;
    }
    thread_.join();
    return true;
}

bool StoppableThread::Stop(int timeoutMs)
{
    RequestStop();
    return Join(timeoutMs);
}

bool StoppableThread::Running() const
{
    if (!state_)
        return false;
    std::lock_guard lock(state_->lock);
    return !state_->done;
}

std::stop_token StoppableThread::Token() const
{
    return thread_.get_stop_token();
}

} // namespace platform
