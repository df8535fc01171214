// The test manager: coordinates the ports of a run with each other and with
// the outside. It starts a group behind the reference unit, relays the
// reference unit's crystal-trim and RSSI signals to the DUTs, opens the start
// gate, asks the host for MAC addresses and keys, ends the run and drives the
// PLC handshake. It works on the ports' events only and never talks to a
// board itself (the PLC group start excepted, which is a start of a run).
//
// Each pass looks at every step without waiting, then sleeps until one of the
// events a step reacts to is signalled (or a short time-out for what no event
// announces: new ports, the end of a sequence, the PLC's bit). A step thus
// reacts at once instead of at the next 1 ms poll, and an idle station costs
// one wake-up per second.
#include <algorithm>
#include <fmt/format.h>

#include "Common/Log.h"
#include "engine/LibHelper.h"
#include "engine/LogicLayer.h"
#include "engine/StationSettings.h"
#include "platform/Paths.h"
#include "platform/System.h"

namespace {

// Longest sleep between passes during a run: the end of a sequence (a flag,
// not an event) is seen this late at most, still sooner than a pass of 1 ms
// waits on every step would.
constexpr int kRunWakeMs = 4;
// Between runs every step that can fire is announced by an event in the wait
// list, and a new entry, the start of a run or a PLC start request by the
// manager's own wake event; the time-out is only a safety net.
constexpr int kIdleWakeMs = 1000;
// While the handshake waits for the PLC's bit it is read this often.
constexpr int kPlcReadMs = 1;
// While the hold event is set the manager only looks at it again.
constexpr int kHoldLookMs = 5;

constexpr const char* kMacKeyCallback = "GetBLEMacKey";

// Events a group start by a port's own start request resets.
constexpr int kGroupResetEvents[] = {kEventStartRequest, kEventGroupRelease, kEventReferenceStep,
                                     kEventStartGate,    kEventGateOpened,   kEventRssiFinish,
                                     kEventXtalTrimFinish};

bool Admitted(const stApp& entry) { return entry.nSkip == 0 && entry.pApp; }

// A DUT outside the run, or one whose sequence has ended, holds no group
// step of the others: a port that stops early must not keep the rest
// waiting for it.
bool HoldsGroupStep(const stApp& entry) {
    if (!Admitted(entry)) return false;
    const CApp& app = *entry.pApp;
    return !(app.m_nRole == 1 && (!app.m_bSelected || app.m_bRunEnded));
}

bool IsReference(const stApp& entry) { return entry.pApp && entry.pApp->m_nRole == 0; }

// Step of an idle reference unit: a port's start request starts the group.
void ReferenceStart(PortEntries& entries) {
    std::vector<platform::Event*> requests;
    for (const auto& entry : entries)
        if (Admitted(*entry)) requests.push_back(&entry->pApp->GetEvent(kEventStartRequest));
    if (platform::WaitAny(requests, 0) < 0) return;
    entries.front()->nState = 0;
    for (const auto& entry : entries) {
        if (!Admitted(*entry) || entry->pApp->m_nState != 4) continue;
        CApp& app = *entry->pApp;
        for (const int event : kGroupResetEvents) app.GetEvent(event).Reset();
        app.m_bRunEnded = false;
        app.m_bSelected = true;
        app.GetEvent(kEventGo).Set();
    }
}

void RelayToDuts(PortEntries& entries, int event, const char* name) {
    for (const auto& entry : entries) {
        if (!Admitted(*entry) || entry->pApp->m_nRole != 1) continue;
        CApp& app = *entry->pApp;
        app.GetEvent(event).Set();
        platform::DebugTrace(fmt::format("\nSetEvent({}):J{} D{}\n", name, app.m_nJig, app.m_nPort));
    }
}

void AddIfClear(std::vector<platform::Event*>& events, platform::Event& event) {
    if (!event.IsSet()) events.push_back(&event);
}

} // namespace

