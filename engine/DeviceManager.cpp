// Device discovery: the scan cycles of the device manager, and the making
// and tearing down of port entries. What a cycle decides (new, gone and
// renewed ports, their numbers, admission, the DUT-limit report) comes from
// the scanner; this file enumerates, locks, opens and closes.
#include <algorithm>
#include <fmt/format.h>

#include "Common/Log.h"
#include "Common/Utility.h"
#include "Common/VirtualSerialPort.h"
#include "engine/LibHelper.h"
#include "engine/LogicLayer.h"
#include "engine/StationSettings.h"
#include "platform/Paths.h"
#include "platform/SerialPort.h"
#include "platform/System.h"

namespace {

constexpr int kFieldStatus = 1;
constexpr int kFieldAddress = 2;

// Removal wakes every wait of the port in this order; the reference unit's
// step event last.
constexpr int kRemovalEvents[] = {kEventRemoved5, kEventGo, kEventGateOpened, kEventRemovedManual,
                                  kEventRemoved4};

std::unique_ptr<Communicate> MakeLink(const stPortInfo& port, platform::DeviceWatch& watch) {
    LinkOwner owner;
    owner.jig = port.nJig;
    owner.port = port.nPort;
    owner.portName = port.strComName;
    owner.engineStopping = [] { return CLogicLayer::StopAll().load(); };
    auto link = std::make_unique<Communicate>(std::move(owner), std::make_unique<VirtualSerialPort>());
    // The link outlives neither the engine nor its watch.
    link->SetPortLostHandler([&watch] { watch.Wake(); });
    return link;
}

bool SamePort(const stApp& entry, const stPortInfo& port) {
    return entry.info.strComName == port.strComName && entry.info.nPort == port.nPort;
}

} // namespace

// The station's jigs are those of cfg.ini [DeviceNum] JigMax: a repeat
// series takes them in turn and a start may name any of them.
void CLogicLayer::MakeScanner() {
    const StationLayout layout = ReadStationLayout(CfgIniPath());
    m_nJigCount = static_cast<std::uint8_t>(layout.jigMax);
    m_pScanner = std::make_unique<DeviceScanner>(layout, m_nDutLimit, platform::ProgramDir() / kStationFileName);
    const StationMap& station = m_pScanner->Map();
    if (station.Fixed())
        Log::Inf("[CLogicLayer::Init] station of {} positions from {}\n", station.Size(), kStationFileName);
    else
        Log::Inf("[CLogicLayer::Init] no station in {}: the station is set up from the boards plugged in\n",
                 kStationFileName);
}

void CLogicLayer::SetPanel(JigModel* windowPanel) { m_pJigCtrl = windowPanel ? windowPanel : &m_ownPanel; }

void CLogicLayer::DeviceManageLoop(std::stop_token stop) {
    int followUp = 0;
    while (!m_bStopDeviceManager && !stop.stop_requested()) {
        // Armed before the look, so that a change during it is announced.
        const bool watched = m_deviceWatch.Arm(platform::DeviceRoot());
        if (DeviceScanRound()) followUp = kRescanFollowUpRounds;
        int wait = kRescanIntervalMs;
        if (followUp > 0)
            --followUp;
        else if (watched)
            wait = kWatchedRescanMs;
        if (m_deviceWatch.Wait(wait, stop)) followUp = kRescanFollowUpRounds;
    }
}

// The enumeration runs outside the lock: it reads only the device tree, and
// the host's status calls should not wait for it. It walks the tree only
// when the list of terminals or a link says something changed (the gate).
bool CLogicLayer::DeviceScanRound() {
    if (!m_pScanner) return false;
    std::vector<std::string> names;
    std::optional<std::vector<std::string>> listing;
    if (platform::ListTtyClassNames(names, platform::DeviceRoot())) listing = std::move(names);
    bool linkLost = false;
    {
        std::lock_guard lock(m_csApp);
        linkLost = std::any_of(m_vecApp.begin(), m_vecApp.end(), [](const auto& entry) {
            return entry->pApp && entry->pApp->m_pCom && entry->pApp->m_pCom->IsPortLost();
        });
    }
    std::vector<stPortInfo> scan;
    bool walked = false;
    const int count = m_pScanner->Gate().Round(
        listing, linkLost,
        [&walked](std::vector<stPortInfo>& out) {
            walked = true;
            return VirtualSerialPort::EnumPorts(out);
        },
        scan);
    ScanResult result;
    std::vector<std::unique_ptr<stApp>> removed;
    {
        std::lock_guard lock(m_csApp);
        result = m_pScanner->Next(m_vecPortInfo, count, std::move(scan),
                                  [this](const stPortInfo& kept) { return LinkDead(kept); });
        for (const auto& port : result.gone)
            if (auto entry = DetachApp(port)) removed.push_back(std::move(entry));
    }
    // Gone ports are closed before any new entry opens (a renewed port
    // reuses the name), but their workers are joined outside the lock.
    for (auto& entry : removed) FinishRemoval(std::move(entry));
    std::lock_guard lock(m_csApp);
    for (const auto& port : result.added) addApp(port);
    if (result.Changed()) {
        m_nDeviceListChanged = 1;
        platform::DebugTrace("------------------------change-----------------------\n");
    }
    m_vecPortInfo = std::move(result.working);
    m_pScanner->Settle(m_vecPortInfo, [this](const std::string& name) { return HasEntry(name); });
    // A walk that is not the plain renewal of an unchanged list (a change of
    // the list, its settle rounds, a lost link) or a present port left
    // without an entry is followed up soon.
    const bool unentered = count > 0 && static_cast<std::size_t>(count) > m_vecPortInfo.size();
    return result.Changed() || linkLost || unentered || (walked && m_pScanner->Gate().Settling());
}

