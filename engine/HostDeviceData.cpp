#include "engine/HostDeviceData.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "Common/GlobalFun.h"
#include "Common/Log.h"
#include "engine/PortEntry.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsHexDigit(char c) {
    return IsDigit(c) || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

bool InTable(int index) { return index >= 0 && index < HostDeviceData::kDuts; }

// Parts as the host joined them; empty parts are kept (and then skipped for
// their length).
std::vector<std::string_view> SplitParts(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// Characters 2 and 3 of a part are the DUT number.
bool HasDutDigits(std::string_view part) {
    return part.size() >= HostDeviceData::kIndexLength && IsDigit(part[1]) && IsDigit(part[2]);
}

// The DUT number as a 0-based index; "00" gives -1. Only after HasDutDigits.
int DutIndexOf(std::string_view part) { return (part[1] - '0') * 10 + (part[2] - '0') - 1; }

// The payload as pairs of characters joined by the separator.
std::string JoinPairs(std::string_view payload, char separator) {
    std::string out;
    for (std::size_t i = 0; i < payload.size(); i += 2) {
        if (i) out += separator;
        out += payload.substr(i, 2);
    }
    return out;
}

bool IsMacPayload(std::string_view payload) {
    return payload.size() == 12 && IsValidMacText(JoinPairs(payload, ':'));
}

bool IsKeyPayload(std::string_view payload) {
    return payload.size() == 32 && std::all_of(payload.begin(), payload.end(), IsHexDigit);
}

// How one kind of host part is checked and named in log lines; a key part is
// a secret and is never logged, only its DUT number.
struct PartKind {
    const char* what;
    std::size_t length;
    bool (*payloadOk)(std::string_view);
    bool logText;
};

constexpr PartKind kMacParts{"MAC", HostDeviceData::kMacPartLength, IsMacPayload, true};
constexpr PartKind kKeyParts{"key", HostDeviceData::kKeyPartLength, IsKeyPayload, false};

std::string_view Shown(const PartKind& kind, std::string_view part) {
    return kind.logText ? part : std::string_view("(not shown)");
}

// Stores the parts of a "SetMac" or "SetKey" text into slots. The caller
// holds the table's lock. A part without index digits ends the text, as a
// part with a bad payload does: what follows a damaged part is not trusted.
void StoreParts(const PartKind& kind, std::string_view text, std::array<std::string, HostDeviceData::kDuts>& slots) {
    for (std::string_view part : SplitParts(text, ',')) {
        if (part.size() != kind.length) continue;
        if (!HasDutDigits(part)) {
            Log::Write(Log::Warning, "[HostDeviceData] {} part {} has no DUT number; it and the parts after it are not kept\n",
                       kind.what, Shown(kind, part));
            return;
        }
        const int dut = DutIndexOf(part);
        if (!InTable(dut)) {
            Log::Write(Log::Warning, "[HostDeviceData] {} part for DUT {} addresses no port; skipped\n", kind.what, dut + 1);
            continue;
        }
        if (!kind.payloadOk(part.substr(HostDeviceData::kIndexLength))) {
            slots[static_cast<std::size_t>(dut)].clear();
            Log::Err("[HostDeviceData] {} part for DUT {} refused: {} is not a valid {}; it and the parts after it are not kept\n",
                     kind.what, dut + 1, Shown(kind, part), kind.what);
            return;
        }
        slots[static_cast<std::size_t>(dut)] = std::string(part);
    }
}

std::string SlotPayload(const std::array<std::string, HostDeviceData::kDuts>& slots, int dut, char separator) {
    if (!InTable(dut) || slots[static_cast<std::size_t>(dut)].empty()) return {};
    return JoinPairs(std::string_view(slots[static_cast<std::size_t>(dut)]).substr(HostDeviceData::kIndexLength),
                     separator);
}

template <std::size_t N>
void WritePosition(std::array<std::uint8_t, N>& record, int jig, int dut) {
    record[0] = static_cast<std::uint8_t>(jig + 1);
    record[1] = static_cast<std::uint8_t>((dut + 1) / 10);
    record[2] = static_cast<std::uint8_t>((dut + 1) % 10);
}

template <std::size_t N, std::size_t M>
std::string RecordsText(const std::array<std::array<std::uint8_t, N>, M>& records, std::size_t used) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(M * (2 * used + 1));
    for (const auto& record : records) {
        for (std::size_t i = 0; i < used; ++i) {
            text += kHex[record[i] >> 4];
            text += kHex[record[i] & 0x0F];
        }
        text += ',';
    }
    return text;
}

} // namespace

