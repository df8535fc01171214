#pragma once
// The engine: settings record, port lists, locks, worker threads and events.
// Made on first use by GetInstance; initialised and shut down from the host's
// thread only.
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <vector>

#include "Common/JigModel.h"
#include "Common/PortInfo.h"
#include "engine/BdAddress.h"
#include "engine/DeviceScan.h"
#include "engine/PortEntry.h"
#include "engine/ProjectFiles.h"
#include "engine/TestFile.h"
#include "engine/Sys.h"
#include "platform/Event.h"
#include "platform/Worker.h"

class CLibHelper;

struct GroupItem {
    std::string name;
    std::string subName;
    int number = 0;
    std::string text;
};

inline constexpr int kRescanIntervalMs = 50;      // device manager round
inline constexpr int kTestManageIntervalMs = 1;   // test manager round
inline constexpr int kQrSlots = 18;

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

    // Device discovery (the device manager's thread; addApp and delApp under
    // m_csApp). Every gone port is torn down before any new entry is made:
    // a port renewed under the same name loses its old entry first.
    void DeviceManageLoop(std::stop_token stop);
    bool addApp(const stPortInfo& port);
    void delApp(const stPortInfo& port);
    void delAllApp();
    // Room for one more entry; when there is none the host is told once per
    // arrival of the refused port.
    bool CheckDutLimit(const stPortInfo& port);
    // Holds the application of a device key for use outside m_csApp (empty
    // when there is none); its entry is not destroyed while the hold lasts.
    AppHold HoldApp(std::uint32_t key);
    // The panel the engine writes to: the monitor window's, or its own.
    JigModel& Panel() { return *m_pJigCtrl; }
    void SetPanel(JigModel* windowPanel);
    // The headless panel's host (the window's panel forwards on its own).
    void SetPanelSink(IHostTextSink* sink) { m_ownPanel.SetSink(sink); }

    // Commands of the host values whose work belongs to later parts of the
    // engine; each is the single place where that work is hooked in.
    void StartTest(int jig, int portMask);
    void ResetCount();
    void LoadFirmware(int port);
    void CtrlPWM(int value);
    void SwitchStation(int state);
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
    std::string UpdateComStatus(const std::string& port);
    std::string StartBoardTest(const std::string& port);

    CLibHelper* m_pMT = nullptr;
    std::array<std::string, kQrSlots> m_qrCodes;
    std::atomic<bool> m_bMacKeyEnable{false};
    std::unique_ptr<CSys> m_pSys;
    std::vector<stPortInfo> m_vecPortInfo;
    std::vector<std::unique_ptr<stApp>> m_vecApp;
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
    std::int32_t m_nStartDelay = 0;
    std::uint8_t m_nJigCount = 1;
    std::uint8_t m_nDutLimit = 18;
    std::atomic<std::uint16_t> m_nDutMask{0};
    std::atomic<std::uint16_t> m_nRepeatMask{0};
    std::atomic<std::int32_t> m_nDeviceListChanged{0};
    platform::Event m_hHoldEvent{true, false};
    platform::Event m_hRescanEvent{false, false};
    const GroupItem* m_pGroupItems = nullptr;
    int m_nGroupItemCount = 0;

private:
    CLogicLayer();
    void DeviceManage(std::stop_token stop);
    void RemoveEveryEntry();
    void LoadBdAddressState();
    void LoadProjectFiles();
    void TestManage(std::stop_token stop);
    void RepeatTest(std::stop_token stop);
    void DeviceScanRound();
    void NewEntry(const stPortInfo& port, const PortAssignment& assigned);
    bool OpenEntry(std::unique_ptr<stApp> entry, bool reused, const PortAssignment& assigned);
    void ShowOpened(const stApp& entry, bool reference);
    void ShowNoSignal(int jig, int port);
    void ReleaseWaiters(CApp& app);
    bool LinkDead(const stPortInfo& kept);
    bool HasEntry(const std::string& comName);
    void PostHostText(const std::string& text);
    void MakeScanner();
    void TestManageRound();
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
};
