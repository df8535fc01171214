/*
 * Asks the operating system for free disk space, wired network addresses, random bytes and the DNS
 * domain, and writes debug traces to standard error. The functions keep no state between calls,
 * and the queries report failure as zero, empty or false, without a reason. FreeDiskBytes first
 * climbs to a path that exists, since its argument may not have been created yet.
 * EthernetAddresses filters the sysfs interfaces before it parses an address. DnsDomainName tries
 * the resolver first and turns to the NIS name only when that yields no domain.
 */
#include "platform/System.h"
#include "platform/HexDigit.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <system_error>

#include <netdb.h>
#include <sys/socket.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <openssl/rand.h>

namespace platform {
namespace {

namespace fs = std::filesystem;

fs::path NearestExistingFolder(const fs::path& path)
{
    std::error_code ec;
    fs::path current = fs::absolute(path.empty() ? fs::path(".") : path, ec);
    if (ec)
        return {};
    // Normalised first, so that parent_path climbs real folders: "/a/b/../c" becomes "/a/c". With
    // only "/a" present the loop then stops at "/a".
    current = current.lexically_normal();
    while (!fs::exists(current, ec)) {
        // At the root there is no parent left to try; without this test the loop would not end.
        if (!current.has_relative_path())
            return {};
        current = current.parent_path();
    }
    return current;
}

// The first line of a small sysfs attribute, without its line end. Attributes
// are a few bytes long; more is not read.
std::string ReadAttribute(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return {};
    char buffer[64] = {};
    in.read(buffer, sizeof buffer - 1);
    // A file shorter than the buffer sets the stream's fail bit, so gcount, not the stream state,
    // tells how much was read.
    std::string text(buffer, static_cast<std::size_t>(in.gcount()));
    text = text.substr(0, text.find_first_of("\r\n"));
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.pop_back();
    return text;
}

// "aa:bb:cc:dd:ee:ff" -> "AABBCCDDEEFF"; empty for anything else.
std::string CompactMac(const std::string& text)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    if (text.size() != 17)
        return {};
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 3) {
        const int high = platform::HexDigitValue(text[i]);
        const int low = platform::HexDigitValue(text[i + 1]);
        // The last pair starts at index 15 and has no separator after it, hence the bounds test
        // before the colon is checked.
        if (high < 0 || low < 0 || (i + 2 < text.size() && text[i + 2] != ':'))
            return {};
        out += kDigits[high];
        out += kDigits[low];
    }
    return out;
}

bool Exists(const fs::path& path)
{
    std::error_code ec;
    // Looks at the entry itself without following it, so a dangling link still counts. An error
    // other than "not found" counts as existing too.
    return fs::symlink_status(path, ec).type() != fs::file_type::not_found;
}

// Interfaces without a device link are virtual (loopback, bridges, tunnels,
// bonds). Wireless adapters also report type 1 (ARPHRD_ETHER) but are not
// wired Ethernet; they are known by their wireless attributes.
bool IsWiredInterface(const fs::path& dir)
{
    if (!Exists(dir / "device") || Exists(dir / "wireless") || Exists(dir / "phy80211"))
        return false;
    return ReadAttribute(dir / "type") == "1";
}

std::string FullyQualifiedHostName()
{
    char host[HOST_NAME_MAX + 1] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        return {};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* result = nullptr;
    // The plain host name stays the answer when the resolver fails or gives no canonical name.
    std::string name = host;
    if (getaddrinfo(host, nullptr, &hints, &result) == 0) {
        if (result && result->ai_canonname)
            name = result->ai_canonname;
        freeaddrinfo(result);
    }
    return name;
}

std::string DomainPart(std::string name)
{
    // "pc.lab.test." gives "lab.test", and "pc" gives an empty string.
    while (!name.empty() && name.back() == '.')
        name.pop_back();
    const auto dot = name.find('.');
    return dot == std::string::npos ? std::string() : name.substr(dot + 1);
}

std::string NisDomainName()
{
    char domain[256] = {};
    if (getdomainname(domain, sizeof domain - 1) != 0)
        return {};
    std::string name = domain;
    // Linux reports "(none)" when no NIS domain has been set.
    return name == "(none)" ? std::string() : name;
}

} // namespace

std::uint64_t FreeDiskBytes(const std::filesystem::path& path)
{
    const fs::path folder = NearestExistingFolder(path);
    struct statvfs info{};
    if (folder.empty() || statvfs(folder.c_str(), &info) != 0)
        return 0;
    // f_bavail, not f_bfree: the blocks kept for the super-user are not
    // usable by this program, and the caller asks whether its own files fit.
    const std::uint64_t unit = info.f_frsize ? info.f_frsize : info.f_bsize;
    return static_cast<std::uint64_t>(info.f_bavail) * unit;
}

std::vector<std::string> EthernetAddresses(const std::filesystem::path& sysRoot)
{
    std::vector<std::string> names;
    std::error_code ec;
    const fs::path netDir = sysRoot / "sys/class/net";
    // An unreadable folder gives no names; an error part-way ends the walk but keeps the names
    // already found.
    for (fs::directory_iterator it(netDir, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // Directory order is unspecified. The sort is by text, so "eth10" comes before "eth2".
    std::sort(names.begin(), names.end());

    std::vector<std::string> addresses;
    for (const std::string& name : names) {
        const fs::path dir = netDir / name;
        if (!IsWiredInterface(dir))
            continue;
        const std::string mac = CompactMac(ReadAttribute(dir / "address"));
        if (!mac.empty() && mac != "000000000000")
            addresses.push_back(mac);
    }
    return addresses;
}

bool RandomBytes(void* out, std::size_t count)
{
    auto* bytes = static_cast<unsigned char*>(out);
    while (count > 0) {
        // RAND_bytes takes an int length, so larger requests go in pieces. A failure may leave
        // earlier pieces already filled in.
        const int chunk = static_cast<int>(std::min<std::size_t>(count, INT_MAX));
        if (RAND_bytes(bytes, chunk) != 1)
            return false;
        bytes += chunk;
        count -= static_cast<std::size_t>(chunk);
    }
    return true;
}

std::string DnsDomainName()
{
    std::string domain = DomainPart(FullyQualifiedHostName());
    return domain.empty() ? NisDomainName() : domain;
}

void DebugTrace(std::string_view text)
{
    // The variable's presence counts, even with an empty value.
    if (!std::getenv("ZENTA_DEBUG_TRACE") || text.empty())
        return;
    // One write per trace, so lines of different threads do not interleave.
    const char* data = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        // A write may accept only part of the text; the loop sends the remainder, and a failed
        // write drops it.
        const ssize_t written = ::write(STDERR_FILENO, data, left);
        if (written <= 0)
            return;
        data += written;
        left -= static_cast<std::size_t>(written);
    }
}

} // namespace platform