void CLogicLayer::TestManageLoop(std::stop_token stop) {
    platform::Event pause;
    std::vector<AppHold> holds;
    std::vector<platform::Event*> wake;
    while (!m_bStopTestManager && !stop.stop_requested()) {
        if (m_hHoldEvent.IsSet()) {
            pause.Wait(kHoldLookMs, stop);
            continue;
        }
        TestManageRound();
        const int timeout = CollectWakeEvents(holds, wake);
        const int index = platform::WaitAny(wake, timeout, stop);
        // The wait only announces work: the step that owns the event
        // consumes it in the next pass (the manager's own wake event has
        // done its work by waking it).
        if (index >= 0) {
            platform::Event* woke = wake[static_cast<std::size_t>(index)];
            if (woke != &m_hTestManagerWake && !woke->IsManualReset()) woke->Set();
        }
        wake.clear();
        holds.clear();
    }
}

void CLogicLayer::TestManageRound() {
    m_bPassPlc = CurrentSettings().Customcomm == "Yes";
    {
        std::lock_guard lock(m_csApp);
        if (!m_vecApp.empty() && IsReference(*m_vecApp.front())) {
            stApp& reference = *m_vecApp.front();
            if (reference.nState == 0xFF)
                ReferenceStart(m_vecApp);
            else
                ReferenceRelays(*reference.pApp);
        }
        StartGateStep();
        MacKeyStep();
        RunEndStep();
    }
    if (m_bPassPlc) PlcStep();
}

// The reference unit's RSSI (10), crystal-trim (11) and step (7) signals go
// on to the DUTs.
void CLogicLayer::ReferenceRelays(CApp& reference) {
    if (reference.GetEvent(kEventRssiFinish).Wait(0)) RelayToDuts(m_vecApp, kEventRssiFinish, "m_hRssiFinish");
    if (reference.GetEvent(kEventXtalTrimFinish).Wait(0))
        RelayToDuts(m_vecApp, kEventXtalTrimFinish, "m_hXtalTrimFinish");
    if (reference.GetEvent(kEventReferenceStep).Wait(0)) {
        for (const auto& entry : m_vecApp) {
            if (!Admitted(*entry)) continue;
            entry->pApp->GetEvent(kEventGroupRelease).Set();
            entry->pApp->GetEvent(kEventReferenceStep).Reset();
        }
    }
}

// Every port of the group ready: the group is released together.
void CLogicLayer::StartGateStep() {
    std::vector<platform::Event*> ready;
    for (const auto& entry : m_vecApp)
        if (HoldsGroupStep(*entry) && entry->pApp->m_nState != 5)
            ready.push_back(&entry->pApp->GetEvent(kEventStartGate));
    if (!platform::WaitAll(ready, 0)) return;
    for (const auto& entry : m_vecApp) {
        if (!Admitted(*entry)) continue;
        CApp& app = *entry->pApp;
        for (const int event : {kEventStartGate, kEventStartRequest, kEventGroupRelease, kEventReferenceStep})
            app.GetEvent(event).Reset();
    }
    if (IsReference(*m_vecApp.front())) m_vecApp.front()->pApp->GetEvent(kEventGateOpened).Set();
}

// Every running DUT asks for its MAC address and key: the host is asked once
// for all of them, and its answer is in the host data when the DUTs go on.
void CLogicLayer::MacKeyStep() {
    std::vector<platform::Event*> requests;
    bool anyDut = false;
    for (const auto& entry : m_vecApp) {
        if (!HoldsGroupStep(*entry)) continue;
        requests.push_back(&entry->pApp->GetEvent(kEventMacKeyRequest));
        anyDut = anyDut || entry->pApp->m_nRole == 1;
    }
    if (!anyDut || !platform::WaitAll(requests, 0)) return;
    platform::DebugTrace(fmt::format("\nReqMacHandle:{}\n", requests.size()));
    GetMac();
    GetKey();
    if (m_pMT) {
        m_pMT->RefreshHostValue("GetMac");
        m_pMT->RefreshHostValue("GetKey");
        m_pMT->GetCallbackFunction(kMacKeyCallback)(0, kMacKeyCallback, 13);
    }
    for (const auto& entry : m_vecApp) {
        if (!Admitted(*entry)) continue;
        entry->pApp->GetEvent(kEventMacKeyRequest).Reset();
        entry->pApp->GetEvent(kEventMacKeyAnswer).Set();
    }
}

