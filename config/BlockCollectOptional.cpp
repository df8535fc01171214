// The Optional page's step of the collection: start mode, Bluetooth
// address, NVDS items, custom-encryption and memory-check firmware, WDT and
// beeper.
#include <algorithm>

#include <json/value.h>

#include "Common/GlobalFun.h"
#include "config/BlockCollect.h"
#include "config/BlockCollectSupport.h"
#include "config/FolderPicks.h"
#include "testing/ImageTrailer.h"
#include "testing/NvdsItems.h"

namespace config {

namespace fs = std::filesystem;
using detail::CopyBytes;
using detail::Family;
using detail::Selected;

namespace {

// The six groups of a checked address text, first group first.
std::array<std::uint8_t, 6> AddressGroups(std::string_view text) {
    std::vector<std::string> parts;
    SplitString(text, ":", parts);
    std::array<std::uint8_t, 6> groups{};
    for (std::size_t i = 0; i < 6 && i < parts.size(); ++i)
        groups[i] = static_cast<std::uint8_t>(HexStrToUInt(parts[i]));
    return groups;
}

void PutAddressReversed(std::span<std::uint8_t> out, std::size_t at, const std::array<std::uint8_t, 6>& groups) {
    for (std::size_t i = 0; i < 6; ++i)
        out[at + i] = groups[5 - i];
}

bool RangeIsValid(const std::array<std::uint8_t, 6>& start, const std::array<std::uint8_t, 6>& end) {
    if (!std::equal(start.begin(), start.begin() + 3, end.begin()))
        return false;
    for (std::size_t i = 3; i < 5; ++i) {
        if (start[i] > end[i])
            return false;
        if (start[i] < end[i])
            return true;
    }
    return start[5] < end[5];
}

// Lines of a list file; a CR before the LF is dropped.
std::vector<std::string> Lines(const std::vector<std::uint8_t>& data) {
    std::vector<std::string> lines;
    std::string line;
    for (const std::uint8_t b : data) {
        if (b == '\n') {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(std::move(line));
            line.clear();
        } else {
            line.push_back(static_cast<char>(b));
        }
    }
    if (!line.empty()) {
        if (line.back() == '\r')
            line.pop_back();
        lines.push_back(std::move(line));
    }
    return lines;
}

// The hexadecimal digits of an id text, other characters skipped as the
// engine reads it, without wrapping: an id too wide for 16 bits stays so.
std::uint64_t HexDigitsValue(std::string_view text) {
    std::uint64_t value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit >= 0)
            value = std::min<std::uint64_t>(value * 16 + static_cast<std::uint64_t>(digit), 1u << 20);
    }
    return value;
}

} // namespace

bool BlockCollection::CheckAndCollectOptional() {
    return CollectStartMode() && CollectBdAddress() && CollectNvds() && CollectUserEncFw() && CollectWdt() &&
           CollectBeeper() && CollectMemoryCheckFw();
}

bool BlockCollection::CollectStartMode() {
    const bool chipEn = model_.Number("ChipenStart") != 0;
    const bool gpio = model_.Number("GpioStart") != 0;
    const bool button = model_.Number("ButtonStart") != 0;
    const std::uint8_t mode = gpio ? (button ? 4 : 2) : chipEn ? (button ? 3 : 1) : 0;
    const auto start = ParseGpioSelection(model_.Text("StartIO"), Selected(model_, "StartIOStatus"));
    const bool level = model_.Number("OutputIOEnable") != 0;
    std::array<std::uint8_t, 3> output{};
    if (level)
        output = ParseGpioSelection(model_.Text("OutputIO"), Selected(model_, "OutputIOStatus"));
    if (gpio && level && start[0] == output[0] && start[1] == output[1])
        return Refuse(crow::kIdenticalGpio);
    const bool delayOn = model_.Number("PowerEnable") != 0;
    const auto delay = CheckedNumber(model_.Text("DelayTime"), false, 5, delayOn);
    if (!delay || *delay > 0xFFFF)
        return Refuse(crow::kDelay);
    auto block = ConfigBlock(model_.Shared());
    CopyBytes(block, blk::kStartGpio, start);
    block[blk::kStartMode] = mode;
    CopyBytes(block, blk::kLevelGpio, output);
    block[blk::kLevelEnable] = level ? 1 : 0;
    PutLe16(block, blk::kDelayTime, static_cast<std::uint16_t>(*delay));
    block[blk::kDelayEnable] = delayOn ? 1 : 0;
    return true;
}

