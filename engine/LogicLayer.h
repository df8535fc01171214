#pragma once
// The engine: settings record, port lists, locks, worker threads and events.
// Made on first use by GetInstance; initialised and shut down from the host's
// thread only.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "Common/JigModel.h"
#include "Common/PortInfo.h"
#include "engine/BdAddress.h"
#include "engine/DeviceScan.h"
#include "engine/HostDeviceData.h"
#include "engine/PlcPlugin.h"
#include "engine/PortEntry.h"
#include "engine/ProjectFiles.h"
#include "engine/TestFile.h"
#include "engine/Sys.h"
#include "platform/DeviceWatch.h"
#include "platform/Event.h"
#include "platform/Worker.h"

class CLibHelper;
struct RunConfig;

// Settings the configuration gives the chip steps (crystal trim, RSSI, BD
// address source, test record). Nothing in the engine loads them: they hold
// their values after construction (all 0, firmware indexes -1: none) until a
// caller sets them.
struct stChipStepSettings {
    std::uint16_t m_wXtalLimit = 0;          // systick tolerance around 1600000
    std::uint16_t m_wXtalGpio = 0;           // DUT GPIO of the reference PWM
    std::uint16_t m_wXtalRepeatNum = 0;      // samples per measurement
    std::uint16_t m_wXtalRepeatOffset = 0;   // largest spread of a sample set
    std::int16_t m_nRssiLimit = 0;           // lowest accepted RSSI
    std::uint16_t m_wBdFromEfuse = 0;        // the BD address goes to the eFuse
    std::uint16_t m_wBdAddrProgram = 0;      // a DUT without one gets an allocated BD address
    std::uint16_t m_wFlashDownload = 0;      // test record writes the flash-data files
    std::uint8_t m_bDataKey = 0;             // test record puts a fresh data key in
    std::int16_t m_nFirmwareKind = 0;        // 0 or 1
    std::array<std::int16_t, 2> m_nFirmwareIndex{-1, -1};
    std::uint16_t m_wAutoBaudAfterReset = 0;
};

class CApp;
// The chip-firmware setter (CLogicLayer::m_setChipFirmware) every engine
// starts with; the layer that owns the testers puts its own here when it is
// loaded. Empty: none.
inline std::function<bool(CApp& reference)>& DefaultChipFirmwareSetter() {
    static std::function<bool(CApp& reference)> setter;
    return setter;
}

struct GroupItem {
    std::string name;
    std::string subName;
    int number = 0;
    std::string text;
};

// The device manager looks this often while something changes: after a
// notification, a change or a lost link, for kRescanFollowUpRounds rounds
// (long enough for the walk of the device chains to be renewed once), and
// while a port is present without an entry (its open failed, it had no
// room). Otherwise it sleeps until the device folders or a link announce a
// change, or kWatchedRescanMs pass; without a watch on the folders it keeps
// looking every kRescanIntervalMs.
inline constexpr int kRescanIntervalMs = 50;
inline constexpr int kRescanFollowUpRounds = EnumerationGate::kRefreshRounds + 1;
inline constexpr int kWatchedRescanMs = 1000;
inline constexpr int kTestManageIntervalMs = 1;   // test manager round
// Start masks carry one bit per port number: 18 ports (0 to 17).
inline constexpr std::uint32_t kAllPortsMask = (1u << 18) - 1;
// The value "StartTest" names the jig above the port bits: the number is
// jig x 2^18 + port mask (a plain mask starts jig 0).
inline constexpr int kStartJigShift = 18;
inline constexpr std::uint32_t kStartJigMask = 0xFF;

class CLogicLayer {
public:
    // The engine, made on first use.
    static CLogicLayer* GetInstance();
    // The engine when it exists, else null; never makes one.
    static CLogicLayer* Instance();
    // Deletes the engine (its destructor stops and joins everything).
    static void DeleteInstance();
    // Ends every board link's read thread together with their own flags.
    static std::atomic<bool>& StopAll();

    virtual ~CLogicLayer();
    CLogicLayer(const CLogicLayer&) = delete;
    CLogicLayer& operator=(const CLogicLayer&) = delete;

