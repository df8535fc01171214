#pragma once
// The settings record shared by every port application. Its flags are written
// by the host's thread and read by the port sequences, hence atomics.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct SysSlot {
    std::string name;
    std::string text;
    std::unique_ptr<std::uint8_t[]> buffer;
    std::uint32_t size = 0;
    std::string access = "R";
};

struct SysEntry {
    std::string text;
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::uint8_t flag = 0;
};

class CSys {
public:
    CSys();
    virtual ~CSys();
    CSys(const CSys&) = delete;
    CSys& operator=(const CSys&) = delete;

    // The first slot whose name equals name exactly, or null.
    SysSlot* FindSlot(const std::string& name);
    void ResetSlots();

    std::string m_strVersion = "1.3.0.0.0";
    std::string m_strCreateTime;     // "%Y-%m-%d %H:%M:%S" of construction
    std::string m_strMac;            // first wired adapter address, or empty
    std::string m_strOrderName;      // "ORDER_%Y%m%d%H%M%S" of construction
    std::string m_strStation = "IQC";
    std::string m_strChipModel = "TQ7035";
    std::string m_strCode = "C0";
    std::array<SysSlot, 4> m_slots;
    std::int32_t m_nSlotCount = 0;
    std::string m_strText;
    std::vector<std::string> m_entryList;
    std::array<SysEntry, 200> m_entries;
    std::vector<std::string> m_readTable;    // 1024 x "R"
    std::vector<std::string> m_secondTable;  // 1024 x ""
    std::vector<std::string> m_writeTable;   // 256 x "W"

    std::atomic<bool> m_bTestContinual{false};
    std::atomic<bool> m_bQrCodeEnable{false};
    std::atomic<bool> m_bRecvQrCode{false};
    std::atomic<bool> m_bAlarm{false};
    std::atomic<bool> m_bRun{false};
    std::atomic<bool> m_bSpare{false};
    std::atomic<std::uint32_t> m_nBaudRate{115200};
    std::atomic<bool> m_bTesterFlag{false};
    std::atomic<std::int32_t> m_nLanguage{0};      // 0 English, 1 Simplified, 2 Traditional Chinese
    std::atomic<std::int32_t> m_nResultFormat{0};
    std::atomic<bool> m_bMtTestLog{false};
    std::uint16_t m_nNumber = 12;
    std::atomic<bool> m_bLast{false};
};
