#pragma once
// A configured station (engine linked in, real testers, simulated boards)
// with a run held in one of the waits of the radio steps: the reference
// unit's board keeps silent on the crystal-trim (or RSSI) command, so its
// signal never comes and DUT 0 waits for it. The tests of removals and host
// board jobs in the middle of a run and the removal benchmark share it.
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "tests/engine/station/ConfiguredEngine.h"
#include "tools/dmwsim/BoardModel.h"

namespace station {

// Which radio step of DUT 0 waits.
enum class HeldWait { kXtalTrim, kRssi };

inline const char* HeldWaitName(HeldWait wait) { return wait == HeldWait::kXtalTrim ? "XtalTrim" : "Rssi"; }
inline void PrintTo(HeldWait wait, std::ostream* os) { *os << HeldWaitName(wait); }

class MidRunStation : public ConfiguredStation {
protected:
    // Board 0 the reference unit, boards 1 and 2 DUTs 0 and 1, board 3 left
    // unplugged for a test to plug in later.
    void StartStation(HeldWait wait) {
        WriteProject();
        StartBoards(4);
        ASSERT_TRUE(boards_->Unplug(3));
        const std::uint16_t silent = wait == HeldWait::kXtalTrim ? dmwsim::cmd::kXtalTrim : dmwsim::cmd::kRssi;
        boards_->Board(0)->SetFault(silent, dmwsim::Fault{dmwsim::FaultKind::Silence});
        StartEngine(3);
    }

    // Starts a run on DUT 0 alone and returns once it waits in the step: the
    // last detail line before the wait has been shown (the station's name
    // before the crystal trim, the trim's result before the RSSI step).
    void HoldDut0InWait(HeldWait wait) {
        ASSERT_EQ(api_.SetValue("StartTest", "1"), KVX_OK);
        const auto before = [wait](const std::string& line) {
            return wait == HeldWait::kXtalTrim ? line == "MT" : line.rfind("XtalTrim=", 0) == 0;
        };
        const auto deadline = std::chrono::steady_clock::now() + 60s;
        for (;;) {
            const auto lines = Panel::Get().Texts("AppendDetails", Key(0, 0));
            if (std::any_of(lines.begin(), lines.end(), before)) break;
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "DUT 0 never reached the wait:\n" << Details(0);
            std::this_thread::sleep_for(2ms);
        }
        // The wait begins right after the line; give the sequence a moment
        // to enter it.
        std::this_thread::sleep_for(50ms);
    }

    std::string LastError() {
        char buffer[1024] = {};
        int length = sizeof buffer;
        return KVX_GetValue("LastError", buffer, &length) == KVX_OK ? buffer : "(refused)";
    }
    std::string Value(const char* name) {
        char buffer[1024] = {};
        int length = sizeof buffer;
        return KVX_GetValue(name, buffer, &length) == KVX_OK ? buffer : "(refused)";
    }
};

} // namespace station
