// Commands reached through the host's values: BD-address allocation, the
// per-device host data and the port queries. The start of a run, the test
// manager and the repeat series have files of their own.
#include "Common/Log.h"
#include "Common/Notifier.h"
#include "engine/LibHelper.h"
#include "engine/LogicLayer.h"

namespace {

bool NotInitialised(const char* method) {
    Log::Err("[{}] the engine is not initialised\n", method);
    return false;
}

} // namespace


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

// ---- host data ------------------------------------------------------------

void CLogicLayer::SetQRCode(const std::string& text) {
    m_hostData.SetQRCode(text, m_pSys && m_pSys->m_bRecvQrCode);
}

void CLogicLayer::SetMac(const std::string& text) { m_hostData.SetMac(text); }
void CLogicLayer::SetKey(const std::string& text) { m_hostData.SetKey(text); }
std::string CLogicLayer::GetMac() { return m_hostData.GetMac(); }
std::string CLogicLayer::GetKey() { return m_hostData.GetKey(); }
std::string CLogicLayer::GetDutQRCode(int jig, int dut) const { return m_hostData.GetDutQRCode(jig, dut); }
std::string CLogicLayer::GetDutMac(int dut) const { return m_hostData.GetDutMac(dut); }
std::string CLogicLayer::GetDutKey(int dut) const { return m_hostData.GetDutKey(dut); }

std::string CLogicLayer::GetComName() {
    std::lock_guard lock(m_csApp);
    return ComNameList(m_vecApp);
}

// The board is asked with the device-list lock released: the query may take
// seconds, and the other ports, the device manager and the host's status
// calls must not wait for it. The hold keeps the application alive meanwhile;
// a removal disables its link, so the query ends at once.
std::string CLogicLayer::UpdateComStatus(const std::string& port, std::string* refusal) {
    AppHold app;
    {
        std::lock_guard lock(m_csApp);
        app = AppHold(LastNamedApp(m_vecApp, port));
    }
    if (!app) return {};
    BoardJobAnswer answer = HeldComStatus(*app.get());
    if (!answer.refusal.empty()) {
        Log::Err("[CLogicLayer::UpdateComStatus] {}\n", answer.refusal);
        if (refusal) *refusal = std::move(answer.refusal);
    }
    return answer.text;
}

std::string CLogicLayer::StartBoardTest(const std::string& port) {
    TextCallback details = m_pMT ? m_pMT->GetCallbackFunction("BoardTestDetails") : nullptr;
    std::lock_guard lock(m_csApp);
    return ::StartBoardTest(m_vecApp, port, [details](int key, const char* text, int length) {
        if (details) details(key, text, length);
    });
}
