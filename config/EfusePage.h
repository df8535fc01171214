#pragma once
// The eFuse page's logic: reading the 512-byte eFuse image of the DUT
// behind the board of the Index page's port, its hex dump, and the key
// fields of both chip families as the text of the decode box (1508).
#include <atomic>
#include <cstdint>
#include <string>

#include "config/BoardJobs.h"
#include "engine/protocol/EfuseImage.h"

namespace config {

namespace efuse_ids {
inline constexpr int kDumpBox = 1501;
inline constexpr int kRead = 1504;
inline constexpr int kInitialize = 1505;
inline constexpr int kWrite = 1506;   // hidden
inline constexpr int kKeyBox = 1508;
} // namespace efuse_ids

namespace efuse_rows {
inline constexpr int kReading = 37;
inline constexpr int kReadFailed = 38;
inline constexpr int kNotOnline = 39;
} // namespace efuse_rows

// The board resets the DUT and needs this long before it reads the eFuse.
inline constexpr int kEfuseResetWaitMs = 2500;
inline constexpr int kEfuseReplyWaitMs = 5000;
inline constexpr std::uint32_t kEfuseLineRate = 921600;
// The reply: status, image length (u16), the image.
inline constexpr std::size_t kEfuseReplyBuffer = 522;
inline constexpr std::size_t kEfuseImageAt = 3;
// Value at image bytes 306-307 of a second-family chip (TQ704x).
inline constexpr std::uint16_t kSecondFamilyModel = 0x7046;

// The key fields as the decode box shows them, one "label: value\r\n" line
// each: unique ID, user region, part number, BD address, crystal trim, I/O
// supply bits and the trim area's check.
std::string ParseEfuseFamily1(const board::EfuseImage& image);   // TQ703x
std::string ParseEfuseFamily2(const board::EfuseImage& image);   // TQ704x
// Family 2 when the image says so or the Basic page's family is TQ704x (1).
std::string DecodeEfuse(const board::EfuseImage& image, int chipFamily);

// What the page shows; calls come from the worker, the view posts them.
class IEfuseView {
public:
    virtual ~IEfuseView() = default;
    virtual void ShowDump(std::string text) = 0;        // box 1501
    virtual void ShowKeyFields(std::string text) = 0;   // box 1508
    // Read, Initialize and Write.
    virtual void EnableButtons(bool enable) = 0;
};

class CCfgEfuseOP {
public:
    // portBusy: the Index page's flag that keeps its device poll off the
    // port; may be null.
    CCfgEfuseOP(DeviceList list, IEfuseView& view, std::atomic<bool>* portBusy = nullptr,
                int resetWaitMs = kEfuseResetWaitMs);
    ~CCfgEfuseOP();   // cuts a read short and joins

    // Starts the read on the worker with the COM text and the chip family
    // taken now. False while a read runs.
    bool OnBnClickedRead(std::string comName, int chipFamily);
    // The dump of 512 zero bytes; no board is addressed.
    void OnBnClickedInitialize();
    // The dialog closes: the reset wait ends at once and nothing more is read.
    void Close() { runner_.Interrupt(); }
    bool Busy() const { return runner_.Busy(); }
    void Wait() { runner_.Wait(); }

private:
    void ReadEfuseThread(const std::string& comName, int chipFamily, std::stop_token token);

    DeviceList list_;
    IEfuseView& view_;
    std::atomic<bool>* portBusy_;
    int resetWaitMs_;
    BoardJobRunner runner_;   // last
};

} // namespace config
