/*
 * Converts between byte counts and time on a serial line in integer nanoseconds. LineTime rounds
 * up and BytesArrived rounds down, so partial bytes are not counted.
 */
#include "tools/dmwsim/LineTiming.h"

#include <algorithm>

namespace dmwsim {

namespace {

constexpr std::uint64_t kBitsPerByte = 10;
constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;

} // namespace

Clock::duration LineTime(std::size_t bytes, std::uint32_t rate) {
    if (rate == 0) return Clock::duration::zero();
    // Rounded up, so a byte is never readable before its stop bit is over.
    const std::uint64_t bits = static_cast<std::uint64_t>(bytes) * kBitsPerByte;
    // Adding rate - 1 rounds the division up: one byte at 115200 is 10 bits, or 86805.6 ns, and
    // gives 86806.
    const std::uint64_t nanos = (bits * kNanosPerSecond + rate - 1) / rate;
    return std::chrono::duration_cast<Clock::duration>(std::chrono::nanoseconds(nanos));
}

std::size_t BytesArrived(Clock::time_point start, std::size_t size, std::uint32_t rate, Clock::time_point now) {
    if (now < start) return 0;
    if (rate == 0 || now - start >= LineTime(size, rate)) return size;
    const auto nanos = static_cast<std::uint64_t>(std::chrono::nanoseconds(now - start).count());
    // At 115200, 100000 ns make 1.152 bytes, so 1 has arrived.
    const std::uint64_t bytes = nanos * rate / (kBitsPerByte * kNanosPerSecond);
    return static_cast<std::size_t>(std::min<std::uint64_t>(bytes, size));
}

} // namespace dmwsim
