#include "testing/ImageTrailer.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <string_view>

#include "Common/GlobalFun.h"
#include "Common/Log.h"

namespace {

std::uint16_t Word16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

std::uint32_t Word32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(Word16(bytes, offset)) |
           static_cast<std::uint32_t>(Word16(bytes, offset + 2)) << 16;
}

// The magic `distance` bytes before the end; false when the image is too
// short to hold a trailer there.
bool MagicAt(std::span<const std::uint8_t> image, std::size_t distance) {
    return image.size() >= distance && distance >= kImageTrailerSize &&
           Word16(image, image.size() - distance) == kImageTrailerMagic;
}

bool SignAt(std::span<const std::uint8_t> image, std::size_t distance) {
    constexpr std::string_view kSign = "SIGN";
    if (image.size() < distance || distance < kSign.size())
        return false;
    auto at = image.subspan(image.size() - distance, kSign.size());
    return std::equal(at.begin(), at.end(), kSign.begin(), kSign.end(),
                      [](std::uint8_t b, char c) { return b == static_cast<std::uint8_t>(c); });
}

// Enough of the end of a file for every trailer position.
bool ReadTail(const std::filesystem::path& file, std::vector<std::uint8_t>& tail) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return false;
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    try {
        const std::streamoff size = in.tellg();
        if (size < 0)
            return false;
        const auto count = std::min<std::streamoff>(size, static_cast<std::streamoff>(kSignedTrailerDistance));
        tail.resize(static_cast<std::size_t>(count));
        in.seekg(size - count);
        in.read(reinterpret_cast<char*>(tail.data()), count);
    } catch (const std::exception&) {
        return false;   // libstdc++ throws from a failed read even without an exception mask
    }
    return static_cast<bool>(in);
}

} // namespace

ImageTrailer DecodeImageTrailer(std::span<const std::uint8_t, kImageTrailerSize> bytes) {
    ImageTrailer t;
    std::copy(bytes.begin(), bytes.end(), t.bytes.begin());
    t.magic = Word16(bytes, 0);
    t.version = Word16(bytes, 2);
    t.imageSize = Word32(bytes, 4);
    t.checksum = Word32(bytes, 8);
    t.loadAddress = Word32(bytes, 12);
    t.runAddress = Word32(bytes, 16);
    t.word20 = Word32(bytes, 20);
    t.options = Word32(bytes, 24);
    std::copy_n(bytes.begin() + 28, t.name.size(), t.name.begin());
    t.headerWord = Word32(bytes, 40);
    t.word44 = Word32(bytes, 44);
    return t;
}

FirmwareTail ClassifyFirmwareTail(std::span<const std::uint8_t> image) {
    if (MagicAt(image, kPlainTrailerDistance))
        return FirmwareTail::Plain;
    // "n > 784" and "n > 904": an image exactly that long has its mark or
    // magic at byte 0, which does not count.
    if (image.size() > kSignMarkDistance && SignAt(image, kSignMarkDistance))
        return MagicAt(image, kSignedTrailerDistance) ? FirmwareTail::Signed : FirmwareTail::None;
    if (image.size() > kSignedTrailerDistance && MagicAt(image, kSignedTrailerDistance))
        return FirmwareTail::Encrypted;
    return FirmwareTail::None;
}

ImageKind GetImageKind(std::span<const std::uint8_t> image) {
    if (MagicAt(image, kPlainTrailerDistance))
        return ImageKind::Plain;
    if (MagicAt(image, kSignedTrailerDistance))
        return ImageKind::Encrypted;
    return ImageKind::None;
}

std::size_t TrailerDistance(ImageKind kind) {
    return kind == ImageKind::Encrypted ? kSignedTrailerDistance : kPlainTrailerDistance;
}

bool ReadImageTrailer(std::span<const std::uint8_t> image, ImageKind kind, ImageTrailer& out) {
    const std::size_t distance = TrailerDistance(kind);
    if (image.size() < distance)
        return false;
    out = DecodeImageTrailer(image.subspan(image.size() - distance).first<kImageTrailerSize>());
    return true;
}

bool ImageChecksumMatches(std::span<const std::uint8_t> image, ImageKind kind, const ImageTrailer& trailer) {
    const std::size_t distance = TrailerDistance(kind);
    if (image.size() < distance)
        return false;
    if (kind == ImageKind::Encrypted)
        return true;
    const auto count = static_cast<std::ptrdiff_t>(image.size() - distance);
    return ByteSum(image, 0, count) == trailer.checksum;
}

std::vector<std::uint8_t> FirmwareStartPayload(const ImageTrailer& trailer, bool prefixed) {
    std::vector<std::uint8_t> payload;
    if (prefixed)
        payload.push_back(0);
    payload.insert(payload.end(), trailer.bytes.begin(), trailer.bytes.begin() + kStartDescriptorSize);
    return payload;
}

TrailerFileResult LoadImageTrailer(const std::filesystem::path& file, ImageKind& kind, ImageTrailer& out) {
    std::vector<std::uint8_t> tail;
    if (!ReadTail(file, tail)) {
        Log::Err("Image trailer: cannot read {}", file.string());
        return TrailerFileResult::OpenError;
    }
    // Every position is counted from the end, so the tail classifies and
    // reads exactly as the whole image would.
    const ImageKind found = GetImageKind(tail);
    ImageTrailer trailer;
    if (!ReadImageTrailer(tail, found, trailer)) {
        Log::Err("{}: {}", kErrorFileLength, file.string());
        return TrailerFileResult::TooShort;
    }
    if (found == ImageKind::None) {
        Log::Err("Image trailer: no trailer in {}", file.string());
        return TrailerFileResult::NoTrailer;
    }
    kind = found;
    out = trailer;
    return TrailerFileResult::Loaded;
}
