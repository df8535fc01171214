// The per-device run: pre-checks, identity, chip initialisation, the
// stations' items, the records of each station and the outcome on the panel.
#include <chrono>
#include <ctime>

#include <fmt/format.h>

#include "Common/GlobalFun.h"
#include "Common/Log.h"
#include "engine/protocol/Communicate.h"
#include "testing/CFPTester.h"
#include "testing/DetailLines.h"
#include "testing/ELoger.h"
#include "testing/TestErrorCode.h"
#include "testing/TesterLogLines.h"

namespace {

constexpr const char* kRunFunction = "CFPTester::Test";
constexpr const char* kStations[] = {"SMT", "MT"};
constexpr int kAddressField = 2;
constexpr std::size_t kQrCodeLength = 17;
constexpr unsigned kCloseTextBoxData = 17;
constexpr int kCloseTextBoxCode = 5;
constexpr unsigned kHostMessageId = 1026;
constexpr std::uint16_t kEncryptionWordOffset = 338;

std::tm LocalNow() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

std::string RecordTime(const std::tm& t) {
    return fmt::format("{:04d}{:02d}{:02d}-{:02d}{:02d}{:02d}", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour,
                       t.tm_min, t.tm_sec);
}

const std::vector<std::string>* StationItems(const RunSettings& settings, const std::string& station) {
    const auto it = settings.stationItems.find(station);
    return it == settings.stationItems.end() ? nullptr : &it->second;
}

} // namespace

std::string CFPTester::ClockText(const char* suffix) const {
    return fmt::format("[{:02d}:{:02d}:{:02d}]{}", m_lastTime.tm_hour, m_lastTime.tm_min, m_lastTime.tm_sec, suffix);
}

void CFPTester::AddProgress(float delta) {
    m_fProgress += delta;
    if (ITesterPanel* panel = Panel())
        panel->SetProgress(Jig(), Port(), m_fProgress);
}

bool CFPTester::Test() {
    LogText(Log::Info, kRunFunction, "Begin");
    if (m_context.sendMessage)
        m_context.sendMessage(0, 0, kHostMessageId, kCloseTextBoxData, kCloseTextBoxCode);
    m_run = m_context.runSettings ? m_context.runSettings() : RunSettings{};
    if (!RunPreChecks(m_run))
        return false;

    // The run counts from here.
    ITesterPanel* panel = Panel();
    if (panel)
        panel->SetBriefText(Jig(), Port(), "TESTING");
    m_lastTime = LocalNow();
    SetDetail(Jig(), Port(), ClockText("TESTING"));
    if (panel)
        panel->SetProgress(Jig(), Port(), 0.0f);
    ResetTestInfo();
    AddStatistics(0, 0, 1, 0, 0, 1);

    if (m_context.loger && m_context.loger->PrepareDailyCsv() &&
        !(m_context.useProgramFolderForResults && m_context.useProgramFolderForResults())) {
        PushError(kErrLogFolder);
        m_bStop = true;
    }

    if (!m_bStop) {
        std::string uid;
        const bool read = GetChipUID(uid);
        m_strChipUID = uid;
        if (!read) {
            m_bStop = true;
            if ((panel = Panel()))
                panel->SetExtraInfo(Jig(), Port(), kAddressField, uid);
        }
    }
    if (!m_bStop)
        CheckChip(m_run);
    LogValue(Log::Info, kRunFunction, "CustomFw Mode", m_run.customFwMode, LogType::Integer);

    const bool stoppedBeforeAddress = m_bStop;
    if (!stoppedBeforeAddress) {
        ObtainBdAddress(m_run);
        if (m_run.macKeyEnable)
            ObtainHostMacKey();
    }
    if (!m_strBdAddr.empty() && (panel = Panel()))
        panel->SetExtraInfo(Jig(), Port(), kAddressField, m_strBdAddr);
    if (m_context.loger)
        m_context.loger->ClearValues();

    AddProgress(0.05f);
    if (!m_bStop && !InitChip())
        m_bStop = true;
    AddProgress(0.1f);
    m_bInitFailed = m_bStop;
    const bool initialised = !m_bStop;
    AppendResult("BdAddress=" + m_strBdAddr);
    AddProgress(0.05f);

    if (initialised)
        RunStations(m_run);
    else
        RecordUnstarted(m_run);
    FinishRun(m_run);
    return m_errors.Empty() && !m_bStop;
}

