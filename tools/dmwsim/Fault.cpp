/*
 * Translates between fault kinds and their command words with one table searched in both
 * directions, so a name printed for a listed kind parses back to that kind.
 */
#include "tools/dmwsim/Fault.h"

#include <array>
#include <utility>

namespace dmwsim {

namespace {

// The size must equal the number of rows: a spare row would hold None with an empty name, and an
// empty word would then parse as a fault kind.
constexpr std::array<std::pair<FaultKind, std::string_view>, 11> kNames{{
    {FaultKind::None, "none"},
    {FaultKind::Silence, "silence"},
    {FaultKind::WrongStatus, "status"},
    {FaultKind::BadChecksum, "checksum"},
    {FaultKind::Delay, "delay"},
    {FaultKind::AnswerOnKth, "kth"},
    {FaultKind::Split, "split"},
    {FaultKind::Noise, "noise"},
    {FaultKind::Unplug, "unplug"},
    {FaultKind::WrongCommand, "command"},
    {FaultKind::Short, "short"},
}};

} // namespace

std::string_view FaultKindName(FaultKind kind) {
    for (const auto& [k, name] : kNames)
        if (k == kind) return name;
    return "none";
}

std::optional<FaultKind> ParseFaultKind(std::string_view name) {
    for (const auto& [k, n] : kNames)
        if (n == name) return k;
    return std::nullopt;
}

} // namespace dmwsim
