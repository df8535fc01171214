// The collection chain, its index and repeat-count steps, and its place in
// the mirror save.
#include <limits>

#include "Common/GlobalFun.h"
#include "config/BlockCollect.h"
#include "config/BlockCollectSupport.h"
#include "config/FolderPicks.h"
#include "config/MirrorFile.h"
#include "engine/ProjectFiles.h"

namespace config {

namespace detail {
bool ReadNamedFile(const std::filesystem::path& folder, std::string_view name, std::vector<std::uint8_t>& data) {
    data.clear();
    return IsPlainFileName(name) && ReadProjectFile(folder / std::string(name), data);
}
} // namespace detail

void ProgressBlockReporter::Message(int row, std::string_view extra) { reporter_.Message(row, extra); }

bool ProgressBlockReporter::Append(int row, std::string_view extra) {
    reporter_.Progress(row, extra);
    return true;
}

std::optional<std::uint64_t> CheckedNumber(std::string_view text, bool hex, int maxLength, bool required) {
    if (!IsValidNumberText(maxLength, hex, text, required))
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            continue;   // white space the check trimmed
        const std::uint64_t radix = hex ? 16 : 10;
        if (value > (std::numeric_limits<std::uint64_t>::max() - static_cast<std::uint64_t>(digit)) / radix)
            return std::numeric_limits<std::uint64_t>::max();   // far beyond any field
        value = value * radix + static_cast<std::uint64_t>(digit);
    }
    return value;
}

BlockCollection::BlockCollection(ConfigModel& model, std::filesystem::path programDir, IBlockReporter& reporter)
    : model_(model), programDir_(std::move(programDir)), reporter_(reporter) {}

bool BlockCollection::Refuse(int row) {
    reporter_.Message(row);
    return false;
}

void BlockCollection::ResetStaging() { config::ResetStaging(model_.Shared()); }

bool BlockCollection::PreDownloadChecks() {
    ResetStaging();
    return CheckTotalTestCount() && reporter_.Append(crow::kIndexFinished) && CheckAndCollectBasic() &&
           reporter_.Append(crow::kBasicFinished) && CheckAndCollectOptional() &&
           reporter_.Append(crow::kOptionalFinished) && CheckAndCollectFlash() &&
           reporter_.Append(crow::kFlashFinished) && CollectRepeatCount() &&
           reporter_.Append(crow::kOthersFinished) && reporter_.Append(crow::kNoRow);
}

void BlockCollection::StoreChecksum() { StoreBlockChecksum(model_.Shared()); }

bool CheckTotalTestCount(ConfigModel& model, IBlockReporter& reporter) {
    const auto count = CheckedNumber(model.Text("MaxTestingCnt"), false, 11, false);
    if (!count || *count > std::numeric_limits<std::uint32_t>::max()) {
        reporter.Message(crow::kTotalTestCount);
        return false;
    }
    auto block = ConfigBlock(model.Shared());
    PutLe32(block, blk::kTotalTestCount, static_cast<std::uint32_t>(*count));
    block[blk::kUartEncryption] = model.Number("EncDUTEnable") ? 1 : 0;
    // The dialog's interface language, not the Language radio: the board
    // shows its texts in the language the operator works in.
    block[blk::kLanguage] = model.Language() == UiLanguage::English ? 1 : 0;
    return true;
}

bool BlockCollection::CheckTotalTestCount() { return config::CheckTotalTestCount(model_, reporter_); }

bool BlockCollection::CollectRepeatCount() {
    const auto count = CheckedNumber(model_.Text("RepeatCnt"), false, 11, false);
    if (!count || *count > std::numeric_limits<std::uint32_t>::max())
        return Refuse(crow::kRepeatCount);
    auto block = ConfigBlock(model_.Shared());
    PutLe32(block, blk::kRepeatCount, static_cast<std::uint32_t>(*count));
    block[blk::kPrintLogs] = model_.Number("PrintLogEnable") ? 1 : 0;
    return true;
}

void InstallSaveChecks(MirrorFile& mirror, BlockCollection& collection) {
    mirror.SetPageChecks({
        {[&collection] { return collection.CheckAndCollectBasic(); }, crow::kReadBasicOk},
        {[&collection] { return collection.CheckAndCollectOptional(); }, crow::kReadOptionalOk},
        {[&collection] { return collection.CheckAndCollectFlash(); }, crow::kReadFlashOk},
        {[&collection] { return collection.CollectRepeatCount(); }, crow::kReadOthersOk},
    });
    mirror.SetConflictCheck([&collection] { return collection.CheckConflicts(); });
}

} // namespace config
