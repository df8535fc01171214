#pragma once
// Per-device data the host hands the engine (QR codes scanned at the
// station, MAC addresses and keys to be written) and the per-device answers
// the host asks for (MAC and key information read from the devices, COM
// names, a port's status, a board self-test).
//
// Host texts are lists of parts; each part starts with a three-character
// index: the jig digit (1-based) and the two-digit DUT number (01 to 18),
// then its payload: 17 characters of QR code, 12 hexadecimal digits of MAC
// address or 32 hexadecimal digits of key.
//
// Threads: the host's thread writes the host tables, the testers read them
// and write the information tables; every table is guarded by its own lock.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct stApp;
class CApp;

class HostDeviceData {
public:
    static constexpr int kDuts = 18;                 // one slot for every port of the jig
    static constexpr std::size_t kIndexLength = 3;
    static constexpr std::size_t kQrPartLength = 20;
    static constexpr std::size_t kMacPartLength = 15;
    static constexpr std::size_t kKeyPartLength = 35;
    static constexpr std::size_t kMacInfoUsed = 9;   // position (3) and address (6)
    static constexpr std::size_t kKeyInfoUsed = 19;  // position (3) and key (16)

    using MacInfo = std::array<std::uint8_t, 10>;
    using KeyInfo = std::array<std::uint8_t, 20>;
    using Address = std::array<std::uint8_t, 6>;
    using KeyBytes = std::array<std::uint8_t, 16>;

    // Value "SetQRCode": parts joined by "|"; nothing is kept unless the
    // receive-QR-code flag is set.
    void SetQRCode(std::string_view text, bool receiveEnabled);
    // The 17 characters of the code of (jig, dut), 0-based; empty when none.
    std::string GetDutQRCode(int jig, int dut) const;

    // Values "SetMac" and "SetKey": parts joined by ",". A part whose
    // payload is not a MAC address or key is refused and logged, and its
    // slot emptied so that an earlier device's value is never used again.
    void SetMac(std::string_view text);
    void SetKey(std::string_view text);
    // "AA:BB:CC:DD:EE:FF" and sixteen "-"-joined pairs; empty when none.
    std::string GetDutMac(int dut) const;
    std::string GetDutKey(int dut) const;

    // Testers publish what they read from a device: the position bytes
    // (jig + 1, (dut + 1) / 10, (dut + 1) % 10) and the address or key.
    // Without a key only the position bytes are written.
    void PublishMacInfo(int jig, int dut, const Address& address);
    void PublishKeyInfo(int jig, int dut, const std::optional<KeyBytes>& key);
    MacInfo GetMacInfo(int dut) const;
    KeyInfo GetKeyInfo(int dut) const;

    // Values "GetMac" and "GetKey": every record's used bytes as "%02X"
    // each, then ",".
    std::string GetMac() const;
    std::string GetKey() const;

private:
    mutable std::mutex qrLock_;
    mutable std::mutex macLock_;
    mutable std::mutex keyLock_;
    std::array<std::string, kDuts> qrCodes_;   // whole 20-character parts
    std::array<std::string, kDuts> macs_;      // whole 15-character parts
    std::array<std::string, kDuts> keys_;      // whole 35-character parts
    std::array<MacInfo, kDuts> macInfo_{};
    std::array<KeyInfo, kDuts> keyInfo_{};
};

// The device-list operations below walk the engine's port entries; the
// caller holds the device-list lock for the whole walk.
using PortEntries = std::vector<std::unique_ptr<stApp>>;

// Value "GetComName": every entry's COM name followed by ",".
std::string ComNameList(const PortEntries& entries);

// What the status query needs of one port's board link.
class IBoardStatusLink {
public:
    virtual ~IBoardStatusLink() = default;
    // Resets the board through its RTS line.
    virtual void PulseRts() = 0;
    // Whether the board answers at its line speed.
    virtual bool IspBaudCheck() = 0;
    // Sends the eFuse request held in the first `length` bytes of buffer;
    // the reply, status byte first, is copied into buffer. False when the
    // board did not answer.
    virtual bool ReadEfuse(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs) = 0;
};

inline constexpr const char* kComDisconnected = "已断开";
inline constexpr const char* kComConnected = "已连接";
inline constexpr const char* kComEfuseFailed = "读eFuse失败";
inline constexpr const char* kComHxNotCalibrated = "HX未校准";
inline constexpr int kComEfuseWaitMs = 500;

// What a status check found; each caller words it.
enum class ComStatus {
    Connected,         // answers at its speed, its HX unit calibrated
    EfuseReadFailed,   // answers, but the HX unit's eFuse did not come
    HxNotCalibrated,   // answers, the HX unit's calibration word is 0
    Disconnected,      // no answer to the baud check
};
// Attempts of a probe that may retry: the device manager owns the link and
// renews a failed one, so a second attempt only asks again.
inline constexpr int kComProbeAttempts = 2;

// Up to `attempts` times a reset pulse and the check, until the board
// answers; then one more reset pulse.
ComStatus ProbeComStatus(IBoardStatusLink& link, int attempts = kComProbeAttempts);
// The same through an entry's board link; no link counts as disconnected.
ComStatus EntryComProbe(stApp& entry, int attempts = kComProbeAttempts);
// The texts of value "UpdateComStatus".
const char* ComStatusText(ComStatus status);

// The status of one board in one attempt, as a text.
std::string QueryComStatus(IBoardStatusLink& link);
// The status of a port application's board through its link; an
// application without a link counts as disconnected.
std::string AppComStatus(CApp& app);
// The application of the last entry named comName (null when none is). The
// caller holds the device-list lock for the walk.
CApp* LastNamedApp(const PortEntries& entries, std::string_view comName);

// What a host's board job on one port answers: the result, or the reason
// it was refused (the port was busy).
struct BoardJobAnswer {
    std::string text;
    std::string refusal;
};
// The reason a host's board job on a busy port is refused.
std::string BusyPortText(std::string_view comName, std::string_view job);
// Value "UpdateComStatus" on one application, called without the
// device-list lock while the caller holds the application: the status
// through statusOf (default AppComStatus), or a refusal while the port's
// board is busy with a run.
BoardJobAnswer HeldComStatus(CApp& app, const std::function<std::string(CApp&)>& statusOf = AppComStatus);

// The host's "BoardTestDetails" callback: (device key, text, length).
using BoardTestDetailsFn = std::function<void(int, const char*, int)>;
inline constexpr int kBoardTestTextLength = 100;
// Value "StartBoardTest": "Test Start" for every entry named comName, then
// "Test Finish"; the self-test has no items, so the result is "PASS".
std::string StartBoardTest(const PortEntries& entries, std::string_view comName,
                           const BoardTestDetailsFn& details);