bool BlockCollection::CollectBdAddress() {
    DialogShared& shared = model_.Shared();
    shared.DownloadFlags[kFlagBdList] = 0;
    shared.items[kSlotBdAddressList] = FlashDataItem{};
    auto block = ConfigBlock(shared);
    const std::uint8_t writeNvds = model_.Number("BDAddrWriteNVDSEnable") ? 1 : 0;
    block[blk::kBdWriteNvds] = writeNvds;
    if (!model_.Number("BDAddrEnable")) {
        block[blk::kBdEnable] = 0;
        return true;
    }
    if (model_.Number("BDAddrType") == 0) {
        const std::string start = model_.Text("StartAddr"), end = model_.Text("EndAddr");
        if (!IsValidMacText(start))
            return Refuse(crow::kBdStart);
        if (!IsValidMacText(end))
            return Refuse(crow::kBdEnd);
        const auto s = AddressGroups(start), e = AddressGroups(end);
        if (!RangeIsValid(s, e))
            return Refuse(crow::kBdRange);
        PutAddressReversed(block, blk::kBdEnd, e);
        PutAddressReversed(block, blk::kBdStart, s);
        block[blk::kBdSource] = 0;
        block[blk::kBdEnable] = 1;
        return true;
    }
    const std::string name = model_.Text("IniFileName");
    std::vector<std::uint8_t> file;
    if (!detail::ReadNamedFile(programDir_ / folders::kBdAddr, name, file) || file.empty()) {
        reporter_.Message(crow::kNoRow, "Bluetooth address list missing or empty: " + name);
        return false;
    }
    const bool removeDuplicate = model_.Number("QuChongEnable") != 0;
    std::vector<std::string> seen;
    std::vector<std::uint8_t> data;
    for (const std::string& line : Lines(file)) {
        if (removeDuplicate) {
            if (std::find(seen.begin(), seen.end(), line) != seen.end())
                continue;
            seen.push_back(line);
        }
        if (!IsValidMacText(line))
            continue;
        std::array<std::uint8_t, 6> bytes{};
        PutAddressReversed(bytes, 0, AddressGroups(line));
        data.insert(data.end(), bytes.begin(), bytes.end());
    }
    const auto size = static_cast<std::uint32_t>(data.size());
    const std::uint32_t store = TakeStoreAddress(shared, size);
    FlashDataItem& slot = shared.items[kSlotBdAddressList];
    slot.storeAddress = store;
    slot.size = size;
    slot.data = std::move(data);
    block[blk::kBdRemoveDuplicate] = removeDuplicate ? 1 : 0;
    PutLe32(block, blk::kBdListStore, store);
    PutLe32(block, blk::kBdListSize, size);
    block[blk::kBdSource] = 1;
    block[blk::kBdEnable] = 1;
    shared.DownloadFlags[kFlagBdList] = 1;
    return true;
}

NvdsParse ParseNvdsJsonText(std::string_view text, std::vector<CollectedNvdsItem>& out) {
    Json::Value root;
    if (!ParseNvdsJson(text, root) || !root.isObject())
        return NvdsParse::Format;
    std::uint32_t offset = 0;
    for (const auto& taken : out)
        offset = taken.offset + static_cast<std::uint32_t>(taken.data.size());
    for (const NvdsSection section : kNvdsSections) {
        const std::string_view name = NvdsSectionName(section);
        const Json::Value* member = root.find(name.data(), name.data() + name.size());
        if (member == nullptr || member->isNull())
            continue;
        if (!member->isArray())
            return NvdsParse::Format;
        for (Json::ArrayIndex i = 0; i < member->size(); ++i) {
            NvdsElement element;
            std::string why;
            if (!ReadNvdsElement((*member)[i], element, why))
                return NvdsParse::Format;
            const std::uint64_t id = HexDigitsValue(element.id);
            if (id > 0xFFFF)
                return NvdsParse::Format;
            if (IsSkippedNvdsTag(static_cast<std::uint16_t>(id)))
                continue;
            std::vector<std::uint8_t> value;
            if (!ConvertNvdsValue(element, kMaxNvdsValueBytes, true, value, why))
                return NvdsParse::Format;
            if (out.size() == kMaxNvdsItems)
                return NvdsParse::TooMany;
            CollectedNvdsItem item;
            item.id = static_cast<std::uint16_t>(id);
            item.length = static_cast<std::uint16_t>(value.size());
            item.offset = offset;
            item.data = std::move(value);
            item.data.resize((item.data.size() + 3) & ~std::size_t{3}, 0);
            offset += static_cast<std::uint32_t>(item.data.size());
            out.push_back(std::move(item));
        }
    }
    return NvdsParse::Ok;
}

