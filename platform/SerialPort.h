#pragma once
// A serial port over termios in raw mode.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace platform {

struct SerialSettings {
    std::uint32_t baudRate = 115200;
    std::uint8_t byteSize = 8;   // 5..8
    std::uint8_t parity = 0;     // 0 none, 1 odd, 2 even
    std::uint8_t stopBits = 0;   // 0 one, 2 two
};

// Puts an open terminal into raw mode with the settings (any rate through
// termios2/BOTHER) and reads them back. False, with the reason in error,
// when the settings are out of range, refused, or read back otherwise.
bool ApplyLineSettings(int fd, const SerialSettings& settings, std::string& error);
// The line settings of an open terminal as the driver holds them. On the
// master side of a pseudo-terminal these are the slave's settings.
bool ReadLineSettings(int fd, SerialSettings& out);

// Why the last Open or Apply failed.
enum class SerialError { kNone, kOpenFailed, kInUse, kSettingsRejected };

class SerialPort {
public:
    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // Opens the device node for exclusive use (flock + TIOCEXCL), raw mode,
    // applies the settings and purges both queues. False when the node cannot
    // be opened, is in use, or the settings cannot be applied (closed then).
    bool Open(const std::string& devicePath, const SerialSettings& settings);
    // Purges both queues and applies new line settings to the open port (any
    // rate, e.g. 28800, via termios2/BOTHER). False when closed or refused;
    // the port stays open either way.
    bool Apply(const SerialSettings& settings);
    void Purge();
    // Writes all bytes within timeoutMs; on time-out the output queue is
    // flushed and false returned. written receives the bytes accepted.
    bool Write(const std::uint8_t* data, std::size_t length, std::size_t* written, int timeoutMs);
    // Waits up to timeoutMs (-1: for ever) for input and reads at most
    // capacity bytes. Returns the count read (> 0), 0 on time-out,
    // kReadInterrupted after Interrupt(), kReadError when the port failed or
    // was closed (e.g. the device was unplugged).
    static constexpr int kReadInterrupted = -2;
    static constexpr int kReadError = -1;
    int Read(std::uint8_t* buffer, std::size_t capacity, int timeoutMs);
    // Wakes a blocked Read at once (and the next Read too, once).
    void Interrupt();
    void Close();
    bool IsOpen() const;
    // Drives the RTS modem line (on: asserted). False when closed or when the
    // device has no modem lines (a pseudo-terminal, for one).
    bool SetRts(bool on);
    int Handle() const;          // file descriptor, -1 when closed
    const std::string& Path() const { return path_; }
    // Cause of the last failed Open or Apply (owner's thread only).
    SerialError LastError() const { return error_; }
    const std::string& LastErrorText() const { return errorText_; }

private:
    bool Fail(SerialError error, std::string text);

    // Read and Write run on other threads than Open and Close; the owner
    // closes only after its reader has stopped, the atomics keep the
    // descriptors' hand-over well defined.
    std::atomic<int> fd_{-1};
    std::atomic<int> wakeFd_{-1}; // eventfd that interrupts Read
    std::mutex writeMutex_;       // one writer at a time keeps frames whole
    std::string path_;
    SerialError error_ = SerialError::kNone;
    std::string errorText_;
};

// One port of a USB serial bridge found by the enumeration.
struct UsbSerialPortInfo {
    std::string name;            // tty name, e.g. ttyUSB0
    std::string devicePath;      // <root>/dev/<name>
    std::string usbPath;         // stable physical position, e.g. 1-1.2:1.0
};

// Walks <root>/sys/class/tty/*/device up to the USB device whose idVendor and
// idProduct match (hexadecimal, case ignored). Appends the matches sorted by
// usbPath and returns their count, or -1 when <root>/sys/class/tty cannot be
// read.
int EnumerateUsbSerialPorts(std::uint16_t vendorId, std::uint16_t productId,
                            std::vector<UsbSerialPortInfo>& out,
                            const std::filesystem::path& root);

// The entry names of <root>/sys/class/tty, sorted; false when the folder
// cannot be read. One directory read, where the walk above reads several
// files a port: a caller that polls compares it to see whether the
// terminals changed at all.
bool ListTtyClassNames(std::vector<std::string>& out, const std::filesystem::path& root);

} // namespace platform
