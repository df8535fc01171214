// The engine's worker threads: their loops, start and orderly stop.
#include "Common/Log.h"
#include "engine/LogicLayer.h"

namespace {

void LogThreadExit(const char* method) {
    Log::Inf("[{}] ------- Thread Exit -------\n", method);
}

// Asks the thread to stop (its waits wake at once) and joins it. Logs the
// normal end of a thread that had been started.
void StopAndJoin(platform::StoppableThread& thread, const char* what) {
    thread.RequestStop();
    if (thread.Join(platform::kInfinite) && what)
        Log::Inf("[{}] {}\n", "CLogicLayer::UnInit", what);
}

} // namespace

bool CLogicLayer::StartWorkers() {
    if (!m_bInit || WorkersRunning()) return false;
    const bool device = m_deviceManager.Start([this](std::stop_token s) { DeviceManage(s); }, "devices");
    const bool test = m_testManager.Start([this](std::stop_token s) { TestManage(s); }, "test-manager");
    if (!device || !test) Log::Err("[CLogicLayer::StartWorkers] a worker thread could not be started\n");
    return device && test;
}

bool CLogicLayer::WorkersRunning() const {
    return m_deviceManager.Running() || m_testManager.Running();
}

bool CLogicLayer::StartRepeatTest() {
    if (!m_bInit) {
        Log::Err("[CLogicLayer::StartRepeatTest] the engine is not initialised\n");
        return false;
    }
    if (m_repeatThread.Running()) return false;
    m_repeatThread.Join(platform::kInfinite);   // one that has ended is joined first
    m_bStopRepeat = false;
    return m_repeatThread.Start([this](std::stop_token s) { RepeatTest(s); }, "repeat-test");
}

void CLogicLayer::StopAndJoinWorkers() {
    m_bStopTestManager = true;
    m_bStopDeviceManager = true;
    m_bStopRepeat = true;
    const bool testStarted = m_testManager.Running();
    const bool deviceStarted = m_deviceManager.Running();
    StopAndJoin(m_testManager, testStarted ? "TestManege Thread Exit Normal" : nullptr);
    StopAndJoin(m_deviceManager, deviceStarted ? "DeviceManege Thread Exit Normal" : nullptr);
    // The repeat thread uses the port list too, so it is joined before the
    // entries go.
    StopAndJoin(m_repeatThread, nullptr);
    StopAll() = true;
}

void CLogicLayer::DeviceManage(std::stop_token stop) {
    DeviceManageLoop(stop);
    LogThreadExit("CLogicLayer::DeviceManage");
}

void CLogicLayer::TestManage(std::stop_token stop) {
    TestManageLoop(stop);
    LogThreadExit("CLogicLayer::TestManage");
}
