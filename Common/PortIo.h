#pragma once
// The byte port under a board link: a real serial port (VirtualSerialPort) or
// the simulator's in-process transport in tests.
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/SerialPort.h"

// Line settings of a board link: 8 data bits, no parity, one stop bit.
using SerialParams = platform::SerialSettings;

class IPortIo {
public:
    virtual ~IPortIo() = default;
    virtual bool Open(const std::string& name, const SerialParams& params) = 0;
    virtual bool SetParams(const SerialParams& params) = 0;
    // Bounded write (2000 ms); false when closed, disabled or not done in time.
    virtual bool Write(const std::uint8_t* data, std::size_t length, std::size_t* written) = 0;
    // Waits up to timeoutMs for input: count read (> 0), 0 on time-out,
    // -2 interrupted, -1 port failed or gone.
    virtual int Read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs) = 0;
    virtual void Interrupt() = 0;        // wakes a blocked Read at once
    virtual void Purge() = 0;
    // Drives the RTS line; false when the port has none or is closed.
    virtual bool SetRts(bool /*on*/) { return false; }
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // The open flag doubles as the link's port-enabled switch: while it is
    // off writes are refused and the read loop idles.
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() const = 0;
    virtual const std::string& Name() const = 0;
};
