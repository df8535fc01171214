// The start of a run: the host's start request (or a repeat-series attempt)
// checks the configuration and the port list, reads the reference unit's
// crystal register, has the HX unit reset the DUTs and hands every selected
// port its go signal. The test manager takes over from there.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "Common/Log.h"
#include "Common/Notifier.h"
#include "engine/LogicLayer.h"
#include "engine/StationSettings.h"
#include "engine/protocol/KeyDumps.h"

namespace {

constexpr const char* kTextXtalError = "HX Xtal XO Reg Error!";
constexpr const char* kTextNoReference =
    "No reference unit: cfg.ini [DeviceNum] RefPort names none; no test is started.";
constexpr const char* kTextReferenceMissing =
    "Reference unit missing: no board at its position (RefPort {}, {}); no test is started.";

constexpr int kFieldComName = 1;
constexpr int kFieldAddress = 2;

// The reference unit's whole eFuse: read 512 bytes from offset 0.
constexpr std::array<std::uint8_t, 5> kEfuseReadAll{1, 0, 0, 0, 2};
constexpr std::size_t kEfuseReplyHeader = 6;   // status, operation, offset, count
constexpr std::size_t kEfuseBytes = 512;
constexpr std::size_t kXtalRegisterOffset = 298;
constexpr int kEfuseWaitMs = 500;

constexpr std::uint8_t kHxResetDuts = 2;
constexpr int kHxResetWaitMs = 300;

constexpr std::uint16_t kImageMarker = 0x564C;
constexpr std::size_t kShortTrailer = 48;
constexpr std::size_t kLongTrailer = 904;

// Events a start resets on every port: the group steps start afresh.
constexpr int kStartResetEvents[] = {kEventStartRequest, kEventGroupRelease, kEventReferenceStep,
                                     kEventStartGate,    kEventGateOpened,   kEventRssiFinish,
                                     kEventXtalTrimFinish, kEventMacKeyAnswer};

bool PortInMask(const CApp& app, int jig, std::uint32_t mask) {
    return app.m_nJig == jig && app.m_nPort < 32 && ((mask >> app.m_nPort) & 1u) != 0;
}

void ResetStartEvents(CApp& app) {
    for (const int event : kStartResetEvents) app.GetEvent(event).Reset();
}

// A port outside the run: it holds neither the start gate nor the MAC and
// key request of the others.
void ReleaseFromRun(CApp& app) {
    ResetStartEvents(app);
    app.GetEvent(kEventMacKeyRequest).Set();
    app.GetEvent(kEventStartGate).Set();
}

// A selected DUT: fresh events, then its go signal.
void GoDut(CApp& app) {
    ResetStartEvents(app);
    app.GetEvent(kEventMacKeyRequest).Reset();
    app.m_bRunEnded = false;
    app.m_bSelected = true;
    app.GetEvent(kEventGo).Set();
}

std::uint16_t ReadLe16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

} // namespace

void CLogicLayer::StartTestValue(std::uint32_t number) {
    StartTest(static_cast<int>((number >> kStartJigShift) & kStartJigMask), static_cast<int>(number & kAllPortsMask));
}

void CLogicLayer::StartTest(int jig, int portMask) {
    Log::Inf("[CLogicLayer::StartTest] jig {} mask {:#x}\n", jig, static_cast<unsigned>(portMask));
    if (!m_bInit) {
        Log::Err("[CLogicLayer::StartTest] the engine is not initialised\n");
        return;
    }
    if (!CheckBeforeTest()) return;
    // Jigs are numbered from 0: jig m_nJigCount is already one too many.
    if (jig < 0 || jig >= m_nJigCount) {
        Log::Err("[CLogicLayer::StartTest] jig {} is out of range (jigs: {})\n", jig, m_nJigCount);
        return;
    }
    const std::uint32_t mask = static_cast<std::uint32_t>(portMask) & kAllPortsMask;
    if (CurrentSettings().Customcomm == "Yes") {
        // The PLC decides when the group starts: the test manager runs the
        // handshake and then the start.
        m_nDutJig = jig;
        m_nDutMask = mask;
        m_plc.OpenCycle();
        m_hTestManagerWake.Set();
        return;
    }
    // The message box of a refused start is shown once the device list is
    // free again: the other threads must not wait for the operator.
    std::string refusal;
    {
        std::lock_guard lock(m_csApp);
        SetBaudRateToAll();
        StartRunLocked(jig, mask, true, &refusal);
    }
    if (!refusal.empty()) ShowMessageBox(refusal, 0);
}

// A board of the station stands in for the reference unit only at the
// reference unit's own position: with that board unplugged no run starts.
std::string CLogicLayer::MissingReference() {
    std::lock_guard lock(m_csApp);
    if (!m_vecApp.empty() && m_vecApp.front()->pApp && m_vecApp.front()->pApp->m_nRole == 0) return {};
    const StationLayout layout = m_pScanner ? m_pScanner->Map().Layout() : StationLayout{};
    if (layout.refPort < 0) return kTextNoReference;
    const auto position = m_pScanner->Map().ReferencePosition();
    return fmt::format(kTextReferenceMissing, layout.refPort, position ? *position : std::string("not seen yet"));
}