    void Init();
    void UnInit();
    bool IsInitialised() const { return m_bInit; }
    // Device manager first, then test manager. False when not initialised.
    bool StartWorkers();
    // Starts the repeat thread unless one runs.
    bool StartRepeatTest();
    bool WorkersRunning() const;
    // cfg.ini LogLevel 0 errors only, 1 errors and information, 2 nothing.
    void SetLogLevel(int logLevel);

    // Device discovery (the device manager's thread; addApp under m_csApp,
    // the removal of gone ports partly outside it). Every gone port is torn
    // down before any new entry is made: a port renewed under the same name
    // loses its old entry first.
    void DeviceManageLoop(std::stop_token stop);
    bool addApp(const stPortInfo& port);
    // Never called with m_csApp held: the port's worker is joined with the
    // lock released (DetachApp, then FinishRemoval).
    void delApp(const stPortInfo& port);
    void delAllApp();
    // Room for one more entry; when there is none the host is told once per
    // arrival of the refused port.
    bool CheckDutLimit(const stPortInfo& port);
    // Holds the application of a device key for use outside m_csApp (empty
    // when there is none); its entry is not destroyed while the hold lasts.
    AppHold HoldApp(std::uint32_t key);
    // The device keys the host is given: every entry's, then those of the
    // entries whose removal has not finished (their cells do not yet show
    // the port gone), in list order.
    std::vector<std::uint32_t> ListedKeys();
    // The panel the engine writes to: the monitor window's, or its own.
    JigModel& Panel() { return *m_pJigCtrl; }
    void SetPanel(JigModel* windowPanel);
    // The headless panel's host (the window's panel forwards on its own).
    void SetPanelSink(IHostTextSink* sink) { m_ownPanel.SetSink(sink); }

    // Commands of the host values whose work belongs to later parts of the
    // engine; each is the single place where that work is hooked in.
    void StartTest(int jig, int portMask);
    // Value "StartTest": jig and port mask from one number (kStartJigShift).
    void StartTestValue(std::uint32_t number);
    // The configuration allows a start; the reasons it does not are shown
    // together in one message box.
    bool CheckBeforeTest();
    // The reasons a configuration allows no start, one line each; empty
    // when it allows one.
    static std::string CheckRunConfig(const RunConfig& config);
    // Takes the run configuration from the installed provider (Init and the
    // close of the configuration dialog); without a provider, or when it
    // gives none, the current one stays.
    void ReloadRunConfig();
    // Replaces the run configuration whole (BD address source included) and
    // shows every DUT's limit lines again.
    void SetRunConfig(std::shared_ptr<const RunConfig> config);
    // The snapshot a run takes at its start: the loaded configuration, or
    // one made from the engine's own members when none is loaded.
    std::shared_ptr<const RunConfig> RunConfiguration();
    // The panel texts of a (re)connected DUT: order name, station and the
    // item limit lines of the run configuration.
    void ShowPortInfo(int jig, int port);
    // The configured line speed joins every port's list of rates (under the
    // device-list lock).
    void SetBaudRateToAll();
    // 0 no image or shorter than 48 bytes, 2 the trailer marker 48 bytes
    // before the end, 1 the marker 904 bytes before the end, else 0.
    static int GetImageKind(const TestFile& image);
    void ResetCount();
    // Sets the chip firmware through the reference unit at port, the test
    // manager paused meanwhile. Refused (false, refusal receives the reason)
    // while a run is on or the reference unit's worker still gives its
    // signals; false with a logged reason when there is no such reference
    // unit or the step fails.
    bool LoadFirmware(int port, std::string* refusal = nullptr);
    // Switches the reference units' DUT reset and crystal PWM; a reference
    // unit busy with a run is left alone (refusal receives the reason).
    void CtrlPWM(int value, std::string* refusal = nullptr);
    // Moves every application between the station states 4 and 8 (code 4:
    // 8 becomes 4, code 8: 4 becomes 8), all or none; true on an empty list.
    bool SwitchStation(int code);
    // Pauses the test manager (m_hHoldEvent) when the first entry is idle;
    // false, and nothing set, while it is busy.
    bool HoldTestIfIdle();
    // Value "RepeatTest": the port mask of the series (one bit per port). It
    // starts a series unless one runs; a running series uses the new mask
    // from its next attempt on.
    void SetRepeatTest(std::uint32_t mask);
    bool RepeatTestRunning() const;
    // How a repeat series starts one run on (jig, port mask); empty means
    // StartTest. Set it only while no series runs (tests put a stand-in here).
    std::function<void(int jig, std::uint32_t mask)> m_repeatStart;
    // Sets the chip firmware through the tester of a reference unit; put in
    // place by the layer that owns the testers. Empty: "LoadFirmware" is
    // refused with a logged reason.
    std::function<bool(CApp& reference)> m_setChipFirmware = DefaultChipFirmwareSetter();
    // The BD addresses: delegated to the allocator (rsc.ini [BdAddress] in
    // the program folder) under the BD-address lock; refused before Init.
    void ResetBdAddress();
    bool SaveBdAddress();
    // True with the next address; false with an empty text when the range or
    // file is used up, else false with the reason.
    bool AllocBdAddress(std::string& out);
    void LoadModeControl();
    void SetQRCode(const std::string& text);
    void SetMac(const std::string& text);
    void SetKey(const std::string& text);
    std::string GetMac();
    std::string GetKey();
    std::string GetComName();
    // The status of the board named port; empty when none is. A port busy
    // with a run is not asked: refusal receives the reason.
    std::string UpdateComStatus(const std::string& port, std::string* refusal = nullptr);
    std::string StartBoardTest(const std::string& port);
    // What the testers read of the host's per-device data (0-based jig and
    // port); empty texts when the host gave none.
    std::string GetDutQRCode(int jig, int dut) const;
    std::string GetDutMac(int dut) const;
    std::string GetDutKey(int dut) const;

