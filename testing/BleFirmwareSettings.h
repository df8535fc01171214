#pragma once
// What the chip's firmware, download, boot-record and test-record steps take
// from the engine: the project's named firmware images, its flash-data and
// customer files, the programming settings and the test-record options of
// the configuration. The port application fills it before a run; a
// default-constructed value works for tests.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/ProjectFiles.h"
#include "engine/TestFile.h"

inline constexpr std::size_t kBootInfoSize = 24;
inline constexpr std::size_t kImageDescriptorSize = 40;

using BootInfoRecord = std::array<std::uint8_t, kBootInfoSize>;
using ImageDescriptor = std::array<std::uint8_t, kImageDescriptorSize>;

struct BleFirmwareSettings {
    // The named images of the settings record: "DMWTestFile",
    // "EncryptTestFile", "UARTTestFile" (keyed by m_strName).
    std::vector<TestFile> namedImages;
    // The project's FlashData and Customer folders.
    std::vector<TestFile> flashData;
    std::vector<TestFile> customerFirmware;
    // Programming settings (NVDS area, external flash, pins, flash-data
    // addresses, start prefix, encryption, custom-firmware mode, image
    // ranges). An image range is (start address as hexadecimal text, length
    // in bytes): a firmware image or flash-data file must not overlap it.
    stProgramSettings program;
    // Ranges a custom-firmware project (mode 1) checks instead.
    std::vector<std::pair<std::string, std::uint32_t>> customRanges;
    // The project's boot-info records, chosen by program.m_nBootInfoIndex.
    std::vector<BootInfoRecord> bootInfos;

    // Test record options.
    std::uint16_t flashDownload = 0;      // write the flash-data files
    std::uint8_t dataKey = 0;             // put a fresh data key into the key information
    std::int16_t firmwareKind = 0;        // 0 or 1: which firmware list the reset takes
    std::array<std::int16_t, 2> firmwareIndex{-1, -1};
    // Per kind: the firmware records' 40-byte descriptors (none: no record).
    std::array<std::vector<std::optional<ImageDescriptor>>, 2> firmwareRecords;
    std::uint16_t autoBaudAfterReset = 0;
};
