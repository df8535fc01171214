#pragma once
// Answers of the board's own memories while its board context holds
// (BoardStore.cpp).
#include <span>

#include "tools/dmwsim/BoardModel.h"
#include "tools/dmwsim/ChipState.h"

namespace dmwsim {

Payload BoardProgramStart(HxUnit& hx, std::span<const std::uint8_t> request);
Payload BoardProgramFlash(HxUnit& hx, std::span<const std::uint8_t> request);
// flash: the board's own flash, which it shares with the chip model's.
Payload BoardProgramEnd(HxUnit& hx, FlashMemory& flash, std::span<const std::uint8_t> request);
Payload BoardRead(HxUnit& hx, const FlashMemory& flash, std::span<const std::uint8_t> request);
Payload BoardErase(HxUnit& hx, std::span<const std::uint8_t> request);

} // namespace dmwsim
