#include "engine/api/NameTables.h"

namespace Lib {
namespace {

constexpr ValueIdEntry kValues[] = {
    {"LibVersion", vid::LibVersion},
    {"LastError", vid::LastError},
    {"ShowDebugWindow", vid::ShowDebugWindow},
    {"DebugWindowLogEnable", vid::DebugWindowLogEnable},
    {"LogDir", vid::LogDir},
    {"DataDir", vid::DataDir},
    {"LogLevel", vid::LogLevel},
    {"RepeatMax", vid::RepeatMax},
    {"SavaDataType", vid::SavaDataType},
    {"StartTest", vid::StartTest},
    {"ChipStatus", vid::ChipStatus},
    {"LogFileName", 0xF000B},
    {"DataFileName", 0xF000C},
    {"DevJigNum", 0xF000D},
    {"DevPortNum", 0xF000E},
    {"TestResultFormat", vid::TestResultFormat},
    {"SetQRCode", vid::SetQRCode},
    {"MTTestLog", vid::MTTestLog},
    {"RecvQrCodeEnable", vid::RecvQrCodeEnable},
    {"IsTestContinual", vid::IsTestContinual},
    {"WarnLanguage", vid::WarnLanguage},
    {"QRCodePatter", vid::QRCodePatter},
    {"QRCodeLen", vid::QRCodeLen},
    {"IsAlarm", vid::IsAlarm},
    {"QRIsEnable", vid::QRIsEnable},
    {"ModuleFilterDialog", 0xF0019},
    {"SelectApp", 0xF001A},
    {"RDDialog", 0xF001B},
    {"OpenDebugDialog", 0xF001C},
    {"RepeatTest", vid::RepeatTest},
    {"RubberDownEvent", vid::RubberDownEvent},
    {"RubberUpEvent", vid::RubberUpEvent},
    {"VexlorDll", vid::VexlorDll},
    {"SetWindowPointX", 0xF0021},
    {"SetWindowPointY", 0xF0022},
    {"DeleteModuleFilterDialog", 0xF0023},
    {"ResetCount", vid::ResetCount},
    {"DetailCfgDialog", vid::DetailCfgDialog},
    {"StationID", vid::StationID},
    {"ItemNumber", vid::ItemNumber},
    {"CtrlPWM", vid::CtrlPWM},
    {"LoadFirmware", vid::LoadFirmware},
    {"ResetBDAddress", vid::ResetBDAddress},
    {"CustomComm", vid::CustomComm},
    {"PLCIP", vid::PLCIP},
    {"PLCPORT", vid::PLCPORT},
    {"SetMacKeyEnable", vid::SetMacKeyEnable},
    {"SetMac", vid::SetMac},
    {"GetMac", vid::GetMac},
    {"SetKey", vid::SetKey},
    {"GetKey", vid::GetKey},
    {"GetComName", vid::GetComName},
    {"UpdateComStatus", vid::UpdateComStatus},
    {"StartBoardTest", vid::StartBoardTest},
    {"GetDeviceChange", vid::GetDeviceChange},
    {"SetDeviceChange", vid::SetDeviceChange},
    // Sent by the host's station settings page; kept for it, no effect.
    {"IsUnplugMdlPoweroff", 0xF0039},
};

constexpr ValueIdEntry kCallbacks[] = {
    {"DeviceChanged", 0xF0001},     {"TestStarted", 0xF0002},     {"TestFinished", 0xF0003},
    {"RecvImage", 0xF0004},         {"RubberOperation", 0xF0005}, {"TestDetailInfor", 0xF0006},
    {"DevicePortError", 0xF0007},   {"SetExtraInfo", 0xF0008},    {"SetBriefText", 0xF0009},
    {"SetDetailText", 0xF000A},     {"SetPortVisual", 0xF000B},   {"SetOrderText", 0xF000C},
    {"SetImage", 0xF000D},          {"AppendDetails", 0xF000E},   {"SetProgress", 0xF000F},
    {"SetWindowPosition", 0xF0013}, {"SetForcus", 0xF0014},       {"SetPortBottomInfo", 0xF0015},
    {"SetBottomInfo", 0xF0016},     {"GetBLEMacKey", 0xF0017},    {"BoardTestDetails", 0xF0018},
};

constexpr ValueIdEntry kMsgCallbacks[] = {{"PostMessage", 0xF0010}, {"SendMessage", 0xF0011}};
constexpr ValueIdEntry kSendMsgCallbacks[] = {{"SendMessageW", 0xF0012}};

} // namespace

std::span<const ValueIdEntry> ValueTable() { return kValues; }
std::span<const ValueIdEntry> CallbackTable() { return kCallbacks; }
std::span<const ValueIdEntry> MsgCallbackTable() { return kMsgCallbacks; }
std::span<const ValueIdEntry> SendMsgCallbackTable() { return kSendMsgCallbacks; }

} // namespace Lib
