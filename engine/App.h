#pragma once
// One connected board port: its settings pointer, its fourteen events, its
// board link, its tester (with the tester's result logger) and the worker
// thread that runs the tester's sequence.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>

#include "Common/PortInfo.h"
#include "engine/protocol/Communicate.h"
#include "platform/Event.h"
#include "platform/Worker.h"

class CSys;
class JigModel;

// Event numbers of a port application.
enum AppEvent : int {
    kEventStartRequest = 0,    // start request of the port
    kEventGo = 1,              // go signal of a run, also set on removal
    kEventStartGate = 2,       // start gate of the test manager
    kEventGateOpened = 3,      // first entry when the gate opens; removal
    kEventRemoved4 = 4,        // set on removal
    kEventRemoved5 = 5,        // set on removal
    kEventGroupRelease = 6,    // group-step release by the test manager
    kEventReferenceStep = 7,   // the reference unit's step event
    kEventSpare8 = 8,
    kEventRemovedManual = 9,   // manual reset, set on removal
    kEventRssiFinish = 10,
    kEventXtalTrimFinish = 11,
    kEventMacKeyRequest = 12,
    kEventMacKeyAnswer = 13,
    kAppEventCount = 14
};

// What a port application asks of its tester. The tester lives in a layer
// above the engine, which installs a factory for it (CApp::SetTesterFactory).
class IPortTester {
public:
    virtual ~IPortTester() = default;
    // Once, on the worker thread, before the port's first run.
    virtual void InitTestLog() = 0;
    // Waits up to waitMs (platform::kInfinite: for ever) for the go signal;
    // true when it came (and was consumed). It may return false sooner when
    // it woke for work of its own between runs (showing the statistics).
    virtual bool WaitForStart(std::stop_token stop, int waitMs) = 0;
    // One device run; true when the device passed.
    virtual bool Test() = 0;
    // The reference unit's signals for the group steps of the other ports.
    virtual bool StartRefSignals() = 0;
    // Stops the current run (steps not yet run are skipped).
    virtual void StopTest() = 0;
    // The stop token of the worker: the run's own waits end when it triggers.
    virtual void SetStopToken(std::stop_token stop) = 0;
    // The result text the host reads; any thread.
    virtual std::string GetTestResults() const = 0;
    // The host's counter reset (total pass, fail, all; port pass, fail, all).
    virtual void SetStatistics(std::int64_t totalPass, std::int64_t totalFail, std::int64_t totalAll,
                               std::int64_t portPass, std::int64_t portFail, std::int64_t portAll) = 0;
};

class CApp;
using TesterFactory = std::function<std::unique_ptr<IPortTester>(CApp& app)>;

// How long the worker waits for the go signal in one round: for ever, since
// a go signal, a stop and a removal (which sets the go signal) end the wait
// at once and the tester wakes on its own for a change of the statistics.
inline constexpr int kWorkerStartWaitMs = platform::kInfinite;

class CApp {
public:
    explicit CApp(CSys* sys);
    virtual ~CApp();
    CApp(const CApp&) = delete;
    CApp& operator=(const CApp&) = delete;

    // Takes the port's identity; false (role unchanged) without a settings record.
    bool Init(const stPortInfo& info);
    platform::Event& GetEvent(int index) { return *m_events.at(static_cast<std::size_t>(index)); }
    // The tester's result text; empty until the tester is made.
    virtual std::string GetTestResults() const;

