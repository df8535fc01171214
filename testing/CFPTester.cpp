#include "testing/CFPTester.h"

#include "Common/Log.h"
#include "Common/SpdLog.h"
#include "engine/protocol/Communicate.h"
#include "testing/ELoger.h"
#include "testing/RSSIItem.h"
#include "testing/TestItemCfg.h"
#include "testing/TestRecordItem.h"
#include "testing/XTALTrimItem.h"

namespace {

constexpr int kTestRecordCfgValue = 603;

bool SystemLogLets(int type) {
    const auto logger = Log::GetLogger();
    if (const auto* file = dynamic_cast<const Log::CSpdLog*>(logger.get()))
        return Log::LevelLets(file->Level(), type);
    return true;
}

TesterContext WithDefaults(TesterContext context) {
    if (!context.role)
        context.role = [] { return kRoleDut; };
    if (!context.counters)
        context.counters = &SharedPassCounters();
    if (!context.hosted)
        context.hosted = [] { return false; };
    if (!context.resultFormat)
        context.resultFormat = [] { return 0; };
    if (!context.mtTestLog)
        context.mtTestLog = [] { return false; };
    if (!context.thresholdText)
        context.thresholdText = [] { return std::string(); };
    if (!context.orderInfo)
        context.orderInfo = [] { return OrderInfo{}; };
    if (!context.log)
        context.log = [](int type, const std::string& line) { Log::Write(type, "{}", line); };
    if (!context.logLets)
        context.logLets = SystemLogLets;
    return context;
}

} // namespace

CFPTester::CFPTester(TesterContext context) : m_context(WithDefaults(std::move(context))) {
    m_mapItems.emplace("XtalTrim", std::make_unique<XTALTrimItem>());
    m_mapItems.emplace("RSSI", std::make_unique<RSSIItem>());
    m_mapItems.emplace("TestRecord", std::make_unique<TestRecordItem>());
    SetTestItemCfg("TestRecord", kTestRecordCfgValue);
    m_context.counters->Watch(m_hStatisticsWake);
}

CFPTester::~CFPTester() {
    CloseAlarmThread();
    m_context.counters->Unwatch(m_hStatisticsWake);
}

void CFPTester::InitTestLog() {
    m_errors.Clear();
    m_nStation = kStationNone;
    if (m_context.loger)
        AddResultGroups(*m_context.loger);
    LoadStatistics();
}

bool CFPTester::WaitForStart(std::stop_token stop, int waitMs) {
    if (m_context.role() == kRoleDut)
        RefreshStatisticsIfChanged();
    if (!m_context.goEvent)
        return false;
    // A change of the counters ends the wait too: the next call shows them.
    platform::Event* const wake[] = {m_context.goEvent, &m_hStatisticsWake};
    if (platform::WaitAny(wake, waitMs, stop) != 0)
        return false;
    // The go signal may be a manual-reset event; consuming it is the hand-over.
    m_context.goEvent->Reset();
    return true;
}

bool CFPTester::CheckDevOnline() {
    return m_context.link && m_context.link->IsDevOnline(nullptr, kOnlineWaitMs);
}

bool CFPTester::StartRefSignals() {
    // Both signals are started even when the first fails: the other ports'
    // group steps wait for each of them.
    const bool rssi = StartRssiBroadcast();
    const bool xtal = StartXtalPwm();
    return rssi && xtal;
}

bool CFPTester::WaitRunSignal(platform::Event& signal, int timeoutMs) {
    platform::Event* const events[] = {&m_hStopped, &signal};
    return !m_bStop && platform::WaitAny(events, timeoutMs, m_stopToken) == 1;
}

bool CFPTester::InitChip() { return PreSetChipFirmware() && SetChipFirmware() && PostSetChipFirmware(); }

void CFPTester::ResetTestInfo() {
    m_fProgress = 0.0f;
    m_nStation = kStationNone;
    m_bInitFailed = false;
    m_bStop.store(false);
    m_hStopped.Reset();
    m_nEfuseLen = kEfuseImageSize;
    m_bNoXtal = false;
    m_bNoEfuseBdAddr = false;
    m_strBdAddr.clear();
    m_strKey.clear();
    m_nXtal = 0;
    m_errors.Clear();
    m_byEfuse[0].fill(0);
    m_strChipUID.clear();
    m_strCurItem.clear();
    m_bBdAddrInEfuse = false;
    m_bEfuseBurnSent = false;
    m_bRecycled = false;
    m_strAllocatedBdAddr.clear();
    ClearResultText();
}

void CFPTester::ClearResultText() {
    std::lock_guard lock(m_csResult);
    m_resultText.clear();
}

void CFPTester::SetOrderValues() {
    if (m_context.loger)
        ::SetOrderValues(*m_context.loger, m_context.orderInfo(), StationName());
}

void CFPTester::PushError(std::uint16_t code) {
    if (!m_errors.Push(code))
        LogValue(Log::Warning, "CFPTester::PushError", "Error list full, code dropped", code, LogType::Integer);
}

void CFPTester::SetStationName(std::string station) {
    std::lock_guard lock(m_csResult);
    m_szStation = std::move(station);
}

std::string CFPTester::StationName() const {
    std::lock_guard lock(m_csResult);
    return m_szStation;
}
