#include "platform/SerialPort.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <optional>
#include <system_error>
#include <tuple>

namespace platform {
namespace {

namespace fs = std::filesystem;

// sysfs id files hold four hex digits and a line end; anything much longer
// is not an id.
constexpr std::size_t kIdFileLimit = 32;

std::string_view Trim(std::string_view text)
{
    constexpr std::string_view kBlank = " \t\r\n";
    const auto first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(kBlank);
    return text.substr(first, last - first + 1);
}

std::optional<std::uint16_t> ReadHexId(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    char raw[kIdFileLimit] = {};
    in.read(raw, sizeof raw);
    const std::string_view text = Trim(std::string_view(raw, static_cast<std::size_t>(in.gcount())));
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value > 0xFFFF) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

bool IsFile(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool HasUsbIds(const fs::path& dir) { return IsFile(dir / "idVendor") && IsFile(dir / "idProduct"); }

bool IdsMatch(const fs::path& dir, std::uint16_t vendorId, std::uint16_t productId)
{
    return ReadHexId(dir / "idVendor") == vendorId && ReadHexId(dir / "idProduct") == productId;
}

// True when dir lies strictly below base (both canonical).
bool IsBelow(const fs::path& dir, const fs::path& base)
{
    const auto [baseEnd, dirAt] = std::mismatch(base.begin(), base.end(), dir.begin(), dir.end());
    return baseEnd == base.end() && dirAt != dir.end();
}

// Walks from the tty's device folder up to the first folder that carries
// USB ids. Returns the name of the folder just below it on the walk (the
// interface), or the USB device's own name when the tty hangs on it; none
// when the ids differ or no USB device is found below sysRoot.
std::optional<std::string> FindUsbPath(const fs::path& device, const fs::path& sysRoot, std::uint16_t vendorId,
                                       std::uint16_t productId)
{
    fs::path below;
    for (fs::path dir = device; IsBelow(dir, sysRoot); below = dir, dir = dir.parent_path()) {
        if (!HasUsbIds(dir)) continue;
        if (!IdsMatch(dir, vendorId, productId)) return std::nullopt;
        return (below.empty() ? dir : below).filename().string();
    }
    return std::nullopt;
}

std::optional<UsbSerialPortInfo> Inspect(const fs::directory_entry& entry, const fs::path& sysRoot,
                                         const fs::path& root, std::uint16_t vendorId, std::uint16_t productId)
{
    std::error_code ec;
    const fs::path device = fs::canonical(entry.path() / "device", ec);
    if (ec) return std::nullopt;
    auto usbPath = FindUsbPath(device, sysRoot, vendorId, productId);
    if (!usbPath) return std::nullopt;
    UsbSerialPortInfo info;
    info.name = entry.path().filename().string();
    info.devicePath = (root / "dev" / info.name).string();
    info.usbPath = std::move(*usbPath);
    return info;
}

} // namespace

int EnumerateUsbSerialPorts(std::uint16_t vendorId, std::uint16_t productId, std::vector<UsbSerialPortInfo>& out,
                            const fs::path& root)
{
    std::error_code ec;
    const fs::path sysRoot = fs::canonical(root / "sys", ec);
    if (ec) return -1;
    fs::directory_iterator it(sysRoot / "class" / "tty", ec);
    if (ec) return -1;
    std::vector<UsbSerialPortInfo> found;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (auto info = Inspect(*it, sysRoot, root, vendorId, productId)) found.push_back(std::move(*info));
    }
    std::sort(found.begin(), found.end(), [](const UsbSerialPortInfo& a, const UsbSerialPortInfo& b) {
        return std::tie(a.usbPath, a.name) < std::tie(b.usbPath, b.name);
    });
    out.insert(out.end(), found.begin(), found.end());
    return static_cast<int>(found.size());
}

bool ListTtyClassNames(std::vector<std::string>& out, const fs::path& root)
{
    out.clear();
    std::error_code ec;
    fs::directory_iterator it(root / "sys" / "class" / "tty", ec);
    if (ec) return false;
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) out.push_back(it->path().filename().string());
    if (ec) {
        out.clear();
        return false;
    }
    std::sort(out.begin(), out.end());
    return true;
}

} // namespace platform