void HostDeviceData::SetQRCode(std::string_view text, bool receiveEnabled) {
    if (!receiveEnabled) return;
    std::lock_guard lock(qrLock_);
    for (std::string_view part : SplitParts(text, '|')) {
        if (part.size() != kQrPartLength) continue;
        if (!IsDigit(part[0]) || !HasDutDigits(part)) {
            Log::Write(Log::Warning, "[HostDeviceData] QR part {} has no jig and DUT number; it and the parts after it are not kept\n",
                       part);
            return;
        }
        const int jig = part[0] - '1';
        const int dut = DutIndexOf(part);
        if (jig != 0 || !InTable(dut)) {
            Log::Write(Log::Warning, "[HostDeviceData] QR part {} addresses no port; skipped\n", part);
            continue;
        }
        qrCodes_[static_cast<std::size_t>(dut)] = std::string(part);
    }
}

std::string HostDeviceData::GetDutQRCode(int jig, int dut) const {
    if (jig != 0 || !InTable(dut)) return {};
    std::lock_guard lock(qrLock_);
    const std::string& slot = qrCodes_[static_cast<std::size_t>(dut)];
    return slot.empty() ? std::string() : slot.substr(kIndexLength);
}

void HostDeviceData::SetMac(std::string_view text) {
    std::lock_guard lock(macLock_);
    StoreParts(kMacParts, text, macs_);
}

void HostDeviceData::SetKey(std::string_view text) {
    std::lock_guard lock(keyLock_);
    StoreParts(kKeyParts, text, keys_);
}

std::string HostDeviceData::GetDutMac(int dut) const {
    std::lock_guard lock(macLock_);
    return SlotPayload(macs_, dut, ':');
}

std::string HostDeviceData::GetDutKey(int dut) const {
    std::lock_guard lock(keyLock_);
    return SlotPayload(keys_, dut, '-');
}

void HostDeviceData::PublishMacInfo(int jig, int dut, const Address& address) {
    if (!InTable(dut)) return;
    std::lock_guard lock(macLock_);
    MacInfo& record = macInfo_[static_cast<std::size_t>(dut)];
    WritePosition(record, jig, dut);
    std::copy(address.begin(), address.end(), record.begin() + kIndexLength);
}

void HostDeviceData::PublishKeyInfo(int jig, int dut, const std::optional<KeyBytes>& key) {
    if (!InTable(dut)) return;
    std::lock_guard lock(keyLock_);
    KeyInfo& record = keyInfo_[static_cast<std::size_t>(dut)];
    WritePosition(record, jig, dut);
    if (key) std::copy(key->begin(), key->end(), record.begin() + kIndexLength);
}

HostDeviceData::MacInfo HostDeviceData::GetMacInfo(int dut) const {
    if (!InTable(dut)) return {};
    std::lock_guard lock(macLock_);
    return macInfo_[static_cast<std::size_t>(dut)];
}

HostDeviceData::KeyInfo HostDeviceData::GetKeyInfo(int dut) const {
    if (!InTable(dut)) return {};
    std::lock_guard lock(keyLock_);
    return keyInfo_[static_cast<std::size_t>(dut)];
}

std::string HostDeviceData::GetMac() const {
    std::lock_guard lock(macLock_);
    return RecordsText(macInfo_, kMacInfoUsed);
}

std::string HostDeviceData::GetKey() const {
    std::lock_guard lock(keyLock_);
    return RecordsText(keyInfo_, kKeyInfoUsed);
}

// ---- device-list operations ------------------------------------------------

