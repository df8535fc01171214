#pragma once
// Everything a port's tester takes from around it. The port application
// fills it when it makes its tester; pointers are not owned and must outlive
// the tester. An empty function gets its working default, a null pointer
// turns off what needs it (see each member).
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "testing/OrderValues.h"

class Communicate;
class ELoger;
class IHostTextSink;
class PassCounters;

namespace platform {
class Event;
}

// How long a run waits for the host's MAC and key answer.
inline constexpr int kMacKeyAnswerWaitMs = 8000;

// The settings a run reads at its start (the settings record's flags and the
// engine's switches).
struct RunSettings {
    bool testContinual = false;   // IsTestContinual: run every item even after a failure
    bool qrEnable = false;        // QRIsEnable
    bool recvQrCode = false;      // RecvQrCodeEnable: the host hands each DUT's QR code
    bool alarm = false;           // IsAlarm: the alarm window after a failed run
    bool macKeyEnable = false;    // SetMacKeyEnable: the host supplies MAC and key
    bool bdAddrProgram = false;   // the BD-address programming switch
    std::string chipMode;         // the settings record's mode text ("C4" or another)
    int customFwMode = 0;
    int saveType = 0;             // SaveType: 3 and 4 archive the record folder
    // StationItemTable: station name ("SMT", "MT") -> its item names in order.
    std::map<std::string, std::vector<std::string>> stationItems;
};

struct TesterContext {
    std::uint16_t jig = 0;    // 0-based
    std::uint16_t port = 0;   // 0-based
    std::string comName;      // the port's name, recorded as "COM Port"
    // The port's role: 1 a device under test, 0 the reference unit. Empty: 1.
    std::function<int()> role;
    // The port's go signal (its event 1). Null: a run never starts.
    platform::Event* goEvent = nullptr;
    // The port's board link. Null: the board never answers.
    Communicate* link = nullptr;
    // The port's result logger. Null: no groups and no order values.
    ELoger* loger = nullptr;
    // Receives "TestDetailInfor". Null: detail lines stay on the panel.
    IHostTextSink* host = nullptr;
    // The station's counters. Null: SharedPassCounters().
    PassCounters* counters = nullptr;
    // The engine is driven by a host program (host value "VexlorDll"). Empty: false.
    std::function<bool()> hosted;
    // TestResultFormat of the settings record (3: detailed reports). Empty: 0.
    std::function<int()> resultFormat;
    // MTTestLog of the settings record. Empty: false.
    std::function<bool()> mtTestLog;
    // The item limit lines of the engine ("Item: limits" per line). Empty: none.
    std::function<std::string()> thresholdText;
    // The work order of the settings record. Empty: all texts empty.
    std::function<OrderInfo()> orderInfo;
    // Writes one system-log line of the given type. Empty: the system log.
    std::function<void(int type, const std::string& line)> log;
    // Whether the system log lets a line of the type through. Empty: the
    // system log's filter level.
    std::function<bool(int type)> logLets;

    // --- What a run takes from the engine ------------------------------------
    // The port's other events: group-step release (6), the RSSI and
    // crystal-trim barriers (10, 11), the MAC and key request (12) and its
    // answer (13). Null: never signalled / not set.
    platform::Event* groupRelease = nullptr;
    platform::Event* rssiFinish = nullptr;
    platform::Event* xtalTrimFinish = nullptr;
    platform::Event* macKeyRequest = nullptr;
    platform::Event* macKeyAnswer = nullptr;
    // Settings of the run. Empty: everything off, mode text empty.
    std::function<RunSettings()> runSettings;
    // The QR code the host handed for (jig, port). Empty: none.
    std::function<std::string(int jig, int port)> dutQRCode;
    // True (after warning the host) when a storage folder is nearly full.
    // Empty: never full.
    std::function<bool()> diskFull;
    // The result folders cannot be used: moves LogDir and DataDir to the
    // program folder and checks the disk again. False when they already are
    // the program folder. Empty: false.
    std::function<bool()> useProgramFolderForResults;
    // The allocator: true with the next BD address, false with an empty text
    // when used up, else false with the reason. Empty: used up.
    std::function<bool(std::string& out)> allocBdAddress;
    // Stores the allocator's state. Empty: nothing.
    std::function<void()> saveBdAddress;
    // The MAC ("AA:BB:..") and key the host answered for the port. Empty: none.
    std::function<std::string(int port)> dutMac;
    std::function<std::string(int port)> dutKey;
    // The wait for the answer (event 13) after the request (event 12).
    int macKeyAnswerWaitMs = kMacKeyAnswerWaitMs;
    // Publishes what was read from the chip: its BD address as stored in
    // eFuse (least significant byte first) and its NVDS key (none when it
    // could not be read). Empty: nothing.
    std::function<void(int jig, int port, const std::array<std::uint8_t, 6>& address)> publishMac;
    std::function<void(int jig, int port, const std::optional<std::array<std::uint8_t, 16>>& key)> publishKey;
    // The NVDS area of the project: start address and size in pages.
    // Empty: 0 and 0.
    std::function<std::pair<std::uint32_t, std::uint16_t>()> nvdsArea;
    // The host's "SendMessageW" (device key, value, message, data, code).
    // Empty: none.
    std::function<void(int key, int value, unsigned message, std::intptr_t data, int code)> sendMessage;
    // The host program's folder (the recycle file lies below it). Empty: the
    // program folder of the process.
    std::filesystem::path programDir;
};
