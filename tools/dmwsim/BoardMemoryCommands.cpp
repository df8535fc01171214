// The commands that read and write the chip's memories: flash downloads,
// system area, flash dump and erase, NVDS and eFuse.
#include <algorithm>

#include "tools/dmwsim/BoardModel.h"
#include "tools/dmwsim/ByteOrder.h"

namespace dmwsim {

namespace {

constexpr std::size_t kDescriptorSize = kImageInfoEntrySize;
constexpr std::uint8_t kFrameInternal = 1;
constexpr std::uint8_t kFrameExternal = 17;
constexpr std::uint8_t kNvdsWrite = 0;
constexpr std::uint8_t kNvdsRead = 1;
constexpr std::uint8_t kNvdsInit = 3;
constexpr std::uint8_t kEfuseWrite = 0;
constexpr std::uint8_t kEfuseRead = 1;

Payload Status(std::uint8_t status) { return Payload{status}; }

Payload WithHeader(std::span<const std::uint8_t> request, std::size_t headerSize) {
    Payload reply{kStatusOk};
    reply.insert(reply.end(), request.begin(), request.begin() + static_cast<std::ptrdiff_t>(headerSize));
    return reply;
}

std::uint32_t Sum32(std::span<const std::uint8_t> bytes) {
    std::uint32_t sum = 0;
    for (std::uint8_t b : bytes) sum += b;
    return sum;
}

} // namespace

// Nine bytes start a data item {external flag, address, length}; forty (or a
// zero byte and forty) start a firmware image with its descriptor.
Payload BoardModel::ProgramStart(std::span<const std::uint8_t> request) {
    ProgramSession session;
    if (request.size() == 9) {
        session.external = request[0] == 1;
        session.address = GetLe32(request, 1);
        session.declaredLength = GetLe32(request, 5);
    } else if (request.size() == kDescriptorSize || request.size() == kDescriptorSize + 1) {
        const auto descriptor = request.subspan(request.size() - kDescriptorSize);
        session.firmware = true;
        std::copy(descriptor.begin(), descriptor.end(), session.descriptor.begin());
        session.address = GetLe32(descriptor, 12);
        chip_.firmware.loadAddress = session.address;
        chip_.firmware.runAddress = session.address;
    } else {
        chip_.program = ProgramSession{};
        return Status(kStatusError);
    }
    session.active = true;
    chip_.program = session;
    return Status(kStatusOk);
}

Payload BoardModel::ProgramFlash(std::span<const std::uint8_t> request) {
    ProgramSession& session = chip_.program;
    if (!session.active || request.size() < 7) return Status(kStatusError);
    const std::uint8_t type = request[0];
    const std::uint16_t length = GetLe16(request, 5);
    if ((type != kFrameInternal && type != kFrameExternal) || request.size() != 7u + length)
        return Status(kStatusError);
    const auto data = request.subspan(7);
    FlashMemory& memory = type == kFrameExternal ? chip_.externalFlash : chip_.flash;
    memory.Write(GetLe32(request, 1), data);
    session.bytesWritten += length;
    session.sum += Sum32(data);
    return Status(kStatusOk);
}

// The end request carries the byte sum of everything sent since the start;
// a firmware image with the run flag starts running.
Payload BoardModel::ProgramEnd(std::span<const std::uint8_t> request) {
    ProgramSession session = chip_.program;
    chip_.program = ProgramSession{};
    if (!session.active || request.size() < 5) return Status(kStatusError);
    if (GetLe32(request, 1) != session.sum) return Status(kStatusError);
    if (!session.firmware && session.declaredLength != 0 && session.bytesWritten < session.declaredLength)
        return Status(kStatusError);
    if (session.firmware) RecordImageInfo(session.descriptor);
    if (session.firmware && request[0] == 1) chip_.online = OnlineStatus::FirmwareRuns;
    return Status(kStatusOk);
}

// A downloaded image is entered in the image info table: over its own entry
// when it is there already, else in the first erased one.
void BoardModel::RecordImageInfo(std::span<const std::uint8_t> descriptor) {
    std::optional<std::uint32_t> target;
    for (std::size_t i = 0; i < kImageInfoEntries; ++i) {
        const auto address = static_cast<std::uint32_t>(kImageInfoAddress + i * kImageInfoEntrySize);
        const auto entry = chip_.flash.Read(address, kImageInfoEntrySize);
        if (std::equal(entry.begin(), entry.end(), descriptor.begin(), descriptor.end())) return;
        const bool erased = std::all_of(entry.begin(), entry.end(), [](std::uint8_t b) { return b == 0xFF; });
        if (erased && !target) target = address;
    }
    if (target) chip_.flash.Write(*target, descriptor);
}

// {operation 0 read / 1 write, address, length, data}; the reply repeats the
// seven header bytes, then the data read.
Payload BoardModel::SystemCfg(std::span<const std::uint8_t> request) {
    if (request.size() < 7) return Status(kStatusError);
    const std::uint32_t address = GetLe32(request, 1);
    const std::uint16_t length = GetLe16(request, 5);
    if (request[0] == 1) {
        if (request.size() != 7u + length) return Status(kStatusError);
        chip_.flash.Write(address, request.subspan(7));
        return WithHeader(request, 7);
    }
    if (request[0] != 0 || length > kMaxReadLength) return Status(kStatusError);
    Payload reply = WithHeader(request, 7);
    const auto data = chip_.flash.Read(address, length);
    reply.insert(reply.end(), data.begin(), data.end());
    return reply;
}

// {1, address, length}: the data follow the repeated seven header bytes.
Payload BoardModel::DumpFlash(std::span<const std::uint8_t> request) {
    if (request.size() < 7) return Status(kStatusError);
    const std::uint16_t length = GetLe16(request, 5);
    if (length > kMaxReadLength) return Status(kStatusError);
    Payload reply = WithHeader(request, 7);
    const auto data = chip_.flash.Read(GetLe32(request, 1), length);
    reply.insert(reply.end(), data.begin(), data.end());
    return reply;
}

// {1, sector} erases one 4 KiB sector, {0x11, ...} the external flash; other
// operations (the test-record area) have nothing to erase here.
Payload BoardModel::EraseFlash(std::span<const std::uint8_t> request) {
    if (request.size() < 3) return Status(kStatusError);
    if (request[0] == 0x01) chip_.flash.EraseSector(GetLe16(request, 1));
    else if (request[0] == 0x11) chip_.externalFlash.EraseAll();
    return Status(kStatusOk);
}

// {3, start, pages} prepares the area, {0, tag, length, data} writes an item,
// {1, tag, room} reads one back as {status, 1, tag, length, data}.
Payload BoardModel::Nvds(std::span<const std::uint8_t> request) {
    if (request.empty()) return Status(kStatusError);
    const std::uint8_t op = request[0];
    if (op == kNvdsInit) {
        if (request.size() < 7) return Status(kStatusError);
        chip_.nvdsStart = GetLe32(request, 1);
        chip_.nvdsPages = GetLe16(request, 5);
        return Status(kStatusOk);
    }
    if (request.size() < 5) return Status(kStatusError);
    const std::uint16_t tag = GetLe16(request, 1);
    const std::uint16_t length = GetLe16(request, 3);
    if (op == kNvdsWrite) {
        if (request.size() != 5u + length) return Status(kStatusError);
        chip_.nvds[tag].assign(request.begin() + 5, request.end());
        return WithHeader(request, 5);
    }
    auto it = chip_.nvds.find(tag);
    if (op != kNvdsRead || it == chip_.nvds.end() || it->second.size() > length) return Status(kStatusError);
    Payload reply{kStatusOk, kNvdsRead};
    PutLe16(reply, tag);
    PutLe16(reply, static_cast<std::uint16_t>(it->second.size()));
    reply.insert(reply.end(), it->second.begin(), it->second.end());
    return reply;
}

// eFuse bits can only be burnt: a write ORs the data into the image.
Payload BoardModel::Efuse(std::span<const std::uint8_t> request) {
    if (request.size() < 5) return Status(kStatusError);
    const std::uint16_t offset = GetLe16(request, 1);
    const std::uint16_t length = GetLe16(request, 3);
    if (offset + static_cast<std::size_t>(length) > kEfuseSize) return Status(kStatusError);
    if (request[0] == kEfuseWrite) {
        if (request.size() != 5u + length) return Status(kStatusError);
        for (std::uint16_t i = 0; i < length; ++i) chip_.efuse[offset + i] |= request[5 + i];
        return WithHeader(request, 5);
    }
    if (request[0] != kEfuseRead) return Status(kStatusError);
    Payload reply = WithHeader(request, 5);
    reply.insert(reply.end(), chip_.efuse.begin() + offset, chip_.efuse.begin() + offset + length);
    return reply;
}

} // namespace dmwsim
