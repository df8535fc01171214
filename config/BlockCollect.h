#pragma once
// The collection of a configuration into the block and the download item
// table: the index step, the Basic, Optional and Flash page steps, the
// repeat count, the whole chain the download runs and the cross-page check.
// Everything reads the configuration model (never a widget) and the files
// below the program folder, and writes the model's shared data. The
// download worker runs it on a copy of the model taken on the GUI thread.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigModel.h"

namespace config {

class MirrorFile;
class IProgressReporter;

// Where a collection reports. Rows are message-table rows; extra is
// appended as it stands (kNoRow: extra alone).
class IBlockReporter {
public:
    virtual ~IBlockReporter() = default;
    // A refusal or a cross-page conflict in the message box.
    virtual void Message(int row, std::string_view extra = {}) = 0;
    // A line of the progress box. False once the operator asked to
    // interrupt: the chain then ends.
    virtual bool Append(int row, std::string_view extra = {}) = 0;
};

// Over a progress reporter that cannot be interrupted (the mirror save).
class ProgressBlockReporter : public IBlockReporter {
public:
    explicit ProgressBlockReporter(IProgressReporter& reporter) : reporter_(reporter) {}
    void Message(int row, std::string_view extra = {}) override;
    bool Append(int row, std::string_view extra = {}) override;

private:
    IProgressReporter& reporter_;
};

// Message rows of the collection (texts: the message table).
namespace crow {
inline constexpr int kWrongFormatEncFw = 0;
inline constexpr int kWrongFormatPlainFw = 1;
inline constexpr int kWrongFlagPlainFw = 3;
inline constexpr int kEncFwMissing = 4;
inline constexpr int kPlainFwMissing = 5;
inline constexpr int kModeCtrlSize = 6;
inline constexpr int kModeCtrlMissing = 7;
inline constexpr int kKeyInfoSize = 8;
inline constexpr int kKeyInfoMissing = 9;
inline constexpr int kRssi = 10;
inline constexpr int kXtalErrLimit = 11;
inline constexpr int kXtalNum = 12;
inline constexpr int kXtalOffset = 13;
inline constexpr int kBurnAddr = 14;
inline constexpr int kInitValue = 15;
inline constexpr int kStep = 16;
inline constexpr int kPwmVol = 17;
inline constexpr int kUartVol = 18;
inline constexpr int kFlashVol = 19;
inline constexpr int kVoltageRange = 20;
inline constexpr int kInvalidCustomFw = 21;
inline constexpr int kFwNameLength = 22;
inline constexpr int kBootSaveAddress = 23;
inline constexpr int kIdenticalGpio = 58;
inline constexpr int kDelay = 59;
inline constexpr int kBdStart = 60;
inline constexpr int kBdEnd = 61;
inline constexpr int kBdRange = 62;
inline constexpr int kNvdsStart = 63;
inline constexpr int kNvdsSectors = 64;
inline constexpr int kNvdsFileError = 65;
inline constexpr int kNvdsTooMany = 66;
inline constexpr int kNvdsFormat = 67;
inline constexpr int kUserFwFormat = 68;
inline constexpr int kUserFwMissing = 69;
inline constexpr int kWdtCycle = 70;
inline constexpr int kBeepDuration = 71;
inline constexpr int kMemCheckFormat = 72;
inline constexpr int kMemCheckMissing = 73;
inline constexpr int kTransitEraseConflict = 75;
inline constexpr int kFlashDataUnder1K = 76;
inline constexpr int kEmptyPins = 77;
inline constexpr int kEmptyFlashStart = 78;
inline constexpr int kEraseInternal1 = 79;   // 79, 80, 81
inline constexpr int kEmptyEraseInternal = 82;
inline constexpr int kEraseExternal1 = 83;   // 83, 84, 85
inline constexpr int kEmptyEraseExternal = 86;
inline constexpr int kTooManyEraseAreas = 87;
inline constexpr int kEraseInternalAddress = 89;
inline constexpr int kFlashStart = 90;
inline constexpr int kFlashConfig = 91;
inline constexpr int kFlashOrder = 92;
inline constexpr int kNvdsTestFwConflict = 101;
inline constexpr int kCustomEncryption = 102;
inline constexpr int kInternalConflict = 103;
inline constexpr int kEraseAllWithCustom = 104;
inline constexpr int kExternalConflict = 105;
inline constexpr int kStoreFull = 106;
inline constexpr int kTestFwTypeConflict = 107;
inline constexpr int kGpioConflict = 108;
inline constexpr int kReadIndexOk = 115;     // ... 119 others
inline constexpr int kReadBasicOk = 116;
inline constexpr int kReadOptionalOk = 117;
inline constexpr int kReadFlashOk = 118;
inline constexpr int kReadOthersOk = 119;
inline constexpr int kTotalTestCount = 120;
inline constexpr int kIndexFinished = 165;   // ... 169 others
inline constexpr int kBasicFinished = 166;
inline constexpr int kOptionalFinished = 167;
inline constexpr int kFlashFinished = 168;
inline constexpr int kOthersFinished = 169;
inline constexpr int kRepeatCount = 177;
inline constexpr int kNoRow = -1;
} // namespace crow

// A number text by the number check: decimal or hexadecimal digits only, at
// most maxLength characters, empty only when not required (empty gives 0).
// The value is kept whole (64 bits) so that a caller refuses what its
// field cannot hold instead of cutting it.
std::optional<std::uint64_t> CheckedNumber(std::string_view text, bool hex, int maxLength, bool required);

// Five NVDS items at most: the block's records and the slots' data.
inline constexpr std::size_t kMaxNvdsItems = 5;
inline constexpr std::size_t kMaxNvdsValueBytes = 1024;

struct CollectedNvdsItem {
    std::uint16_t id = 0;
    std::uint16_t length = 0;            // as the file gives it
    std::uint32_t offset = 0;            // from the start of the NVDS data
    std::vector<std::uint8_t> data;      // length rounded up to 4, zero-padded
};

enum class NvdsParse { Ok, Format, TooMany };

// One section of an item file (root is the file's JSON object): every
// element needs its five members with their types; ids 0xC0B1 and 0xC001
// are skipped; an id above 0xFFFF, a length outside 1-1024, or a value that
// does not convert into it is a format error; a sixth item overall is
// TooMany. Items taken before a failure stay in out.
NvdsParse ParseNvdsJsonText(std::string_view text, std::vector<CollectedNvdsItem>& out);

// The index step: Total Test Count (decimal, at most 11 characters, empty
// allowed, at most 4294967295) to 940, "UART Encryption" to 944 and the
// interface language to 961 (1 English).
bool CheckTotalTestCount(ConfigModel& model, IBlockReporter& reporter);

class BlockCollection {
public:
    BlockCollection(ConfigModel& model, std::filesystem::path programDir, IBlockReporter& reporter);

