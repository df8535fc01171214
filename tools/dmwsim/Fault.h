#pragma once
// Faults the simulator injects into its answers to one command.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace dmwsim {

enum class FaultKind {
    None,
    Silence,       // no answer
    WrongStatus,   // status byte replaced by arg (default 0)
    BadChecksum,   // checksum with bits the true sum lacks
    Delay,         // answer after arg ms
    AnswerOnKth,   // only the arg-th send of a request is answered
    Split,         // answer in arg chunks (default 2), pauseMs apart
    Noise,         // arg noise bytes (default 5) before the magic
    Unplug,        // the board disappears instead of answering
    WrongCommand,  // the answer framed with command arg (default: the code with bit 0 flipped)
    Short,         // the answer's payload cut to arg bytes (default 1: the status alone)
};

struct Fault {
    FaultKind kind = FaultKind::None;
    int arg = -1;              // -1: the kind's default
    int pauseMs = 20;          // between split chunks
    int times = -1;            // requests it applies to; -1: until cleared
    int spare = 0;             // the command's first requests it lets pass

    int ArgOr(int fallback) const { return arg < 0 ? fallback : arg; }
};

std::string_view FaultKindName(FaultKind kind);
// Accepts the names FaultKindName gives ("silence", "status", "checksum",
// "delay", "kth", "split", "noise", "unplug", "command", "short", "none").
std::optional<FaultKind> ParseFaultKind(std::string_view name);

} // namespace dmwsim