bool CLogicLayer::LinkDead(const stPortInfo& kept) {
    for (const auto& entry : m_vecApp) {
        if (entry->info.strComName != kept.strComName) continue;
        const Communicate* link = entry->pApp ? entry->pApp->m_pCom.get() : nullptr;
        return link && link->IsPortLost();
    }
    return false;
}

bool CLogicLayer::HasEntry(const std::string& comName) {
    return std::any_of(m_vecApp.begin(), m_vecApp.end(),
                       [&](const auto& entry) { return entry->info.strComName == comName; });
}

bool CLogicLayer::CheckDutLimit(const stPortInfo& port) {
    std::lock_guard lock(m_csApp);
    if (!m_pScanner || m_pScanner->Limit().Allows(m_vecApp.size())) return true;
    if (const auto message = m_pScanner->Limit().Refuse(port.strComName)) PostHostText(*message);
    return false;
}

// Message 1026, code 0: the host shows the text (a copy the library keeps).
void CLogicLayer::PostHostText(const std::string& text) {
    Log::Err("[CLogicLayer::CheckDutLimit] {}\n", text);
    if (m_pMT) m_pMT->PostHostText(text);
}

bool CLogicLayer::addApp(const stPortInfo& port) {
    std::lock_guard lock(m_csApp);
    if (!CheckDutLimit(port) || !m_pScanner) return false;
    const auto assigned = m_pScanner->Assign(port);
    if (!assigned) {
        Log::Err("[CLogicLayer::addApp] {} has no place on the station\n", port.strComName);
        return false;
    }
    auto found = std::find_if(m_vecApp.begin(), m_vecApp.end(),
                              [&](const auto& entry) { return SamePort(*entry, port); });
    if (found != m_vecApp.end()) {
        std::unique_ptr<stApp> entry = std::move(*found);
        m_vecApp.erase(found);
        return OpenEntry(std::move(entry), true, *assigned);
    }
    auto entry = std::make_unique<stApp>();
    entry->info = port;
    entry->pJigCtrl = m_pJigCtrl;
    entry->nSkip = 1;
    entry->pApp = std::make_unique<CApp>(m_pSys.get());
    CApp& app = *entry->pApp;
    app.Init(port);
    app.m_nRole = assigned->role;
    app.m_nState = assigned->state;
    app.m_pJigCtrl = m_pJigCtrl;
    app.AttachLink(MakeLink(port, m_deviceWatch));
    return OpenEntry(std::move(entry), false, *assigned);
}

// Opens the entry's port and enters it, or frees it when the port does not
// open; a reused entry is taken out of the list by the caller beforehand.
bool CLogicLayer::OpenEntry(std::unique_ptr<stApp> entry, bool reused, const PortAssignment& assigned) {
    Communicate* link = entry->pApp->m_pCom.get();
    if (!link || !link->Open(m_nBaudRate, static_cast<std::uint8_t>(m_nDataBits))) {
        ShowNoSignal(entry->info.nJig, entry->info.nPort);
        platform::DebugTrace("Fail to open VirtualSerial Port\n");
        Log::Err("[CLogicLayer::addApp] {} could not be opened{}\n", entry->info.strComName,
                 reused ? " (entry dropped)" : "");
        return false;
    }
    link->StartMonitoring();
    entry->pApp->StartWorker();
    entry->nState = 0xFF;
    entry->nSkip = assigned.admit ? 0 : 1;
    ShowOpened(*entry, assigned.reference);
    Log::Inf("[{}] Add App [J{}P{} {}] \n", "CLogicLayer::addApp", entry->info.nJig, entry->info.nPort,
             entry->info.strComName);
    if (assigned.reference)
        m_vecApp.insert(m_vecApp.begin(), std::move(entry));
    else
        m_vecApp.push_back(std::move(entry));
    m_hTestManagerWake.Set();   // its events join the test manager's wait
    return true;
}

