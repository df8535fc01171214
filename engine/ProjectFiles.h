#pragma once
// Loaders of the project folders inside the program folder: plain files,
// firmware containers (*.ebin), the merged image file (*.mbin), the
// mode-control file, and the conversion of plain images into containers.
//
// Folder listings match extensions without regard to case, take regular
// files only and are sorted by name, so results never depend on the
// directory's order. Every length read from a file is checked against the
// file; a malformed file is refused with a line in the system log.
//
// Merged image file, numbers little-endian:
//   0     kind byte, handed back to the caller
//   1     m, the number of images
//   2..5  unsigned 32-bit sum of every byte from offset 6 to the end
//   6..   a firmware container whose plain content is m entries:
//           0    S, the image's length (32-bit)
//           4    reserved
//           5    255 bytes: the image's name, ended by a zero byte unless
//                it fills all 255 bytes
//           260  S bytes of the image
//
// Containers made by ConvertBinToEbin hold the image followed by two filler
// bytes; every reader here drops the last two bytes of the plain content.
#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/TestFile.h"

// Results of LoadMergedBinFiles and ParseMergedBin.
enum MergedBinResult : std::int32_t {
    kMergedBinLoaded = 0,        // also when the file holds no image
    kMergedBinNotOneFile = 1,    // not exactly one *.*bin file, or it is no .mbin
    kMergedBinChecksum = 2,      // header missing or sum wrong
    kMergedBinContainer = 3,     // container rejected or its image table malformed
    kMergedBinUnreadable = 4,    // the file cannot be opened or read
};

inline constexpr std::size_t kEbinFillerBytes = 2;
inline constexpr std::size_t kMergedHeaderSize = 6;
inline constexpr std::size_t kMergedEntryHeaderSize = 260;
inline constexpr std::size_t kMergedNameField = 255;

// Regular files of the folder whose extension is ext (without the dot,
// compared without regard to case), sorted by name without regard to case.
// A missing folder gives none.
std::vector<std::filesystem::path> ListFolderFiles(const std::filesystem::path& folder, std::string_view ext);

// The whole regular file; false (logged) when it cannot be opened or read.
bool ReadProjectFile(const std::filesystem::path& path, std::vector<std::uint8_t>& content);

// Writes a temporary file beside the target, syncs it and renames it over
// the target: readers see the old file or the new one, never a part.
bool ReplaceFileAtomically(const std::filesystem::path& target, std::span<const std::uint8_t> bytes);

// Appends one record per file of the folder, read whole. The pattern follows
// from the folder's path text (case-sensitive, in this order): "NVDS" lists
// *.json, "BDAddr" lists *.ini, any other folder *.bin. Empty files and files
// that cannot be read give no record; a missing folder gives none.
void LoadFolderFiles(const std::filesystem::path& folder, std::vector<TestFile>& files);

// Appends one record per *.ebin container of the folder that deciphers: its
// plain content without the two filler bytes.
void LoadEbinFiles(const std::filesystem::path& folder, std::vector<TestFile>& files);

// Loads the one merged image file of the folder (names beginning with "."
// are not counted) and appends its images. kind is set on success only.
std::int32_t LoadMergedBinFiles(const std::filesystem::path& folder, std::vector<TestFile>& files,
                                std::int32_t& kind);

// Checks and splits the content of a merged image file. Appends the images
// and sets kind only when the whole file is sound (result 0); results 2 and 3
// leave both untouched.
std::int32_t ParseMergedBin(std::span<const std::uint8_t> content, std::int32_t& kind,
                            std::vector<TestFile>& files);

// Writes every *.bin of the folder again as a container beside it (fw.bin
// gives fw.ebin), replacing an older container atomically. A container that
// cannot be made or does not decipher ends the run. Returns how many were
// written and the first image that failed (empty when none did).
struct EbinConversion {
    std::size_t converted = 0;
    std::filesystem::path firstFailure;
};
EbinConversion ConvertBinToEbin(const std::filesystem::path& folder);

// ---- mode-control file -----------------------------------------------------

// <program folder>/Efuse/Mode_control.ebin
std::filesystem::path ModeControlPath(const std::filesystem::path& programDir);

// Reads the mode-control word and whether its encryption word is not 0 from
// a container whose plain content holds at least the two words and the two
// filler bytes. False, with both outputs untouched, otherwise.
bool ParseModeControl(std::span<const std::uint8_t> container, std::uint16_t& word, bool& encrypted);
// The same for a file; a missing or unreadable file changes nothing.
bool LoadModeControl(const std::filesystem::path& file, std::uint16_t& word, bool& encrypted);

// ---- eFuse image header sums -----------------------------------------------
// The 32-bit little-endian value at bytes 300-303 must be S * 65536 + 0x564C,
// S the 16-bit sum (carries dropped) of little-endian words of the image.
// False for an image shorter than 512 bytes.

// Nine words at bytes 274-291 and six at bytes 304-315.
bool CheckShortHeaderSum(std::span<const std::uint8_t> image);
// Thirty words at bytes 32-91 and fourteen at bytes 304-331.
bool CheckLongHeaderSum(std::span<const std::uint8_t> image);

// ---- programming settings --------------------------------------------------

// The programming settings that the configuration supplies and the loaders,
// download steps and firmware checks read; the engine keeps one.
struct stProgramSettings {
    std::uint32_t m_nNvdsStart = 0;         // NVDS area in the DUT's flash
    std::uint16_t m_nNvdsPages = 0;         // 4 KiB pages of the NVDS area
    std::uint16_t m_bExtFlash = 0;          // 1: flash data to the external flash
    std::uint16_t m_bQuadFlash = 0;         // not 0: IO2 and IO3 are wired
    // CS, CLK, SI, SO, IO2, IO3: group text, number and mux number each.
    std::array<std::string, 18> m_strFlashPins;
    std::array<std::string, 6> m_strFlashDataAddr;   // hexadecimal text
    std::array<std::string, 6> m_strFlashDataBin;    // file names
    std::uint16_t m_wStartPrefix = 0;       // not 0: program-start requests get a leading 0
    bool m_bModeCtrlEncrypted = false;      // from the mode-control file
    std::uint16_t m_wModeCtrl = 0;          // from the mode-control file
    std::uint8_t m_bUiEncrypted = 0;        // the configuration asks for encrypted firmware
    std::int16_t m_nCustomFwMode = -1;      // 0 none, 1 custom firmware programmed by the board
    std::int16_t m_nBootInfoIndex = -1;     // boot-info record after the test firmware; -1 none
    // Address ranges that a firmware image must not overlap.
    std::vector<std::pair<std::string, std::uint32_t>> m_vecImageRanges;
};
