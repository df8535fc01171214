// The cross-page check of a collected configuration: flash areas, NVDS
// against the test firmware, erase ranges, custom image kinds, the board's
// store and the pins in use.
#include <fmt/format.h>

#include "Common/GlobalFun.h"
#include "config/BlockCollect.h"
#include "config/BlockCollectSupport.h"
#include "testing/ImageTrailer.h"

namespace config {

namespace {

struct Area {
    std::uint32_t start = 0;
    std::uint32_t size = 0;
};

// Areas that share an address or touch: the later start is not above the
// end of the area that starts first.
bool Overlap(const Area& a, const Area& b) {
    const Area& first = a.start <= b.start ? a : b;
    const Area& later = a.start <= b.start ? b : a;
    return std::uint64_t{later.start} <= std::uint64_t{first.start} + first.size;
}

Area AreaOf(const FlashDataItem& item) { return {item.targetAddress, item.size}; }

// Below this first byte behind the last stored item the board keeps its
// logs.
constexpr std::uint64_t kStoreLimit = 0xFF8000;

} // namespace

bool BlockCollection::CheckConflicts(std::uint16_t* progressRange) {
    const DialogShared& shared = model_.Shared();
    bool result = true;
    auto report = [this, &result](int row, std::string_view extra = {}) {
        reporter_.Append(row, extra);
        reporter_.Append(crow::kNoRow);
        reporter_.Message(row, extra);
        result = false;
    };
    auto addresses = [](std::uint32_t a, std::uint32_t b) { return fmt::format(" 0x{:08X}, 0x{:08X}", a, b); };

    std::vector<Area> internal, external;
    // 1. The boot save area of pre-programmed images.
    if (model_.Number("PreCustomEnable"))
        internal.push_back({HexStrToUInt(model_.Text("PreStartAddr")), 4096});
    // 2. Erase ranges against it.
    if (model_.Number("EraseInternalEnable") && !internal.empty()) {
        if (model_.Number("EraseInternalAll")) {
            report(crow::kEraseAllWithCustom);
        } else {
            bool found = false;
            for (const Area& area : internal) {
                for (std::size_t i = 0; i < 10 && !found; ++i) {
                    const Area range = AreaOf(shared.items[kSlotEraseRanges + i]);
                    if (Overlap(area, range)) {
                        report(crow::kInternalConflict, addresses(area.start, range.start));
                        found = true;
                    }
                }
                if (found)
                    break;
            }
        }
    }
    // 3. NVDS against the test firmware.
    const Area nvds = AreaOf(shared.items[kSlotNvdsArea]);
    if (shared.DownloadFlags[kFlagNvds]) {
        const Area testFw = AreaOf(shared.items[kSlotTestFirmware]);
        if (Overlap(testFw, nvds))
            report(crow::kNvdsTestFwConflict, addresses(nvds.start, testFw.start));
        internal.push_back(nvds);
    }
    // 4. Custom images where they are loaded on the DUT.
    const bool localCustom = shared.DownloadFlags[kFlagLocalCustom] != 0;
    if (localCustom)
        for (std::size_t i = 0; i < 10; ++i) {
            const FlashDataItem& item = shared.items[kSlotCustomFirmware + i];
            if (item.size != 0)
                internal.push_back(AreaOf(item));
        }
    // 5. Flash data by its programming type.
    if (shared.DownloadFlags[kFlagFlashData])
        for (std::size_t i = 0; i < 10; ++i) {
            const FlashDataItem& item = shared.items[kSlotFlashData + i];
            if (item.size != 0)
                (item.flashType != 0 ? external : internal).push_back(AreaOf(item));
        }
    // 6. Custom image kinds against the test firmware's encryption.
    const bool encrypted = TestFwEncrypted();
    if (localCustom)
        for (std::size_t i = 0; i < 10; ++i) {
            const FlashDataItem& item = shared.items[kSlotCustomFirmware + i];
            if (item.size == 0)
                continue;
            const FirmwareTail kind = ClassifyFirmwareTail(item.data);
            const bool matches = encrypted ? kind == FirmwareTail::Encrypted
                                           : kind == FirmwareTail::Plain || kind == FirmwareTail::Signed;
            if (!matches)
                report(crow::kCustomEncryption);
        }
    // 7. The rolling counter.
    if (shared.DownloadFlags[kFlagRolling])
        internal.push_back({shared.items[kSlotRolling].targetAddress, 4});
    // 8, 9. Overlaps within each list.
    auto overlaps = [&](const std::vector<Area>& list, int row) {
        for (std::size_t i = 0; i < list.size(); ++i)
            for (std::size_t j = i + 1; j < list.size(); ++j)
                if (Overlap(list[i], list[j])) {
                    report(row, addresses(list[i].start, list[j].start));
                    return;
                }
    };
    if (result)
        overlaps(internal, crow::kInternalConflict);
    if (result)
        overlaps(external, crow::kExternalConflict);
    // 10. The board's store.
    const std::uint64_t storeEnd = std::uint64_t{shared.NextItemAddress} + shared.NextItemSize;
    if (storeEnd >= kStoreLimit)
        report(crow::kStoreFull, fmt::format(" {:f}M", static_cast<double>(storeEnd) / 1024 / 1024));
    // 11. An encrypted test firmware with custom encryption.
    if (encrypted && model_.Number("UserEncEnable"))
        report(crow::kTestFwTypeConflict);
    // 12. One progress step per 1 KB frame and two more.
    if (progressRange)
        *progressRange = static_cast<std::uint16_t>(storeEnd / 1024 + 2);
    // 13. A pin used twice.
    if (result) {
        const auto& pins = shared.UsedPins;
        bool twice = false;
        for (std::size_t i = 0; i < pins.size() && !twice; ++i)
            for (std::size_t j = i + 1; j < pins.size() && !twice; ++j)
                twice = pins[i] == pins[j];
        if (twice)
            report(crow::kGpioConflict);
    }
    return result;
}

} // namespace config
