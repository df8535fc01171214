// Fuzz target of the firmware image trailer. The input is a whole image.
// Both classifications must agree with each other; a trailer is read exactly
// when the image is long enough for its kind, from the place the kind names;
// and the last 904 bytes alone must give the same kind and trailer, as the
// file loader relies on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "FuzzSupport.h"
#include "testing/ImageTrailer.h"

namespace {

void CheckKinds(std::span<const std::uint8_t> image) {
    const FirmwareTail tail = ClassifyFirmwareTail(image);
    const ImageKind kind = GetImageKind(image);
    fuzz::Require((tail == FirmwareTail::Plain) == (kind == ImageKind::Plain), "plain trailer agrees");
    if (tail == FirmwareTail::Signed || tail == FirmwareTail::Encrypted)
        fuzz::Require(kind == ImageKind::Encrypted, "904-byte trailer agrees");
}

void CheckRead(std::span<const std::uint8_t> image, ImageKind kind) {
    ImageTrailer trailer;
    trailer.checksum = 0xA5A5A5A5;
    const std::size_t distance = TrailerDistance(kind);
    const bool read = ReadImageTrailer(image, kind, trailer);
    fuzz::Require(read == (image.size() >= distance), "read exactly when long enough");
    if (!read) {
        fuzz::Require(trailer.checksum == 0xA5A5A5A5, "refusal leaves the trailer");
        return;
    }
    const auto at = image.subspan(image.size() - distance, kImageTrailerSize);
    fuzz::Require(std::equal(at.begin(), at.end(), trailer.bytes.begin()), "trailer bytes from their place");
    fuzz::Require(FirmwareStartPayload(trailer, true).size() == kStartDescriptorSize + 1, "start payload size");
    ImageChecksumMatches(image, kind, trailer);
}

void CheckTail(std::span<const std::uint8_t> image) {
    const auto tail = image.last(std::min(image.size(), kSignedTrailerDistance));
    const ImageKind kind = GetImageKind(image);
    fuzz::Require(GetImageKind(tail) == kind, "tail gives the kind");
    ImageTrailer whole, fromTail;
    const bool read = ReadImageTrailer(image, kind, whole);
    fuzz::Require(ReadImageTrailer(tail, kind, fromTail) == read, "tail reads alike");
    if (read)
        fuzz::Require(whole.bytes == fromTail.bytes, "tail gives the trailer");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> image(data, size);
    CheckKinds(image);
    for (ImageKind kind : {ImageKind::None, ImageKind::Encrypted, ImageKind::Plain})
        CheckRead(image, kind);
    CheckTail(image);
    return 0;
}
