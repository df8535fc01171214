#pragma once
// Firmware image files for the custom firmware tests.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace config_test {

// An image with a plain trailer: marker, size and load address.
inline std::vector<std::uint8_t> ImageWithTrailer(std::uint32_t loadAddress, std::size_t size) {
    std::vector<std::uint8_t> image(size, 0x5A);
    const std::size_t t = size - 48;
    image[t] = 0x4C;
    image[t + 1] = 0x56;
    for (int i = 0; i < 4; ++i)
        image[t + 4 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(size >> (8 * i));
    for (int i = 0; i < 4; ++i)
        image[t + 12 + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(loadAddress >> (8 * i));
    return image;
}

} // namespace config_test
