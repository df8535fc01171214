#pragma once
// The offline eFuse image: 512 bytes kept as text, 32 lines of
// "Offset 0x%03X: " and 16 entries "%02X, ", lines joined by CR LF.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace board {

inline constexpr std::size_t kEfuseBytes = 512;
using EfuseImage = std::array<std::uint8_t, kEfuseBytes>;

std::string FormatEfuseImage(const EfuseImage& image);
// True only when exactly 512 values were read.
bool ParseEfuseImage(std::string_view text, EfuseImage& image);

bool ReadEfuseFile(const std::filesystem::path& file, EfuseImage& image);
// Merges newImage into the stored image (a 0 keeps the stored byte) and
// replaces the file. A write needs a valid stored image: false otherwise,
// or when the file cannot be written.
bool WriteEfuseFile(const std::filesystem::path& file, const EfuseImage& newImage);

} // namespace board
