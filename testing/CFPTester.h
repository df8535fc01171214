#pragma once
// The generic tester of one port's device under test: the steps of a run as
// virtual operations (the chip-specific tester overrides them), the run's
// state and error list, the statistics, the result text, the detail lines
// and the per-port lines of the system log.
//
// One thread, the port's test sequence, drives a tester. Other threads reach
// it only through StopTest (a flag), GetTestResults (under the result lock),
// SetStatistics (the host's counter reset) and SetPanel.
#include <array>
#include <atomic>
#include <cstdint>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>

#include "platform/Event.h"
#include "testing/PassCounters.h"
#include "testing/QWTester.h"
#include "testing/TestErrorList.h"
#include "testing/TestItem.h"
#include "testing/TesterContext.h"
#include "testing/TesterPanel.h"

struct TestFile;

inline constexpr int kStationSmt = 0;
inline constexpr int kStationMt = 1;
inline constexpr int kStationNone = 3;
inline constexpr std::size_t kEfuseImageSize = 512;
inline constexpr int kRoleDut = 1;
inline constexpr int kOnlineWaitMs = 300;
inline constexpr int kStartPollMs = 1;           // WaitForStart's wait on the go signal
inline constexpr int kAlarmWindowMs = 4000;      // how long an alarm window stays open
inline constexpr int kAlarmSettleMs = 120;       // a run waits this long for a closing window
inline constexpr int kMacKeyRequestDelayMs = 200;
inline constexpr std::size_t kImageInfoRequestBytes = 407;

class CFPTester : public QWTester {
public:
    enum class LogType { Bool, Integer };

    explicit CFPTester(TesterContext context);
    ~CFPTester() override;

    // Run set-up and start.
    virtual void InitTestLog();
    // Waits waitMs for the go signal (a stop request ends the wait at once).
    virtual bool WaitForStart(std::stop_token stop = {}, int waitMs = kStartPollMs);
    virtual bool CheckDevOnline();
    virtual bool Test();
    virtual bool StartRefSignals();
    virtual void StopTest() {
        m_bStop.store(true);
        m_hStopped.Set();
    }

    // Steps of the chip-specific tester; here they do nothing and succeed.
    virtual bool StartXtalPwm() { return true; }
    virtual bool StartRssiBroadcast() { return true; }
    virtual bool XTALTrim() { return true; }
    virtual bool RSSI() { return true; }
    virtual bool TestRecord() { return true; }
    virtual bool InitChip();
    virtual bool SetChipFirmware() { return true; }
    virtual bool SetFlashFirmware(const TestFile& firmware, const std::string& name) { return true; }
    virtual bool PostSetChipFirmware() { return true; }
    virtual bool PreSetChipFirmware() { return true; }
    virtual void OnTestEnd() {}

    // Identity and entry steps of the device.
    virtual bool EnterDFU();
    virtual bool RecycleBDAddr();
    virtual bool GetBDAddr(std::string& text);
    virtual bool GetChipUID(std::string& text);
    virtual bool GetNvdsKey();
    // Entry steps the chip steps use: the baud-rate search (three rounds),
    // the image info table read into buffer (at least
    // kImageInfoRequestBytes; the reply replaces it, status first), and the
    // erase of the boot info and of the image info table.
    bool AdaptBaudRate();
    bool ReadImageInfo(std::span<std::uint8_t> buffer);
    bool EraseBootInfo();
    bool EraseImageInfo();

    virtual void ResetTestInfo();
    virtual void SetOrderValues();

    // Statistics: the six counters are total pass, fail, all and the port's
    // pass, fail, all.
    virtual void ShowStatistics();
    virtual void SaveStatistics();
    virtual void LoadStatistics();
    virtual void SetStatistics(std::int64_t totalPass, std::int64_t totalFail, std::int64_t totalAll,
                               std::int64_t portPass, std::int64_t portFail, std::int64_t portAll);
    virtual void AddStatistics(std::int64_t totalPass, std::int64_t totalFail, std::int64_t totalAll,
                               std::int64_t portPass, std::int64_t portFail, std::int64_t portAll);
    // Shows the statistics when a counter changed (or the panel did) since
    // they were last shown; true when it showed them.
    bool RefreshStatisticsIfChanged();
    StatisticsView Statistics() const;

    // Result text, detail lines.
    void AppendResult(std::string_view text);
    std::string GetTestResults() const;
    void AddDetail(int jig, int port, std::string_view text);
    void SetDetail(int jig, int port, std::string_view text);
    void MarkItemNotRun(std::string_view item);

    // Per-port lines of the system log (level: Log::Type). Lines named
    // "Key value" or "Get key Info" are masked like LogKey / LogKeySlot.
    void LogText(int level, std::string_view function, std::string_view text) const;
    void LogValue(int level, std::string_view function, std::string_view name, std::int64_t value,
                  LogType type) const;
    void LogString(int level, std::string_view function, std::string_view name, std::string_view text) const;
    void LogHex(int level, std::string_view function, std::string_view name,
                std::span<const std::uint8_t> bytes) const;
    // A device key: at most its first and last two characters are written.
    void LogKey(int level, std::string_view function, std::string_view name, std::string_view key) const;
    // A port's key slot (position bytes, then the key): the key is masked.
    void LogKeySlot(int level, std::string_view function, std::string_view name,
                    std::span<const std::uint8_t> slot) const;

