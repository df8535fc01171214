// The configuration block's staging, checksum, store addresses and pin
// encodings.
#include "config/ConfigBlock.h"

#include <algorithm>
#include <cctype>

#include "Common/GlobalFun.h"

namespace config {

std::span<std::uint8_t, kConfigBlockSize> ConfigBlock(DialogShared& shared) {
    return std::span(shared.blockArea).first<kConfigBlockSize>();
}

std::span<const std::uint8_t, kConfigBlockSize> ConfigBlock(const DialogShared& shared) {
    return std::span(shared.blockArea).first<kConfigBlockSize>();
}

void PutLe16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLe32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetLe32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{bytes[at]} | std::uint32_t{bytes[at + 1]} << 8 | std::uint32_t{bytes[at + 2]} << 16 |
           std::uint32_t{bytes[at + 3]} << 24;
}

void ResetStaging(DialogShared& shared) {
    shared.DownloadFlags.fill(0);
    shared.NextItemAddress = shared.StoreBase;
    shared.NextItemSize = 0;
    shared.blockArea.fill(0);
    shared.UsedPins.clear();
    PutLe32(shared.blockArea, blk::kMagic, kConfigBlockMagic);
}

std::uint32_t BlockChecksum(std::span<const std::uint8_t, kConfigBlockSize> block) {
    return ByteSum(block, 0, static_cast<std::ptrdiff_t>(kConfigBlockSize)) - ByteSum(block, blk::kChecksum, 4);
}

void StoreBlockChecksum(DialogShared& shared) {
    PutLe32(shared.blockArea, blk::kChecksum, BlockChecksum(ConfigBlock(shared)));
}

std::uint32_t RoundUp4K(std::uint32_t n) { return (n + 0xFFFu) & ~0xFFFu; }

std::uint32_t TakeStoreAddress(DialogShared& shared, std::uint32_t size) {
    const std::uint32_t address = shared.NextItemAddress + RoundUp4K(shared.NextItemSize);
    shared.NextItemAddress = address;
    shared.NextItemSize = size;
    return address;
}

FlashDataDescriptor CompleteFlashDataItem(std::uint32_t target, DialogShared& shared, std::uint32_t& address,
                                          std::uint32_t& previousSize, int row) {
    FlashDataItem& item = shared.items[kSlotFlashData + static_cast<std::size_t>(row) % 256];
    const std::uint32_t store = address + RoundUp4K(previousSize);
    const std::uint32_t sum = ByteSum(item.data, 0, static_cast<std::ptrdiff_t>(item.size));
    address = store;
    previousSize = item.size;
    item.targetAddress = target;
    item.storeAddress = store;
    return {target, sum, store, item.size, item.flashType};
}

void BuildFlashDataTable(std::uint32_t target, std::span<std::uint8_t, blk::kFlashRecordSize> record,
                         DialogShared& shared, std::uint32_t& address, std::uint32_t& previousSize, int row) {
    const FlashDataDescriptor entry = CompleteFlashDataItem(target, shared, address, previousSize, row);
    const std::size_t r = static_cast<std::size_t>(row) % 256;
    if (r >= 5)
        return;   // the record has five entries
    const std::size_t at = r * blk::kFlashEntrySize;
    PutLe32(record, at, entry.targetAddress);
    PutLe32(record, at + 4, entry.sum);
    PutLe32(record, at + 8, entry.downloadAddress);
    PutLe32(record, at + 12, entry.size);
    record[at + 16] = entry.type;
}

// ---- pin encodings ---------------------------------------------------------

int NumberInText(std::string_view text) {
    const auto first = std::find_if(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    int n = 0;
    for (auto it = first; it != text.end() && *it >= '0' && *it <= '9' && n < 100000; ++it)
        n = n * 10 + (*it - '0');
    return n;
}

namespace {
bool Holds(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }
std::uint8_t U8(int n) { return static_cast<std::uint8_t>(n); }
} // namespace

PinCode XtalPinCode(int listPosition, std::string_view text, int chipFamily) {
    if (chipFamily == 1) {
        const int n = NumberInText(text);
        if (Holds(text, "AON"))
            return {3, U8(n)};
        const int port = n > 31 ? 2 : n > 15 ? 1 : 0;
        return {U8(port), U8(n - 16 * port)};
    }
    const int code = listPosition + (Holds(text, "AON") ? 32 : 0);
    if (code > 32)
        return {2, U8(code - 32)};
    if (code > 16)
        return {1, U8(code - 16)};
    return {0, U8(code)};
}

PinCode PaPinCode(int listPosition, std::string_view text) {
    int pin = NumberInText(text);
    if (pin >= 16)
        pin -= 16;
    const int port = listPosition <= 15 ? 0 : listPosition <= 32 ? 1 : listPosition <= 40 ? 2 : 3;
    return {U8(port), U8(pin)};
}

std::optional<std::array<std::uint8_t, 4>> PinTypeCode(std::string_view type, std::string_view pin,
                                                       std::string_view mux, int chipFamily) {
    if (type.empty() || pin.empty() || mux.empty())
        return std::nullopt;
    int port = 0;
    int number = NumberInText(pin);
    if (type == "AON")
        port = chipFamily == 1 ? 3 : 1;
    else if (type == "MSIO")
        port = chipFamily == 1 ? 4 : 2;
    else if (chipFamily == 1 && number >= 16) {
        port = number >= 32 ? 2 : 1;
        number -= 16 * port;
    }
    return std::array<std::uint8_t, 4>{U8(port), U8(number), U8(NumberInText(mux)), 0};
}

std::array<std::uint8_t, 3> ParseGpioSelection(std::string_view gpioText, int listPosition) {
    std::vector<std::string> parts;
    if (SplitString(gpioText, "_", parts) != 2)
        return {0, 0, 0};
    return {0, U8(NumberInText(parts[1])), U8(listPosition)};
}

// ---- byte order ------------------------------------------------------------

void ReverseWordBytes(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::uint32_t count) {
    const std::size_t n = std::min<std::size_t>(count, src.size());
    const std::size_t words = n / 4;
    const std::size_t rest = n % 4;
    if (dst.size() < words * 4 + (rest ? 4 : 0))
        return;   // the caller's buffer is too small: nothing written
    for (std::size_t k = 0; k < words; ++k)
        for (std::size_t j = 0; j < 4; ++j)
            dst[4 * k + j] = src[4 * k + 3 - j];
    for (std::size_t j = 0; j < rest; ++j)
        dst[4 * words + 3 - j] = src[4 * words + j];
}

} // namespace config
