// What setting a value does: the dispatcher behind SetValue. Every value is
// stored first, so a command reads back as the text that was set until its
// effect replaces it.
#include <fmt/format.h>

#include "Common/Log.h"
#include "engine/DiskSpace.h"
#include "engine/LogicLayer.h"
#include "engine/StationSettings.h"
#include "engine/api/MT.h"
#include "engine/api/NameTables.h"
#include "engine/api/TextCopy.h"

namespace Lib {
namespace {

// The host's station settings are kept in memory only: cfg.ini is the host
// program's file, which it writes itself.
struct TextSetting {
    std::uint32_t id;
    std::string StationSettings::*field;
    bool folder;
};

const TextSetting kTextSettings[] = {
    {vid::LogDir, &StationSettings::LogDir, true},
    {vid::DataDir, &StationSettings::DataDir, true},
    {vid::QRCodePatter, &StationSettings::QRCodePattern, false},
    {vid::QRCodeLen, &StationSettings::QRCodeLen, false},
    {vid::StationID, &StationSettings::StationID, false},
    {vid::ItemNumber, &StationSettings::MaterialNumber, false},
    {vid::CustomComm, &StationSettings::Customcomm, false},
    {vid::PLCIP, &StationSettings::PLCIP, false},
    {vid::PLCPORT, &StationSettings::PLCPORT, false},
};

struct YesNoSetting {
    std::uint32_t id;
    std::string StationSettings::*field;
    std::atomic<bool> CSys::*flag;
};

const YesNoSetting kYesNoSettings[] = {
    {vid::IsTestContinual, &StationSettings::IsTestContinual, &CSys::m_bTestContinual},
    {vid::IsAlarm, &StationSettings::IsAlarm, &CSys::m_bAlarm},
    {vid::QRIsEnable, &StationSettings::IsEnable, &CSys::m_bQrCodeEnable},
};

CSys* EngineSys() { return CLogicLayer::GetInstance()->m_pSys.get(); }

void SetSetting(std::string StationSettings::*field, const std::string& text) {
    LibGlobals::Instance().UpdateSettings([&](StationSettings& d) { d.*field = text; });
}

} // namespace

std::string CMT::OnSetValue(std::uint32_t id, const std::string& name, const std::string& text) {
    StoreValue(name, text);
    std::string refusal;
    const ValueArgs v{id, name, text, ParseNumber(text), refusal};
    if (!(ApplySettingValue(v) || ApplySysValue(v) || ApplyEngineValue(v) || ApplyQueryValue(v)))
        ApplyWindowValue(v);
    return refusal;
}

bool CMT::ApplySettingValue(const ValueArgs& v) {
    bool handled = false;
    for (const auto& row : kTextSettings) {
        if (row.id != v.id) continue;
        const std::string text = row.folder ? NormaliseFolderText(v.text) : v.text;
        SetSetting(row.field, text);
        handled = true;
    }
    for (const auto& row : kYesNoSettings) {
        if (row.id != v.id) continue;
        if (CSys* sys = EngineSys()) (sys->*row.flag) = v.number != 0;
        const std::string yesNo = v.number != 0 ? "Yes" : "No";
        SetSetting(row.field, yesNo);
        handled = true;
    }
    if (v.id == vid::WarnLanguage) {
        const int index = v.number & 0xFF;
        if (CSys* sys = EngineSys()) sys->m_nLanguage = index;
        SetSetting(&StationSettings::WarnLanguage, LanguageName(index));
        handled = true;
    }
    if (v.id == vid::SavaDataType) {
        LibGlobals::Instance().UpdateSettings([&](StationSettings& d) { d.SaveType = v.number; });
        handled = true;
    }
    if (handled) CheckDiskSpace(this);
    return handled;
}

bool CMT::ApplySysValue(const ValueArgs& v) {
    if (v.id != vid::TestResultFormat && v.id != vid::MTTestLog && v.id != vid::RecvQrCodeEnable)
        return false;
    CSys* sys = EngineSys();
    if (!sys) return true;   // kept in the store; the record comes with KVX_Init
    if (v.id == vid::TestResultFormat) sys->m_nResultFormat = v.number;
    if (v.id == vid::MTTestLog) sys->m_bMtTestLog = (v.number & 0xFF) == 1;
    if (v.id == vid::RecvQrCodeEnable) sys->m_bRecvQrCode = v.number != 0;
    return true;
}

bool CMT::ApplyEngineValue(const ValueArgs& v) {
    CLogicLayer* engine = nullptr;
    auto e = [&]() -> CLogicLayer& {
        if (!engine) engine = CLogicLayer::GetInstance();
        return *engine;
    };
    switch (v.id) {
    case vid::LogLevel:
        e().SetLogLevel(v.number);
        return true;
    case vid::RepeatMax: e().m_nRepeatMax = v.number; return true;
    case vid::StartTest: e().StartTestValue(static_cast<std::uint32_t>(v.number)); return true;
    case vid::SetQRCode:
        DebugLog("SetQrCode({})", v.text);
        e().SetQRCode(v.text);
        return true;
    case vid::RepeatTest:
        e().SetRepeatTest(static_cast<std::uint32_t>(v.number));
        return true;
    case vid::RubberDownEvent:
    case vid::RubberUpEvent: WaitDeviceListLock(); return true;
    case vid::VexlorDll: e().m_bHosted = (v.number & 0xFF) != 0; return true;
    case vid::ResetCount: e().ResetCount(); return true;
    case vid::DetailCfgDialog:
        if (v.text == "True") OpenConfigDialog();
        return true;
    case vid::CtrlPWM: e().CtrlPWM(v.number, &v.refusal); return true;
    case vid::LoadFirmware: e().LoadFirmware(v.number, &v.refusal); return true;
    case vid::ResetBDAddress: e().ResetBdAddress(); return true;
    case vid::SetMacKeyEnable: e().m_bMacKeyEnable = v.number != 0; return true;
    case vid::SetMac: e().SetMac(v.text); return true;
    case vid::SetKey: e().SetKey(v.text); return true;
    case vid::SetDeviceChange: e().m_nDeviceListChanged = 0; return true;
    default: return false;
    }
}

bool CMT::ApplyQueryValue(const ValueArgs& v) {
    std::string answer;
    switch (v.id) {
    case vid::ChipStatus: break;
    case vid::GetMac: answer = CLogicLayer::GetInstance()->GetMac(); break;
    case vid::GetKey: answer = CLogicLayer::GetInstance()->GetKey(); break;
    case vid::GetComName: answer = CLogicLayer::GetInstance()->GetComName(); break;
    case vid::UpdateComStatus: answer = CLogicLayer::GetInstance()->UpdateComStatus(v.text, &v.refusal); break;
    case vid::StartBoardTest: answer = CLogicLayer::GetInstance()->StartBoardTest(v.text); break;
    case vid::GetDeviceChange:
        answer.assign(1, CLogicLayer::GetInstance()->m_nDeviceListChanged != 0 ? '1' : '0');
        break;
    default: return false;
    }
    StoreValue(v.name, answer);
    return true;
}

bool CMT::ApplyWindowValue(const ValueArgs& v) {
    if (v.id == vid::ShowDebugWindow) {
        if (m_window && (v.text == "True" || v.text == "False")) m_window->Show(v.text == "True");
        return true;
    }
    if (v.id == vid::DebugWindowLogEnable) {
        if (v.text == "True") m_bDebugLog = true;
        if (v.text == "False") m_bDebugLog = false;
        if (m_window) m_window->SetLogView(m_bDebugLog);
        return true;
    }
    return false;
}

void CMT::OpenConfigDialog() {
    CLogicLayer* engine = CLogicLayer::GetInstance();
    Log::Inf("Click CTRL+D+E\n");
    Log::Inf("Open DetailCfg\n");
    if (!m_configDialog) {
        // Without the dialog nothing was configured, so the host is not told
        // to close its window.
        Log::Err("[Lib::CMT::OnSetValue] the configuration dialog is not available\n");
        return;
    }
    m_configDialog();
    // A save that the dialog refused wrote nothing: the reload keeps the
    // configuration the runs had.
    engine->ReloadRunConfig();
    engine->SwitchStation(4);
    Log::Inf("Close DetailCfg\n");
    if (engine->m_pMT)
        GetSendMsgCallbackFunction("SendMessageW")(0, 0, kHostMessage, 0, kHostCodeConfigClosed);
}

} // namespace Lib
