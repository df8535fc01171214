#include "engine/App.h"

#include "platform/System.h"

CApp::CApp(CSys* sys) : m_pSys(sys) {
    for (int i = 0; i < kAppEventCount; ++i)
        m_events[static_cast<std::size_t>(i)] =
            std::make_unique<platform::Event>(i == kEventRemovedManual, false);
}

CApp::~CApp() {
    platform::DebugTrace("CApp::UnInit\n");
    WaitUnheld();
    if (m_pCom) {
        m_pCom->SetPortEnable(false);
        m_pCom->Close();
        m_pCom.reset();
    }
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

void CApp::Release() {
    {
        std::lock_guard lock(m_holdMutex);
        --m_nHolds;
    }
    m_holdReleased.notify_all();
}

void CApp::WaitUnheld() {
    std::unique_lock lock(m_holdMutex);
    m_holdReleased.wait(lock, [this] { return m_nHolds == 0; });
}
