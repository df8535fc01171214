#pragma once
// Answers of the board's own memories while its board context holds
// (BoardStore.cpp).
#include <span>

#include "tools/dmwsim/BoardModel.h"
#include "tools/dmwsim/ChipState.h"

namespace dmwsim {

Payload BoardProgramStart(HxUnit& hx, std::span<const std::uint8_t> request);
Payload BoardProgramFlash(HxUnit& hx, std::span<const std::uint8_t> request);
Payload BoardProgramEnd(HxUnit& hx, std::span<const std::uint8_t> request);
Payload BoardDump(HxUnit& hx, std::span<const std::uint8_t> request);
Payload BoardErase(HxUnit& hx, std::span<const std::uint8_t> request);

} // namespace dmwsim
