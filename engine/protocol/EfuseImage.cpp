#include "engine/protocol/EfuseImage.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>
#include <unistd.h>

#include <fmt/format.h>

namespace board {
namespace {

constexpr std::size_t kBytesPerLine = 16;
constexpr std::size_t kShortestText = 1025;   // a shorter text cannot hold 512 entries

// Hexadecimal digits only; anything else (blanks, "0x") is skipped.
std::uint32_t HexValue(std::string_view text) {
    std::uint32_t value = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') value = (value << 4) + static_cast<std::uint32_t>(c - '0');
        else if (c >= 'a' && c <= 'f') value = (value << 4) + static_cast<std::uint32_t>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F') value = (value << 4) + static_cast<std::uint32_t>(c - 'A' + 10);
    }
    return value;
}

bool ReplaceFile(const std::filesystem::path& file, const std::string& text) {
    std::error_code ec;
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
    const std::filesystem::path temp = file.string() + ".tmp";
    std::FILE* out = std::fopen(temp.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size() &&
                         std::fflush(out) == 0 && ::fsync(fileno(out)) == 0;
    const bool closed = std::fclose(out) == 0;
    if (!written || !closed) {
        std::filesystem::remove(temp, ec);
        return false;
    }
    std::filesystem::rename(temp, file, ec);
    if (ec) std::filesystem::remove(temp, ec);
    return !ec;
}

} // namespace

std::string FormatEfuseImage(const EfuseImage& image) {
    std::string text;
    text.reserve(kEfuseBytes / kBytesPerLine * 100);
    for (std::size_t line = 0; line < kEfuseBytes / kBytesPerLine; ++line) {
        if (line > 0) text += "\r\n";
        fmt::format_to(std::back_inserter(text), "Offset 0x{:03X}: ", line * kBytesPerLine);
        for (std::size_t i = 0; i < kBytesPerLine; ++i)
            fmt::format_to(std::back_inserter(text), "{:02X}, ", image[line * kBytesPerLine + i]);
    }
    return text;
}

bool ParseEfuseImage(std::string_view text, EfuseImage& image) {
    std::size_t pos = text.find(':');
    if (pos == std::string_view::npos || text.size() <= kShortestText) return false;
    ++pos;
    std::size_t count = 0;
    for (; count < kEfuseBytes; ++count) {
        const char separator = (count > 0 && count % kBytesPerLine == 0) ? ':' : ',';
        std::size_t end = text.find(separator, pos);
        if (end == std::string_view::npos) break;
        std::string_view value = text.substr(pos, end - pos);
        if (value.find('\n') != std::string_view::npos) {
            // The line change before the next "Offset" label: the value
            // stands between that label's ':' and the next ','.
            pos = end + 1;
            end = text.find(',', pos);
            if (end == std::string_view::npos) break;
            value = text.substr(pos, end - pos);
        }
        image[count] = static_cast<std::uint8_t>(HexValue(value) & 0xFF);
        pos = end + 1;
    }
    return count == kEfuseBytes;
}

bool ReadEfuseFile(const std::filesystem::path& file, EfuseImage& image) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EfuseImage parsed{};
    if (!ParseEfuseImage(text, parsed)) return false;
    image = parsed;
    return true;
}

bool WriteEfuseFile(const std::filesystem::path& file, const EfuseImage& newImage) {
    EfuseImage merged{};
    if (!ReadEfuseFile(file, merged)) return false;
    for (std::size_t i = 0; i < kEfuseBytes; ++i) {
        if (newImage[i] != 0) merged[i] = newImage[i];
    }
    return ReplaceFile(file, FormatEfuseImage(merged));
}

} // namespace board
