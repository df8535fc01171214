#pragma once
// The record of one serial port found by a scan.
#include <cstdint>
#include <string>

struct stPortInfo {
    std::string strDevicePath;   // device node, e.g. <root>/dev/ttyUSB0
    std::string strComName;      // port name, e.g. ttyUSB0: the sort and match key
    std::string strLocation;     // stable physical position (USB path), e.g. 1-1.2:1.0
    std::string strDescription;  // free text
    std::uint16_t nJig = 0;
    std::uint16_t nPort = 0;
};

// "Less" by port name, ordinal comparison.
inline bool ComparePortName(const stPortInfo& a, const stPortInfo& b) { return a.strComName < b.strComName; }

inline std::uint32_t DeviceKey(std::uint16_t jig, std::uint16_t port) {
    return (static_cast<std::uint32_t>(jig) << 16) | port;
}
