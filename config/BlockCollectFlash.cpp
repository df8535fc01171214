// The Flash page's step of the collection: the flash programming record
// with its rows and pins, and the erase record.
#include "Common/GlobalFun.h"
#include "config/BlockCollect.h"
#include "config/BlockCollectSupport.h"

namespace config {

using detail::CopyBytes;
using detail::Family;

namespace {
constexpr int kInternalFlash = 0;
constexpr int kDirectExternalFlash = 1;
constexpr int kTransitExternalFlash = 2;
} // namespace

bool BlockCollection::CheckAndCollectFlash() {
    if (model_.Number("WriteFlashEnable") && model_.Number("WriteFlashType") == kTransitExternalFlash &&
        model_.Number("EraseExternalEnable"))
        return Refuse(crow::kTransitEraseConflict);
    return CheckFlashProgramming() && CollectEraseOptions();
}

bool BlockCollection::CheckFlashProgramming() {
    DialogShared& shared = model_.Shared();
    const bool programming = model_.Number("WriteFlashEnable") != 0;
    const int type = model_.Number("WriteFlashType");
    const bool eraseExternal = model_.Number("EraseExternalEnable") != 0;
    shared.DownloadFlags[kFlagFlashProgramming] = programming ? 1 : 0;
    shared.DownloadFlags[kFlagFlashData] = 0;
    std::array<std::uint8_t, blk::kFlashRecordSize> record{};
    auto block = ConfigBlock(shared);
    if (!programming) {
        record[blk::kFlashEraseExternal] = eraseExternal ? 1 : 0;
        CopyBytes(block, blk::kFlashRecord, record);
        return true;
    }
    auto item = [&shared](int row) -> FlashDataItem& {
        return shared.items[kSlotFlashData + static_cast<std::size_t>(row)];
    };
    auto hasData = [&item](int row) { return item(row).size > 0 && item(row).data.size() >= item(row).size; };
    if (type == kInternalFlash)
        for (int row = 0; row < 5; ++row)
            if (item(row).size > 0 && item(row).size < 1024) {
                reporter_.Append(crow::kFlashDataUnder1K);
                return Refuse(crow::kFlashDataUnder1K);
            }

    const std::uint32_t blockAddress = FamilyAddresses(Family(model_)).blockAddress;
    shared.DownloadFlags[kFlagFlashType] = static_cast<std::uint8_t>(type);
    std::uint32_t address = shared.NextItemAddress, previous = shared.NextItemSize;
    bool anyText = false, gap = false;
    std::uint8_t filled = 0;
    for (int row = 0; row < 5; ++row) {
        const std::string text = model_.Text("FlashDataAddr" + std::to_string(row + 1));
        const auto start = CheckedNumber(text, true, 8, false);
        if (!start)
            return Refuse(crow::kFlashStart);
        if (text.empty() != !hasData(row) || *start % 4096 != 0)
            return Refuse(crow::kFlashConfig);
        if (text.empty()) {
            gap = true;
            continue;
        }
        if (type == kInternalFlash && *start < blockAddress)
            return Refuse(crow::kFlashStart);
        if (gap)
            return Refuse(crow::kFlashOrder);
        anyText = true;
        item(row).flashType = static_cast<std::uint8_t>(type);
        BuildFlashDataTable(static_cast<std::uint32_t>(*start), record, shared, address, previous, row);
        ++filled;
    }
    shared.NextItemAddress = address;
    shared.NextItemSize = previous;

    if (type == kDirectExternalFlash)
        record[blk::kFlashSpeed] = static_cast<std::uint8_t>(NumberInText(model_.Text("DirFlashSpeed")));
    if (type == kTransitExternalFlash) {
        const int pinMode = model_.Number("WriteFlashPinType");
        const std::size_t signals = pinMode == 0 ? 4 : 6;
        for (std::size_t s = 0; s < signals; ++s) {
            const auto code = PinTypeCode(model_.Text(kFlashPinKeys[3 * s + 1]), model_.Text(kFlashPinKeys[3 * s]),
                                          model_.Text(kFlashPinKeys[3 * s + 2]), Family(model_));
            if (!code)
                return Refuse(crow::kEmptyPins);
            CopyBytes(record, blk::kFlashPins + 4 * s, *code);
        }
        record[blk::kFlashInterface] = static_cast<std::uint8_t>(pinMode);
    }
    record[blk::kFlashRows] = filled;
    record[blk::kFlashEraseExternal] = eraseExternal || type == kDirectExternalFlash ? 1 : 0;
    shared.DownloadFlags[kFlagFlashData] = anyText ? 1 : 0;
    CopyBytes(block, blk::kFlashRecord, record);
    if (filled == 0)
        return Refuse(crow::kEmptyFlashStart);
    return true;
}

bool BlockCollection::CheckEraseRange(std::string_view startKey, std::string_view endKey, int row, bool internal,
                                      std::size_t& slotsUsed, std::size_t& rangeSlot,
                                      std::span<std::uint8_t> record) {
    const std::string startText = model_.Text(startKey), endText = model_.Text(endKey);
    const auto start = CheckedNumber(startText, true, 8, false);
    const auto end = CheckedNumber(endText, true, 8, false);
    if (!start || !end)
        return Refuse(row);
    if (startText.empty())
        return true;   // no range given
    if (*start >= *end || *start % 4096 != 0 || *end % 4096 != 0)
        return Refuse(row);
    const std::uint32_t flashBase = FamilyAddresses(Family(model_)).flashBase;
    if (internal && *start < flashBase)
        return Refuse(crow::kEraseInternalAddress);
    const std::uint64_t base = internal ? flashBase : 0;
    const std::uint64_t endUnits = (*end - base) / 4096, startUnits = (*start - base) / 4096;
    if (endUnits > 0xFFFF || startUnits > 0xFFFF)
        return Refuse(row);   // the record keeps 16 bits of each
    // The range table holds the internal ranges first, then the external
    // ones: the cross-page check compares both; the download sends the
    // internal ones.
    FlashDataItem& range = model_.Shared().items[kSlotEraseRanges + rangeSlot++];
    range.targetAddress = static_cast<std::uint32_t>(*start);
    range.size = static_cast<std::uint32_t>(*end - *start);
    if (endUnits - startUnits != 0 && slotsUsed < 5) {
        const std::size_t at = slotsUsed * blk::kEraseSlotSize;
        PutLe16(record, at, static_cast<std::uint16_t>(endUnits));
        PutLe16(record, at + 2, static_cast<std::uint16_t>(startUnits));
        record[at + 4] = internal ? 0 : 1;
        ++slotsUsed;
    }
    return true;
}

bool BlockCollection::CollectEraseOptions() {
    DialogShared& shared = model_.Shared();
    for (std::size_t i = 0; i < 10; ++i)
        shared.items[kSlotEraseRanges + i] = FlashDataItem{};
    std::array<std::uint8_t, blk::kEraseRecordSize> record{};
    const bool internal = model_.Number("EraseInternalEnable") != 0;
    const bool external = model_.Number("EraseExternalEnable") != 0;
    const bool internalAll = internal && model_.Number("EraseInternalAll");
    const bool externalAll = external && model_.Number("EraseExternalAll");
    record[blk::kEraseAllBits] = static_cast<std::uint8_t>((internalAll ? 0x01 : 0) | (externalAll ? 0x10 : 0));
    std::size_t slotsUsed = 0, rangeSlot = 0;
    struct Range {
        std::string_view start, end;
    };
    if (internal && !internalAll) {
        constexpr Range ranges[] = {{"EraseInStart1", "EraseInEnd1"},
                                    {"EraseInStart2", "EraseInEnd2"},
                                    {"EraseInStart3", "EraseInEnd3"}};
        for (int i = 0; i < 3; ++i)
            if (!CheckEraseRange(ranges[i].start, ranges[i].end, crow::kEraseInternal1 + i, true, slotsUsed,
                                 rangeSlot, record))
                return false;
        if (rangeSlot == 0)
            return Refuse(crow::kEmptyEraseInternal);
    }
    if (external && !externalAll) {
        constexpr Range ranges[] = {{"EraseExStart1", "EraseExEnd1"},
                                    {"EraseExStart2", "EraseExEnd2"},
                                    {"EraseExStart3", "EraseExEnd3"}};
        const std::size_t before = rangeSlot;
        for (int i = 0; i < 3; ++i) {
            if (i == 2 && slotsUsed >= 5 && !model_.Text(ranges[i].start).empty())
                return Refuse(crow::kTooManyEraseAreas);
            if (!CheckEraseRange(ranges[i].start, ranges[i].end, crow::kEraseExternal1 + i, false, slotsUsed,
                                 rangeSlot, record))
                return false;
        }
        if (rangeSlot == before)
            return Refuse(crow::kEmptyEraseExternal);
    }
    record[blk::kEraseSlotsUsed] = static_cast<std::uint8_t>(slotsUsed);
    CopyBytes(ConfigBlock(shared), blk::kEraseRecord, record);
    return true;
}

} // namespace config
