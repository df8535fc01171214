#include "testing/PortTesterBinding.h"

#include <memory>
#include <mutex>
#include <tuple>
#include <utility>

#include "Common/HostSink.h"
#include "Common/LibGlobals.h"
#include "engine/DiskSpace.h"
#include "engine/LogicLayer.h"
#include "engine/RunConfigSource.h"
#include "engine/StationSettings.h"
#include "platform/Paths.h"
#include "testing/BleTester.h"
#include "testing/ELoger.h"
#include "testing/JigModelPanel.h"

namespace {

std::mutex& TableLock() {
    static std::mutex lock;
    return lock;
}

std::map<std::string, std::vector<std::string>>& Table() {
    static std::map<std::string, std::vector<std::string>> table;
    return table;
}

CLogicLayer* Engine() { return CLogicLayer::Instance(); }

// The panel of the port: the engine's grid model, or nothing.
class OptionalPanel {
public:
    explicit OptionalPanel(JigModel* model) {
        if (model)
            panel_ = std::make_unique<JigModelPanel>(*model);
    }
    ITesterPanel* get() const { return panel_.get(); }

private:
    std::unique_ptr<JigModelPanel> panel_;
};

OrderInfo OrderOf(const CSys* sys, const RunConfig* config) {
    OrderInfo order;
    if (!sys)
        return order;
    order.version = sys->m_strVersion;
    order.createTime = sys->m_strCreateTime;
    order.orderName = sys->m_strOrderName;
    order.computer = sys->m_strMac;
    order.orderNo = sys->m_strOrderName;
    order.orderType = config ? config->station : sys->m_strStation;
    order.chipModel = sys->m_strChipModel;
    for (const SysSlot& slot : sys->m_slots)
        order.dataSlots.emplace_back(slot.name, slot.text);
    return order;
}

RunSettings RunSettingsOf(const CSys* sys, const RunConfig* config) {
    RunSettings run;
    if (sys) {
        run.testContinual = sys->m_bTestContinual;
        run.qrEnable = sys->m_bQrCodeEnable;
        run.recvQrCode = sys->m_bRecvQrCode;
        run.alarm = sys->m_bAlarm;
        run.chipMode = sys->m_strCode;
    }
    if (CLogicLayer* engine = Engine()) run.macKeyEnable = engine->m_bMacKeyEnable;
    if (config) {
        run.chipMode = config->chipMode;
        run.bdAddrProgram = config->chipSteps.m_wBdAddrProgram != 0;
        run.customFwMode = config->program.m_nCustomFwMode;
    }
    run.saveType = CurrentSettings().SaveType;
    run.stationItems = config && config->stationItems ? *config->stationItems : StationItemTable();
    return run;
}

// LogDir and DataDir fall back to the program folder once; false when they
// already are the program folder.
bool UseProgramFolderForResults() {
    const std::string programDir = platform::ProgramDir().string();
    bool moved = false;
    LibGlobals::Instance().UpdateSettings([&](StationSettings& settings) {
        if (settings.LogDir == programDir)
            return;
        settings.LogDir = programDir;
        settings.DataDir = programDir;
        moved = true;
    });
    if (moved)
        CheckDiskSpace(Engine() ? Engine()->m_pMT : nullptr);
    return moved;
}

class PortTester final : public IPortTester {
public:
    explicit PortTester(CApp& app)
        : app_(app), loger_(ELoger::Port{app.m_nJig, app.m_nPort}, LogerEnvironment()), panel_(app.m_pJigCtrl) {
        loger_.LoadConfig(app.m_pSys ? app.m_pSys->m_strOrderName : std::string());
        tester_ = std::make_unique<BleTester>(ContextOf(app));
        tester_->SetPanel(panel_.get());
    }

