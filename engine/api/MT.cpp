#include "engine/api/MT.h"

#include <algorithm>

#include "Common/Log.h"
#include "engine/LogicLayer.h"
#include "engine/StationSettings.h"
#include "engine/api/NameTables.h"
#include "engine/api/TextCopy.h"

namespace Lib {
namespace {

void FillIds(std::map<std::string, std::uint32_t>& ids, std::span<const ValueIdEntry> table) {
    for (const auto& row : table) ids.emplace(row.name, row.id);
}

} // namespace

CMT& TheMT() {
    static CMT mt;
    return mt;
}

CMT::CMT() {
    FillIds(m_valueIds, ValueTable());
    FillIds(m_callbackIds, CallbackTable());
    FillIds(m_msgCallbackIds, MsgCallbackTable());
    FillIds(m_sendMsgCallbackIds, SendMsgCallbackTable());
}

CMT::~CMT() {
    m_bInit = false;
    CLogicLayer::DeleteInstance();
    RemoveNotifier();
    m_window.reset();
}

int CMT::Init(const char* initText) {
    CLogicLayer* engine = CLogicLayer::GetInstance();
    if (engine->m_pSys || m_bInit) {
        // A second start without a stop: stop everything first, so no second
        // set of workers or window runs beside the first. A hosted engine
        // stays hosted.
        const bool hosted = engine->m_bHosted;
        UnInit();
        engine = CLogicLayer::GetInstance();
        engine->m_bHosted = hosted;
    }
    if (m_windowFactory) m_window = m_windowFactory();
    InstallNotifier();
    engine->m_pMT = this;
    engine->Init();
    UsePanel(*engine);
    engine->StartWorkers();
    m_bInit = true;
    PublishStartValues();
    if (engine->m_bHosted) CopySettingsToSys(*engine);
    DebugLog("Init({})", initText);
    return kOk;
}

// The window's grid, when there is one, is the engine's panel; headless the
// engine keeps its own. Either forwards its updates to the host through us.
void CMT::UsePanel(CLogicLayer& engine) {
    JigModel* windowPanel = m_window ? m_window->PortPanel() : nullptr;
    if (windowPanel) windowPanel->SetSink(this);
    engine.SetPanelSink(this);
    engine.SetPanel(windowPanel);
}

void CMT::PublishStartValues() {
    SetValue("DebugWindowLogEnable", "False", true);
    SetValue("ShowDebugWindow", "False", true);
    SetValue("LibVersion", kLibVersion, true);
    LoadLogSettings();
    const StationSettings s = CurrentSettings();
    SetValue("LogDir", s.LogDir.c_str(), true);
    SetValue("DataDir", s.DataDir.c_str(), true);
    SetValue("SavaDataType", fmt::format("{}", s.SaveType).c_str(), true);
}

void CMT::CopySettingsToSys(CLogicLayer& engine) {
    if (!engine.m_pSys) return;
    const StationSettings s = CurrentSettings();
    CSys& sys = *engine.m_pSys;
    sys.m_bTestContinual = s.IsTestContinual == "Yes";
    sys.m_bAlarm = s.IsAlarm == "Yes";
    sys.m_bQrCodeEnable = s.IsEnable == "Yes";
    sys.m_nLanguage = GetLanguageIndex(s.WarnLanguage);
}

int CMT::UnInit() {
    m_bInit = false;
    CLogicLayer::DeleteInstance();
    RemoveNotifier();
    m_window.reset();
    return kOk;
}

// The library's message boxes: on the GUI thread when the host runs one,
// else to the log and the host. A notifier someone else installed in this
// copy of the library (an in-process test's) is left in place.
void CMT::InstallNotifier() {
    if (GetUserNotifier()) return;
    if (m_guiNotifierFactory) m_guiNotifier = m_guiNotifierFactory();
    m_installedNotifier = m_guiNotifier ? m_guiNotifier.get() : static_cast<IUserNotifier*>(&m_hostNotifier);
    SetUserNotifier(m_installedNotifier);
}

// Called once the engine's threads are gone: nothing shows a box any more.
void CMT::RemoveNotifier() {
    if (m_installedNotifier && GetUserNotifier() == m_installedNotifier) SetUserNotifier(nullptr);
    m_installedNotifier = nullptr;
    m_guiNotifier.reset();
}

void CMT::HostNotifier::ShowMessage(const std::string& text, int) {
    LogUnshownMessage(text);
    m_mt.PostHostText(text);
}

void CMT::PostHostText(const std::string& text) {
    const char* kept = nullptr;
    {
        std::lock_guard lock(m_postedLock);
        std::string& slot = m_postedTexts[m_nextPosted++ % m_postedTexts.size()];
        slot = text;
        kept = slot.c_str();
    }
    GetMsgCallbackFunction("PostMessage")(0, 0, kHostMessage, reinterpret_cast<std::intptr_t>(kept),
                                          kHostCodeShowText);
}

int CMT::GetDeviceList(int* keys, int* count) {
    DebugLog("GetDeviceList()");
    if (!count || (*count > 0 && !keys)) {
        SetLastError(kParameterError);
        return kParameterError;
    }
    int written = 0;
    // The entries, not the scan: a port whose open failed or that the DUT
    // limit refused has no key to report.
    for (const std::uint32_t key : CLogicLayer::GetInstance()->ListedKeys()) {
        if (written >= *count) break;
        keys[written++] = static_cast<int>(key);
    }
    *count = written;
    return kOk;
}

CLogicLayer* CMT::FindEngineForStatus(int* result) {
    if (!m_bInit) {
        SetLastError(kNotInitialized);
        *result = kNotInitialized;
        return nullptr;
    }
    return CLogicLayer::GetInstance();
}

namespace {

CApp* FindInitialisedApp(CLogicLayer& engine, int key) {
    for (const auto& entry : engine.m_vecApp) {
        CApp* app = entry ? entry->pApp.get() : nullptr;
        if (app && static_cast<int>(app->Key()) == key && app->m_nRole == 1) return app;
    }
    return nullptr;
}

} // namespace

int CMT::GetTestStatus(int key, int* status) {
    int result = kOk;
    CLogicLayer* engine = FindEngineForStatus(&result);
    if (!engine) return result;
    DebugLog("GetTestStatus({:08X})", static_cast<std::uint32_t>(key));
    if (!status) {
        SetLastError(kParameterError);
        return kParameterError;
    }
    {
        std::lock_guard lock(engine->m_csApp);
        if (CApp* app = FindInitialisedApp(*engine, key)) {
            *status = app->m_nState;
            return kOk;
        }
    }
    SetLastError(kNoDevice);
    return kNoDevice;
}

int CMT::GetTestResults(int key, char* buffer, int* length) {
    int result = kOk;
    CLogicLayer* engine = FindEngineForStatus(&result);
    if (!engine) return result;
    DebugLog("GetTestResults({:08X})", static_cast<std::uint32_t>(key));
    if (!buffer || !length || *length < 1) {
        SetLastError(kParameterError);
        return kParameterError;
    }
    {
        std::lock_guard lock(engine->m_csApp);
        if (CApp* app = FindInitialisedApp(*engine, key)) {
            const std::string text = app->GetTestResults();
            CopyTerminated(text, buffer, static_cast<std::size_t>(*length));
            *length = static_cast<int>(std::min<std::size_t>(text.size(), INT32_MAX));
            return kOk;
        }
    }
    SetLastError(kNoDevice);
    return kNoDevice;
}

int CMT::PreTranslateMessage(const void*) {
    // No library window takes part in the host's message pre-translation.
    return 0;
}

void CMT::WaitDeviceListLock() {
    CLogicLayer* engine = CLogicLayer::GetInstance();
    std::lock_guard lock(engine->m_csApp);
}

bool CMT::DebugViewActive() const { return m_bInit && m_bDebugLog && m_window; }

void CMT::AppendDebugLine(const std::string& line) {
    if (m_window) m_window->AppendLogLine(line);
}

} // namespace Lib
