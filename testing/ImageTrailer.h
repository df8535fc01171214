#pragma once
// The 48-byte trailer that the programmer reads from a firmware image: where
// it stands (48 bytes before the end of a plain image, 904 before the end of
// a signed or encrypted one), its fields, and the checks and program-start
// payload that the firmware download takes from it. All offsets are counted
// from the end of the image, so the last 904 bytes are enough to find it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

inline constexpr std::size_t kImageTrailerSize = 48;
inline constexpr std::uint16_t kImageTrailerMagic = 0x564C;   // bytes 'L' 'V'
inline constexpr std::size_t kPlainTrailerDistance = 48;      // from the end of a plain image
inline constexpr std::size_t kSignedTrailerDistance = 904;    // from the end of a signed or encrypted image
inline constexpr std::size_t kSignMarkDistance = 784;         // "SIGN" of a signed image, from the end
inline constexpr std::size_t kStartDescriptorSize = 40;       // trailer bytes sent by the program-start request
// The refusal of an image too short to hold its trailer.
inline constexpr const char* kErrorFileLength = "Error File Length";

// The trailer's fields, little-endian, with the bytes they were read from.
struct ImageTrailer {
    std::uint16_t magic = 0;
    std::uint16_t version = 0;      // 1 in trailers made by the custom firmware list
    std::uint32_t imageSize = 0;
    std::uint32_t checksum = 0;     // byte sum of the image bytes before the trailer
    std::uint32_t loadAddress = 0;  // address of the first data frame in the device's flash
    std::uint32_t runAddress = 0;
    std::uint32_t word20 = 0;       // 11 in trailers made by the custom firmware list
    std::uint32_t options = 0;      // low byte 0x44, bits 8-11 flags of the image header
    std::array<std::uint8_t, 12> name{};   // unused bytes 0
    std::uint32_t headerWord = 0;   // a copy of the image header's word at offset 8
    std::uint32_t word44 = 0;
    std::array<std::uint8_t, kImageTrailerSize> bytes{};
};

ImageTrailer DecodeImageTrailer(std::span<const std::uint8_t, kImageTrailerSize> bytes);

// The tail kinds of the configuration pages.
enum class FirmwareTail : int {
    None = 0,
    Plain = 1,       // trailer 48 bytes before the end
    Signed = 2,      // "SIGN" 784 bytes and the trailer 904 bytes before the end
    Encrypted = 3,   // trailer 904 bytes before the end, no "SIGN"
};

// Looks at the magic 48 bytes before the end, then at "SIGN" and the magic
// 904 bytes before the end. Nothing before the start of the image is read: an
// image shorter than 48 bytes is None, and so is one of 904 bytes or fewer
// without "SIGN", even with the magic at its first byte.
FirmwareTail ClassifyFirmwareTail(std::span<const std::uint8_t> image);

// The image kinds of the download steps, numbered as the steps store them.
enum class ImageKind : std::int32_t {
    None = 0,        // no known trailer
    Encrypted = 1,   // trailer 904 bytes before the end
    Plain = 2,       // trailer 48 bytes before the end
};

// Plain when the magic stands 48 bytes before the end, else Encrypted when it
// stands 904 bytes before the end, else None.
ImageKind GetImageKind(std::span<const std::uint8_t> image);

// Where the download steps read the trailer of an image of the kind: 904
// bytes before the end for Encrypted, 48 for the others.
std::size_t TrailerDistance(ImageKind kind);

// Reads the trailer where the kind places it. False, with out untouched,
// when the image is shorter than that distance (refused as "Error File
// Length"), so a short image never leaves a stale or partial trailer behind.
bool ReadImageTrailer(std::span<const std::uint8_t> image, ImageKind kind, ImageTrailer& out);

// Whether the byte sum of the image bytes before the trailer equals the
// trailer's checksum. Encrypted images are sent without this comparison and
// always pass; an image shorter than its trailer never does.
bool ImageChecksumMatches(std::span<const std::uint8_t> image, ImageKind kind, const ImageTrailer& trailer);

// Payload of the firmware program-start request: the trailer's first 40
// bytes, after a 0 byte when prefixed (41 bytes).
std::vector<std::uint8_t> FirmwareStartPayload(const ImageTrailer& trailer, bool prefixed);

enum class TrailerFileResult {
    Loaded,      // kind and trailer set
    OpenError,   // the file cannot be opened or read
    TooShort,    // shorter than a trailer: "Error File Length"
    NoTrailer,   // no magic at either place
};

// Reads the last bytes of an image file, finds its kind and reads its
// trailer. Outputs are set only when Loaded. Refusals are logged.
TrailerFileResult LoadImageTrailer(const std::filesystem::path& file, ImageKind& kind, ImageTrailer& out);