// A run is over once every selected port's sequence has ended or its port is
// gone: the reference unit is idle again (the next start may run) and the PLC
// hears of the end of the cycle.
void CLogicLayer::RunEndStep() {
    if (m_vecApp.empty() || !IsReference(*m_vecApp.front()) || m_vecApp.front()->nState != 0) return;
    for (std::size_t i = 1; i < m_vecApp.size(); ++i) {
        const CApp* app = m_vecApp[i]->pApp.get();
        if (app && app->m_bSelected && !app->m_bRunEnded) return;
    }
    m_vecApp.front()->nState = 0xFF;
    Log::Inf("[CLogicLayer::TestManage] run ended\n");
    if (m_bPassPlc) m_plc.EndCycle();
}

void CLogicLayer::PlcStep() {
    m_plc.OnStartRequest();
    if (m_plc.TakePlcStart()) {
        std::lock_guard lock(m_csApp);
        SetBaudRateToAll();
        if (!StartRunLocked(m_nDutJig, m_nDutMask, false))
            Log::Err("[CLogicLayer::TestManage] the PLC start found no idle reference unit ready; "
                     "abandoned until the next start request\n");
    }
    m_plc.OnCycleEnd();
}

// Held applications stay alive through the wait outside the lock; their
// removal event wakes the wait, so a removal is never held up by it.
int CLogicLayer::CollectWakeEvents(std::vector<AppHold>& holds, std::vector<platform::Event*>& events) {
    bool runActive = false;
    {
        std::lock_guard lock(m_csApp);
        const bool referenceIdle =
            !m_vecApp.empty() && IsReference(*m_vecApp.front()) && m_vecApp.front()->nState == 0xFF;
        runActive = !m_vecApp.empty() && IsReference(*m_vecApp.front()) && !referenceIdle;
        for (const auto& entry : m_vecApp) {
            if (!entry->pApp) continue;
            AppHold hold(entry->pApp.get());
            if (!hold) continue;
            CApp& app = *entry->pApp;
            AddIfClear(events, app.GetEvent(kEventRemovedManual));
            if (entry.get() == m_vecApp.front().get() && IsReference(*entry) && !referenceIdle) {
                events.push_back(&app.GetEvent(kEventRssiFinish));
                events.push_back(&app.GetEvent(kEventXtalTrimFinish));
                events.push_back(&app.GetEvent(kEventReferenceStep));
            }
            if (referenceIdle && Admitted(*entry)) events.push_back(&app.GetEvent(kEventStartRequest));
            if (HoldsGroupStep(*entry)) {
                AddIfClear(events, app.GetEvent(kEventStartGate));
                AddIfClear(events, app.GetEvent(kEventMacKeyRequest));
            }
            holds.push_back(std::move(hold));
        }
    }
    AddIfClear(events, m_hHoldEvent);
    events.push_back(&m_hTestManagerWake);
    if (m_bPassPlc) {
        events.push_back(&m_plc.StartEvent());
        events.push_back(&m_plc.EndEvent());
        if (m_plc.AwaitsPlc()) return kPlcReadMs;
    }
    return runActive ? kRunWakeMs : kIdleWakeMs;
}

// cfg.ini asks for the PLC: <program folder>/CustomComm.so. Without it (or
// without one of its functions) the engine goes on without a PLC and has
// told the operator.
void CLogicLayer::LoadPlcPlugin() {
    const PlcPlugin::LoadResult result = m_plc.Load(CurrentSettings(), platform::ProgramDir());
    m_bPlcLoaded = result == PlcPlugin::LoadResult::kConnected || result == PlcPlugin::LoadResult::kNotConnected;
}

void CLogicLayer::ReleasePlcPlugin() {
    m_plc.Release();
    m_bPlcLoaded = false;
}
