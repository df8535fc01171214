#pragma once
// Timing of bytes on a UART line: each byte takes ten bit times (start bit,
// eight data bits, stop bit) at the line rate.
#include <chrono>
#include <cstddef>
#include <cstdint>

namespace dmwsim {

using Clock = std::chrono::steady_clock;

// The time n bytes need on the line; zero for an unknown rate (0).
Clock::duration LineTime(std::size_t bytes, std::uint32_t rate);

// How many bytes of a run of size bytes, whose first bit left at start, have
// arrived whole by now. An unknown rate delivers the run at once.
std::size_t BytesArrived(Clock::time_point start, std::size_t size, std::uint32_t rate, Clock::time_point now);

} // namespace dmwsim
