#pragma once
// The file names the pages take from their folders below the program folder
// when the dialog opens, so that the dialog and the engine agree on the
// files a run uses. Every listing matches its extension without regard to
// case and is sorted by name without regard to case; where several files
// match, the last one in that order is taken.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/TestFile.h"

#include "config/ConfigModel.h"

namespace config {

class IProgressReporter;

// A file name that may stand for a file in a project folder: not empty, no
// separator, not "." or "..", no "..". Names read from a mirror file that
// fail this count as missing.
bool IsPlainFileName(std::string_view name);

// Test firmware of OtherOptions/FW_DUT/<TestFWICType>: first family, a
// name holding "ext_enc" (external crystal) or "int_enc" (internal clock)
// goes to EncFWFileName, else one holding "ext" / "int" to DeFWFileName;
// second family, "ext" / "int" to DeFWFileName and EncFWFileName empty.
void PickTestFirmware(ConfigModel& model, const std::filesystem::path& programDir);
// Key files of OtherOptions/Enc_Vexlor: a name holding "key" to
// KeyInfoFileName, any other .bin to ModeCtrlFileName.
void PickKeyFiles(ConfigModel& model, const std::filesystem::path& programDir);
// HX unit firmware of OtherOptions/FW_HX: a .bin whose name holds "enc".
void PickHxFirmware(ConfigModel& model, const std::filesystem::path& programDir);
// The Optional page's files at open: the BD address list (.ini of
// OtherOptions/BDAddr), the NVDS item file (.json of NVDS whose name holds
// "nvds"), the custom algorithm and memory-check firmware (.bin of
// OtherOptions/Enc_Custom and OtherOptions/CK_Memory; more than one file
// gives message 57 / 74).
void PickOptionalFiles(ConfigModel& model, const std::filesystem::path& programDir, IProgressReporter& reporter);

// The single picks those are made of: the name, or "" when none matches.
std::string PickBdAddrListName(const std::filesystem::path& programDir);
std::string PickNvdsFileName(const std::filesystem::path& programDir);
std::string PickCustomEncryptionName(const std::filesystem::path& programDir, IProgressReporter& reporter);
std::string PickMemoryCheckName(const std::filesystem::path& programDir, IProgressReporter& reporter);
std::string PickHxFirmwareName(const std::filesystem::path& programDir);

// The custom firmware list from CustomApp in the LocalCustomFormat form
// (0 .bin, 1 .ebin, 2 .mbin): plain images with a header but no trailer are
// completed first (each replaced atomically); images with a trailer make
// the list; more than five empty it with a message. LocalCustomBoot is kept
// when it names an entry, else 0; a merged image sets it.
void ScanCustomFirmware(ConfigModel& model, const std::filesystem::path& programDir, IProgressReporter& reporter);
// The images of CustomApp in the LocalCustomFormat form, plain images
// completed first: what the scan and the block collection both list.
std::vector<TestFile> ListCustomApps(ConfigModel& model, const std::filesystem::path& programDir,
                                     IProgressReporter& reporter);

// Completes one plain image in place (atomically) when it has the image
// header at 512 with a sound header sum and no trailer. True when written.
bool AppendImageTrailer(const std::filesystem::path& path, std::string_view name);

// Reads FlashData/<FlashDataBin1-5> into the first five flash slots of the
// download table; a row whose file is missing keeps its slot. A file under
// 1 KiB while the type is internal flash gives message 76.
void ReloadFlashData(ConfigModel& model, const std::filesystem::path& programDir, IProgressReporter& reporter);
// Internal flash takes no flash-data file under 1 KiB.
inline constexpr std::uint32_t kMinInternalFlashData = 1024;
// One file into flash row 0-4 of the download table; message 76 when the
// programming type is internal flash (0) and the file is under 1 KiB. A
// file that cannot be read changes nothing and reports nothing.
bool LoadFlashDataFile(ConfigModel& model, const std::filesystem::path& path, int row, int flashType,
                       IProgressReporter& reporter);

} // namespace config
