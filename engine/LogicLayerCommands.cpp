// Commands reached through the host's values. The work of each belongs to a
// later part of the engine (start of a run, repeat and run control, host data,
// address allocation, PLC link); until it is there a call is logged and
// changes nothing, so the host sees a clear trace instead of a silent no-op.
#include "Common/Log.h"
#include "Common/Notifier.h"
#include "engine/LogicLayer.h"

namespace {

void NotAvailable(const char* method) {
    Log::Err("[{}] not available in this build\n", method);
}

bool NotInitialised(const char* method) {
    Log::Err("[{}] the engine is not initialised\n", method);
    return false;
}

} // namespace

void CLogicLayer::StartTest(int jig, int portMask) {
    Log::Inf("[CLogicLayer::StartTest] jig {} mask {:#x}\n", jig, static_cast<unsigned>(portMask));
    NotAvailable("CLogicLayer::StartTest");
}

void CLogicLayer::ResetCount() { NotAvailable("CLogicLayer::ResetCount"); }
void CLogicLayer::LoadFirmware(int) { NotAvailable("CLogicLayer::LoadFirmware"); }
void CLogicLayer::CtrlPWM(int) { NotAvailable("CLogicLayer::CtrlPWM"); }
void CLogicLayer::SwitchStation(int) { NotAvailable("CLogicLayer::SwitchStation"); }

void CLogicLayer::ResetBdAddress() {
    std::lock_guard lock(m_csBdAddress);
    if (!m_pBdAddress) {
        NotInitialised("CLogicLayer::ResetBdAddress");
        return;
    }
    if (!m_pBdAddress->Reset()) Log::Err("[CLogicLayer::ResetBdAddress] {}\n", BdAddressAllocator::kTextSaveFailed);
}

bool CLogicLayer::SaveBdAddress() {
    std::lock_guard lock(m_csBdAddress);
    if (!m_pBdAddress) return NotInitialised("CLogicLayer::SaveBdAddress");
    if (m_pBdAddress->Save()) return true;
    Log::Err("[CLogicLayer::SaveBdAddress] {}\n", BdAddressAllocator::kTextSaveFailed);
    return false;
}

bool CLogicLayer::AllocBdAddress(std::string& out) {
    std::lock_guard lock(m_csBdAddress);
    out.clear();
    if (!m_pBdAddress) return NotInitialised("CLogicLayer::AllocBdAddress");
    return m_pBdAddress->Alloc(out);
}

void CLogicLayer::SetQRCode(const std::string&) { NotAvailable("CLogicLayer::SetQRCode"); }
void CLogicLayer::SetMac(const std::string&) { NotAvailable("CLogicLayer::SetMac"); }
void CLogicLayer::SetKey(const std::string&) { NotAvailable("CLogicLayer::SetKey"); }

std::string CLogicLayer::GetMac() {
    NotAvailable("CLogicLayer::GetMac");
    return {};
}

std::string CLogicLayer::GetKey() {
    NotAvailable("CLogicLayer::GetKey");
    return {};
}

std::string CLogicLayer::GetComName() {
    NotAvailable("CLogicLayer::GetComName");
    return {};
}

std::string CLogicLayer::UpdateComStatus(const std::string&) {
    NotAvailable("CLogicLayer::UpdateComStatus");
    return {};
}

std::string CLogicLayer::StartBoardTest(const std::string&) {
    NotAvailable("CLogicLayer::StartBoardTest");
    return {};
}

// The plug-in "CustomComm" is loaded here once the PLC link exists. Without it
// the engine goes on without a PLC and says so, as it does for a missing
// plug-in.
void CLogicLayer::LoadPlcPlugin() {
    m_bPlcLoaded = false;
    Log::Err("[CLogicLayer::Init] PLC plug-in not loaded\n");
    ShowMessageBox("CustomComm.dll or HslCommunication.dll is miss!", 0);
}

void CLogicLayer::ReleasePlcPlugin() { m_bPlcLoaded = false; }
