#pragma once
// Port entries of a test's own on boards simulated in process, behind a
// device list of the test's own: RTS edges and timing are seen exactly.
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "config/BoardJobs.h"
#include "engine/PortEntry.h"
#include "engine/protocol/Communicate.h"
#include "tools/dmwsim/InProcessPort.h"

namespace in_process {

// Entries named ttyUSB<k> in the order they are added; Add gives null when
// the link does not open.
class InProcessList {
public:
    using LinkMaker = std::function<std::unique_ptr<Communicate>(LinkOwner, std::unique_ptr<IPortIo>,
                                                                 std::shared_ptr<dmwsim::BoardSim>)>;
    std::shared_ptr<dmwsim::BoardSim> Add(dmwsim::ChipState chip = dmwsim::DefaultChip(1), const LinkMaker& make = {}) {
        auto board = std::make_shared<dmwsim::BoardSim>(std::move(chip));
        const std::string name = "ttyUSB" + std::to_string(entries_.size());
        auto entry = std::make_unique<stApp>();
        entry->info.strComName = name;
        entry->pApp = std::make_unique<CApp>(nullptr);
        entry->pApp->m_strComName = name;
        LinkOwner owner;
        owner.portName = name;
        auto port = std::make_unique<dmwsim::InProcessPort>(board);
        entry->pApp->AttachLink(make ? make(std::move(owner), std::move(port), board)
                                     : std::make_unique<Communicate>(std::move(owner), std::move(port)));
        if (!entry->pApp->m_pCom->Open(115200) || !entry->pApp->m_pCom->StartMonitoring()) return nullptr;
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
        return board;
    }
    config::DeviceList List() { return {&mutex_, &entries_}; }

private:
    std::recursive_mutex mutex_;
    std::vector<std::unique_ptr<stApp>> entries_;
};

} // namespace in_process
