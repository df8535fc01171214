#pragma once
// One request of the engine to the main window, made by a message callback on
// the engine's thread and handed to the GUI thread by a queued call. A text
// the engine passes lives only during the callback, so the record holds a copy.
#include <cstdint>
#include <string>

namespace host {

// Window messages of the main window (the engine's numbers).
inline constexpr unsigned kMsgShowEmergencyBox = 0x400 + 1;
inline constexpr unsigned kMsgHostCommand = 0x400 + 2;
inline constexpr unsigned kMsgRelayout = 0x400 + 3;
inline constexpr unsigned kMsgEnableStart = 0x400 + 4;

struct stHostMessage {
    std::int16_t jig = 0;
    std::int16_t port = 0;
    std::int32_t value = 0;
    std::string text;         // "PostMessage" / "SendMessage": the text the data pointed to
    std::intptr_t param = 0;  // "SendMessageW": the data as a number
};

// The record of a callback's (key, value) with jig = key >> 16 (arithmetic)
// and port = the low 16 bits.
inline stHostMessage MakeHostMessage(int key, int value) {
    stHostMessage record;
    record.jig = static_cast<std::int16_t>(key >> 16);
    record.port = static_cast<std::int16_t>(static_cast<std::uint32_t>(key) & 0xFFFF);
    record.value = value;
    return record;
}

} // namespace host
