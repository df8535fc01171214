// The Basic page's step of the collection: test firmware and its key
// files, test items, rolling, hardware voltages, custom firmware and the
// chip family.
#include <algorithm>
#include <limits>

#include "Common/GlobalFun.h"
#include "config/BlockCollect.h"
#include "config/BlockCollectSupport.h"
#include "config/FolderPicks.h"
#include "config/MirrorFile.h"
#include "testing/ImageTrailer.h"

namespace config {

namespace fs = std::filesystem;
using detail::CopyBytes;
using detail::Family;

namespace {

bool HasMagicAt(std::span<const std::uint8_t> data, std::size_t distance) {
    if (data.size() < distance)
        return false;
    const std::size_t at = data.size() - distance;
    return data[at] == 'L' && data[at + 1] == 'V';
}

// Forwards the list's message boxes to the collection's reporter.
class MessageForward : public IProgressReporter {
public:
    explicit MessageForward(IBlockReporter& reporter) : reporter_(reporter) {}
    void Progress(int row, std::string_view extra) override { reporter_.Append(row, extra); }
    void Message(int row, std::string_view extra) override { reporter_.Message(row, extra); }

private:
    IBlockReporter& reporter_;
};

} // namespace

bool BlockCollection::CheckAndCollectBasic() {
    return CollectTestFw() && CollectEncryptKeyFiles() && CollectTestItems() && CollectRolling() &&
           CollectHardware() && CollectCustomFw() && CollectChipType();
}

bool BlockCollection::TestFwEncrypted() const { return model_.Number("TestFWType") == 1 && Family(model_) != 1; }

bool BlockCollection::CollectTestFw() {
    DialogShared& shared = model_.Shared();
    shared.items[kSlotTestFirmware] = FlashDataItem{};
    const bool encrypted = TestFwEncrypted();
    const std::string chip = model_.Text("TestFWICType");
    std::vector<std::uint8_t> data;
    const bool chipFolder = IsPlainFileName(chip);
    if (!chipFolder ||
        !detail::ReadNamedFile(programDir_ / folders::kTestFirmware / chip,
                               model_.Text(encrypted ? "EncFWFileName" : "DeFWFileName"), data)) {
        reporter_.Message(encrypted ? crow::kEncFwMissing : crow::kPlainFwMissing);
        return true;   // the chain goes on without a test firmware
    }
    const std::size_t distance = encrypted ? kSignedTrailerDistance : kPlainTrailerDistance;
    if (!HasMagicAt(data, distance))
        return Refuse(encrypted ? crow::kWrongFormatEncFw : crow::kWrongFormatPlainFw);
    const std::span<const std::uint8_t> trailer = std::span(data).subspan(data.size() - distance, kImageTrailerSize);
    if (!encrypted && Family(model_) != 1) {
        const std::string text(reinterpret_cast<const char*>(trailer.data()) + 28, 12);
        const std::string flag = chip.size() >= 4 ? chip.substr(chip.size() - 4) : chip;
        if (text.find(flag) == std::string::npos)
            return Refuse(crow::kWrongFlagPlainFw);
    }
    auto block = ConfigBlock(shared);
    const auto size = static_cast<std::uint32_t>(data.size());
    PutLe32(block, blk::kTestFwSum, ByteSum(data, 0, static_cast<std::ptrdiff_t>(data.size())));
    PutLe32(block, blk::kTestFwStore, shared.StoreBase);
    CopyBytes(block, blk::kTestFwTrailer, trailer.first(blk::kTrailerBytes));
    FlashDataItem& slot = shared.items[kSlotTestFirmware];
    slot.targetAddress = GetLe32(trailer, 12);
    slot.storeAddress = shared.StoreBase;
    slot.size = size;
    slot.data = std::move(data);
    shared.NextItemAddress = shared.StoreBase;
    shared.NextItemSize = size;
    return true;
}

bool BlockCollection::CollectEncryptKeyFiles() {
    // The raw radio: a second-family chip keeps its key files under
    // "Encrypted" although its test firmware counts as plain.
    if (model_.Number("TestFWType") != 1)
        return true;
    auto block = ConfigBlock(model_.Shared());
    const fs::path folder = programDir_ / folders::kEncVexlor;
    std::vector<std::uint8_t> data;
    if (!detail::ReadNamedFile(folder, model_.Text("ModeCtrlFileName"), data))
        return Refuse(crow::kModeCtrlMissing);
    if (data.size() != 4)
        return Refuse(crow::kModeCtrlSize);
    CopyBytes(block, blk::kModeCtrl, data);
    block[blk::kModeCtrlTaken] = 1;
    if (!detail::ReadNamedFile(folder, model_.Text("KeyInfoFileName"), data))
        return Refuse(crow::kKeyInfoMissing);
    if (data.size() != 172)
        return Refuse(crow::kKeyInfoSize);
    CopyBytes(block, blk::kKeyInfo, data);
    return true;
}

bool BlockCollection::CollectTestItems() {
    DialogShared& shared = model_.Shared();
    // RSSI threshold: '-' and digits, checked whatever "RSSI Test" says; the
    // field is a signed byte.
    const std::string rssiText = model_.Text("RSSILimit");
    if (rssiText.empty() || rssiText[0] != '-' ||
        !std::all_of(rssiText.begin() + 1, rssiText.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return Refuse(crow::kRssi);
    const auto rssiDigits = CheckedNumber(std::string_view(rssiText).substr(1), false, 64, false);
    if (!rssiDigits || *rssiDigits > 128)
        return Refuse(crow::kRssi);
    const int rssi = -static_cast<int>(*rssiDigits);

    const int family = Family(model_);
    const bool xtal = model_.Number("XtalEnable") != 0;
    const std::string xtalText = model_.Text("XtalGPIO");
    const PinCode xtalPin = XtalPinCode(detail::Selected(model_, "XtalGPIO"), xtalText, family);

    const auto limit = CheckedNumber(model_.Text("XtalLimit"), false, 3, xtal);
    if (!limit || *limit > 255)
        return Refuse(crow::kXtalErrLimit);
    auto num = CheckedNumber(model_.Text("XtalRepeatNum"), false, 3, false);
    if (!num || *num > 100)
        return Refuse(crow::kXtalNum);
    if (*num == 0)
        num = 1;
    const auto offset = CheckedNumber(model_.Text("XtalRepeatOffset"), false, 3, false);
    if (!offset || *offset > 255)
        return Refuse(crow::kXtalOffset);

    // "External PA" stays unticked on the page and keeps no value, so the
    // PA pins are never taken.
    constexpr bool externalPa = false;
    PinCode paIn, paOut;
    const std::string paInText = model_.Text("PAInIO"), paOutText = model_.Text("PAOutIO");
    if (externalPa) {
        paIn = PaPinCode(detail::Selected(model_, "PAInIO"), paInText);
        paOut = PaPinCode(detail::Selected(model_, "PAOutIO"), paOutText);
    }
    const bool rssiTest = model_.Number("RSSIEnable") != 0;

    auto block = ConfigBlock(shared);
    const std::size_t r = blk::kXtalRecord;
    block[r + 0] = xtalPin.port;
    block[r + 1] = xtalPin.pin;
    block[r + 2] = static_cast<std::uint8_t>(*limit);
    block[r + 3] = xtal ? 1 : 0;
    block[r + 4] = model_.Number("XtalWriteNVDSEnable") ? 1 : 0;
    block[r + 5] = static_cast<std::uint8_t>(*num);
    block[r + 6] = static_cast<std::uint8_t>(*offset);
    block[r + 8] = paIn.port;
    block[r + 9] = paIn.pin;
    block[r + 10] = paOut.port;
    block[r + 11] = paOut.pin;
    block[r + 12] = externalPa ? 1 : 0;
    block[r + 13] = static_cast<std::uint8_t>(static_cast<std::int8_t>(rssi));
    block[r + 14] = rssiTest ? 1 : 0;
    if (xtal)
        shared.UsedPins.push_back(xtalText);
    if (rssiTest && externalPa) {
        shared.UsedPins.push_back(paInText);
        shared.UsedPins.push_back(paOutText);
    }
    return true;
}

bool BlockCollection::CollectRolling() {
    DialogShared& shared = model_.Shared();
    shared.items[kSlotRolling] = FlashDataItem{};
    const bool rolling = model_.Number("RoilEnable") != 0;
    shared.DownloadFlags[kFlagRolling] = rolling ? 1 : 0;
    if (!rolling)
        return true;
    const std::uint32_t flashBase = FamilyAddresses(Family(model_)).flashBase;
    const auto burn = CheckedNumber(model_.Text("RoilBurnAddr"), true, 8, true);
    if (!burn || *burn % 4096 != 0 || *burn < flashBase)
        return Refuse(crow::kBurnAddr);
    const auto init = CheckedNumber(model_.Text("RoilInitValue"), false, 10, true);
    if (!init || *init > std::numeric_limits<std::uint32_t>::max())
        return Refuse(crow::kInitValue);
    const auto step = CheckedNumber(model_.Text("RoilStep"), false, 3, true);
    if (!step || *step == 0 || *step > 255)
        return Refuse(crow::kStep);
    auto block = ConfigBlock(shared);
    PutLe32(block, blk::kRollBurnAddr, static_cast<std::uint32_t>(*burn));
    PutLe32(block, blk::kRollInitValue, static_cast<std::uint32_t>(*init));
    block[blk::kRollStep] = static_cast<std::uint8_t>(*step);
    block[blk::kRollEnable] = 1;
    shared.items[kSlotRolling].targetAddress = static_cast<std::uint32_t>(*burn);
    shared.items[kSlotRolling].size = 4;
    return true;
}

bool BlockCollection::CollectHardware() {
    constexpr struct {
        std::string_view key;
        int row;
        std::size_t at;
    } kVoltages[] = {{"PWMVol", crow::kPwmVol, blk::kPwmVol},
                     {"UARTVol", crow::kUartVol, blk::kUartVol},
                     {"FlashVol", crow::kFlashVol, blk::kFlashVol}};
    std::uint64_t values[3] = {};
    for (std::size_t i = 0; i < 3; ++i) {
        const auto v = CheckedNumber(model_.Text(kVoltages[i].key), false, 4, true);
        if (!v)
            return Refuse(kVoltages[i].row);
        values[i] = *v;
    }
    auto block = ConfigBlock(model_.Shared());
    for (std::size_t i = 0; i < 3; ++i)
        PutLe16(block, kVoltages[i].at, static_cast<std::uint16_t>(values[i]));
    std::uint8_t bits = 0;
    if (model_.Number("Selector")) bits |= 1;
    if (model_.Number("Bypass")) bits |= 2;
    if (model_.Number("Inductance")) bits |= 4;
    if (model_.Number("PWRSRC")) bits |= 8;
    block[blk::kEfuseIoBits] = bits ? static_cast<std::uint8_t>(bits + 0x10) : 0;
    block[blk::kForceWrite] = model_.Number("ForceWriteSel") ? 1 : 0;
    for (const std::uint64_t v : values)
        if (v < 1700 || v > 3500)
            return Refuse(crow::kVoltageRange);
    return true;
}

bool BlockCollection::CollectCustomFw() {
    DialogShared& shared = model_.Shared();
    for (std::size_t i = 0; i < 10; ++i)
        shared.items[kSlotCustomFirmware + i] = FlashDataItem{};
    const bool local = model_.Number("LocalCustomEnable") != 0;
    const bool pre = model_.Number("PreCustomEnable") != 0;
    shared.DownloadFlags[kFlagLocalCustom] = local ? 1 : 0;
    std::array<std::uint8_t, blk::kCustomTableSize> table{};
    table[blk::kCustomTail + 6] = pre ? 1 : local ? 2 : 0;

    if (local) {
        MessageForward forward(reporter_);
        const std::vector<TestFile> files = ListCustomApps(model_, programDir_, forward);
        if (files.empty() || files.size() > kMaxCustomFirmware)
            return Refuse(crow::kInvalidCustomFw);
        // Only images with a trailer get an entry; entries, slots and kinds
        // are numbered alike so that a file without one shifts none of them.
        struct Taken {
            const TestFile* file;
            std::size_t distance;
        };
        std::vector<Taken> taken;
        for (const TestFile& file : files) {
            const std::vector<std::uint8_t>& data = *file.m_pData;
            if (HasMagicAt(data, kPlainTrailerDistance))
                taken.push_back({&file, kPlainTrailerDistance});
            else if (HasMagicAt(data, kSignedTrailerDistance))
                taken.push_back({&file, kSignedTrailerDistance});
        }
        for (std::size_t e = 0; e < taken.size(); ++e) {
            const std::vector<std::uint8_t>& data = *taken[e].file->m_pData;
            const auto size = static_cast<std::uint32_t>(data.size());
            const auto trailer = std::span(data).subspan(data.size() - taken[e].distance, kImageTrailerSize);
            const std::uint32_t store = TakeStoreAddress(shared, size);
            const std::size_t at = e * blk::kCustomEntrySize;
            PutLe32(table, at, ByteSum(data, 0, static_cast<std::ptrdiff_t>(data.size())));
            PutLe32(table, at + 4, store);
            CopyBytes(table, at + 8, trailer.first(blk::kTrailerBytes));
            FlashDataItem& slot = shared.items[kSlotCustomFirmware + e];
            slot.targetAddress = GetLe32(trailer, 12);
            slot.storeAddress = store;
        }
        // The names follow the last image, each at a multiple of 4. The
        // length counts the bytes the board stores.
        const std::uint32_t namesStart = shared.NextItemAddress + RoundUp4K(shared.NextItemSize);
        std::uint32_t nameAddress = namesStart;
        for (std::size_t e = 0; e < taken.size(); ++e) {
            const std::string& name = taken[e].file->m_strFileName;
            if (name.size() > 50)
                return Refuse(crow::kFwNameLength);
            const std::size_t at = e * blk::kCustomEntrySize;
            PutLe32(table, at + 48, nameAddress);
            table[at + 52] = static_cast<std::uint8_t>(name.size());
            shared.items[kSlotCustomFirmware + e].nameStoreAddress = nameAddress;
            nameAddress += (static_cast<std::uint32_t>(name.size()) + 3u) & ~3u;
        }
        shared.NextItemAddress = namesStart;
        shared.NextItemSize = nameAddress - namesStart;
        for (std::size_t e = 0; e < taken.size(); ++e) {
            const std::vector<std::uint8_t>& data = *taken[e].file->m_pData;
            FlashDataItem& slot = shared.items[kSlotCustomFirmware + e];
            slot.size = static_cast<std::uint32_t>(data.size());
            slot.data = data;
            slot.fileName = taken[e].file->m_strFileName;
            const FirmwareTail tail = ClassifyFirmwareTail(data);
            table[e * blk::kCustomEntrySize + 53] =
                tail == FirmwareTail::Plain ? 0 : tail == FirmwareTail::Signed ? 1 : 2;
        }
        table[blk::kCustomTail + 4] = static_cast<std::uint8_t>(taken.size());
        table[blk::kCustomTail + 5] = static_cast<std::uint8_t>(std::max(0, model_.Number("LocalCustomBoot")));
    } else if (pre) {
        const std::uint32_t flashBase = FamilyAddresses(Family(model_)).flashBase;
        const auto address = CheckedNumber(model_.Text("PreStartAddr"), true, 8, true);
        if (!address || *address % 4096 != 0 || *address < flashBase)
            return Refuse(crow::kBootSaveAddress);
        PutLe32(table, blk::kCustomTail, static_cast<std::uint32_t>(*address));
    }
    CopyBytes(ConfigBlock(shared), blk::kCustomTable, table);
    return true;
}

bool BlockCollection::CollectChipType() {
    const std::string text = model_.Text("TestFWICType");
    std::uint8_t family = 0;
    if (text.find("7031") == std::string::npos &&
        (text.find("704x") != std::string::npos || text.find("704X") != std::string::npos))
        family = 1;
    ConfigBlock(model_.Shared())[blk::kChipFamily] = family;
    return true;
}

} // namespace config
