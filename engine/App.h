#pragma once
// One connected board port: its settings pointer, its fourteen events, its
// board link and, as the later parts arrive, its tester and result logger.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "Common/PortInfo.h"
#include "engine/protocol/Communicate.h"
#include "platform/Event.h"

class CSys;
class IPortPanel;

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

class CApp {
public:
    explicit CApp(CSys* sys);
    virtual ~CApp();
    CApp(const CApp&) = delete;
    CApp& operator=(const CApp&) = delete;

    // Takes the port's identity; false (role unchanged) without a settings record.
    bool Init(const stPortInfo& info);
    platform::Event& GetEvent(int index) { return *m_events.at(static_cast<std::size_t>(index)); }
    // The tester's result text; empty until a tester is attached.
    virtual std::string GetTestResults() const { return {}; }
    std::uint32_t Key() const { return DeviceKey(m_nJig, m_nPort); }
    // The link is made by whoever adds the port (it needs the port's name and
    // numbers); the application owns it from then on.
    void AttachLink(std::unique_ptr<Communicate> link) { m_pCom = std::move(link); }

    IPortPanel* m_pJigCtrl = nullptr;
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

private:
    std::array<std::unique_ptr<platform::Event>, kAppEventCount> m_events;
};
