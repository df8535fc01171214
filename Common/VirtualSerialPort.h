#pragma once
// One serial port of a board link, and the list of the ports that belong to
// the programmer board's USB serial bridge.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Common/PortInfo.h"
#include "Common/PortIo.h"
#include "platform/SerialPort.h"

class VirtualSerialPort : public IPortIo {
public:
    static constexpr int kWriteTimeoutMs = 2000;
    // The board's USB serial bridge.
    static constexpr std::uint16_t kBridgeVendorId = 0x10C4;
    static constexpr std::uint16_t kBridgeProductId = 0xEA60;

    VirtualSerialPort() = default;
    ~VirtualSerialPort() override;
    VirtualSerialPort(const VirtualSerialPort&) = delete;
    VirtualSerialPort& operator=(const VirtualSerialPort&) = delete;

    // name is a tty name under the device root's dev folder (ttyUSB0) or an
    // absolute device path. An empty or refused name fails and changes
    // nothing; otherwise an open port is closed first, and a failed open
    // leaves the object closed.
    bool Open(const std::string& name, const SerialParams& params) override;
    bool SetParams(const SerialParams& params) override;
    bool Write(const std::uint8_t* data, std::size_t length, std::size_t* written) override;
    int Read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) override;
    void Interrupt() override;
    void Purge() override;
    bool SetRts(bool on) override;
    void Close() override;
    bool IsOpen() const override;
    void SetEnabled(bool enabled) override;
    bool IsEnabled() const override;
    const std::string& Name() const override { return name_; }

    // Appends one record per port of the board's bridge under the device
    // root (or root), in USB-path order; returns the count appended, or -1
    // when the system's list of terminals cannot be read.
    static int EnumPorts(std::vector<stPortInfo>& out);
    static int EnumPorts(std::vector<stPortInfo>& out, const std::filesystem::path& root);
    // Appends the port names of the board's bridge.
    static void ListUsbComNames(std::vector<std::string>& out);
    static void ListUsbComNames(std::vector<std::string>& out, const std::filesystem::path& root);
    // The device node of a port name; empty for a name that is refused: a
    // relative name must be one plain file name, never "." or "..".
    static std::filesystem::path DevicePathOf(const std::string& name, const std::filesystem::path& root);

private:
    platform::SerialPort port_;
    std::string name_;
    // Doubles as the link's port-enabled switch; set by other threads.
    std::atomic<bool> enabled_{false};
};
