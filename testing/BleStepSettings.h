#pragma once
// What the chip's radio, eFuse and NVDS steps take from the engine: the
// programming settings of the configuration, the settings record, and the
// port application's reference events. The port application fills it before
// a run; a default-constructed value works for tests (no reference events:
// the tester's own are used).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace platform {
class Event;
}

struct BleStepSettings {
    // Crystal trim.
    std::uint16_t xtalLimit = 0;          // systick tolerance around 1600000
    std::uint16_t xtalGpio = 0;           // 0-15 group 0, 16-31 group 1, 32.. group 2
    std::uint16_t xtalRepeatNum = 0;      // samples per measurement
    std::uint16_t xtalRepeatOffset = 0;   // largest spread of a sample set
    bool testerFlag = false;              // settings record: every measurement passes the register check
    std::int16_t maxXoChange = 12;        // settings record: largest change against the eFuse value

    // RSSI.
    std::int16_t rssiLimit = 0;           // lowest accepted RSSI

    // eFuse composition and writes.
    std::string station;                  // settings record's station: eFuse is burnt only at "OQC"
    bool macKeyEnable = false;            // host value "SetMacKeyEnable"
    std::uint16_t bdFromEfuse = 0;        // BD address goes to eFuse

    // NVDS area of the DUT's flash.
    std::uint32_t nvdsStart = 0;
    std::uint16_t nvdsPages = 0;

    // Folder that holds Efuse/ and NVDS/; empty: the program folder.
    std::filesystem::path programDir;

    // NVDS item files the configuration names: given, exactly these (full
    // paths); not given, every .json of <programDir>/NVDS.
    bool nvdsFilesGiven = false;
    std::vector<std::filesystem::path> nvdsFiles;
    // The trimmed crystal word becomes NVDS item 0xC001.
    bool xtalToNvds = true;
    // Plain content of the key files the configuration names (4-byte mode
    // control, 172-byte key information); empty: the Efuse containers.
    std::vector<std::uint8_t> modeControlFile;
    std::vector<std::uint8_t> keyInfoFile;

    // The port application's events 11 (crystal trim) and 10 (RSSI), set by
    // the test manager's relay; not owned. Null: the tester's own events.
    platform::Event* xtalTrimFinish = nullptr;
    platform::Event* rssiFinish = nullptr;
};

// One eFuse data file and where its contents go in the eFuse image.
struct EfuseItem {
    std::string name;                     // below the program folder, e.g. "\Efuse\Mode_control.ebin"
    std::uint8_t length = 0;              // bytes copied into each copy
    std::uint8_t checkLength = 0;         // bytes tested for blankness when type is 2
    std::uint16_t mainOffset = 0;
    std::uint16_t secondOffset = 0;
    std::int32_t type = 1;                // 0, 2, 4: leading CRC-32; 3, 4: factory data
    const std::uint8_t* current = nullptr;   // 512 bytes, read only
    std::uint8_t* newImage = nullptr;        // 512 bytes, written
    std::vector<std::uint8_t> data;       // the file's plain content, set by CombineEfuse
};