    void InitTestLog() override { tester_->InitTestLog(); }
    bool WaitForStart(std::stop_token stop, int waitMs) override { return tester_->WaitForStart(stop, waitMs); }
    bool Test() override {
        RefreshChipSettings();
        return tester_->Test();
    }
    bool StartRefSignals() override {
        RefreshChipSettings();
        return tester_->StartRefSignals();
    }
    void StopTest() override { tester_->StopTest(); }
    void SetStopToken(std::stop_token stop) override { tester_->SetStopToken(std::move(stop)); }
    std::string GetTestResults() const override { return tester_->GetTestResults(); }
    void SetStatistics(std::int64_t totalPass, std::int64_t totalFail, std::int64_t totalAll, std::int64_t portPass,
                       std::int64_t portFail, std::int64_t portAll) override {
        tester_->SetStatistics(totalPass, totalFail, totalAll, portPass, portFail, portAll);
    }
    BleTester& Tester() { return *tester_; }
    // "LoadFirmware" on a reference unit: the chip firmware with the
    // settings as they stand now.
    bool SetChipFirmware() {
        RefreshChipSettings();
        return tester_->SetChipFirmware();
    }

private:
    // What the chip steps take from the engine, as it stands at the start of
    // a run (or of setting the chip firmware): one snapshot of the run
    // configuration, kept for the whole run.
    void RefreshChipSettings() {
        CLogicLayer* engine = Engine();
        RunConfigPtr config = engine ? engine->RunConfiguration() : std::make_shared<const RunConfig>();
        BleStepSettings step = tester_->StepSettings();
        // Events 11 and 10 of this port's application: a reference unit
        // signals them, the test manager relays them to every DUT's own.
        step.xtalTrimFinish = &app_.GetEvent(kEventXtalTrimFinish);
        step.rssiFinish = &app_.GetEvent(kEventRssiFinish);
        step.programDir = platform::ProgramDir();
        if (const CSys* sys = app_.m_pSys) {
            step.testerFlag = sys->m_bTesterFlag;
            step.maxXoChange = static_cast<std::int16_t>(sys->m_nNumber);
        }
        const stChipStepSettings& chip = config->chipSteps;
        step.station = config->station;
        step.nvdsStart = config->program.m_nNvdsStart;
        step.nvdsPages = config->program.m_nNvdsPages;
        step.xtalLimit = chip.m_wXtalLimit;
        step.xtalGpio = chip.m_wXtalGpio;
        step.xtalRepeatNum = chip.m_wXtalRepeatNum;
        step.xtalRepeatOffset = chip.m_wXtalRepeatOffset;
        step.rssiLimit = chip.m_nRssiLimit;
        step.bdFromEfuse = chip.m_wBdFromEfuse;
        step.macKeyEnable = engine && engine->m_bMacKeyEnable;
        step.nvdsFilesGiven = config->nvdsFilesGiven;
        step.nvdsFiles = config->nvdsFiles;
        step.xtalToNvds = config->xtalToNvds;
        step.modeControlFile = config->modeControlFile;
        step.keyInfoFile = config->keyInfoFile;

        BleFirmwareSettings firmware = tester_->FirmwareSettings();
        firmware.namedImages = config->namedImages;
        firmware.program = config->program;
        firmware.flashData = config->flashData;
        firmware.customerFirmware = config->customerFirmware;
        firmware.customRanges = config->customRanges;
        firmware.flashDownload = chip.m_wFlashDownload;
        firmware.dataKey = chip.m_bDataKey;
        firmware.firmwareKind = chip.m_nFirmwareKind;
        firmware.firmwareIndex = chip.m_nFirmwareIndex;
        firmware.autoBaudAfterReset = chip.m_wAutoBaudAfterReset;
        for (std::size_t kind = 0; kind < firmware.firmwareRecords.size(); ++kind)
            if (!config->firmwareRecords[kind].empty()) firmware.firmwareRecords[kind] = config->firmwareRecords[kind];
        tester_->SetStepSettings(std::move(step));
        tester_->SetFirmwareSettings(std::move(firmware));
        std::lock_guard lock(configLock_);
        config_ = std::move(config);
    }

    // The snapshot of the run under way; before the first run, the
    // engine's current one (null without an engine).
    RunConfigPtr RunSnapshot() const {
        {
            std::lock_guard lock(configLock_);
            if (config_) return config_;
        }
        CLogicLayer* engine = Engine();
        return engine ? engine->RunConfiguration() : nullptr;
    }

    static ELogerEnvironment LogerEnvironment() {
        ELogerEnvironment environment;
        environment.sendMessage = [](int key, int value, unsigned message, std::intptr_t data, int code) {
            if (CLogicLayer* engine = Engine(); engine && engine->m_pMT)
                engine->m_pMT->GetSendMsgCallbackFunction("SendMessageW")(key, value, message, data, code);
        };
        return environment;
    }