bool BlockCollection::CollectNvds() {
    DialogShared& shared = model_.Shared();
    const bool program = model_.Number("NvdsEnable") != 0;
    shared.DownloadFlags[kFlagNvds] = program ? 1 : 0;
    for (std::size_t i = 0; i < 10; ++i)
        shared.items[kSlotNvdsItems + i] = FlashDataItem{};
    shared.items[kSlotNvdsArea] = FlashDataItem{};
    const bool xtalNvds = model_.Number("XtalEnable") && model_.Number("XtalWriteNVDSEnable");
    const bool bdNvds = model_.Number("BDAddrEnable") && model_.Number("BDAddrWriteNVDSEnable");
    if (!program && !xtalNvds && !bdNvds)
        return true;
    const std::uint32_t flashBase = FamilyAddresses(Family(model_)).flashBase;
    const std::string startText = model_.Text("NvdsAddr");
    const auto start = CheckedNumber(startText, true, 8, program);
    if (!start || (!startText.empty() && (*start % 4096 != 0 || *start < flashBase)))
        return Refuse(crow::kNvdsStart);
    const auto sectors = CheckedNumber(model_.Text("NvdsPageSize"), false, 2, true);
    if (!sectors || *sectors == 0)
        return Refuse(crow::kNvdsSectors);
    auto block = ConfigBlock(shared);
    PutLe32(block, blk::kNvdsStart, static_cast<std::uint32_t>(*start));
    block[blk::kNvdsSectors] = static_cast<std::uint8_t>(*sectors);
    block[blk::kNvdsEnable] = program ? 1 : 0;
    if (!program)
        return true;

    std::vector<std::uint8_t> file;
    if (!detail::ReadNamedFile(programDir_ / folders::kNvds, model_.Text("JsonFileName"), file))
        return Refuse(crow::kNvdsFileError);
    Json::Value root;
    const std::string_view text(reinterpret_cast<const char*>(file.data()), file.size());
    if (!ParseNvdsJson(text, root) || !root.isObject())
        return Refuse(crow::kNvdsFileError);
    FlashDataItem& area = shared.items[kSlotNvdsArea];
    area.targetAddress = static_cast<std::uint32_t>(*start);
    area.size = static_cast<std::uint32_t>(*sectors) * 4096;

    std::vector<CollectedNvdsItem> items;
    const NvdsParse parsed = ParseNvdsJsonText(text, items);
    for (std::size_t n = 0; n < items.size(); ++n) {
        const CollectedNvdsItem& item = items[n];
        const std::size_t at = blk::kNvdsItems + n * blk::kNvdsItemSize;
        PutLe32(block, at, ByteSum(item.data, 0, item.length));
        PutLe32(block, at + 4, item.offset);
        PutLe16(block, at + 8, item.length);
        PutLe16(block, at + 10, item.id);
        FlashDataItem& slot = shared.items[kSlotNvdsItems + n];
        slot.size = static_cast<std::uint32_t>(item.data.size());
        slot.data = item.data;
    }
    block[blk::kNvdsCount] = static_cast<std::uint8_t>(items.size());
    if (parsed == NvdsParse::Ok)
        return true;
    const int row = parsed == NvdsParse::TooMany ? crow::kNvdsTooMany : crow::kNvdsFormat;
    reporter_.Append(row);
    return Refuse(row);
}

