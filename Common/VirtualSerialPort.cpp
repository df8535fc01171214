#include "Common/VirtualSerialPort.h"

#include "platform/Paths.h"
#include "platform/System.h"

namespace {

void TraceOpenFailure(const platform::SerialPort& port, const std::string& path)
{
    if (port.LastError() == platform::SerialError::kSettingsRejected)
        platform::DebugTrace("\n@@@@@ Open Device fail\n");
    else
        platform::DebugTrace("\n@@@@@ Open Device Fail, " + path + "\n");
    platform::DebugTrace(port.LastErrorText() + "\n");
}

} // namespace

VirtualSerialPort::~VirtualSerialPort() { Close(); }

std::filesystem::path VirtualSerialPort::DevicePathOf(const std::string& name, const std::filesystem::path& root)
{
    if (name.empty() || name.find('\0') != std::string::npos) return {};
    if (name.front() == '/') return name;
    if (name.find('/') != std::string::npos || name == "." || name == "..") return {};
    return root / "dev" / name;
}

bool VirtualSerialPort::Open(const std::string& name, const SerialParams& params)
{
    const std::filesystem::path path = DevicePathOf(name, platform::DeviceRoot());
    if (path.empty()) return false;
    Close();
    if (!port_.Open(path.string(), params)) {
        TraceOpenFailure(port_, path.string());
        return false;
    }
    name_ = name;
    enabled_ = true;
    platform::DebugTrace("\n@@@@@ Open Device Success, " + path.string() + "\n");
    return true;
}

bool VirtualSerialPort::SetParams(const SerialParams& params)
{
    if (!port_.IsOpen()) return false;
    return port_.Apply(params);
}

bool VirtualSerialPort::Write(const std::uint8_t* data, std::size_t length, std::size_t* written)
{
    if (!enabled_ || !port_.IsOpen()) {
        if (written != nullptr) *written = 0;
        return false;
    }
    return port_.Write(data, length, written, kWriteTimeoutMs);
}

int VirtualSerialPort::Read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs)
{
    return port_.Read(buffer, capacity, timeoutMs);
}

void VirtualSerialPort::Interrupt() { port_.Interrupt(); }

void VirtualSerialPort::Purge() { port_.Purge(); }

bool VirtualSerialPort::SetRts(bool on) { return port_.SetRts(on); }

void VirtualSerialPort::Close()
{
    port_.Close();
    enabled_ = false;
}

bool VirtualSerialPort::IsOpen() const { return port_.IsOpen(); }

void VirtualSerialPort::SetEnabled(bool enabled) { enabled_ = enabled; }

bool VirtualSerialPort::IsEnabled() const { return enabled_; }

int VirtualSerialPort::EnumPorts(std::vector<stPortInfo>& out) { return EnumPorts(out, platform::DeviceRoot()); }

int VirtualSerialPort::EnumPorts(std::vector<stPortInfo>& out, const std::filesystem::path& root)
{
    std::vector<platform::UsbSerialPortInfo> found;
    const int count = platform::EnumerateUsbSerialPorts(kBridgeVendorId, kBridgeProductId, found, root);
    if (count < 0) return -1;
    for (auto& port : found) {
        stPortInfo info;
        info.strDevicePath = std::move(port.devicePath);
        info.strComName = std::move(port.name);
        info.strLocation = std::move(port.usbPath);
        out.push_back(std::move(info));
    }
    return count;
}

void VirtualSerialPort::ListUsbComNames(std::vector<std::string>& out)
{
    ListUsbComNames(out, platform::DeviceRoot());
}

void VirtualSerialPort::ListUsbComNames(std::vector<std::string>& out, const std::filesystem::path& root)
{
    std::vector<stPortInfo> ports;
    EnumPorts(ports, root);
    for (auto& port : ports) out.push_back(std::move(port.strComName));
}