    // The factory of every port's tester (process-wide; null: none).
    static void SetTesterFactory(TesterFactory factory);
    // Makes the tester (once) and starts the worker thread, which calls
    // InitTestLog once and then runs WaitForStart and Test (StartRefSignals
    // on the reference unit) until the port is removed. Idempotent; false
    // when there is no factory or the worker cannot start.
    bool StartWorker();
    // Stops the current run and the worker, wakes it and waits until it has
    // returned. The destructor does it too.
    void StopWorker();
    // The first half of StopWorker: asks the run and the worker to stop and
    // wakes them, without waiting.
    void RequestWorkerStop();
    bool WorkerRunning() const { return m_worker.Running(); }
    // True while a run (or the reference signals) is in progress.
    bool IsTesting() const { return m_bTesting.load(); }
    // The port's board serves one job at a time: a run of the worker (or the
    // reference signals) or a job the host asks for (status query, chip
    // firmware, PWM). A host's job takes the lock returned here and is
    // refused when it does not own it: the port is busy. The worker waits
    // for a host's job to end before its run talks to the board.
    std::unique_lock<std::mutex> TryBoardJob() { return std::unique_lock<std::mutex>(m_boardJob, std::try_to_lock); }
    // Set each time a run has ended.
    platform::Event& RunEnded() { return m_hRunEnded; }
    IPortTester* Tester() const { return m_pTester.get(); }
    std::uint32_t Key() const { return DeviceKey(m_nJig, m_nPort); }
    // The link is made by whoever adds the port (it needs the port's name and
    // numbers); the application owns it from then on.
    void AttachLink(std::unique_ptr<Communicate> link) { m_pCom = std::move(link); }

    // A thread that uses the application outside the device-list lock holds
    // it, so that the application is not destroyed under it. Taken under the
    // device-list lock; refused once the application is marked removed. The
    // holder must not wait for the device-list lock while it holds.
    bool Hold();
    void Release();
    // Returns once every hold has been released (the removal wakes holders).
    void WaitUnheld();

    JigModel* m_pJigCtrl = nullptr;
    std::unique_ptr<Communicate> m_pCom;
    std::string m_strComName;
    std::string m_strPortText1;
    std::string m_strPortText3;
    CSys* m_pSys = nullptr;
    std::atomic<bool> m_bRemoved{false};
    std::atomic<bool> m_bSecondFlag{false};
    std::atomic<std::int32_t> m_nRole{0};
    std::uint16_t m_nJig = 0;
    std::uint16_t m_nPort = 0;
    std::atomic<std::int32_t> m_nState{0};
    std::atomic<std::int32_t> m_nDropState{0};
    std::int32_t m_nSpare = 0;
    std::string m_strSpare;

    // Run bookkeeping between the start of a run, the test manager and the
    // port's sequence. m_bSelected: the port takes part in the current run
    // (set with its go signal). m_bRunEnded: its sequence has ended for the
    // current run (passed, failed or stopped); the start of a run clears it
    // before the go signal, the sequence sets it through EndRun() when its
    // run returns. A run is over once every selected port has ended or gone.
    std::atomic<bool> m_bSelected{false};
    std::atomic<bool> m_bRunEnded{false};
    void EndRun() { m_bRunEnded = true; }

private:
    void WorkerLoop(std::stop_token stop);
    void RequestWorkerStopLocked();

    std::array<std::unique_ptr<platform::Event>, kAppEventCount> m_events;
    std::unique_ptr<IPortTester> m_pTester;
    std::atomic<bool> m_bTesting{false};
    std::mutex m_boardJob;               // a run or a host's board job
    platform::Event m_hRunEnded{false, false};
    std::mutex m_workerMutex;            // start and stop of the worker
    platform::StoppableThread m_worker;
    std::mutex m_holdMutex;
    std::condition_variable m_holdReleased;
    int m_nHolds = 0;
};

// One hold of a port application, released when it goes out of scope.
class AppHold {
public:
    AppHold() = default;
    explicit AppHold(CApp* app) : m_pApp(app && app->Hold() ? app : nullptr) {}
    ~AppHold() { Reset(); }
    AppHold(AppHold&& other) noexcept : m_pApp(other.m_pApp) { other.m_pApp = nullptr; }
    AppHold& operator=(AppHold&& other) noexcept {
        if (this != &other) {
            Reset();
            m_pApp = other.m_pApp;
            other.m_pApp = nullptr;
        }
        return *this;
    }
    AppHold(const AppHold&) = delete;
    AppHold& operator=(const AppHold&) = delete;

    CApp* get() const { return m_pApp; }
    CApp* operator->() const { return m_pApp; }
    explicit operator bool() const { return m_pApp != nullptr; }
    void Reset() {
        if (m_pApp) m_pApp->Release();
        m_pApp = nullptr;
    }

private:
    CApp* m_pApp = nullptr;
};
