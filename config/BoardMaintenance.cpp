#include "config/BoardMaintenance.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>

#include <fmt/format.h>

#include "Common/MessageTable.h"
#include "config/BoardOperations.h"
#include "engine/PortEntry.h"
#include "engine/protocol/Communicate.h"
#include "platform/Paths.h"

namespace config {

namespace {

namespace rows = maintenance_rows;

constexpr std::uint8_t kBlockRead = 0x00;   // first byte of a display command's read
constexpr std::string_view kInternalWord = "read-internal-flash:";
constexpr std::string_view kExternWord = "read-extern-flash:";
constexpr std::string_view kAddressWord = "addr:0x";

// The stored block's fields by number; "23" is its checksum. Bytes
// 945-948 belong to no number.
constexpr std::array<BlockField, 23> kBlockFields{{
    {0, 4}, {4, 177}, {181, 48}, {229, 288}, {517, 68}, {585, 128}, {713, 44}, {757, 24},
    {781, 16}, {797, 12}, {809, 12}, {821, 4}, {825, 4}, {829, 3}, {832, 52}, {884, 52},
    {936, 4}, {940, 4}, {944, 1}, {949, 4}, {953, 8}, {961, 8}, {969, 4},
}};

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view Trim(std::string_view text) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) text.remove_prefix(1);
    while (!text.empty() && space(text.back())) text.remove_suffix(1);
    return text;
}

bool ParseNumber(std::string_view text, int base, std::size_t maxDigits, std::uint64_t& value) {
    if (text.empty() || text.size() > maxDigits) return false;
    value = 0;
    for (char c : text) {
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (digit < 0) return false;
        value = value * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    return true;
}

MaintenanceCommand ParseExtern(std::string_view text) {
    MaintenanceCommand refused{MaintenanceCommand::Refused};
    const std::size_t at = text.find(kAddressWord, text.find(kExternWord) + kExternWord.size());
    if (at == std::string_view::npos) return refused;
    const std::string_view rest = text.substr(at + kAddressWord.size());
    const std::size_t colon = rest.find(':');
    if (colon == std::string_view::npos || rest.find(':', colon + 1) != std::string_view::npos) return refused;
    std::uint64_t address = 0, length = 0;
    if (!ParseNumber(rest.substr(0, colon), 16, 8, address)) return refused;
    std::string_view lengthText = rest.substr(colon + 1);
    const bool hex = lengthText.substr(0, 2) == "0x";
    if (hex) lengthText.remove_prefix(2);
    if (!ParseNumber(lengthText, hex ? 16 : 10, hex ? 8 : 10, length) || length == 0 || length > kExternReadMax)
        return refused;
    MaintenanceCommand command{MaintenanceCommand::ExternFlash};
    command.address = static_cast<std::uint32_t>(address);
    command.length = static_cast<std::uint32_t>(length);
    return command;
}

} // namespace

MaintenanceCommand ParseMaintenanceCommand(std::string_view text) {
    const std::string lower = Lower(Trim(text));
    if (lower.find(kInternalWord) != std::string::npos) {
        MaintenanceCommand command{MaintenanceCommand::InternalFlash};
        command.field = lower.substr(lower.rfind(':') + 1);
        return command;
    }
    if (lower.find(kExternWord) != std::string::npos) return ParseExtern(lower);
    return {};
}

BlockField DisplayField(std::string_view field) {
    std::uint64_t number = 0;
    if (field.size() <= 2 && ParseNumber(field, 10, 2, number) && number >= 1 && number <= kBlockFields.size() &&
        field.front() != '0')
        return kBlockFields[number - 1];
    return {};
}

std::string FormatBoardBytes(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(bytes.size() * 3 + bytes.size() / 8);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i != 0 && i % 16 == 0) text += "\r\n";
        text += fmt::format("{:02x} ", bytes[i]);
    }
    return text;
}

std::optional<std::string> RunDisplayCommand(const DeviceList& list, std::string_view comName,
                                             std::string_view field, const std::atomic<bool>* stop) {
    const bool itemArea = field == "0";
    // The item area is larger than one reply carries: it is read in 1024-byte
    // parts, and the first 1024 bytes are shown.
    std::vector<std::uint8_t> data(itemArea ? kBoardItemAreaSize : kBoardBlockSize, 0);
    const std::uint32_t address = itemArea ? kBoardItemAreaAddress : kBoardBlockAddress;
    const BlockField shown = DisplayField(field);
    std::optional<std::string> text;
    std::lock_guard lock(*list.lock);
    ForEachNamedEntry(list, comName, [&](stApp& entry) {
        BoardRegisterSetBits(entry);
        if (!BoardReadChunks(entry, address, data, stop, kBlockRead)) return false;
        text = FormatBoardBytes(std::span<const std::uint8_t>(data).subspan(shown.offset, shown.count));
        BoardResetPulse(entry);
        return true;
    });
    return text;
}

bool ReadBoardFlash(const DeviceList& list, std::string_view comName, std::uint32_t address,
                    std::span<std::uint8_t> destination, const std::atomic<bool>* stop) {
    if (stop && stop->load()) return false;
    bool ok = false;
    std::lock_guard lock(*list.lock);
    ForEachNamedEntry(list, comName, [&](stApp& entry) {
        BoardRegisterSetBits(entry);
        ok = BoardReadChunked(entry, address, destination, stop);
        BoardResetPulse(entry);
        return ok;
    });
    return ok && !(stop && stop->load());
}

