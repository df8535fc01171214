#pragma once
// Work handed from the host's threads to the GUI thread of its application.
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace LibUi {

// How long a host thread waits for the GUI thread to take a job.
inline constexpr std::chrono::seconds kGuiThreadWait{5};

inline bool OnGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// Runs `action` on the GUI thread and waits for it. False when the GUI thread
// did not start it in time; it then never runs. The action runs under the
// hand-over lock, so a waiter that gives up cannot do so half-way through it.
template <class Action> bool RunOnGuiThread(Action action) {
    if (OnGuiThread()) {
        action();
        return true;
    }
    struct Handover {
        std::mutex mutex;
        std::condition_variable done;
        bool ran = false;
        bool abandoned = false;
    };
    auto handover = std::make_shared<Handover>();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [handover, action]() mutable {
            std::lock_guard lock(handover->mutex);
            if (handover->abandoned) return;
            action();
            handover->ran = true;
            handover->done.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(handover->mutex);
    if (handover->done.wait_for(lock, kGuiThreadWait, [&] { return handover->ran; })) return true;
    handover->abandoned = true;
    return false;
}

} // namespace LibUi
