// The board's own memories while its board context holds: configuration
// items to its flash (flag 0) or its store (flag 1), the programmer unit's
// firmware update, reads of both and erases of the store. Items are strict: frame types
// must match the start's flag, frames follow one another, and an item is
// kept only when its end carries the right type, length and sum.
#include <algorithm>
#include <numeric>
#include <string>

#include "tools/dmwsim/BoardModel.h"
#include "tools/dmwsim/BoardStore.h"
#include "tools/dmwsim/ByteOrder.h"

namespace dmwsim {

namespace {

constexpr std::size_t kItemStartSize = 9;
constexpr std::size_t kHxStartSize = 41;
constexpr std::size_t kFrameHeader = 7;
constexpr std::size_t kMaxFrame = 1024;
constexpr std::uint8_t kFlashFrame = 1, kStoreFrame = 17;
constexpr std::uint8_t kFlashEnd = 2, kStoreEnd = 18;
constexpr std::uint8_t kHxFrame = 1, kHxEnd = 1;
constexpr std::uint8_t kReadStore = 0x01;

Payload Refuse(HxUnit& hx, std::string why) {
    hx.refusals.push_back(std::move(why));
    hx.session = BoardItemSession{};
    return Status(kStatusError);
}

std::uint32_t Sum32(std::span<const std::uint8_t> bytes) {
    return std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0});
}

} // namespace

Payload BoardProgramStart(HxUnit& hx, std::span<const std::uint8_t> request) {
    BoardItemSession session;
    if (request.size() == kItemStartSize && request[0] <= 1) {
        session.store = request[0] == 1;
        session.address = GetLe32(request, 1);
        session.declared = GetLe32(request, 5);
        const std::uint64_t end = std::uint64_t{session.address} + session.declared;
        if (session.store && end > kBoardStoreSize) return Refuse(hx, "item beyond the store");
    } else if (request.size() == kHxStartSize && request[0] == 0) {
        session.hxFirmware = true;
        std::copy(request.begin() + 1, request.end(), session.trailer.begin());
        session.address = GetLe32(request, 1 + 12);
    } else {
        return Refuse(hx, "program start of " + std::to_string(request.size()) + " bytes");
    }
    session.active = true;
    hx.session = std::move(session);
    return Status(kStatusOk);
}

Payload BoardProgramFlash(HxUnit& hx, std::span<const std::uint8_t> request) {
    BoardItemSession& session = hx.session;
    if (!session.active || request.size() < kFrameHeader) return Refuse(hx, "frame outside an item");
    const std::uint8_t want = session.hxFirmware ? kHxFrame : session.store ? kStoreFrame : kFlashFrame;
    const std::uint16_t length = GetLe16(request, 5);
    if (request[0] != want) return Refuse(hx, "frame type " + std::to_string(request[0]));
    if (request.size() != kFrameHeader + length || length == 0 || length > kMaxFrame)
        return Refuse(hx, "malformed frame");
    if (GetLe32(request, 1) != session.address + session.bytes.size()) return Refuse(hx, "frame not contiguous");
    if (!session.hxFirmware && session.bytes.size() + length > session.declared)
        return Refuse(hx, "more bytes than declared");
    session.bytes.insert(session.bytes.end(), request.begin() + kFrameHeader, request.end());
    return Status(kStatusOk);
}

Payload BoardProgramEnd(HxUnit& hx, FlashMemory& flash, std::span<const std::uint8_t> request) {
    BoardItemSession session = std::move(hx.session);
    hx.session = BoardItemSession{};
    if (!session.active || request.size() != 5) return Refuse(hx, "end outside an item");
    if (GetLe32(request, 1) != Sum32(session.bytes)) return Refuse(hx, "end with a wrong sum");
    if (session.hxFirmware) {
        if (request[0] != 0 && request[0] != kHxEnd) return Refuse(hx, "firmware end type");
        hx.firmware = std::move(session.bytes);
        hx.firmwareAddress = session.address;
        hx.firmwareTrailer = session.trailer;
        ++hx.firmwareUpdates;
        return Status(kStatusOk);
    }
    if (request[0] != (session.store ? kStoreEnd : kFlashEnd)) return Refuse(hx, "end type");
    if (session.bytes.size() != session.declared) return Refuse(hx, "item of another length than declared");
    (session.store ? hx.store : flash).Write(session.address, session.bytes);
    hx.stored.push_back(StoredItem{session.store, session.address, std::move(session.bytes)});
    return Status(kStatusOk);
}

// {selector, address, length}: selector 0x00 reads the board's flash, 0x01
// its store. The reply repeats the first six request bytes behind its
// status, so the data begin at payload byte 7.
Payload BoardRead(HxUnit& hx, const FlashMemory& flash, std::span<const std::uint8_t> request) {
    if (request.size() < 7 || request[0] > kReadStore) return Status(kStatusError);
    const std::uint32_t address = GetLe32(request, 1);
    const std::uint16_t length = GetLe16(request, 5);
    if (length > kMaxReadLength) return Status(kStatusError);
    const bool store = request[0] == kReadStore;
    if (store && std::uint64_t{address} + length > kBoardStoreSize) return Status(kStatusError);
    Payload reply = WithHeader(request, kDumpReplyEcho);
    const auto data = (store ? hx.store : flash).Read(address, length);
    reply.insert(reply.end(), data.begin(), data.end());
    return reply;
}

// {0x01, sector} erases a sector of the store (its log area lies in the
// last eight), {0x11, 0, 0} the whole store, {0x00, 0xFF, 0x00} the
// test-time records.
Payload BoardErase(HxUnit& hx, std::span<const std::uint8_t> request) {
    if (request.size() != 3) return Status(kStatusError);
    if (request[0] == 0x01) {
        const std::uint16_t sector = GetLe16(request, 1);
        if (std::uint64_t{sector} * FlashMemory::kSectorSize >= kBoardStoreSize) return Status(kStatusError);
        hx.store.EraseSector(sector);
        ++hx.storeSectorErases;
    } else if (request[0] == 0x11 && request[1] == 0 && request[2] == 0) {
        hx.store.EraseAll();
        ++hx.storeErases;
    } else if (request[0] == 0x00 && request[1] == 0xFF && request[2] == 0x00) {
        hx.testTimeRecords = 0;
        ++hx.testRecordErases;
    } else {
        return Status(kStatusError);
    }
    return Status(kStatusOk);
}

} // namespace dmwsim
