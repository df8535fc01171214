// Checksums and typed byte values of the general helpers.
#include <algorithm>
#include <array>
#include <vector>

#include "Common/GlobalFun.h"
#include "Common/TextUtil.h"

namespace {

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t crc = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80000000u) ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
        table[i] = crc;
    }
    return table;
}

constexpr auto kCrcTable = MakeCrcTable();

std::uint32_t CrcFeed(std::uint32_t crc, std::uint8_t byte) {
    return (crc << 8) ^ kCrcTable[((crc >> 24) ^ byte) & 0xFFu];
}

// Largest value that fits n bytes (1 <= n <= 4).
std::uint64_t FieldMax(int n) { return (std::uint64_t{1} << (8 * n)) - 1; }

// Digit walks in 64 bits that stop growing once past any 4-byte field, so a
// long text cannot wrap back into range.
std::uint64_t SaturatedDigits(std::string_view text, bool hex) {
    constexpr std::uint64_t kCap = std::uint64_t{1} << 40;
    std::uint64_t value = 0;
    for (char c : text) {
        int digit = hex ? HexDigitValue(c) : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (digit >= 0 && value < kCap)
            value = value * (hex ? 16u : 10u) + static_cast<std::uint64_t>(digit);
    }
    return value;
}

bool StoreNumber(std::uint64_t value, int n, std::span<std::uint8_t> out) {
    if (n < 1 || n > 4 || value > FieldMax(n))
        return false;
    UIntToBytesLE(static_cast<std::uint32_t>(value), out, n);
    return true;
}

// A longer text gives its first n characters (stored NVDS files hold such
// values); a shorter one cannot fill the field.
bool StoreAscii(int n, std::span<std::uint8_t> out, std::string_view value) {
    if (n < 1 || n > 255 || value.size() < static_cast<std::size_t>(n))
        return false;
    for (int i = 0; i < n; ++i)
        out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value[static_cast<std::size_t>(i)]);
    return true;
}

bool StoreDec(int n, std::span<std::uint8_t> out, std::string_view value) {
    std::uint64_t magnitude = SaturatedDigits(value, false);
    if (value.find('-') == std::string_view::npos)
        return StoreNumber(magnitude, n, out);
    // The most negative number of the field is -2^(8n-1).
    if (n < 1 || n > 4 || magnitude > (std::uint64_t{1} << (8 * n - 1)))
        return false;
    return StoreNumber((~magnitude + 1) & FieldMax(n), n, out);
}

bool StoreStream(int n, std::span<std::uint8_t> out, std::string_view value) {
    // Collect first so that a refused value leaves the buffer untouched.
    std::vector<std::pair<std::size_t, std::uint8_t>> bytes;
    std::size_t digits = 0;
    for (std::size_t pos = 0; pos < value.size(); pos += 2) {
        if (value[pos] == ':' && ++pos >= value.size())
            break;
        std::string_view pair = value.substr(pos, 2);
        digits += static_cast<std::size_t>(std::count_if(pair.begin(), pair.end(), [](char c) { return c != ':'; }));
        bytes.emplace_back(pos / 2, static_cast<std::uint8_t>(HexStrToUInt(pair)));
    }
    if (n < 1 || digits > 2 * static_cast<std::size_t>(n))
        return false;
    for (const auto& [index, byte] : bytes) {
        if (index >= static_cast<std::size_t>(n))
            return false;
    }
    for (const auto& [index, byte] : bytes)
        out[index] = byte;
    return true;
}

bool StoreAddress(int n, std::span<std::uint8_t> out, std::string_view value) {
    std::vector<std::string> parts;
    if (n < 1 || SplitString(value, ":", parts) != n)
        return false;
    std::vector<std::uint8_t> bytes;
    for (const auto& part : parts) {
        std::uint64_t byte = SaturatedDigits(part, true);
        if (byte > 0xFF)
            return false;
        bytes.push_back(static_cast<std::uint8_t>(byte));
    }
    for (std::size_t i = 0; i < bytes.size(); ++i)
        out[bytes.size() - 1 - i] = bytes[i];
    return true;
}

} // namespace

std::uint32_t ByteSum(std::span<const std::uint8_t> data, std::ptrdiff_t offset, std::ptrdiff_t count) {
    if (offset < 0 || count <= 0 || static_cast<std::size_t>(offset) >= data.size())
        return 0;
    auto range = data.subspan(static_cast<std::size_t>(offset));
    range = range.first(std::min(range.size(), static_cast<std::size_t>(count)));
    std::uint32_t sum = 0;
    for (auto byte : range)
        sum += byte;
    return sum;
}

std::uint32_t CalcCrc32(std::span<const std::uint8_t> data, std::size_t count) {
    count = std::min(count, data.size());
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i + 1 < count; i += 2) {
        crc = CrcFeed(crc, data[i + 1]);
        crc = CrcFeed(crc, data[i]);
    }
    return crc;
}

void UIntToBytesLE(std::uint32_t value, std::span<std::uint8_t> out, int n) {
    std::size_t count = std::min<std::size_t>({n < 0 ? 0u : static_cast<std::size_t>(n), 4u, out.size()});
    for (std::size_t i = 0; i < count; ++i)
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool TypedTextToBytes(int n, std::span<std::uint8_t> out, std::string_view type, std::string_view value) {
    if (n < 1 || static_cast<std::size_t>(n) > out.size())
        return false;
    if (type == "ascii")
        return StoreAscii(n, out, value);
    if (type == "stream")
        return StoreStream(n, out, value);
    if (type == "dec")
        return StoreDec(n, out, value);
    if (type == "hex")
        return StoreNumber(SaturatedDigits(value, true), n, out);
    if (type == "address")
        return StoreAddress(n, out, value);
    return false;
}
