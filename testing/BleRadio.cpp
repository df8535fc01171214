// The radio steps of the chip: the crystal trim against the reference unit's
// PWM and the RSSI check against the reference unit's broadcast.
#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Common/Log.h"
#include "engine/protocol/Communicate.h"
#include "platform/Paths.h"
#include "platform/System.h"
#include "testing/BleTester.h"
#include "testing/ELoger.h"
#include "testing/TestErrorCode.h"

namespace {

constexpr std::uint32_t kNominalSystick = 1600000;
constexpr int kRefSignalWaitMs = 10000;   // reference PWM / broadcast relayed by the test manager
constexpr int kRadioRequestMs = 2000;
constexpr std::size_t kXtalBufferSize = 20;
constexpr std::size_t kXtalSampleReply = 11;   // status, register word, 2 unused, systick
constexpr std::uint8_t kXtalCommand = 0x28;
constexpr int kXtalAttempts = 2;

// The broadcast value of the whole engine: written by the reference unit's
// tester, read by every DUT's tester after its RSSI event.
std::mutex g_broadcastMutex;
std::array<std::uint8_t, 6> g_byBroadcastValue{};

std::uint32_t Le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Six bytes of 0-254 that differ from run to run even within one second:
// from the system's random source, else from a generator seeded once by the
// device random source.
std::array<std::uint8_t, 6> FreshBroadcastValue() {
    std::array<std::uint8_t, 6> raw{};
    if (!platform::RandomBytes(raw.data(), raw.size())) {
        static std::mutex mutex;
        static std::mt19937 engine{std::random_device{}()};
        std::lock_guard lock(mutex);
        for (std::uint8_t& b : raw) b = static_cast<std::uint8_t>(engine());
    }
    for (std::uint8_t& b : raw) b = static_cast<std::uint8_t>(b % 255);
    return raw;
}

} // namespace

// ---- shared pieces of the chip steps ----------------------------------------------

platform::Event& BleTester::XtalTrimFinish() {
    return m_stepSettings.xtalTrimFinish ? *m_stepSettings.xtalTrimFinish : m_hOwnXtalTrimFinish;
}

platform::Event& BleTester::RssiFinish() {
    return m_stepSettings.rssiFinish ? *m_stepSettings.rssiFinish : m_hOwnRssiFinish;
}

std::filesystem::path BleTester::ProgramFolder() const {
    return m_stepSettings.programDir.empty() ? platform::ProgramDir() : m_stepSettings.programDir;
}

void BleTester::SetResult(const std::string& key, ResultValue value) {
    if (Context().loger) Context().loger->SetValue(key, std::move(value));
}

std::array<std::uint8_t, 6> BleTester::BroadcastValue() {
    std::lock_guard lock(g_broadcastMutex);
    return g_byBroadcastValue;
}

// ---- crystal trim ---------------------------------------------------------------------

bool BleTester::StartXtalPwm() {
    std::array<std::uint8_t, kXtalBufferSize> buffer{kXtalCommand, 0x00};
    if (Context().link && Context().link->GetXtalTrim(buffer, 2, kRadioRequestMs)) {
        XtalTrimFinish().Set();
        return true;
    }
    LogText(Log::Error, "BleTester::StartXtalPwm", "Start PWM Fail");
    PushError(kErrXtalTrim);
    return false;
}