void CLogicLayer::ShowOpened(const stApp& entry, bool reference) {
    const int jig = entry.info.nJig;
    const int port = entry.info.nPort;
    // The reference unit's cell is never shown, not even for a moment.
    Panel().SetBriefText(jig, port, "READY");
    Panel().SetPortVisual(jig, port, !reference);
    Panel().SetExtraInfo(jig, port, kFieldStatus, entry.info.strComName);
    if (!reference) ShowPortInfo(jig, port);
}

void CLogicLayer::ShowNoSignal(int jig, int port) {
    Panel().SetBriefText(jig, port, "NO SIGNAL");
    Panel().SetExtraInfo(jig, port, kFieldStatus, "NO DEVICE");
    Panel().SetExtraInfo(jig, port, kFieldAddress, "NO ADDRESS");
}

void CLogicLayer::ReleaseWaiters(CApp& app) {
    for (const int event : kRemovalEvents) app.GetEvent(event).Set();
    if (app.m_nRole == 0) app.GetEvent(kEventReferenceStep).Set();
}

std::unique_ptr<stApp> CLogicLayer::DetachApp(const stPortInfo& port) {
    std::lock_guard lock(m_csApp);
    TraceTime("DelApp-Init");
    auto found = std::find_if(m_vecApp.begin(), m_vecApp.end(),
                              [&](const auto& entry) { return SamePort(*entry, port); });
    if (found == m_vecApp.end()) {
        TraceTime("DelApp-End");
        return nullptr;
    }
    std::unique_ptr<stApp> entry = std::move(*found);
    m_vecApp.erase(found);
    CApp& app = *entry->pApp;
    // Stop first, then wake: a woken waiter must find the port gone.
    app.m_bRemoved = true;
    if (app.m_pCom) {
        app.m_pCom->SetPortEnable(false);
        app.m_pCom->SetRemoved(true);
    }
    ReleaseWaiters(app);
    app.RequestWorkerStop();
    m_vecRemovingKeys.push_back(DeviceKey(entry->info.nJig, entry->info.nPort));
    TraceTime("DelApp-Event");
    return entry;
}

void CLogicLayer::FinishRemoval(std::unique_ptr<stApp> entry) {
    if (!entry) return;
    CApp& app = *entry->pApp;
    // The port's sequence ends before its cell shows the port gone.
    app.StopWorker();
    // Every thread that uses the application returns before it goes.
    app.WaitUnheld();
    platform::DebugTrace(fmt::format("\ndelete app:{}-{}\n", app.m_nJig, app.m_nPort));
    Log::Inf("[{}] Delete App [J{}P{} {}] \n", "CLogicLayer::delApp", app.m_nJig, app.m_nPort, app.m_strComName);
    const int jig = entry->info.nJig;
    const int cell = entry->info.nPort;
    ShowNoSignal(jig, cell);
    Panel().SetDetailText(jig, cell, "");
    Panel().SetPortVisual(jig, cell, false);
    const std::uint32_t key = DeviceKey(entry->info.nJig, entry->info.nPort);
    entry.reset();   // the application closes its port and joins its read thread
    {
        std::lock_guard lock(m_csApp);
        const auto listed = std::find(m_vecRemovingKeys.begin(), m_vecRemovingKeys.end(), key);
        if (listed != m_vecRemovingKeys.end()) m_vecRemovingKeys.erase(listed);
    }
    TraceTime("DelApp-End");
}

void CLogicLayer::delApp(const stPortInfo& port) { FinishRemoval(DetachApp(port)); }

void CLogicLayer::delAllApp() {
    Log::Inf("[{}] EnterFunction\n", "CLogicLayer::delAllApp");
    std::vector<std::unique_ptr<stApp>> removed;
    {
        std::lock_guard lock(m_csApp);
        for (const auto& port : m_vecPortInfo)
            if (auto entry = DetachApp(port)) removed.push_back(std::move(entry));
    }
    for (auto& entry : removed) FinishRemoval(std::move(entry));
    Log::Inf("[{}] LeaveFunction\n", "CLogicLayer::delAllApp");
}

AppHold CLogicLayer::HoldApp(std::uint32_t key) {
    std::lock_guard lock(m_csApp);
    for (const auto& entry : m_vecApp)
        if (entry->pApp && entry->pApp->Key() == key) return AppHold(entry->pApp.get());
    return AppHold();
}

std::vector<std::uint32_t> CLogicLayer::ListedKeys() {
    std::lock_guard lock(m_csApp);
    std::vector<std::uint32_t> keys;
    keys.reserve(m_vecApp.size() + m_vecRemovingKeys.size());
    for (const auto& entry : m_vecApp) keys.push_back(DeviceKey(entry->info.nJig, entry->info.nPort));
    keys.insert(keys.end(), m_vecRemovingKeys.begin(), m_vecRemovingKeys.end());
    return keys;
}
