#include "engine/PlcPlugin.h"

#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>

#include "Common/LibGlobals.h"
#include "Common/Log.h"
#include "Common/Notifier.h"

namespace {

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

bool CopyPlcIp(std::string_view ip, char (&out)[PlcPlugin::kIpCapacity]) {
    std::memset(out, 0, sizeof out);
    const std::size_t count = std::min(ip.size(), sizeof out - 1);
    std::memcpy(out, ip.data(), count);
    return count == ip.size();
}

bool ParsePlcPort(std::string_view text, std::uint16_t& port) {
    const std::string_view digits = Trim(text);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size() || value > 0xFFFF)
        return false;
    port = static_cast<std::uint16_t>(value);
    return true;
}

PlcPlugin::~PlcPlugin() { Release(); }

PlcPlugin::LoadResult PlcPlugin::Load(const StationSettings& settings, const std::filesystem::path& folder) {
    Release();
    if (settings.Customcomm != "Yes") return LoadResult::kNotWanted;
    const std::filesystem::path file = folder / kFileName;
    if (!library_.Open(file)) {
        Log::Err("[PlcPlugin::Load] cannot load the PLC plug-in {}: {}\n", file.string(), library_.Error());
        Tell(kMissingText);
        return LoadResult::kMissing;
    }
    if (!Bind(file)) {
        Tell(kMissingText);
        return LoadResult::kIncomplete;
    }
    state_ = kStartRequested;
    startEvent_.Reset();
    endEvent_.Reset();
    connected_ = Connect(settings);
    if (connected_) return LoadResult::kConnected;
    Tell(kLinkFailText);
    return LoadResult::kNotConnected;
}

// All four or none: a plug-in that lacks one function is not used at all, so
// that no later call can go through a null pointer.
bool PlcPlugin::Bind(const std::filesystem::path& file) {
    connect_ = library_.Function<ConnectFn>("XCommInit_Connect");
    write_ = library_.Function<WriteFn>("XCommWrite");
    read_ = library_.Function<ReadFn>("XCommRead");
    uninit_ = library_.Function<UninitFn>("XCommUinit");
    const char* missing = !connect_ ? "XCommInit_Connect"
                          : !write_ ? "XCommWrite"
                          : !read_  ? "XCommRead"
                          : !uninit_ ? "XCommUinit"
                                     : nullptr;
    if (!missing) return true;
    Log::Err("[PlcPlugin::Load] the PLC plug-in {} lacks the function {}\n", file.string(), missing);
    Unbind();
    return false;
}

bool PlcPlugin::Connect(const StationSettings& settings) {
    char ip[kIpCapacity];
    if (!CopyPlcIp(settings.PLCIP, ip))
        Log::Write(Log::Warning, "[PlcPlugin::Load] PLCIP cut to its first {} characters\n", kIpCapacity - 1);
    std::uint16_t port = 0;
    if (!ParsePlcPort(settings.PLCPORT, port)) {
        Log::Err("[PlcPlugin::Load] PLCPORT \"{}\" is not a port number\n", settings.PLCPORT);
        return false;
    }
    if (connect_(0, ip, port) != 0) return true;
    Log::Err("[PlcPlugin::Load] no connection to the PLC at {}:{}\n", static_cast<const char*>(ip), port);
    return false;
}

void PlcPlugin::Release() {
    if (!uninit_) return;
    uninit_();
    Unbind();
}

void PlcPlugin::Unbind() {
    connect_ = nullptr;
    write_ = nullptr;
    read_ = nullptr;
    uninit_ = nullptr;
    connected_ = false;
    library_.Close();
}

void PlcPlugin::Tell(const char* text) {
    std::this_thread::sleep_for(std::chrono::milliseconds(kMessageDelayMs));
    ShowMessageBox(text, 0);
}

void PlcPlugin::WriteBit(const char* bit, int value) {
    // The PLC's answer to a write is not used: the handshake goes on by the
    // bits it reads.
    if (write_) write_(bit, value);
}

void PlcPlugin::OpenCycle() {
    startEvent_.Reset();
    endEvent_.Reset();
    startEvent_.Set();
    state_ = kStartRequested;
}

bool PlcPlugin::OnStartRequest() {
    if (!startEvent_.Wait(kEventWaitMs)) return false;
    WriteBit(kBitStartRequest, 1);
    state_ = kRequestWritten;
    return true;
}

bool PlcPlugin::TakePlcStart() {
    if (!read_ || state_ != kRequestWritten || read_(kBitPlcStart) == 0) return false;
    WriteBit(kBitPlcStart, 0);
    state_ = kPlcStartSeen;
    return true;
}

bool PlcPlugin::OnCycleEnd() {
    if (!endEvent_.Wait(kEventWaitMs)) return false;
    WriteBit(kBitCycleEnd, 1);
    state_ = kCycleEnded;
    return true;
}
