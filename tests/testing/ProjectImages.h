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

namespace fs = std::filesystem;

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

// A programmer-unit firmware file of `size` bytes (at least 904): its
// trailer lies 904 bytes before the end, marked 'L' 'V', with the load
// address at its byte 12.
inline Bytes HxFirmwareImage(std::size_t size, std::uint32_t load) {
    Bytes image(size);
    for (std::size_t i = 0; i < size; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const std::size_t at = size - 904;
    image[at] = 'L';
    image[at + 1] = 'V';
    PutLe32(image, at + 12, load);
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

// The project every station test writes.
struct Project {
    static constexpr std::uint32_t kUartLoad = 0x01020000;
    static constexpr std::uint32_t kTestLoad = 0x01030000;
    static constexpr std::uint32_t kFlashDataAddress = 0x01080000;
    static constexpr std::uint32_t kNvdsStart = 0x010F0000;
    static constexpr std::uint16_t kNvdsPages = 4;
    static constexpr const char* kBdStart = "C0:FF:EE:00:00:10";
    static constexpr const char* kBdEnd = "C0:FF:EE:00:00:FF";
    // Mode control word 0x1234 with the encryption word set.
    inline static const Bytes kModeControl{0x34, 0x12, 0x01, 0x00};
    // The NVDS item of the item file and the bytes it gives.
    static constexpr std::uint16_t kNvdsTag = 0x0010;
    inline static const Bytes kNvdsValue{0x34, 0x12};

    Bytes uart = FirmwareImage(1100, kUartLoad, 0x11);
    Bytes test = FirmwareImage(3000, kTestLoad, 0x22);
    Bytes flashData = [] {
        Bytes data(700);
        for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(0x5A ^ i);
        return data;
    }();
    Bytes keyInfo = KeyInfoFile();
};

// Writes the files a tester reads from the program folder itself: the NVDS
// item file and the two eFuse containers; false when one cannot be written.
inline bool WriteTesterFiles(const fs::path& program, const Project& project) {
    bool ok = true;
    const std::string nvds = "{\"ROM_Parameters\":[{\"id\":\"0x0010\",\"length\":2,\"type\":\"t\","
                             "\"value\":\"1234\",\"format\":\"hex\"}]}";
    ok = project_images::WriteProjectFile(program, "NVDS/items.json", Bytes(nvds.begin(), nvds.end())) && ok;
    ok = project_images::WriteProjectContainer(program, "Efuse/Mode_control.ebin", Project::kModeControl) && ok;
    ok = project_images::WriteProjectContainer(program, "Efuse/Encrypt_key_info.ebin", project.keyInfo) && ok;
    return ok;
}

// Writes the project folder, cfg.ini and rsc.ini of a station whose first
// port is the reference unit into `program`; false when a file cannot be
// written.
inline bool WriteProjectFolder(const fs::path& program, const Project& project) {
    bool ok = true;
    const auto write = [&](const std::string& relative, const Bytes& bytes) {
        ok = project_images::WriteProjectFile(program, relative, bytes) && ok;
    };
    const auto text = [&](const std::string& relative, const std::string& content) {
        write(relative, Bytes(content.begin(), content.end()));
    };
    // The engine takes the named firmware images from its settings record,
    // not from the folder; they stand here as the project ships them.
    write("TestFile/UARTTestFile.bin", project.uart);
    write("TestFile/DMWTestFile.bin", project.test);
    write("FlashData/data.bin", project.flashData);
    ok = WriteTesterFiles(program, project) && ok;
    text("cfg.ini", "[DeviceNum]\nRefPort=0\nJigMax=1\nPortMax=16\n"
                    "[Log]\nIsTestContinual=No\nIsAlarm=No\nSaveType=0\n");
    text("rsc.ini", std::string("[BdAddress]\nFinalAddr=\nFinalOffset=0\n"));
    return ok;
}

} // namespace project_images
