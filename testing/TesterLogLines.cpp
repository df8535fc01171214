#include "testing/TesterLogLines.h"

#include <algorithm>

#include <fmt/format.h>

std::string LogTextLine(int jig, int port, std::string_view function, std::string_view text) {
    return fmt::format("[J{}P{}] [{}] [{}]\n", jig, port, function, text);
}

std::string LogStringLine(int jig, int port, std::string_view function, std::string_view name,
                          std::string_view text) {
    return fmt::format("[J{}P{}] [{}] [{}: {}]\n", jig, port, function, name, text);
}

std::string LogBoolLine(int jig, int port, std::string_view function, std::string_view name, bool value) {
    return LogStringLine(jig, port, function, name, value ? "True" : "False");
}

std::string LogIntLine(int jig, int port, std::string_view function, std::string_view name,
                       std::int64_t value) {
    return fmt::format("[J{}P{}] [{}] [{}: {}]\n", jig, port, function, name, value);
}

std::string LogHexLine(int jig, int port, std::string_view function, std::string_view name,
                       std::string_view hexDump) {
    return fmt::format("[J{}P{}] [{}] [{}] \n{}\n", jig, port, function, name, hexDump);
}

namespace {

std::string Dump(std::span<const std::uint8_t> bytes, std::size_t secretBegin) {
    const std::size_t secretLast = bytes.empty() ? 0 : bytes.size() - 1;
    const bool secretShort = bytes.size() - std::min(secretBegin, bytes.size()) <= 2;
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i)
            text += ' ';
        const bool secret = i >= secretBegin;
        const bool shown = !secret || (!secretShort && (i == secretBegin || i == secretLast));
        text += shown ? fmt::format("{:02X}", bytes[i]) : std::string("**");
    }
    return text;
}

} // namespace

std::string HexDump(std::span<const std::uint8_t> bytes) { return Dump(bytes, bytes.size()); }

std::string MaskedHexDump(std::span<const std::uint8_t> bytes, std::size_t secretBegin) {
    return Dump(bytes, secretBegin);
}

bool IsSecretLogName(std::string_view name) { return name == kLogNameKeyValue || name == kLogNameKeySlot; }