bool CFPTester::RunPreChecks(const RunSettings& settings) {
    if (settings.alarm) {
        std::unique_lock lock(m_csAlarm);
        if (m_bAlarmClosed == 0) {
            // The window of the last failed run is still open: close it and
            // refuse this run, so the operator sees the failure.
            m_hAlarmDone.Reset();
            m_hAlarmClose.Set();
            lock.unlock();
            AddDetail(Jig(), Port(), "Alarm close Failed!");
            return false;
        }
        lock.unlock();
        m_hAlarmDone.Wait(kAlarmSettleMs, m_stopToken);
    }
    m_fProgress = 0.0f;
    ClearResultText();

    const auto refuse = [this, &settings](const char* brief, const char* text) {
        SetDetail(Jig(), Port(), text);
        if (ITesterPanel* panel = Panel())
            panel->SetBriefText(Jig(), Port(), brief);
        AppendResult(text);
        if (settings.alarm)
            StartAlarmWindow();
        return false;
    };
    if (m_context.hosted()) {
        if (settings.qrEnable)
            m_strQRCode.clear();
    } else if (settings.recvQrCode) {
        m_strQRCode = m_context.dutQRCode ? m_context.dutQRCode(Jig(), Port()) : std::string();
        if (m_strQRCode.size() != kQrCodeLength)
            return refuse("QRCode is illeagle", "QRCode is illeagle");
    }
    if (m_context.diskFull && m_context.diskFull())
        return refuse("FAIL", "Disk Space is Full");
    return true;
}

// An encrypted chip can only be programmed with a firmware that runs on it;
// the device type tells which kind of firmware the chip on the jig now
// answers with, so it is read from this chip rather than kept from the last.
bool CFPTester::CheckChip(const RunSettings& settings) {
    const std::array<std::uint8_t, kEfuseImageSize>& efuse = m_byEfuse[0];
    m_bChipEncrypted = (efuse[kEncryptionWordOffset] | efuse[kEncryptionWordOffset + 1] << 8) != 0;
    if (m_bChipEncrypted)
        m_nDevType = QueryDeviceType();
    const int type = m_nDevType;
    const bool failed = m_bChipEncrypted && (settings.chipMode == "C4" ? type == 0 : (type == 0 || type == 1));
    if (failed) {
        m_bStop = true;
        AddDetail(Jig(), Port(), "Chip Error");
    }
    LogValue(Log::Info, kRunFunction, "Chip Encrypted Flag", m_bChipEncrypted, LogType::Bool);
    LogValue(Log::Info, kRunFunction, "Chip Current DevType", type, LogType::Integer);
    return !failed;
}

int CFPTester::QueryDeviceType() {
    Communicate::OnlineReply reply{};
    if (!m_context.link || !m_context.link->IsDevOnline(&reply, kOnlineWaitMs))
        return 0;
    return reply[3];
}

void CFPTester::ObtainBdAddress(const RunSettings& settings) {
    if (ITesterPanel* panel = Panel())
        panel->SetExtraInfo(Jig(), Port(), kAddressField, "");
    if (!GetBDAddr(m_strBdAddr) || !settings.bdAddrProgram)
        return;
    LogString(Log::Info, kRunFunction, "Get BD Addr From Efuse", m_strBdAddr);
    if (!m_strBdAddr.empty())
        return;
    std::string text;
    if (m_context.allocBdAddress && m_context.allocBdAddress(text)) {
        m_strBdAddr = text;
        m_strAllocatedBdAddr = text;
        if (!IsValidMacText(text)) {
            m_bStop = true;
            AddDetail(Jig(), Port(), "Check BdAddress Fail");
            LogText(Log::Error, kRunFunction, "Check BdAddress Fail");
        }
    } else {
        m_strBdAddr = text.empty() ? std::string("BdAddress has used up") : text;
        LogString(Log::Info, kRunFunction, "Bd Addr", m_strBdAddr);
        m_bStop = true;
    }
    LogString(Log::Info, kRunFunction, "Get BD Addr From Config", m_strBdAddr);
}

void CFPTester::ObtainHostMacKey() {
    GetNvdsKey();
    platform::Event pause(true, false);
    pause.Wait(kMacKeyRequestDelayMs, m_stopToken);
    if (m_context.macKeyRequest)
        m_context.macKeyRequest->Set();
    if (!m_context.macKeyAnswer || !m_context.macKeyAnswer->Wait(m_context.macKeyAnswerWaitMs, m_stopToken)) {
        LogText(Log::Error, kRunFunction, "No MAC and key from the host");
        m_bStop = true;
        return;
    }
    m_strBdAddr = m_context.dutMac ? m_context.dutMac(Port()) : std::string();
    LogString(Log::Info, kRunFunction, "Bd Addr", m_strBdAddr);
    m_strKey = m_context.dutKey ? m_context.dutKey(Port()) : std::string();
    LogString(Log::Info, kRunFunction, kLogNameKeyValue, m_strKey);
}

void CFPTester::RunStations(const RunSettings& settings) {
    for (int index = 0; index < 2; ++index) {
        if (m_bStop || !m_errors.Empty())
            break;
        const std::string station = kStations[index];
        const std::vector<std::string>* items = StationItems(settings, station);
        if (!items)
            continue;
        m_nStation = index;
        SetStationName(station);
        AddDetail(Jig(), Port(), station);
        for (std::size_t i = 0; i < items->size() && !m_bStop; ++i) {
            const auto item = Items().find((*items)[i]);
            if (item == Items().end())
                continue;
            m_strCurItem = item->first;
            if (settings.testContinual) {
                item->second->Run(*this);
            } else if (!m_errors.Empty() || !item->second->Run(*this)) {
                if (m_context.resultFormat() == kDetailedReportFormat)
                    for (std::size_t later = i + 1; later < items->size(); ++later)
                        MarkItemNotRun((*items)[later]);
                m_strCurItem.clear();
                break;
            }
            m_strCurItem.clear();
            AddProgress(0.04f);
            if (m_context.groupRelease && m_context.groupRelease->Wait(1)) {
                AddDetail(Jig(), Port(), "Test Stop");
                m_bStop = true;
                PushError(kErrStopped);
                break;
            }
        }
        Record(station, true, false);
    }
}

