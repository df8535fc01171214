// Fuzz target of the configuration collection's NVDS item reader. The
// input is an item file. Accepted items are at most five, each at most 1024
// bytes in 4-byte steps that follow one another; the collection step over
// the same file refuses only with one of its NVDS messages and never
// records more than five items.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string_view>
#include <unistd.h>

#include "FuzzSupport.h"
#include "config/BlockCollect.h"
#include "config/ConfigBlock.h"

namespace {

// Set once before the first input and shared by all of them; the collection step finds the item
// file in its NVDS subfolder.
std::filesystem::path g_programDir;

// Receives the rows the collection step reports and keeps none: each is checked on the spot, so a
// row outside the three NVDS messages fails the run at once.
class Rows : public config::IBlockReporter {
public:
    void Message(int row, std::string_view) override { Check(row); }
    bool Append(int row, std::string_view) override {
        Check(row);
        return true;
    }
    static void Check(int row) {
        fuzz::Require(row == config::crow::kNvdsFileError || row == config::crow::kNvdsFormat ||
                          row == config::crow::kNvdsTooMany,
                      "every refusal is one of the NVDS messages");
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    std::error_code ec;
    // The process id keeps parallel fuzz processes from overwriting each other's items.json.
    g_programDir = std::filesystem::temp_directory_path(ec) / ("zenta-fuzz-nvds-" + std::to_string(::getpid()));
    std::filesystem::create_directories(g_programDir / "NVDS", ec);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    std::vector<config::CollectedNvdsItem> items;
    const config::NvdsParse result = config::ParseNvdsJsonText(text, items);
    fuzz::Require(items.size() <= config::kMaxNvdsItems, "at most five items");
    std::uint32_t offset = 0;
    // These checks run whatever the result, so items left by a refused text must keep the rules
    // too. Offsets count the padded data, not the length: an item of length 5 with 8 bytes of data
    // puts the next one at offset 8.
    for (const auto& item : items) {
        fuzz::Require(item.length >= 1 && item.length <= config::kMaxNvdsValueBytes, "length 1 to 1024");
        fuzz::Require(item.data.size() % 4 == 0 && item.data.size() >= item.length &&
                          item.data.size() <= config::kMaxNvdsValueBytes,
                      "data in 4-byte steps within 1024 bytes");
        fuzz::Require(item.offset == offset, "items follow one another");
        offset += static_cast<std::uint32_t>(item.data.size());
    }
    // Holds one way only: five items may also come with another result.
    fuzz::Require(result != config::NvdsParse::TooMany || items.size() == config::kMaxNvdsItems,
                  "too many only after five");

    {
        // The enclosing block closes the stream, so the bytes are written out before the
        // collection reads them; truncating drops the tail of a longer earlier input.
        std::ofstream out(g_programDir / "NVDS" / "items.json", std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    config::ConfigModel model(config::UiLanguage::English, false);
    model.SetNumber("NvdsEnable", 1);
    model.SetText("JsonFileName", "items.json");
    Rows rows;
    config::BlockCollection collection(model, g_programDir, rows);
    collection.ResetStaging();
    const bool ok = collection.CollectNvds();
    fuzz::Require(ok == (result == config::NvdsParse::Ok), "the step takes what the reader takes");
    // Checked after a refusal as well: the block must count the items taken before the reader
    // stopped.
    fuzz::Require(model.Shared().blockArea[config::blk::kNvdsCount] == items.size(), "the block counts the items");
    return 0;
}
