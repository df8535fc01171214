#include "engine/App.h"

#include <fmt/format.h>

#include "Common/Log.h"
#include "platform/System.h"

namespace {

std::mutex& FactoryLock() {
    static std::mutex lock;
    return lock;
}

TesterFactory& Factory() {
    static TesterFactory factory;
    return factory;
}

} // namespace

void CApp::SetTesterFactory(TesterFactory factory) {
    std::lock_guard lock(FactoryLock());
    Factory() = std::move(factory);
}

CApp::CApp(CSys* sys) : m_pSys(sys) {
    for (int i = 0; i < kAppEventCount; ++i)
        m_events[static_cast<std::size_t>(i)] =
            std::make_unique<platform::Event>(i == kEventRemovedManual, false);
}

CApp::~CApp() {
    platform::DebugTrace("CApp::UnInit\n");
    StopWorker();
    WaitUnheld();
    if (m_pCom) {
        m_pCom->SetPortEnable(false);
        m_pCom->Close();
    }
    m_pTester.reset();
    m_pCom.reset();
}

std::string CApp::GetTestResults() const {
    return m_pTester ? m_pTester->GetTestResults() : std::string();
}

bool CApp::StartWorker() {
    std::lock_guard lock(m_workerMutex);
    if (m_worker.Running())
        return true;
    if (!m_pTester) {
        TesterFactory factory;
        {
            std::lock_guard factoryLock(FactoryLock());
            factory = Factory();
        }
        if (!factory) {
            Log::Err("[J{}P{}] [CApp::StartWorker] [no tester for the port]\n", m_nJig, m_nPort);
            return false;
        }
        m_pTester = factory(*this);
        if (!m_pTester)
            return false;
    }
    return m_worker.Start([this](std::stop_token stop) { WorkerLoop(stop); }, "port " + m_strComName);
}

// Ask and wake: the run's steps see the stop flag, its waits the stop token,
// and a worker between runs the go signal.
void CApp::RequestWorkerStopLocked() {
    if (!m_worker.Running())
        return;
    if (m_pTester)
        m_pTester->StopTest();
    m_worker.RequestStop();
    GetEvent(kEventGo).Set();
}

void CApp::RequestWorkerStop() {
    std::lock_guard lock(m_workerMutex);
    RequestWorkerStopLocked();
}

void CApp::StopWorker() {
    std::lock_guard lock(m_workerMutex);
    RequestWorkerStopLocked();
    m_worker.Join();
}

void CApp::WorkerLoop(std::stop_token stop) {
    m_pTester->SetStopToken(stop);
    m_pTester->InitTestLog();
    while (!stop.stop_requested() && !m_bRemoved) {
        if (!m_pTester->WaitForStart(stop, kWorkerStartWaitMs))
            continue;
        // Removal sets the go signal too, to wake this wait: it starts no run.
        if (stop.stop_requested() || m_bRemoved)
            break;
        {
            std::lock_guard job(m_boardJob);
            m_bTesting = true;
            if (m_nRole == 0)
                m_pTester->StartRefSignals();
            else
                m_pTester->Test();
            m_bTesting = false;
        }
        // The test manager ends the run once every selected port has ended.
        EndRun();
        m_hRunEnded.Set();
    }
    Log::Inf("[J{}P{}] [{}] ------- Thread Exit -------\n", m_nJig, m_nPort, "CApp::WorkerLoop");
}

bool CApp::Init(const stPortInfo& info) {
    platform::DebugTrace("CApp::Init\n");
    if (!m_pSys) return false;
    m_strComName = info.strComName;
    m_strPortText1 = info.strDevicePath;
    m_strPortText3 = info.strLocation;
    m_nJig = info.nJig;
    m_nPort = info.nPort;
    m_nRole = 1;
    m_nState = 0;
    m_bRemoved = false;
    m_bSecondFlag = false;
    return true;
}

bool CApp::Hold() {
    std::lock_guard lock(m_holdMutex);
    if (m_bRemoved) return false;
    ++m_nHolds;
    return true;
}

// Notified under the lock: a remover that sees the count reach 0 may free
// the application at once, so nothing of it is touched after the unlock.
void CApp::Release() {
    std::lock_guard lock(m_holdMutex);
    --m_nHolds;
    m_holdReleased.notify_all();
}

void CApp::WaitUnheld() {
    std::unique_lock lock(m_holdMutex);
    m_holdReleased.wait(lock, [this] { return m_nHolds == 0; });
}