bool BleTester::XTALTrim() {
    static constexpr const char* kName = "BleTester::XTALTrim";
    LogText(Log::Info, kName, "EnterFunction");
    const BleStepSettings& s = m_stepSettings;
    const std::uint8_t group = static_cast<std::uint8_t>(s.xtalGpio < 16 ? 0 : s.xtalGpio < 32 ? 1 : 2);
    const std::uint8_t pin = static_cast<std::uint8_t>(s.xtalGpio - 16u * group);
    std::string text;

    bool signalled = WaitRunSignal(XtalTrimFinish(), kRefSignalWaitMs);
    if (!signalled) {
        AddDetail(Jig(), Port(), "Wait for PWM Fail");
        LogText(Log::Error, kName, "Wait for PWM Fail!");
        SetResult("WaitforPWM", ResultValue::Pass(false));
    }

    const std::uint32_t low = kNominalSystick - s.xtalLimit;
    const std::uint32_t high = kNominalSystick + s.xtalLimit;
    LogValue(Log::Info, kName, "Systick Cal", 0, LogType::Integer);
    LogValue(Log::Info, kName, "Systick Up", high, LogType::Integer);
    LogValue(Log::Info, kName, "Systick Down", low, LogType::Integer);

    std::uint32_t lastSystick = 0;
    std::uint16_t lastXo = 0;
    std::uint16_t chosen = 0;
    bool measured = false;
    for (int attempt = 0; signalled && attempt < kXtalAttempts && !measured; ++attempt) {
        std::vector<std::uint16_t> samples;
        bool good = true;
        for (unsigned i = 0; i < s.xtalRepeatNum && good; ++i) {
            std::array<std::uint8_t, kXtalBufferSize> buffer{kXtalCommand, 0x00, group, pin};
            Communicate* link = Context().link;
            if (!link || !link->GetXtalTrim(buffer, 4, kRadioRequestMs) || link->ReplyLength() < kXtalSampleReply) {
                good = false;
                break;
            }
            lastXo = static_cast<std::uint16_t>((Le32(&buffer[1]) >> 10) & 0x1FF);
            lastSystick = Le32(&buffer[7]);
            const bool inWindow = lastSystick >= low && lastSystick <= high;
            if (!inWindow && m_bNoXtal) good = false;   // a first trim needs the DUT in the window
            else samples.push_back(lastXo);
        }
        // With no sample there is nothing to trim to; another attempt takes
        // no sample either.
        if (good && samples.empty()) break;
        if (!good) continue;
        if (s.xtalRepeatNum <= 1) {
            chosen = lastXo;
            measured = true;
            break;
        }
        std::sort(samples.begin(), samples.end());
        // Consistent enough to average: the spread stays within the offset.
        if (samples.back() - samples.front() <= s.xtalRepeatOffset) {
            const unsigned sum = std::accumulate(samples.begin(), samples.end(), 0u);
            chosen = static_cast<std::uint16_t>(sum / samples.size());
            measured = true;
        }
    }

    bool result = false;
    if (measured) {
        m_nXtalFreq = static_cast<std::uint32_t>(chosen) << 10;
        const int change = std::abs(static_cast<int>(chosen) - static_cast<int>(m_nXtal));
        if (s.testerFlag || m_bNoXtal || change <= s.maxXoChange) {
            text = fmt::format("{}, {}", "XtalTrim=Pass", lastSystick);
            result = true;
        } else {
            text = fmt::format("{}, {:03x}, {:03x}", "XtalTrim=Fail", chosen, m_nXtal);
            PushError(kErrXtalTrim);
            std::string line = fmt::format("{}:0x{:x}, {}:0x{:x}, {}:0x{:x}, {}:{}, {}:{}", "XtalFreq", m_nXtalFreq,
                                           "XoRegCal", chosen, "EfuseXOReg", m_nXtal, "Sys MaxXoChange",
                                           s.maxXoChange, "XtalFirstTest", m_bNoXtal ? 1 : 0);
            LogText(Log::Error, kName, line.substr(0, 127));
        }
    } else {
        text = fmt::format("{}, {}", "XtalTrim=Fail", lastSystick);
        PushError(kErrXtalTrim);
        chosen = lastXo;
    }

    LogValue(Log::Info, kName, "XtalTrim Result", result, LogType::Bool);
    SetResult("XtalTrim", ResultValue::Pass(result));
    SetResult("XO_Offset", ResultValue::Text(fmt::format("0x{:03x}", chosen)));
    SetResult("Efuse_XO", ResultValue::Text(fmt::format("0x{:03x}", m_nXtal)));
    SetResult("SystickCnt", ResultValue::Decimal(static_cast<std::int32_t>(lastSystick)));
    AddDetail(Jig(), Port(), text);
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}

// ---- RSSI -------------------------------------------------------------------------------

bool BleTester::StartRssiBroadcast() {
    const std::array<std::uint8_t, 6> value = FreshBroadcastValue();
    {
        std::lock_guard lock(g_broadcastMutex);
        g_byBroadcastValue = value;
    }
    std::array<std::uint8_t, 6> buffer = value;
    if (Context().link && Context().link->GetRSSI(buffer, buffer.size(), kRadioRequestMs)) {
        RssiFinish().Set();
        return true;
    }
    LogText(Log::Error, "BleTester::StartRssiBroadcast", "Start Broadcast Fail");
    PushError(kErrRssi);
    return false;
}

bool BleTester::RSSI() {
    static constexpr const char* kName = "BleTester::RSSI";
    LogText(Log::Info, kName, "EnterFunction");
    bool good = true;
    if (!WaitRunSignal(RssiFinish(), kRefSignalWaitMs)) {
        AddDetail(Jig(), Port(), "Wait for Broadcast Signal Fail!");
        LogText(Log::Error, kName, "Wait for Broadcast Signal Fail!");
        SetResult("WaitforBroadcast", ResultValue::Pass(false));
        good = false;
    }

    std::array<std::uint8_t, 6> buffer = BroadcastValue();
    const std::string broadcast = fmt::format("{:02X}-{:02X}-{:02X}-{:02X}-{:02X}-{:02X}", buffer[0], buffer[1],
                                              buffer[2], buffer[3], buffer[4], buffer[5]);
    SetResult("BroadcastValue", ResultValue::Text(broadcast));
    LogString(Log::Info, kName, "Broadcast Value", broadcast);

    std::int8_t received = 0;
    bool replied = false;
    bool result = false;
    std::string text;
    if (good) {
        Communicate* link = Context().link;
        replied = link && link->GetRSSI(buffer, buffer.size(), kRadioRequestMs) && link->ReplyLength() >= 2;
        if (replied) {
            received = static_cast<std::int8_t>(buffer[1]);
            if (received >= m_stepSettings.rssiLimit) {
                m_nRssi = received;
                text = fmt::format("{}, {}", "RSSI=Pass", received);
                result = true;
            } else {
                LogText(Log::Error, kName,
                        fmt::format("{}:{}, {}:{}", "RSSI Cal", received, "RSSI Limit", m_stepSettings.rssiLimit)
                            .substr(0, 99));
            }
        }
    }
    if (!result) {
        if (!good || !replied) LogValue(Log::Error, kName, "Read RSSI", false, LogType::Bool);
        m_nRssi = received;
        text = fmt::format("{}, {}", "RSSI=Fail", received);
        PushError(kErrRssi);
    }

    SetResult("RSSI", ResultValue::Pass(result));
    SetResult("RSSIValue", ResultValue::Decimal(m_nRssi));
    AddDetail(Jig(), Port(), text.substr(0, 127));
    LogValue(Log::Info, kName, "LeaveFunction", result, LogType::Bool);
    return result;
}