    // The chain: reset and magic, the index step, the three page steps and
    // the repeat count, each followed by its "... cfg read finished" line,
    // then an empty line. A refusal or a refused line ends it with false.
    bool PreDownloadChecks();
    // After the chain (and the cross-page check): the checksum at 969.
    void StoreChecksum();

    // Step 1 and 2: the staging data reset and the magic.
    void ResetStaging();
    // The five steps.
    bool CheckTotalTestCount();
    bool CheckAndCollectBasic();
    bool CheckAndCollectOptional();
    bool CheckAndCollectFlash();
    bool CollectRepeatCount();

    // The cross-page check of what the steps collected. progressRange gets
    // the download's progress range (data store end / 1024 + 2, 16 bits).
    bool CheckConflicts(std::uint16_t* progressRange = nullptr);

    // Basic page.
    bool CollectTestFw();
    bool CollectEncryptKeyFiles();
    bool CollectTestItems();
    bool CollectRolling();
    bool CollectHardware();
    bool CollectCustomFw();
    bool CollectChipType();
    // Optional page.
    bool CollectStartMode();
    bool CollectBdAddress();
    bool CollectNvds();
    bool CollectUserEncFw();
    bool CollectWdt();
    bool CollectBeeper();
    bool CollectMemoryCheckFw();
    // Flash page.
    bool CheckFlashProgramming();
    bool CollectEraseOptions();

    // The test firmware counts as encrypted: "Encrypted" chosen and a
    // first-family chip (the second family's test firmware is plain).
    bool TestFwEncrypted() const;

private:
    bool Refuse(int row);
    std::filesystem::path ProjectFile(std::string_view folder, std::string_view nameKey) const;
    bool CollectTrailerFirmware(std::string_view enableKey, std::string_view folder, std::string_view nameKey,
                                int missingRow, int formatRow, std::size_t sumAt, std::size_t slot,
                                std::size_t flag);
    bool CheckEraseRange(std::string_view startKey, std::string_view endKey, int row, bool internal,
                         std::size_t& slotsUsed, std::size_t& rangeSlot, std::span<std::uint8_t> record);

    ConfigModel& model_;
    std::filesystem::path programDir_;
    IBlockReporter& reporter_;
};

// Installs the five steps into a mirror file's save: every save starts from
// the reset of the staging data, runs the index step and the four further
// steps with their lines "Read ... cfg OK", then the cross-page check. The
// collection lives as long as the mirror file.
void InstallSaveChecks(MirrorFile& mirror, BlockCollection& collection);

} // namespace config
