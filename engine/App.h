#pragma once
// One connected board port: its settings pointer, its fourteen events, its
// board link and, as the later parts arrive, its tester and result logger.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "Common/PortInfo.h"
#include "engine/protocol/Communicate.h"
#include "platform/Event.h"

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

private:
    std::array<std::unique_ptr<platform::Event>, kAppEventCount> m_events;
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