    CLibHelper* m_pMT = nullptr;
    std::atomic<bool> m_bMacKeyEnable{false};
    // QR codes, MAC addresses and keys from the host; what the testers read
    // of the devices' MACs and keys.
    HostDeviceData m_hostData;
    std::unique_ptr<CSys> m_pSys;
    std::vector<stPortInfo> m_vecPortInfo;
    // Wakes the device manager: device folders, kernel events, lost links.
    // Before the entries, whose links call it, so that it outlives them.
    platform::DeviceWatch m_deviceWatch;
    // Wakes the test manager's wait for what no port event announces: a new
    // entry, the start of a run, a PLC start request.
    platform::Event m_hTestManagerWake{false, false};
    std::vector<std::unique_ptr<stApp>> m_vecApp;
    // Keys of entries out of m_vecApp whose removal is not finished (m_csApp).
    std::vector<std::uint32_t> m_vecRemovingKeys;
    JigModel* m_pJigCtrl = nullptr;      // never null: m_ownPanel or the window's
    std::recursive_mutex m_csGeneral;
    std::recursive_mutex m_csApp;        // device list: m_vecPortInfo, m_vecApp
    std::recursive_mutex m_csQrCode;
    std::recursive_mutex m_csBdAddress;
    std::recursive_mutex m_csMac;
    std::recursive_mutex m_csKey;
    std::atomic<std::int32_t> m_nRepeatMax{0};
    std::atomic<std::int32_t> m_nTestCounter{0};
    std::atomic<bool> m_bHosted{false};
    std::uint32_t m_nBaudRate = 115200;
    std::uint16_t m_nDataBits = 8;
    std::filesystem::path m_bdAddressFile;
    std::unique_ptr<BdAddressAllocator> m_pBdAddress;   // from Init to UnInit
    std::vector<TestFile> m_vecFlashDataFiles;
    std::vector<TestFile> m_vecCustomerFiles;
    stProgramSettings m_program;
    stChipStepSettings m_chipSteps;
    std::int32_t m_nStartDelay = 0;
    std::uint8_t m_nJigCount = 1;
    std::uint8_t m_nDutLimit = 18;
    std::atomic<std::uint32_t> m_nDutMask{0};   // kAllPortsMask bits
    std::atomic<int> m_nDutJig{0};              // the jig of the last start request
    std::atomic<std::uint32_t> m_nRepeatMask{0};   // kAllPortsMask bits
    std::atomic<std::int32_t> m_nDeviceListChanged{0};
    platform::Event m_hHoldEvent{true, false};
    const GroupItem* m_pGroupItems = nullptr;
    int m_nGroupItemCount = 0;
    // The production-line PLC (loaded by Init when cfg.ini asks for it).
    PlcPlugin m_plc;

private:
    CLogicLayer();
    void DeviceManage(std::stop_token stop);
    void RemoveEveryEntry();
    void LoadBdAddressState();
    void LoadProjectFiles();
    void TestManage(std::stop_token stop);
    void RepeatTest(std::stop_token stop);
    void RepeatTestLoop(std::stop_token stop);
    // The start gate of a run: more than two entries, the first a reference
    // unit that is idle, every reference unit in state 4.
    bool RepeatGateOpen();
    bool RepeatReferenceBusy();
    bool RepeatInPlcMode() const;
    // True when the next round should follow soon (see kRescanIntervalMs).
    bool DeviceScanRound();
    void NewEntry(const stPortInfo& port, const PortAssignment& assigned);
    bool OpenEntry(std::unique_ptr<stApp> entry, bool reused, const PortAssignment& assigned);
    void ShowOpened(const stApp& entry, bool reference);
    void ShowNoSignal(int jig, int port);
    void ReleaseWaiters(CApp& app);
    // Removal in two halves. Under m_csApp the entry leaves the list and
    // everything that waits on the port is woken and told to stop; then,
    // with the lock released, the worker is joined, the holders are awaited
    // and the port is closed, so that neither the host's calls nor the other
    // ports wait for the removed port's sequence to end.
    std::unique_ptr<stApp> DetachApp(const stPortInfo& port);
    void FinishRemoval(std::unique_ptr<stApp> entry);
    bool LinkDead(const stPortInfo& kept);
    bool HasEntry(const std::string& comName);
    void PostHostText(const std::string& text);
    void MakeScanner();
    void TestManageRound();
    // The test manager's passes until it is stopped (TestManager.cpp).
    void TestManageLoop(std::stop_token stop);
    // Starts a run on the ports of mask on jig under m_csApp: false when the
    // list does not allow one. readXtal: the reference unit's crystal register is
    // checked first (a host start); a PLC start skips it. refusal receives
    // the operator's message of a refused start (shown by the caller once
    // the lock is free).
    bool StartRunLocked(int jig, std::uint32_t mask, bool readXtal, std::string* refusal = nullptr);
    // Why no run can start for want of a reference unit; empty when the
    // first entry is one.
    std::string MissingReference();
    bool ReferenceXtalSet(CApp& reference);
    void ReferenceRelays(CApp& reference);
    void StartGateStep();
    void MacKeyStep();
    void RunEndStep();
    void PlcStep();
    // The events whose signal makes the next pass worth running; returns how
    // long the pass may sleep on them.
    int CollectWakeEvents(std::vector<AppHold>& holds, std::vector<platform::Event*>& events);
    bool m_bPassPlc = false;   // the test manager's pass: cfg.ini asks for the PLC
    void LoadPlcPlugin();
    void ReleasePlcPlugin();
    void ApplyLogLevelFromCfg();
    void StopAndJoinWorkers();

    std::atomic<bool> m_bInit{false};
    std::atomic<bool> m_bStopTestManager{false};
    std::atomic<bool> m_bStopRepeat{false};
    std::atomic<bool> m_bStopDeviceManager{false};
    platform::StoppableThread m_testManager;
    platform::StoppableThread m_deviceManager;
    platform::StoppableThread m_repeatThread;
    bool m_bPlcLoaded = false;
    JigModel m_ownPanel;
    std::unique_ptr<DeviceScanner> m_pScanner;   // from Init to UnInit
    std::mutex m_csRunConfig;
    std::shared_ptr<const RunConfig> m_runConfig;   // null: the members stand
    std::filesystem::path m_bdListFile;             // the allocator's address file
};
