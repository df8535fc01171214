// Run control: the repeat series (a number of runs started jig by jig on
// their own thread), the test manager's hold, the chip firmware load through
// a reference unit, the reference units' DUT reset and crystal PWM, and the
// station switch of every application.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "Common/Log.h"
#include "engine/LibHelper.h"
#include "engine/LogicLayer.h"
#include "engine/StationSettings.h"
#include "platform/System.h"

namespace {

constexpr int kRepeatAttemptMs = 500;     // pause before every start attempt
constexpr int kRepeatBusyPollMs = 1000;   // pause between checks of the busy wait
constexpr std::uint8_t kEntryIdle = 0xFF;
constexpr int kRoleReference = 0;
constexpr int kStateReference = 4;
constexpr int kStateSwitched = 8;

constexpr std::uint8_t kHxResetDuts = 2;   // the HX unit holds the DUTs in reset, then releases them
constexpr std::uint8_t kHxResetOff = 0;
constexpr int kHxResetWaitMs = 300;
constexpr int kPwmSettleMs = 200;
constexpr std::array<std::uint8_t, 2> kXtalPwmStart{40, 0};
constexpr int kXtalPwmWaitMs = 2000;

bool IsReference(const stApp& entry) { return entry.pApp && entry.pApp->m_nRole == kRoleReference; }

} // namespace

// ---- repeat series -----------------------------------------------------------

void CLogicLayer::SetRepeatTest(std::uint32_t mask) {
    m_nRepeatMask = mask & kAllPortsMask;
    StartRepeatTest();
}

bool CLogicLayer::RepeatTestRunning() const { return m_repeatThread.Running(); }

void CLogicLayer::RepeatTest(std::stop_token stop) {
    RepeatTestLoop(stop);
    Log::Inf("[{}] ------- Thread Exit -------\n", "CLogicLayer::RepeatTest");
}

bool CLogicLayer::RepeatInPlcMode() const { return CurrentSettings().Customcomm == "Yes"; }

bool CLogicLayer::RepeatGateOpen() {
    std::lock_guard lock(m_csApp);
    if (m_vecApp.size() <= 2) return false;
    const stApp& first = *m_vecApp.front();
    if (!IsReference(first) || first.nState != kEntryIdle) return false;
    return std::none_of(m_vecApp.begin(), m_vecApp.end(), [](const auto& entry) {
        return IsReference(*entry) && entry->pApp->m_nState != kStateReference;
    });
}

bool CLogicLayer::RepeatReferenceBusy() {
    std::lock_guard lock(m_csApp);
    return m_vecApp.size() > 1 && IsReference(*m_vecApp.front()) && m_vecApp.front()->nState != kEntryIdle;
}

// Attempts are made every 500 ms until the series has started m_nRepeatMax
// runs. While the previous run still holds the reference unit (or the list
// is not ready for a start) no attempt is made; the start itself would turn
// it down silently. A start that is turned down although the list was ready
// has been refused for a reason of its own (configuration check, crystal
// register), which it has already shown once: trying again every 500 ms would
// only repeat that message, so the series ends there.
void CLogicLayer::RepeatTestLoop(std::stop_token stop) {
    platform::Event pause;
    const auto stopped = [&] { return m_bStopRepeat || stop.stop_requested(); };
    m_nTestCounter = 0;
    std::uint8_t attempt = 0;
    std::int32_t reported = 0;
    bool toldMissing = false;
    while (m_nTestCounter < m_nRepeatMax && !stopped()) {
        pause.Wait(kRepeatAttemptMs, stop);
        if (stopped()) break;
        // With a PLC the start only opens the handshake; it must not be
        // opened again while the last run still holds the reference unit.
        const bool plc = RepeatInPlcMode();
        if (plc ? RepeatReferenceBusy() : !RepeatGateOpen()) {
            // Said once: the series waits for the reference unit's board.
            if (std::string missing = MissingReference(); !missing.empty() && !toldMissing) {
                Log::Err("[{}] {}\n", "CLogicLayer::RepeatTest", missing);
                toldMissing = true;
            }
            continue;
        }
        // Only an attempt made moves the series on to the next jig: the jigs
        // take turns however long a run holds the reference unit.
        const int jig = attempt % std::max<int>(1, m_nJigCount);
        ++attempt;
        const std::int32_t before = m_nTestCounter;
        const std::uint32_t mask = m_nRepeatMask;
        if (m_repeatStart)
            m_repeatStart(jig, mask);
        else
            StartTest(jig, static_cast<int>(mask));
        const std::int32_t after = m_nTestCounter;
        if (after != reported) {
            platform::DebugTrace(fmt::format("@@@@@@TestCounter:{}, RepeatTimes:{}, StartJig:{}\n", after,
                                             m_nRepeatMax.load(), jig));
            reported = after;
        }
        // A PLC start only hands the request to the test manager, which
        // counts the run later; its refusals cannot be seen here.
        if (!plc && after == before && RepeatGateOpen()) {
            Log::Err("[{}] the start of run {} of {} on jig {} was refused; the repeat series ends\n",
                     "CLogicLayer::RepeatTest", after + 1, m_nRepeatMax.load(), jig);
            break;
        }
    }
    while (!m_bStopTestManager && !stopped()) {
        pause.Wait(kRepeatBusyPollMs, stop);
        if (stopped() || !RepeatReferenceBusy()) break;
    }
}

