#include "engine/LogicLayer.h"

#include <limits>
#include <system_error>

#include "Common/LibGlobals.h"
#include "Common/Log.h"
#include "engine/StationSettings.h"
#include "platform/Paths.h"
#include "platform/Profile.h"

namespace {

CLogicLayer* g_pLogicLayer = nullptr;

// Made right after the first engine, and so after the system log's own
// statics: its destruction at unload or exit therefore comes before theirs
// and stops the engine while the log still works.
struct EngineReaper {
    ~EngineReaper() { CLogicLayer::DeleteInstance(); }
};

const GroupItem kGroupItems[] = {
    {"RSSI", "", 0, ""},
    {"XtalTrim", "Systick", 0, ""},
};

void CreateLogFolder() {
    std::error_code ec;
    std::filesystem::create_directories(platform::ProgramDir() / "Log", ec);
}

} // namespace

CLogicLayer* CLogicLayer::GetInstance() {
    if (!g_pLogicLayer) {
        LibGlobals::Instance();   // in use until the engine is gone, so made first
        g_pLogicLayer = new CLogicLayer();
        static EngineReaper reaper;
    }
    return g_pLogicLayer;
}

CLogicLayer* CLogicLayer::Instance() { return g_pLogicLayer; }

// The pointer stays set while the engine stops, so a worker that looks the
// engine up before it is joined never makes a second one.
void CLogicLayer::DeleteInstance() {
    delete g_pLogicLayer;
    g_pLogicLayer = nullptr;
}

std::atomic<bool>& CLogicLayer::StopAll() {
    static std::atomic<bool> stop{false};
    return stop;
}

CLogicLayer::CLogicLayer() {
    m_pJigCtrl = &m_ownPanel;
    CreateLogFolder();
    Log::SetLogFolder(platform::ProgramDir() / "Log");
    Log::Inf("==================================== Init ====================================\n");
}

CLogicLayer::~CLogicLayer() {
    UnInit();
    Log::Inf("==================================== Release ====================================\n\n\n\n\n\n");
    Log::ReleaseLogger();
}

void CLogicLayer::Init() {
    if (m_bInit) UnInit();
    LoadLogSettings();
    if (CurrentSettings().Customcomm == "Yes") LoadPlcPlugin();
    m_bInit = true;
    m_pSys = std::make_unique<CSys>();
    m_bStopTestManager = m_bStopRepeat = m_bStopDeviceManager = false;
    StopAll() = false;
    m_hHoldEvent.Reset();
    m_nRepeatMax = 0;
    m_nJigCount = 1;
    m_nDutLimit = 18;
    CreateLogFolder();
    ApplyLogLevelFromCfg();
    m_pGroupItems = kGroupItems;
    m_nGroupItemCount = 2;
    m_bdAddressFile = platform::ProgramDir() / "BDAddr" / "bd_address.ini";
    LoadBdAddressState();
    LoadProjectFiles();
    ReloadRunConfig();
    m_nBaudRate = m_pSys->m_nBaudRate;
    m_nDataBits = 8;
    m_nDutMask = 0;
    m_bMacKeyEnable = false;
    MakeScanner();
}

void CLogicLayer::LoadBdAddressState() {
    std::lock_guard lock(m_csBdAddress);
    m_pBdAddress = std::make_unique<BdAddressAllocator>(platform::ProgramDir() / "rsc.ini", m_bdAddressFile);
    m_bdListFile = m_bdAddressFile;
    if (!m_pBdAddress->Load()) Log::Err("[CLogicLayer::Init] {}\n", BdAddressAllocator::kTextStateUnreadable);
}

void CLogicLayer::LoadProjectFiles() {
    const std::filesystem::path dir = platform::ProgramDir();
    m_vecFlashDataFiles.clear();
    m_vecCustomerFiles.clear();
    LoadFolderFiles(dir / "FlashData", m_vecFlashDataFiles);
    LoadFolderFiles(dir / "Customer", m_vecCustomerFiles);
    LoadModeControl();
}

void CLogicLayer::LoadModeControl() {
    ::LoadModeControl(ModeControlPath(platform::ProgramDir()), m_program.m_wModeCtrl,
                      m_program.m_bModeCtrlEncrypted);
}

// cfg.ini belongs to the station (the host program writes it): the only key
// the engine adds is a missing LogLevel (or one that holds no number), as 0.
// A station's own file otherwise stays byte for byte as it is.
void CLogicLayer::ApplyLogLevelFromCfg() {
    constexpr int kNoNumber = std::numeric_limits<int>::min();
    const auto cfg = CfgIniPath();
    const int stored = platform::profile::GetInt(cfg, "RunLogInfo", "LogLevel", kNoNumber);
    SetLogLevel(stored == kNoNumber ? 0 : stored);
    if (stored == kNoNumber && !platform::profile::WriteString(cfg, "RunLogInfo", "LogLevel", "0"))
        Log::Err("[CLogicLayer::Init] cfg.ini could not be written: [RunLogInfo] LogLevel\n");
}

void CLogicLayer::SetLogLevel(int logLevel) {
    int filter = 0;
    switch (logLevel) {
    case 0: filter = 1; break;
    case 1: filter = 3; break;
    case 2: filter = 5; break;
    default: return;
    }
    Log::GetLogger()->SetLevel(filter);
    Log::Inf("{} level: {}\n", "CLogicLayer::SetLogLevel", logLevel);
}

void CLogicLayer::UnInit() {
    if (!m_bInit) return;
    Log::Inf("[{}] EnterFunction\n", "CLogicLayer::UnInit");
    if (m_pSys) {
        m_pSys->m_bRun = false;
        m_pSys->m_bQrCodeEnable = false;
        m_pSys->m_bRecvQrCode = false;
        m_pSys->m_bAlarm = false;
    }
    m_bMacKeyEnable = false;
    StopAndJoinWorkers();
    RemoveEveryEntry();
    m_pScanner.reset();
    m_pSys.reset();
    m_vecFlashDataFiles.clear();
    m_vecCustomerFiles.clear();
    {
        std::lock_guard lock(m_csRunConfig);
        m_runConfig.reset();
    }
    {
        std::lock_guard lock(m_csBdAddress);
        m_pBdAddress.reset();
    }
    m_bInit = false;
    m_hHoldEvent.Reset();
    ReleasePlcPlugin();
    Log::Inf("[{}] LeaveFunction\n", "CLogicLayer::UnInit");
}

// Entries without a scan record (none are made that way by the engine) go
// the same orderly way as the others.
void CLogicLayer::RemoveEveryEntry() {
    delAllApp();
    std::vector<std::unique_ptr<stApp>> removed;
    {
        std::lock_guard lock(m_csApp);
        while (!m_vecApp.empty()) removed.push_back(DetachApp(m_vecApp.front()->info));
        m_vecPortInfo.clear();
    }
    for (auto& entry : removed) FinishRemoval(std::move(entry));
}
