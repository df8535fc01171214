#pragma once
// The codes a failing step appends to the run's error list. The first code
// of a run is its primary failure; the panel and the result text show them
// all, in the order they were recorded.
#include <cstdint>

enum TestErrorCode : std::uint16_t {
    kErrXtalTrim = 0x10,               // crystal trim: PWM start or trim
    kErrRssi = 0x11,                   // RSSI: broadcast start or measurement
    kErrTestRecord = 0x12,             // test record
    kErrChipUidEmpty = 0x13,           // the chip UID in eFuse is all zero
    kErrExtFlashConfig = 0x14,         // external flash configuration
    kErrFlashDataDownload = 0x15,      // flash data download
    kErrSlot2FirmwareDownload = 0x16,  // firmware download of image slot 2: start, flash or end
    kErrImageInfoRead = 0x17,          // boot info or image info not read, image info entry missing
    kErrImageInfoErase = 0x18,         // erasing the image info
    kErrBootInfoReset = 0x19,          // reset of the boot info
    kErrFirmwareNotRunning = 0x1A,     // test or UART firmware does not run after download
    kErrCustomFirmwareCheck = 0x1B,    // pre-programmed custom firmware check
    kErrBootInfoWrite = 0x1C,          // writing or erasing the boot info
    kErrNvdsItems = 0x1D,              // NVDS item files
    kErrFirmwareAddressConflict = 0x1E,
    kErrLogFolder = 0x20,              // the result log folder cannot be used
    kErrFirmwareDownload = 0xFC,       // firmware download: program start, flash or end
    kErrStopped = 0xFD,                // the run was stopped
    kErrFirmwareMissing = 0xFE,        // a firmware image named by the settings is missing or empty
};