    // Error list of the run.
    void PushError(std::uint16_t code);
    const TestErrorList& Errors() const { return m_errors; }

    // The stop token of the thread that runs the sequence: the run's own
    // waits (MAC and key answer, alarm window) end when it is triggered.
    void SetStopToken(std::stop_token stop) { m_stopToken = std::move(stop); }
    const std::stop_token& StopToken() const { return m_stopToken; }
    // Waits up to timeoutMs for a signal the run depends on (the reference
    // unit's PWM or broadcast): true when it came; false on time-out, and at
    // once when the run is stopped (StopTest or the stop token).
    bool WaitRunSignal(platform::Event& signal, int timeoutMs);
    // Whether an alarm window is open (a run now would fail at once).
    bool AlarmOpen();

    void SetPanel(ITesterPanel* panel) {
        m_pJigCtrl.store(panel);
        m_hStatisticsWake.Set();
    }
    ITesterPanel* Panel() const { return m_pJigCtrl.load(); }
    // The station being recorded; read by the host's result query.
    void SetStationName(std::string station);
    std::string StationName() const;
    const std::map<std::string, std::unique_ptr<TestItem>>& Items() const { return m_mapItems; }
    const TesterContext& Context() const { return m_context; }
    std::uint16_t Jig() const { return m_context.jig; }
    std::uint16_t Port() const { return m_context.port; }

    // Run state (the sequence's thread only, m_bStop excepted).
    std::atomic<bool> m_bStop{false};
    platform::Event m_hStopped{true, false};   // set with m_bStop by StopTest
    bool m_bInitFailed = false;
    bool m_bNoXtal = false;
    bool m_bNoEfuseBdAddr = false;
    std::string m_strBdAddr;
    std::string m_strKey;
    std::uint16_t m_nXtal = 0;
    std::uint16_t m_nEfuseLen = kEfuseImageSize;
    float m_fProgress = 0.0f;
    int m_nStation = kStationNone;
    std::string m_strQRCode;
    std::string m_strCurItem;
    std::array<std::array<std::uint8_t, kEfuseImageSize>, 2> m_byEfuse{};
    std::string m_strChipUID;
    bool m_bChipEncrypted = false;
    // The port's device type: the online status the chip answers with (3 and
    // 4 a running firmware, 1 download mode, 0 no answer). The chip check
    // reads it from the current chip; the firmware step updates it.
    std::atomic<std::int32_t> m_nDevType{0};
    // Set by the eFuse step once the run's BD address has been written to
    // the chip: from then on the address belongs to the chip and is never
    // handed back to the recycle file.
    bool m_bBdAddrInEfuse = false;
    // An eFuse write went to the chip in this run (its reply may have been
    // lost): the run's address may be in the chip and is never given back.
    bool m_bEfuseBurnSent = false;

    // Alarm window after a failed run.
    platform::Event m_hAlarmClose{false, false};
    platform::Event m_hAlarmDone{false, false};
    std::mutex m_csAlarm;
    int m_bAlarmClosed = 1;

protected:
    // Starts the alarm window (when IsAlarm is set and none is open).
    void StartAlarmWindow();
    // Records one station's results; recycleAfterArchive: the check of the
    // address recycling runs after the archive (runs that never started).
    void Record(const std::string& station, bool showStatistics, bool recycleAfterArchive);

private:
    bool RunPreChecks(const RunSettings& settings);
    bool CheckChip(const RunSettings& settings);
    void ObtainBdAddress(const RunSettings& settings);
    void ObtainHostMacKey();
    void RunStations(const RunSettings& settings);
    void RecordUnstarted(const RunSettings& settings);
    void FinishRun(const RunSettings& settings);
    void RecycleIfUnused();
    void AddProgress(float delta);
    std::string ClockText(const char* suffix) const;
    int QueryDeviceType();
    void ClearResultText();
    void CloseAlarmThread();

    PassCounters::PortId CounterId() const { return {m_context.jig, m_context.port}; }
    void WriteLog(int level, const std::string& line) const;

    TesterContext m_context;
    std::atomic<ITesterPanel*> m_pJigCtrl{nullptr};
    std::map<std::string, std::unique_ptr<TestItem>> m_mapItems;
    TestErrorList m_errors;

    mutable std::mutex m_csResult;   // guards m_resultText and m_szStation
    std::string m_resultText;
    std::string m_szStation;

    std::mutex m_csShow;             // one statistics display at a time
    std::atomic<std::uint64_t> m_shownGeneration{0};
    std::atomic<ITesterPanel*> m_shownPanel{nullptr};
    // Set by a change of the counters or of the panel: the wait between runs
    // wakes to show the lines again.
    platform::Event m_hStatisticsWake{false, false};

    std::stop_token m_stopToken;
    RunSettings m_run;                 // the settings of the current run
    bool m_bRecycled = false;          // the run's address went to the recycle file
    std::string m_strAllocatedBdAddr;  // the address the allocator gave this run
    std::tm m_lastTime{};              // the run's last time value (start, then each station's end)
    std::jthread m_alarmThread;        // joined before the tester goes
};
