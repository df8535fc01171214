#pragma once
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Free bytes of the file system that holds the path (statvfs on the nearest
// existing folder of it) that this process may use: blocks reserved for the
// super-user are not counted. 0 when it cannot be queried.
std::uint64_t FreeDiskBytes(const std::filesystem::path& path);

// Hardware addresses of the wired network interfaces (those with a device
// link under sys/class/net, Ethernet type, not wireless), in interface-name
// order, as twelve upper-case hexadecimal digits; all-zero addresses are
// left out. sysRoot is for tests.
std::vector<std::string> EthernetAddresses(const std::filesystem::path& sysRoot = "/");

// Cryptographically strong random bytes; false when none could be had.
bool RandomBytes(void* out, std::size_t count);

// The computer's DNS domain name: what follows the first dot of the host's
// fully qualified name, else the NIS domain name when one is set; empty when
// it has none or cannot be read. May wait for the resolver.
std::string DnsDomainName();

// Debug trace channel: written to standard error only when the environment
// variable ZENTA_DEBUG_TRACE is set. Carries no behaviour.
void DebugTrace(std::string_view text);

} // namespace platform