bool BlockCollection::CollectTrailerFirmware(std::string_view enableKey, std::string_view folder,
                                             std::string_view nameKey, int missingRow, int formatRow,
                                             std::size_t sumAt, std::size_t slotIndex, std::size_t flag) {
    DialogShared& shared = model_.Shared();
    shared.items[slotIndex] = FlashDataItem{};
    if (!model_.Number(enableKey))
        return true;
    std::vector<std::uint8_t> data;
    if (!detail::ReadNamedFile(programDir_ / folder, model_.Text(nameKey), data))
        return Refuse(missingRow);
    if (data.size() < kImageTrailerSize || data[data.size() - 48] != 'L' || data[data.size() - 47] != 'V')
        return Refuse(formatRow);
    const auto trailer = std::span(data).last(kImageTrailerSize);
    const auto size = static_cast<std::uint32_t>(data.size());
    const std::uint32_t store = TakeStoreAddress(shared, size);
    auto block = ConfigBlock(shared);
    PutLe32(block, sumAt, ByteSum(data, 0, static_cast<std::ptrdiff_t>(data.size())));
    PutLe32(block, sumAt + 4, store);
    CopyBytes(block, sumAt + 8, trailer.first(blk::kTrailerBytes));
    block[sumAt + 48] = 1;
    FlashDataItem& slot = shared.items[slotIndex];
    slot.targetAddress = GetLe32(trailer, 12);
    slot.storeAddress = store;
    slot.size = size;
    slot.data = std::move(data);
    shared.DownloadFlags[flag] = 1;
    return true;
}

bool BlockCollection::CollectUserEncFw() {
    model_.Shared().DownloadFlags[kFlagUserEnc] = 0;
    return CollectTrailerFirmware("UserEncEnable", folders::kEncCustom, "UserEncBin", crow::kUserFwMissing,
                                  crow::kUserFwFormat, blk::kUserEncSum, kSlotCustomEncryption, kFlagUserEnc);
}

bool BlockCollection::CollectMemoryCheckFw() {
    model_.Shared().DownloadFlags[kFlagMemoryCheck] = 0;
    return CollectTrailerFirmware("MemoryCheckEnable", folders::kCkMemory, "MemoryCheckBin",
                                  crow::kMemCheckMissing, crow::kMemCheckFormat, blk::kMemCheckSum,
                                  kSlotMemoryCheck, kFlagMemoryCheck);
}

bool BlockCollection::CollectWdt() {
    if (!model_.Number("WDTEnable"))
        return true;
    const auto cycle = CheckedNumber(model_.Text("WDTCycle"), false, 5, true);
    if (!cycle || *cycle < 1000 || *cycle > 30000)
        return Refuse(crow::kWdtCycle);
    auto block = ConfigBlock(model_.Shared());
    PutLe16(block, blk::kWdtCycle, static_cast<std::uint16_t>(*cycle));
    block[blk::kWdtLevel] = static_cast<std::uint8_t>(std::max(0, Selected(model_, "WDTInitStatus")));
    block[blk::kWdtEnable] = 1;
    return true;
}

bool BlockCollection::CollectBeeper() {
    struct Beep {
        std::string_view enableKey, timeKey;
        std::size_t at;
    };
    std::uint8_t values[2] = {};
    const Beep beeps[2] = {{"AlarmPassEnable", "AlarmPassTime", blk::kBeepPassTime},
                           {"AlarmFailEnable", "AlarmFailTime", blk::kBeepFailTime}};
    for (std::size_t i = 0; i < 2; ++i) {
        if (!model_.Number(beeps[i].enableKey))
            continue;
        std::string text = model_.Text(beeps[i].timeKey);
        std::transform(text.begin(), text.end(), text.begin(),
                       [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
        if (text == "always") {
            values[i] = 0xFF;
            continue;
        }
        const auto seconds = CheckedNumber(text, false, 3, false);
        if (!seconds || *seconds > 254)
            return Refuse(crow::kBeepDuration);
        values[i] = static_cast<std::uint8_t>(*seconds);
    }
    auto block = ConfigBlock(model_.Shared());
    for (std::size_t i = 0; i < 2; ++i) {
        const bool on = model_.Number(beeps[i].enableKey) != 0;
        block[beeps[i].at] = on ? values[i] : 0;
        block[beeps[i].at + 1] = on ? 1 : 0;
    }
    return true;
}

} // namespace config