    TesterContext ContextOf(CApp& app) {
        CSys* sys = app.m_pSys;
        TesterContext context;
        context.jig = app.m_nJig;
        context.port = app.m_nPort;
        context.comName = app.m_strComName;
        context.role = [&app] { return app.m_nRole.load(); };
        context.goEvent = &app.GetEvent(kEventGo);
        context.groupRelease = &app.GetEvent(kEventGroupRelease);
        context.rssiFinish = &app.GetEvent(kEventRssiFinish);
        context.xtalTrimFinish = &app.GetEvent(kEventXtalTrimFinish);
        context.macKeyRequest = &app.GetEvent(kEventMacKeyRequest);
        context.macKeyAnswer = &app.GetEvent(kEventMacKeyAnswer);
        context.link = app.m_pCom.get();
        context.loger = &loger_;
        context.host = Engine() ? dynamic_cast<IHostTextSink*>(Engine()->m_pMT) : nullptr;
        context.hosted = [] { return Engine() && Engine()->m_bHosted.load(); };
        context.resultFormat = [sys] { return sys ? sys->m_nResultFormat.load() : 0; };
        context.mtTestLog = [sys] { return sys && sys->m_bMtTestLog.load(); };
        context.orderInfo = [this, sys] { return OrderOf(sys, RunSnapshot().get()); };
        context.runSettings = [this, sys] { return RunSettingsOf(sys, RunSnapshot().get()); };
        context.thresholdText = [this, sys] {
            const RunConfigPtr config = RunSnapshot();
            return config ? RunLimitLines(*config, sys ? sys->m_nNumber : 0) : std::string();
        };
        context.diskFull = [] { return CheckDiskSpace(Engine() ? Engine()->m_pMT : nullptr); };
        context.useProgramFolderForResults = UseProgramFolderForResults;
        context.allocBdAddress = [](std::string& out) { return Engine() && Engine()->AllocBdAddress(out); };
        context.saveBdAddress = [] {
            if (CLogicLayer* engine = Engine())
                engine->SaveBdAddress();
        };
        context.dutQRCode = [](int jig, int port) { return Engine() ? Engine()->GetDutQRCode(jig, port) : std::string(); };
        context.dutMac = [](int port) { return Engine() ? Engine()->GetDutMac(port) : std::string(); };
        context.dutKey = [](int port) { return Engine() ? Engine()->GetDutKey(port) : std::string(); };
        context.publishMac = [](int jig, int port, const std::array<std::uint8_t, 6>& address) {
            if (CLogicLayer* engine = Engine())
                engine->m_hostData.PublishMacInfo(jig, port, address);
        };
        context.publishKey = [](int jig, int port, const std::optional<std::array<std::uint8_t, 16>>& key) {
            if (CLogicLayer* engine = Engine())
                engine->m_hostData.PublishKeyInfo(jig, port, key);
        };
        context.nvdsArea = [this] {
            const RunConfigPtr config = RunSnapshot();
            return config ? std::pair{config->program.m_nNvdsStart, config->program.m_nNvdsPages}
                          : std::pair<std::uint32_t, std::uint16_t>{};
        };
        context.sendMessage = [](int key, int value, unsigned message, std::intptr_t data, int code) {
            if (CLogicLayer* engine = Engine(); engine && engine->m_pMT)
                engine->m_pMT->GetSendMsgCallbackFunction("SendMessageW")(key, value, message, data, code);
        };
        return context;
    }

    CApp& app_;
    mutable std::mutex configLock_;
    RunConfigPtr config_;
    ELoger loger_;
    OptionalPanel panel_;
    std::unique_ptr<BleTester> tester_;
};

// The library takes this layer whole: its port applications get their
// testers as soon as it is loaded.
const bool g_installed = [] {
    InstallPortTesters();
    return true;
}();

} // namespace

std::unique_ptr<IPortTester> MakePortTester(CApp& app) { return std::make_unique<PortTester>(app); }

bool SetPortChipFirmware(CApp& reference) {
    IPortTester* tester = reference.Tester();
    auto* port = tester ? dynamic_cast<PortTester*>(tester) : nullptr;
    return port && port->SetChipFirmware();
}

void InstallPortTesters() {
    CApp::SetTesterFactory(MakePortTester);
    DefaultChipFirmwareSetter() = SetPortChipFirmware;
    // An engine made before this call gets the setter as well.
    if (CLogicLayer* engine = Engine(); engine && !engine->m_setChipFirmware)
        engine->m_setChipFirmware = SetPortChipFirmware;
}

void SetStationItemTable(std::map<std::string, std::vector<std::string>> table) {
    std::lock_guard lock(TableLock());
    Table() = std::move(table);
}

std::map<std::string, std::vector<std::string>> StationItemTable() {
    std::lock_guard lock(TableLock());
    return Table();
}

BleTester* PortBleTester(IPortTester& tester) {
    auto* port = dynamic_cast<PortTester*>(&tester);
    return port ? &port->Tester() : nullptr;
}