namespace {

// The eFuse word that the HX unit's calibration leaves non-zero: request
// {read, offset 0x0124, 8 bytes}; the word sits at bytes 12 and 13 of the
// reply, the status byte counted as byte 0.
constexpr std::array<std::uint8_t, 5> kHxCalibrationRequest{1, 0x24, 0x01, 8, 0};
constexpr std::size_t kHxCalibrationWord = 12;

class CommunicateStatusLink : public IBoardStatusLink {
public:
    explicit CommunicateStatusLink(Communicate& link) : link_(link) {}
    void PulseRts() override { link_.PulseRts(); }
    bool IspBaudCheck() override { return link_.IspBaudCheck(); }
    bool ReadEfuse(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs) override {
        return link_.GetEfuse(buffer, length, timeoutMs);
    }

private:
    Communicate& link_;
};

ComStatus CheckedStatus(IBoardStatusLink& link) {
    if (!link.IspBaudCheck()) return ComStatus::Disconnected;
    std::array<std::uint8_t, 64> buffer{};
    std::copy(kHxCalibrationRequest.begin(), kHxCalibrationRequest.end(), buffer.begin());
    if (!link.ReadEfuse(buffer, kHxCalibrationRequest.size(), kComEfuseWaitMs)) return ComStatus::EfuseReadFailed;
    const unsigned word = buffer[kHxCalibrationWord] | (buffer[kHxCalibrationWord + 1] << 8);
    return word == 0 ? ComStatus::HxNotCalibrated : ComStatus::Connected;
}

bool Named(const std::unique_ptr<stApp>& entry, std::string_view comName) {
    return entry && entry->info.strComName == comName;
}

void SendBoardTestText(const BoardTestDetailsFn& details, std::string_view text) {
    if (!details) return;
    // The host is told the text is kBoardTestTextLength long: hand it a
    // buffer of that size so it never reads past the text.
    char buffer[kBoardTestTextLength] = {};
    std::memcpy(buffer, text.data(), std::min(text.size(), sizeof buffer - 1));
    details(0, buffer, kBoardTestTextLength);
}

} // namespace

std::string ComNameList(const PortEntries& entries) {
    std::string names;
    for (const auto& entry : entries)
        if (entry) names += entry->info.strComName + ",";
    return names;
}

ComStatus ProbeComStatus(IBoardStatusLink& link, int attempts) {
    ComStatus status = ComStatus::Disconnected;
    for (int attempt = 0; attempt < attempts && status == ComStatus::Disconnected; ++attempt) {
        link.PulseRts();
        status = CheckedStatus(link);
    }
    link.PulseRts();
    return status;
}

ComStatus EntryComProbe(stApp& entry, int attempts) {
    if (!entry.pApp || !entry.pApp->m_pCom) return ComStatus::Disconnected;
    CommunicateStatusLink link(*entry.pApp->m_pCom);
    return ProbeComStatus(link, attempts);
}

const char* ComStatusText(ComStatus status) {
    switch (status) {
    case ComStatus::Connected: return kComConnected;
    case ComStatus::EfuseReadFailed: return kComEfuseFailed;
    case ComStatus::HxNotCalibrated: return kComHxNotCalibrated;
    case ComStatus::Disconnected: break;
    }
    return kComDisconnected;
}

std::string QueryComStatus(IBoardStatusLink& link) { return ComStatusText(ProbeComStatus(link, 1)); }

std::string AppComStatus(CApp& app) {
    if (!app.m_pCom) return kComDisconnected;
    CommunicateStatusLink link(*app.m_pCom);
    return QueryComStatus(link);
}

CApp* LastNamedApp(const PortEntries& entries, std::string_view comName) {
    CApp* found = nullptr;
    for (const auto& entry : entries)
        if (Named(entry, comName) && entry->pApp) found = entry->pApp.get();
    return found;
}

std::string BusyPortText(std::string_view comName, std::string_view job) {
    return fmt::format("{} is busy with a run; {} refused", comName, job);
}

// The status query resets the board through RTS and changes its line speed:
// in the middle of a run it would break the run, so it is refused then.
BoardJobAnswer HeldComStatus(CApp& app, const std::function<std::string(CApp&)>& statusOf) {
    const auto job = app.TryBoardJob();
    if (!job.owns_lock()) return {{}, BusyPortText(app.m_strComName, "the status query is")};
    return {statusOf(app), {}};
}

std::string StartBoardTest(const PortEntries& entries, std::string_view comName, const BoardTestDetailsFn& details) {
    for (const auto& entry : entries)
        if (Named(entry, comName)) SendBoardTestText(details, "Test Start");
    SendBoardTestText(details, "Test Finish");
    return "PASS";
}
