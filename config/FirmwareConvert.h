#pragma once
// The Basic page's "Convert": the custom firmware images of CustomApp into
// the containers the board takes, each image into its own .ebin, or all of
// them into one merged .mbin.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TestFile.h"

namespace config {

class ConfigModel;
class IFileChooser;
class IProgressReporter;

namespace convert_rows {
inline constexpr int kGridDiffers = 28;
inline constexpr int kEncryptFailed = 29;
inline constexpr int kNoImages = 30;
inline constexpr int kMerged = 31;
inline constexpr int kEbinConverted = 196;
inline constexpr int kEbinFailed = 197;
} // namespace convert_rows

// The save dialog's settings.
inline constexpr std::string_view kMergedExtension = ".mbin";
inline constexpr std::string_view kMergedDefaultName = "MergeBin";
inline constexpr std::string_view kMergedFilter = "MergeBin File (*.mbin);;All Files (*)";

// The plain images of CustomApp the way the custom grid lists them: every
// *.bin, by name, read whole; empty or unreadable files left out.
std::vector<TestFile> ListCustomImages(const std::filesystem::path& folder);

// A record's name field: UTF-8, at most 255 bytes, cut on a character
// boundary.
std::string MergedRecordName(std::string_view name);
// The plain merged image: per image its size (u32 LE), 0, its name in 255
// bytes (zero-padded) and its bytes.
std::vector<std::uint8_t> BuildMergedImage(std::span<const TestFile> images);
// The .mbin content: boot row, image count, byte sum of the container
// (u32 LE), the container. Empty when there is no image or no container.
std::vector<std::uint8_t> BuildMergedFile(std::span<const TestFile> images, int bootRow);

// Files "Delete Others" takes: "*.*bin" (a dot, ending in "bin", without
// regard to case).
bool IsAnyBinName(std::string_view name);

struct MergeRequest {
    std::filesystem::path folder;          // CustomApp
    std::vector<std::string> gridNames;    // what the custom grid shows
    int bootRow = 0;                       // the grid's marked row
    bool deleteOthers = false;
};

// The merge: the listing must equal the grid (28, no dialog), the save
// dialog (cancel: nothing written), then the file replaced atomically once
// it is built whole (30 without images, 29 when it cannot be made or
// written, 31 done). "Delete Others" after a merge saved into the folder
// deletes the folder's other *.*bin files and calls reload. Returns the
// message row shown, 0 when cancelled.
int ConvertFirmware(const MergeRequest& request, IFileChooser& chooser, IProgressReporter& reporter,
                    const std::function<void()>& reload = {});

// The "Convert" button: choice 0 "bin->ebin", 1 "bin->mbin". The grid,
// its boot row and the reload (the "Upload Firmware" scan) come from the
// model; the .ebin run reports how many images it converted and the
// first that failed.
void OnBnClickedConvert(ConfigModel& model, const std::filesystem::path& programDir, int choice,
                        bool deleteOthers, IFileChooser& chooser, IProgressReporter& reporter);

} // namespace config
