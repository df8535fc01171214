#pragma once
// One connected port in the engine's list; owns its application.
#include <cstdint>
#include <memory>

#include "Common/PortInfo.h"
#include "engine/App.h"

class JigModel;

struct stApp {
    stPortInfo info;                 // copy of the record the entry was made from
    std::unique_ptr<CApp> pApp;
    std::int32_t nSkip = 1;          // 1: no part in the group steps
    JigModel* pJigCtrl = nullptr;    // the engine's port panel, not owned
    std::uint8_t nState = 0xFF;      // 0xFF idle, 0 busy
};
