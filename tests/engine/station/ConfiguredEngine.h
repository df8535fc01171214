#pragma once
// The station's configuration as the configuration dialog leaves it in the
// engine (named firmware images, programming and chip-step settings, BD
// address range, station, item table), for an engine linked into the
// program. Call once every port is open and before a run.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>

#include "engine/LogicLayer.h"
#include "testing/PortTesterBinding.h"
#include "tests/engine/station/StationFixture.h"

namespace station {

inline void PutImage(SysSlot& slot, const char* name, const Bytes& bytes) {
    slot.name = name;
    slot.text = std::string(name) + ".bin";
    slot.buffer = std::make_unique<std::uint8_t[]>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), slot.buffer.get());
    slot.size = static_cast<std::uint32_t>(bytes.size());
}

// False when a port has no settings record.
inline bool ConfigureEngine(CLogicLayer& engine, const Project& project) {
    stProgramSettings& program = engine.m_program;
    program.m_nNvdsStart = Project::kNvdsStart;
    program.m_nNvdsPages = Project::kNvdsPages;
    program.m_strFlashDataAddr[0] = "0x01080000";
    program.m_strFlashDataBin[0] = "data.bin";
    program.m_bUiEncrypted = 1;
    program.m_nCustomFwMode = 0;
    stChipStepSettings& steps = engine.m_chipSteps;
    steps.m_wXtalLimit = 2000;
    steps.m_wXtalRepeatNum = 1;
    steps.m_wXtalRepeatOffset = 100;
    steps.m_nRssiLimit = -90;
    steps.m_wBdFromEfuse = 1;
    steps.m_wBdAddrProgram = 1;
    steps.m_wFlashDownload = 1;
    steps.m_bDataKey = 1;
    engine.m_pBdAddress->SetRange(Project::kBdStart, Project::kBdEnd);
    SetStationItemTable({{"MT", {"XtalTrim", "RSSI", "TestRecord"}}});
    std::lock_guard lock(engine.m_csApp);
    for (const auto& entry : engine.m_vecApp) {
        CSys* sys = entry->pApp->m_pSys;
        if (!sys) return false;
        sys->m_strStation = "OQC";   // the only station that burns the eFuse
        PutImage(sys->m_slots[0], "UARTTestFile", project.uart);
        PutImage(sys->m_slots[1], "DMWTestFile", project.test);
    }
    return true;
}

// A station whose engine is linked into the test, configured as above once
// every port is open.
class ConfiguredStation : public Station {
protected:
    Exports LoadExports() override {
        InstallPortTesters();
        return LinkedExports();
    }
    void Configure() override { ASSERT_TRUE(ConfigureEngine(*CLogicLayer::Instance(), project_)); }
};

} // namespace station