bool CLogicLayer::StartRunLocked(int jig, std::uint32_t mask, bool readXtal, std::string* refusal) {
    std::lock_guard lock(m_csApp);
    if (std::string missing = MissingReference(); !missing.empty()) {
        Log::Err("[CLogicLayer::StartTest] {}\n", missing);
        if (refusal) *refusal = std::move(missing);
        return false;
    }
    if (m_vecApp.size() <= 2) return false;
    const stApp& front = *m_vecApp.front();
    if (front.nState != 0xFF) return false;
    for (const auto& entry : m_vecApp)
        if (entry->pApp && entry->pApp->m_nRole == 0 && entry->pApp->m_nState != 4) return false;

    for (const auto& entry : m_vecApp) {
        if (!entry->pApp) continue;
        CApp& app = *entry->pApp;
        const int cellJig = app.m_nJig;
        const int port = app.m_nPort;
        // The other jigs' DUTs keep their panels: their last results stay on
        // show while this jig runs.
        const bool thisJig = app.m_nRole == 0 || cellJig == jig;
        if (thisJig) {
            Panel().SetBriefText(cellJig, port, "NO SIGNAL");
            Panel().SetDetailText(cellJig, port, "");
            Panel().SetExtraInfo(cellJig, port, kFieldComName, app.m_strComName);
            Panel().SetExtraInfo(cellJig, port, kFieldAddress, "NO ADDRESS");
        }
        app.m_bSelected = false;

        if (app.m_nRole == 0 && app.m_nState == 4) {
            if (readXtal && !ReferenceXtalSet(app)) {
                if (refusal) *refusal = kTextXtalError;
                return false;
            }
            m_nDutMask = mask;
            std::array<std::uint8_t, 1> reset{kHxResetDuts};
            if (!app.m_pCom || !app.m_pCom->SetHxRestDUT(reset, kHxResetWaitMs))
                Log::Err("[CLogicLayer::StartTest] {}: the HX unit did not confirm the DUT reset\n",
                         app.m_strComName);
            if (m_nStartDelay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(m_nStartDelay));
            entry->nState = 0;
            ResetStartEvents(app);
            app.GetEvent(kEventMacKeyRequest).Set();
            app.GetEvent(kEventGo).Set();
            ++m_nTestCounter;
        }
        const bool inMask = PortInMask(app, jig, mask);
        if (app.m_nRole == 1 && thisJig) Panel().SetPortVisual(cellJig, port, readXtal ? inMask : true);
        if (!inMask || app.m_nRole != 1)
            ReleaseFromRun(app);
        else if (entry->nSkip == 0)
            GoDut(app);
    }
    // From the first run on, no board of the station changes its number.
    if (m_pScanner) m_pScanner->FixStation();
    Log::Inf("[CLogicLayer::StartTest] run started, jig {} mask {:#x}\n", jig, mask);
    // The reference unit's signals of this run are waited for from now on.
    m_hTestManagerWake.Set();
    return true;
}

// The crystal register (bytes 298-299 of the eFuse) must hold a value: the
// DUTs are trimmed against the reference unit's crystal. An eFuse that cannot
// be read refuses the start the same way.
bool CLogicLayer::ReferenceXtalSet(CApp& reference) {
    std::array<std::uint8_t, kEfuseReplyHeader + kEfuseBytes> buffer{};
    std::copy(kEfuseReadAll.begin(), kEfuseReadAll.end(), buffer.begin());
    std::optional<Communicate::MaskedDumps> masked;
    if (reference.m_pCom) masked.emplace(*reference.m_pCom, board::EfuseDumpMask(0, kEfuseBytes));
    if (!reference.m_pCom || !reference.m_pCom->GetEfuse(buffer, kEfuseReadAll.size(), kEfuseWaitMs)) {
        Log::Err("[CLogicLayer::StartTest] {}: the reference unit's eFuse could not be read\n",
                 reference.m_strComName);
        return false;
    }
    const std::uint16_t xtal = ReadLe16(&buffer[kEfuseReplyHeader + kXtalRegisterOffset]);
    if (xtal != 0) return true;
    Log::Err("[CLogicLayer::StartTest] {}: {}\n", reference.m_strComName, kTextXtalError);
    return false;
}

void CLogicLayer::SetBaudRateToAll() {
    std::lock_guard lock(m_csApp);
    for (const auto& entry : m_vecApp)
        if (entry->pApp && entry->pApp->m_pCom) entry->pApp->m_pCom->AddBaudRate(m_nBaudRate);
}

int CLogicLayer::GetImageKind(const TestFile& image) {
    const auto bytes = image.Bytes();
    if (bytes.size() < kShortTrailer) return 0;
    if (ReadLe16(&bytes[bytes.size() - kShortTrailer]) == kImageMarker) return 2;
    if (bytes.size() >= kLongTrailer + 1 && ReadLe16(&bytes[bytes.size() - kLongTrailer]) == kImageMarker) return 1;
    return 0;
}

// The host's counter reset: every port's tester starts counting from 0.
void CLogicLayer::ResetCount() {
    std::lock_guard lock(m_csApp);
    for (const auto& entry : m_vecApp)
        if (entry->pApp)
            if (IPortTester* tester = entry->pApp->Tester()) tester->SetStatistics(0, 0, 0, 0, 0, 0);
}
