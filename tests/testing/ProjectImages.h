#pragma once
// Project files as the tests and benchmarks write them: plain firmware
// images with a valid trailer, and the eFuse key information file.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <span>
#include <string>
#include <vector>

#include "Common/EbinContainer.h"
#include "Common/GlobalFun.h"

namespace project_images {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kTrailerSize = 48;

inline void PutLe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A plain firmware image of `size` bytes loaded at `load`: content from the
// seed, then the 48-byte trailer with its marker, size, byte sum and load
// address. An image shorter than the trailer is content only.
inline Bytes FirmwareImage(std::size_t size, std::uint32_t load, std::uint8_t seed) {
    Bytes image(size);
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(seed + i * 13);
    if (size < kTrailerSize) return image;
    const std::size_t at = size - kTrailerSize;
    std::fill(image.begin() + static_cast<std::ptrdiff_t>(at), image.end(), 0);
    image[at] = 0x4C;
    image[at + 1] = 0x56;
    PutLe32(image, at + 4, static_cast<std::uint32_t>(size));
    PutLe32(image, at + 8, std::accumulate(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(at), 0u));
    PutLe32(image, at + 12, load);
    PutLe32(image, at + 16, load);
    image[at + 20] = seed;   // makes the descriptors of two images differ
    return image;
}

// A key information file: the CRC-32 of the 168 bytes behind it, then them.
inline Bytes KeyInfoFile() {
    Bytes data(172);
    for (std::size_t i = 4; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 1);
    PutLe32(data, 0, CalcCrc32(std::span<const std::uint8_t>(data).subspan(4), data.size() - 4));
    return data;
}

// Writes the bytes to folder/relative, making the folders on the way; false
// when the file cannot be written.
inline bool WriteProjectFile(const std::filesystem::path& folder, const std::string& relative, const Bytes& bytes) {
    std::error_code ec;
    std::filesystem::create_directories((folder / relative).parent_path(), ec);
    std::ofstream out(folder / relative, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return out.good();
}

// Writes a protected container of the plain data (with the two filler bytes
// the readers drop) to folder/relative.
inline bool WriteProjectContainer(const std::filesystem::path& folder, const std::string& relative, Bytes plain) {
    plain.push_back(0);
    plain.push_back(0);
    const Bytes sealed = EncryptEbin(plain);
    return !sealed.empty() && WriteProjectFile(folder, relative, sealed);
}

} // namespace project_images
