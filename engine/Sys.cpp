/*
 * Fills the identity texts of the settings record at construction, and finds or empties its fixed
 * set of named slots.
 */
#include "engine/Sys.h"

#include <ctime>

#include <fmt/chrono.h>

#include "platform/System.h"

namespace {

std::tm LocalNow() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

} // namespace

CSys::CSys()
    : m_readTable(1024, "R"), m_secondTable(1024), m_writeTable(256, "W") {
    // One clock reading serves both texts, so they show the same second.
    const std::tm now = LocalNow();
    m_strCreateTime = fmt::format("{:%Y-%m-%d %H:%M:%S}", now);
    m_strOrderName = fmt::format("ORDER_{:%Y%m%d%H%M%S}", now);
    const auto macs = platform::EthernetAddresses();
    if (!macs.empty()) m_strMac = macs.front();
}

CSys::~CSys() { ResetSlots(); }

// An empty name matches the first unnamed slot, as after ResetSlots.
SysSlot* CSys::FindSlot(const std::string& name) {
    for (auto& slot : m_slots)
        if (slot.name == name) return &slot;
    return nullptr;
}

void CSys::ResetSlots() {
    m_nSlotCount = 0;
    for (auto& slot : m_slots) {
        slot.name.clear();
        slot.text.clear();
        // Leaves access empty, not at its initial "R".
        slot.access.clear();
        slot.buffer.reset();
        slot.size = 0;
    }
}