BoardMaintenance::BoardMaintenance(DeviceList list, IMaintenanceSink& sink, std::filesystem::path logFolder)
    : list_(list), sink_(sink), logFolder_(std::move(logFolder)) {}

BoardMaintenance::~BoardMaintenance() {
    runner_.Interrupt();
    runner_.Wait();
}

bool BoardMaintenance::StartJob(std::function<void(const std::atomic<bool>&)> body) {
    return runner_.Start([this, body = std::move(body)](std::stop_token, const std::atomic<bool>& stop) {
        sink_.SetBusy(true);
        body(stop);
        sink_.SetBusy(false);
    });
}

bool BoardMaintenance::OnClearDisplayInfo(std::string_view text, std::string comName) {
    const MaintenanceCommand command = ParseMaintenanceCommand(text);
    switch (command.kind) {
    case MaintenanceCommand::None:
        sink_.SetBoxText({});
        return true;
    case MaintenanceCommand::Refused:
        sink_.SetBoxText(MessageText(rows::kExternCommandRefused));
        return true;
    case MaintenanceCommand::InternalFlash:
        return StartJob([this, comName, field = command.field](const std::atomic<bool>& stop) {
            if (auto shown = RunDisplayCommand(list_, comName, field, &stop); shown && !stop)
                sink_.SetBoxText(std::move(*shown));
        });
    case MaintenanceCommand::ExternFlash:
        return StartJob([this, comName, command](const std::atomic<bool>& stop) {
            std::vector<std::uint8_t> data(command.length, 0);
            if (ReadBoardFlash(list_, comName, command.address, data, &stop)) sink_.SetBoxText(FormatBoardBytes(data));
        });
    }
    return false;
}

bool BoardMaintenance::OnReadLogs(std::string comName) {
    return StartJob([this, comName](const std::atomic<bool>& stop) { ReadLogs(comName, stop); });
}

bool BoardMaintenance::OnEraseLogs(std::string comName) {
    return StartJob([this, comName](const std::atomic<bool>& stop) { EraseLogs(comName, stop); });
}

void BoardMaintenance::ReadLogs(const std::string& comName, const std::atomic<bool>& stop) {
    if (stop) return;
    std::vector<std::uint8_t> area(kBoardLogSize, 0xFF);
    const bool read = ReadBoardFlash(list_, comName, kBoardLogAddress, area, &stop);
    sink_.AppendBoxLines({});
    if (stop) return;
    if (!read) {
        sink_.ShowMessage(MessageText(rows::kLogReadFailed));
        return;
    }
    const std::vector<std::string> lines = BoardLogCsvLines(area);
    if (!lines.empty()) {
        std::string echoed;
        for (const std::string& line : lines) echoed += (echoed.empty() ? "" : "\r\n") + line;
        sink_.AppendBoxLines(std::move(echoed));
    }
    const std::filesystem::path folder = logFolder_.empty() ? platform::ProgramDir() / "Log" : logFolder_;
    switch (WriteBoardLogCsv(folder, comName, lines)) {
    case LogCsvResult::Saved: sink_.ShowMessage(MessageText(rows::kLogSaved)); break;
    case LogCsvResult::Empty: sink_.ShowMessage(MessageText(rows::kLogEmpty)); break;
    case LogCsvResult::NotSaved: sink_.ShowMessage(MessageText(rows::kLogNotSaved)); break;
    }
}

void BoardMaintenance::EraseLogs(const std::string& comName, const std::atomic<bool>& stop) {
    const auto say = [&](int row) { sink_.AppendBoxLines(MessageText(row)); };
    std::lock_guard lock(*list_.lock);
    const std::size_t matched = ForEachNamedEntry(list_, comName, [&](stApp& entry) {
        if (stop) return false;
        say(rows::kEraseStart);
        BoardRegisterSetBits(entry);
        BoardSendFixedCommand(entry);
        Communicate* link = UsableBoardLink(entry, "EraseLogs");
        for (int i = 0; i < kLogSectors; ++i) {
            if (stop) return false;
            const std::uint16_t sector = static_cast<std::uint16_t>(kLogFirstSector + i);
            std::array<std::uint8_t, 16> request{0x01, static_cast<std::uint8_t>(sector),
                                                 static_cast<std::uint8_t>(sector >> 8)};
            if (!link || !link->GetEraseFlash(request, 3, kSectorEraseWaitMs)) {
                say(rows::kEraseFailed);
                return false;
            }
        }
        std::array<std::uint8_t, 2> zeros{};
        if (!BoardLogArea(entry, zeros, kNvdsAreaItem, 1, kBoardItemInit)) {
            say(rows::kNvdsInitFailed);
            return false;
        }
        if (!BoardLogArea(entry, zeros, kLogOffsetItem, 2, kBoardItemWrite)) {
            say(rows::kLogOffsetFailed);
            return false;
        }
        say(rows::kEraseDone);
        BoardResetPulse(entry);
        return true;
    });
    if (matched == 0) say(rows::kComNotFound);
}

} // namespace config
