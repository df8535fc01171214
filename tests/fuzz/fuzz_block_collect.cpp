// Fuzz target of the collection over a loaded mirror file. The input is a
// whole mirror file; it is loaded into a model (every page's values) and
// the chain and the cross-page check run over it with no project files.
// Nothing may crash; the block keeps its magic and checksum, and the custom
// firmware table never holds more than five entries.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "FuzzSupport.h"
#include "config/BlockCollect.h"
#include "config/ConfigBlock.h"
#include "config/MirrorFile.h"

namespace {

const std::filesystem::path kNoProgramDir = "/nonexistent/zenta-fuzz-program";

class Quiet : public config::IBlockReporter {
public:
    void Message(int, std::string_view) override {}
    bool Append(int, std::string_view) override { return true; }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    config::SilentReporter reporter;
    config::NoFileDialogs chooser;
    config::ConfigModel model(config::UiLanguage::English, true);
    config::MirrorFile mirror(model, reporter, chooser, kNoProgramDir);
    if (!mirror.LoadMirrorBytes(std::span(data, size), false))
        return 0;
    fuzz::Require(model.CustomFirmware().size() <= config::kMaxCustomFirmware, "at most five custom entries");
    Quiet quiet;
    config::BlockCollection collection(model, kNoProgramDir, quiet);
    const bool collected = collection.PreDownloadChecks();
    std::uint16_t range = 0;
    collection.CheckConflicts(&range);
    collection.StoreChecksum();
    const auto block = config::ConfigBlock(model.Shared());
    fuzz::Require(config::GetLe32(block, 0) == config::kConfigBlockMagic, "the block keeps its magic");
    fuzz::Require(config::GetLe32(block, config::blk::kChecksum) == config::BlockChecksum(block),
                  "the checksum is the sum of the other bytes");
    fuzz::Require(block[config::blk::kCustomTable + 284] <= config::kMaxCustomFirmware, "at most five entries");
    fuzz::Require(block[config::blk::kNvdsCount] <= config::kMaxNvdsItems, "at most five NVDS items");
    (void)collected;
    return 0;
}
