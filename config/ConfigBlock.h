#pragma once
// The 1024-byte configuration block that the board keeps and runs from, at
// the head of the 4096-byte staging area of DialogShared, and the helpers
// of its collection: named offsets (the layout never moves), the reset of
// the staging data, the checksum, the store-address rounding, the pin
// encodings the board decodes and the byte order of the download.
//
// Every multi-byte field is little-endian; every byte no field names is 0.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "config/BlockLayout.h"
#include "config/ConfigModel.h"

namespace config {

// Indexes of DialogShared::DownloadFlags.
enum DownloadFlag : std::size_t {
    kFlagNvds = 0,
    kFlagFlashData = 1,
    kFlagLocalCustom = 2,
    kFlagUserEnc = 3,
    kFlagBdList = 4,
    kFlagMemoryCheck = 5,
    kFlagFlashType = 6,
    kFlagFlashProgramming = 7,
    kFlagRolling = 8,
};

// The block: the first 1024 bytes of the staging area.
std::span<std::uint8_t, kConfigBlockSize> ConfigBlock(DialogShared& shared);
std::span<const std::uint8_t, kConfigBlockSize> ConfigBlock(const DialogShared& shared);

void PutLe16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value);
void PutLe32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value);
std::uint32_t GetLe32(std::span<const std::uint8_t> bytes, std::size_t at);

// Start of a collection: download flags cleared, the running store address
// back to StoreBase with size 0, the whole staging area cleared, the pin
// list emptied, then the magic written. Every collection starts here.
void ResetStaging(DialogShared& shared);

// ByteSum of the 1024 bytes with the checksum field taken as 0: the sum of
// the other 1020 bytes.
std::uint32_t BlockChecksum(std::span<const std::uint8_t, kConfigBlockSize> block);
// Stores BlockChecksum at offset 969.
void StoreBlockChecksum(DialogShared& shared);

// n rounded up to a multiple of 4096 (a multiple is kept).
std::uint32_t RoundUp4K(std::uint32_t n);
// The store address of the next item: NextItemAddress + NextItemSize
// rounded up to 4096. Then the pair becomes (address, size).
std::uint32_t TakeStoreAddress(DialogShared& shared, std::uint32_t size);

// What the block carries of one flash-data row.
struct FlashDataDescriptor {
    std::uint32_t targetAddress = 0;
    std::uint32_t sum = 0;
    std::uint32_t downloadAddress = 0;
    std::uint32_t size = 0;
    std::uint8_t type = 0;
};

// Completes the item of slot kSlotFlashData + row (row taken modulo 256):
// it gets target and the next store address after (address, previousSize);
// address and previousSize move on to the item. Returns the row's entry:
// target, byte sum of the item's bytes, store address, size and the item's
// flash type.
FlashDataDescriptor CompleteFlashDataItem(std::uint32_t target, DialogShared& shared, std::uint32_t& address,
                                          std::uint32_t& previousSize, int row);

// Completes flash row `row` (0-4) by CompleteFlashDataItem and writes its
// entry into the record's 20-byte slot (a row from 5 on has no slot).
void BuildFlashDataTable(std::uint32_t target, std::span<std::uint8_t, blk::kFlashRecordSize> record,
                         DialogShared& shared, std::uint32_t& address, std::uint32_t& previousSize, int row);

// ---- pin encodings ---------------------------------------------------------

struct PinCode {
    std::uint8_t port = 0;
    std::uint8_t pin = 0;
    bool operator==(const PinCode&) const = default;
};

// The first decimal number in a text ("GPIO_17" -> 17); 0 when none.
int NumberInText(std::string_view text);

// The crystal pin of combo XtalGPIO. First family: code = list position,
// plus 32 for an "AON" text; above 32 port 2 and pin code - 32, above 16
// port 1 and pin code - 16, else port 0. Second family: n = number in the
// text; "AON" port 3 and pin n, else port 2 above 31, 1 above 15, 0
// otherwise, pin n - 16 x port.
PinCode XtalPinCode(int listPosition, std::string_view text, int chipFamily);
// A PA pin: pin = number in the text, minus 16 from 16 on; port 0 for list
// positions 0-15, 1 for 16-32, 2 for 33-40, 3 above.
PinCode PaPinCode(int listPosition, std::string_view text);
// A flash pin descriptor {port, pin, mux, 0}; nothing when a text is
// empty. First family: "NORMAL" 0, "AON" 1, "MSIO" 2. Second family:
// "NORMAL" 0, "AON" 3, "MSIO" 4, and a NORMAL pin from 16 becomes port 1
// (16-31) or 2 (32 and above) with pin - 16 x port.
std::optional<std::array<std::uint8_t, 4>> PinTypeCode(std::string_view type, std::string_view pin,
                                                       std::string_view mux, int chipFamily);
// A GPIO selection "GPIO_n" with its edge or level list position:
// {0, n, position} when the text splits at "_" into exactly two parts,
// else three zero bytes.
std::array<std::uint8_t, 3> ParseGpioSelection(std::string_view gpioText, int listPosition);

// ---- byte order of the download --------------------------------------------

// Each whole 32-bit word reversed; the count % 4 remaining bytes go into
// one more word from its high end (its lower bytes are not written). dst
// must hold count rounded up to a multiple of 4 bytes and differ from src.
void ReverseWordBytes(std::span<const std::uint8_t> src, std::span<std::uint8_t> dst, std::uint32_t count);

} // namespace config