void CFPTester::RecordUnstarted(const RunSettings& settings) {
    AddDetail(Jig(), Port(), "Test Stop");
    if (m_errors.Empty())
        PushError(kErrStopped);
    for (const char* station : kStations) {
        if (!StationItems(settings, station))
            continue;
        SetStationName(station);
        Record(station, false, true);
    }
}

void CFPTester::FinishRun(const RunSettings& settings) {
    if (ITesterPanel* panel = Panel())
        panel->SetProgress(Jig(), Port(), 1.0f);
    if (m_bStop) {
        AddDetail(Jig(), Port(), "Test Stop");
        if (m_errors.Empty())
            PushError(kErrStopped);
    }
    const bool passed = m_errors.Empty() && !m_bStop;
    if (passed) {
        if (ITesterPanel* panel = Panel())
            panel->SetBriefText(Jig(), Port(), "PASS");
        AddDetail(Jig(), Port(), "PASS");
    } else if (ITesterPanel* panel = Panel()) {
        panel->SetBriefText(Jig(), Port(), FailBriefText(m_errors));
    }
    AddDetail(Jig(), Port(), ClockText("TESTING End"));
    if (!passed && settings.alarm)
        StartAlarmWindow();
    LogText(Log::Info, kRunFunction, "End");
}

void CFPTester::Record(const std::string& station, bool showStatistics, bool recycleAfterArchive) {
    ELoger* loger = m_context.loger;
    const auto set = [loger](const char* key, ResultValue value) {
        if (loger)
            loger->SetValue(key, std::move(value));
    };
    const bool passed = m_errors.Empty();
    m_strChipUID += '\t';
    set("ChipUID", ResultValue::Text(m_strChipUID));
    set("TestResult", ResultValue::Text(TestResultValueText(m_errors)));
    set("BdAddress", ResultValue::Text(m_strBdAddr));
    set("UserKey", ResultValue::Text(m_strKey));
    set("COM Port", ResultValue::Text(m_context.comName));
    if (passed)
        AddStatistics(1, 0, 0, 1, 0, 0);
    else
        AddStatistics(0, 1, 0, 0, 1, 0);
    const std::string errorText = ErrorValueText(m_errors);
    if (showStatistics)
        ShowStatistics();
    if (m_context.saveBdAddress)
        m_context.saveBdAddress();
    set("Error", ResultValue::Text(errorText));
    AppendResult("Error=" + errorText);
    set("StartTime", ResultValue::Text(RecordTime(m_lastTime)));
    m_lastTime = LocalNow();
    set("EndTime", ResultValue::Text(RecordTime(m_lastTime)));
    set("Result", ResultValue::Pass(passed));
    if (!recycleAfterArchive)
        RecycleIfUnused();
    SetOrderValues();
    OnTestEnd();
    if (loger) {
        loger->BuildCsvRow(station);
        if (m_run.saveType == 3 || m_run.saveType == 4)
            loger->ZipRecord(station);
    }
    if (recycleAfterArchive)
        RecycleIfUnused();
}

// An address the allocator handed to a chip that failed is given back, once
// per run, unless an eFuse write of this run may have put it into the chip
// (then it belongs to that chip for good).
void CFPTester::RecycleIfUnused() {
    if (m_errors.Empty() || !m_bNoEfuseBdAddr || m_bRecycled || m_bBdAddrInEfuse || m_bEfuseBurnSent ||
        m_strAllocatedBdAddr.empty() || m_strBdAddr != m_strAllocatedBdAddr)
        return;
    m_bRecycled = RecycleBDAddr();
}

// --- alarm window ------------------------------------------------------------------

bool CFPTester::AlarmOpen() {
    std::lock_guard lock(m_csAlarm);
    return m_bAlarmClosed == 0;
}

void CFPTester::StartAlarmWindow() {
    {
        std::lock_guard lock(m_csAlarm);
        if (m_bAlarmClosed == 0)
            return;
    }
    CloseAlarmThread();
    // Opened here rather than on the new thread: a run that comes before the
    // thread has started still finds the window open, and the close it asks
    // for is kept by the event until the thread waits on it.
    m_hAlarmClose.Reset();
    {
        std::lock_guard lock(m_csAlarm);
        m_bAlarmClosed = 0;
    }
    m_alarmThread = std::jthread([this](std::stop_token stop) {
        m_hAlarmClose.Wait(kAlarmWindowMs, stop);
        {
            std::lock_guard lock(m_csAlarm);
            m_bAlarmClosed = 1;
        }
        m_hAlarmDone.Set();
    });
}

void CFPTester::CloseAlarmThread() {
    if (!m_alarmThread.joinable())
        return;
    m_alarmThread.request_stop();
    m_alarmThread.join();
}
