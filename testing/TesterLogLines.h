#pragma once
// The per-port lines that the tester writes to the system log, and the
// masked forms of the two device keys that may appear in them.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// "[J%dP%d] [%s] [%s]\n"
std::string LogTextLine(int jig, int port, std::string_view function, std::string_view text);
// "[J%dP%d] [%s] [%s: %s]\n" (a bool value becomes "True" or "False").
std::string LogStringLine(int jig, int port, std::string_view function, std::string_view name,
                          std::string_view text);
std::string LogBoolLine(int jig, int port, std::string_view function, std::string_view name, bool value);
// "[J%dP%d] [%s] [%s: %d]\n"
std::string LogIntLine(int jig, int port, std::string_view function, std::string_view name,
                       std::int64_t value);
// "[J%dP%d] [%s] [%s] \n%s\n" with the hex dump.
std::string LogHexLine(int jig, int port, std::string_view function, std::string_view name,
                       std::string_view hexDump);

// Every byte as two upper-case hexadecimal digits, separated by one blank.
std::string HexDump(std::span<const std::uint8_t> bytes);
// The same dump with the bytes from secretBegin on masked: of those only the
// first and the last byte stay, the others become "**" (a secret of one or
// two bytes is masked whole).
std::string MaskedHexDump(std::span<const std::uint8_t> bytes, std::size_t secretBegin);

// Names under which a key text or a key slot is logged; lines with these
// names are always masked.
inline constexpr std::string_view kLogNameKeyValue = "Key value";
inline constexpr std::string_view kLogNameKeySlot = "Get key Info";
// Position bytes that lead a port's key slot; the key follows them.
inline constexpr std::size_t kKeySlotPositionBytes = 3;

bool IsSecretLogName(std::string_view name);
