#pragma once
// The optional production-line PLC, reached through a plug-in shared object
// in the program folder, and the bit handshake the test manager drives with
// it.
//
// Threads: Load and Release run on the host's thread while the test manager
// is not running (Init before the workers start, UnInit after they have been
// joined); the handshake methods run on the test manager's thread, except
// OpenCycle, which the start-test handler calls.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "platform/DynLib.h"
#include "platform/Event.h"

struct StationSettings;

class PlcPlugin {
public:
    // The plug-in's exports.
    using ConnectFn = char (*)(int, const char* ip, std::uint16_t port);
    using WriteFn = char (*)(const char* bit, int value);
    using ReadFn = char (*)(const char* bit);
    using UninitFn = void (*)();

    static constexpr const char* kFileName = "CustomComm.so";
    static constexpr const char* kMissingText = "CustomComm.dll or HslCommunication.dll is miss!";
    static constexpr const char* kLinkFailText = "Link plc is Fail!";
    static constexpr std::size_t kIpCapacity = 50;    // 49 characters and the terminator
    static constexpr int kMessageDelayMs = 300;       // before either message box
    // The handshake steps look at their events without waiting: the test
    // manager sleeps on StartEvent() and EndEvent() between its passes.
    static constexpr int kEventWaitMs = 0;

    // PLC bit addresses of the handshake.
    static constexpr const char* kBitStartRequest = "M11.1";   // written 1 when a start is requested
    static constexpr const char* kBitPlcStart = "M10.0";       // raised by the PLC, cleared by us
    static constexpr const char* kBitCycleEnd = "M11.0";       // written 1 at the end of a cycle

    enum class LoadResult { kNotWanted, kMissing, kIncomplete, kNotConnected, kConnected };

    // Handshake states.
    enum State : std::uint8_t { kStartRequested = 0, kRequestWritten = 1, kPlcStartSeen = 2, kCycleEnded = 3 };

    PlcPlugin() = default;
    ~PlcPlugin();
    PlcPlugin(const PlcPlugin&) = delete;
    PlcPlugin& operator=(const PlcPlugin&) = delete;

    // Loads <folder>/CustomComm.so when Customcomm is exactly "Yes", binds
    // its four functions and connects to PLCIP:PLCPORT. A plug-in loaded
    // before is released first. Failures are told to the operator and
    // logged; the engine goes on either way.
    LoadResult Load(const StationSettings& settings, const std::filesystem::path& folder);
    // XCommUinit, then unload. Nothing when no plug-in is bound.
    void Release();

    bool IsLoaded() const { return write_ != nullptr; }
    bool IsConnected() const { return connected_; }

    // Start-test handler: a new PLC cycle begins.
    void OpenCycle();
    // Ends the current cycle; the next OnCycleEnd writes "M11.0".
    void EndCycle() { endEvent_.Set(); }
    // Test manager, in this order each pass while Customcomm is "Yes":
    // a pending start request writes "M11.1" = 1. True when one was taken.
    bool OnStartRequest();
    // After "M11.1": true once the PLC has raised "M10.0", which is then
    // cleared; the caller starts the group.
    bool TakePlcStart();
    // A pending end of cycle writes "M11.0" = 1. True when one was taken.
    bool OnCycleEnd();
    std::uint8_t GetState() const { return state_; }
    // True while the handshake waits for the PLC's "M10.0" (it is read on
    // every pass then).
    bool AwaitsPlc() const { return read_ != nullptr && state_ == kRequestWritten; }
    platform::Event& StartEvent() { return startEvent_; }
    platform::Event& EndEvent() { return endEvent_; }

private:
    bool Bind(const std::filesystem::path& file);
    bool Connect(const StationSettings& settings);
    void Unbind();
    void Tell(const char* text);
    void WriteBit(const char* bit, int value);

    platform::DynamicLibrary library_;
    ConnectFn connect_ = nullptr;
    WriteFn write_ = nullptr;
    ReadFn read_ = nullptr;
    UninitFn uninit_ = nullptr;
    bool connected_ = false;
    platform::Event startEvent_{false, false};
    platform::Event endEvent_{false, false};
    std::atomic<std::uint8_t> state_{kStartRequested};
};

// The IP text as the plug-in receives it: zero-filled, at most 49
// characters, always terminated. False when the text had to be cut.
bool CopyPlcIp(std::string_view ip, char (&out)[PlcPlugin::kIpCapacity]);
// The port text as a port number; false for anything but 0 to 65535.
bool ParsePlcPort(std::string_view text, std::uint16_t& port);
