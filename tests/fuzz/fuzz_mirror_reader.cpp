// Fuzz target of the configuration mirror reader. The input is a whole
// mirror file. It loads exactly when it parses; a loaded configuration
// prints a file that parses again, and loading that file into a fresh
// model prints it unchanged (what a save writes, the next open reads back).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "FuzzSupport.h"
#include "config/MirrorFile.h"

namespace {

// No project folders: the load finds no files to read.
const std::filesystem::path kNoProgramDir = "/nonexistent/zenta-fuzz-program";

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    config::SilentReporter reporter;
    config::NoFileDialogs chooser;
    config::ConfigModel model(config::UiLanguage::Chinese, true);
    config::MirrorFile mirror(model, reporter, chooser, kNoProgramDir);
    const bool parses = config::MirrorDocument::Parse(bytes).has_value();
    const bool loaded = mirror.LoadMirrorBytes(bytes, false, config::UiLanguage::English);
    fuzz::Require(parses == loaded, "loads exactly when it parses");
    if (!loaded)
        return 0;

    const std::vector<std::uint8_t> printed = mirror.SerializeMirrorXml();
    fuzz::Require(!printed.empty() && printed.back() == 0, "prints a file with its final zero");
    fuzz::Require(config::MirrorDocument::Parse(printed).has_value(), "the printed file parses");

    config::ConfigModel again(config::UiLanguage::Chinese, true);
    config::MirrorFile reread(again, reporter, chooser, kNoProgramDir);
    fuzz::Require(reread.LoadMirrorBytes(printed, false), "the printed file loads");
    fuzz::Require(reread.SerializeMirrorXml() == printed, "load and print is a fixed point");
    return 0;
}