// ---- test manager hold and chip firmware ---------------------------------------

bool CLogicLayer::HoldTestIfIdle() {
    std::lock_guard lock(m_csApp);
    if (m_vecApp.empty() || m_vecApp.front()->nState != kEntryIdle) return false;
    m_hHoldEvent.Set();
    return true;
}

// The test manager stays paused while the firmware is set and goes on when it
// is done, so the next run can start without an engine restart. The board is
// talked to with the device-list lock released (the hold keeps the reference
// unit alive), and not while its worker still gives the signals of the last
// run: both would talk to the same board at once.
bool CLogicLayer::LoadFirmware(int port, std::string* refusal) {
    static constexpr const char* kName = "CLogicLayer::LoadFirmware";
    const auto refuse = [&](std::string text) {
        Log::Err("[{}] {}\n", kName, text);
        if (refusal) *refusal = std::move(text);
        return false;
    };
    if (!HoldTestIfIdle()) {
        bool empty = false;
        {
            std::lock_guard lock(m_csApp);
            empty = m_vecApp.empty();
        }
        if (empty) {
            Log::Err("[{}] port {}: no port is connected; the firmware is not loaded\n", kName, port);
            return false;
        }
        return refuse(fmt::format("port {}: a run is in progress; the firmware is not loaded", port));
    }
    if (m_pMT) m_pMT->GetSendMsgCallbackFunction("SendMessageW")(0, 0, kHostStartEnableMessage, 0, 0);
    AppHold reference;
    {
        std::lock_guard lock(m_csApp);
        const auto found = std::find_if(m_vecApp.begin(), m_vecApp.end(), [&](const auto& entry) {
            return entry->pApp && entry->pApp->m_nPort == port && entry->pApp->m_nState == kStateReference;
        });
        if (found != m_vecApp.end()) reference = AppHold((*found)->pApp.get());
    }
    bool loaded = false;
    if (!reference) {
        Log::Err("[{}] port {} is not a reference unit; the firmware is not loaded\n", kName, port);
    } else if (!m_setChipFirmware) {
        Log::Err("[{}] port {}: no tester to set the chip firmware\n", kName, port);
    } else if (auto job = reference->TryBoardJob(); !job.owns_lock()) {
        refuse(fmt::format("port {}: the reference unit is still giving the signals of the last run; "
                           "the firmware is not loaded",
                           port));
    } else if (!(loaded = m_setChipFirmware(*reference.get()))) {
        Log::Err("[{}] port {}: setting the chip firmware failed\n", kName, port);
    }
    reference.Reset();
    m_hHoldEvent.Reset();
    return loaded;
}

// ---- reference units' PWM ------------------------------------------------------

// Each reference unit is switched with the device-list lock released: the
// requests and the settling pause take hundreds of milliseconds.
void CLogicLayer::CtrlPWM(int value, std::string* refusal) {
    const bool on = (value & 0xFF) != 0;
    std::vector<AppHold> references;
    {
        std::lock_guard lock(m_csApp);
        for (const auto& entry : m_vecApp) {
            if (!IsReference(*entry) || !entry->pApp->m_pCom) continue;
            if (AppHold hold(entry->pApp.get()); hold) references.push_back(std::move(hold));
        }
    }
    for (const AppHold& reference : references) {
        const auto job = reference->TryBoardJob();
        if (!job.owns_lock()) {
            const std::string text = BusyPortText(reference->m_strComName, "the PWM switch is");
            Log::Err("[CLogicLayer::CtrlPWM] {}\n", text);
            if (refusal) *refusal = text;
            continue;
        }
        Communicate& link = *reference->m_pCom;
        std::array<std::uint8_t, 16> reply{on ? kHxResetDuts : kHxResetOff};
        link.SetHxRestDUT(reply, kHxResetWaitMs);
        if (!on) continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPwmSettleMs));
        std::array<std::uint8_t, 16> pwm{};
        std::copy(kXtalPwmStart.begin(), kXtalPwmStart.end(), pwm.begin());
        link.GetXtalTrim(pwm, kXtalPwmStart.size(), kXtalPwmWaitMs);
    }
}

// ---- station switch ----------------------------------------------------------------

// The list is read under m_csApp: the device manager may change it meanwhile.
bool CLogicLayer::SwitchStation(int code) {
    std::lock_guard lock(m_csApp);
    if (m_vecApp.empty()) return true;
    int from = 0;
    int to = 0;
    if (code == kStateReference) {
        from = kStateSwitched;
        to = kStateReference;
    } else if (code == kStateSwitched) {
        from = kStateReference;
        to = kStateSwitched;
    } else {
        return false;
    }
    Log::Inf("switch sta begin\n");
    std::vector<std::int32_t> saved;
    saved.reserve(m_vecApp.size());
    for (const auto& entry : m_vecApp) saved.push_back(entry->pApp ? entry->pApp->m_nState.load() : 0);
    bool switched = true;
    for (const auto& entry : m_vecApp) {
        if (!entry->pApp || entry->pApp->m_nState != from) {
            switched = false;
            break;
        }
        entry->pApp->m_nState = to;
    }
    Log::Inf("switch sta end\n");
    if (!switched)
        for (std::size_t i = 0; i < m_vecApp.size(); ++i)
            if (m_vecApp[i]->pApp) m_vecApp[i]->pApp->m_nState = saved[i];
    return switched;
}
