// The commands that read and write the chip's memories: system area, flash
// dump and erase (downloads: ChipFirmware.cpp; NVDS and eFuse: ChipRfModel.cpp).
#include <algorithm>

#include "tools/dmwsim/BoardModel.h"
#include "tools/dmwsim/ByteOrder.h"

namespace dmwsim {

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

// {1, address, length}: the reply repeats the first six request bytes, so
// the data begin at payload byte 7.
Payload BoardModel::DumpFlash(std::span<const std::uint8_t> request) {
    if (request.size() < 7) return Status(kStatusError);
    const std::uint16_t length = GetLe16(request, 5);
    if (length > kMaxReadLength) return Status(kStatusError);
    Payload reply = WithHeader(request, kDumpReplyEcho);
    const auto data = chip_.flash.Read(GetLe32(request, 1), length);
    reply.insert(reply.end(), data.begin(), data.end());
    return reply;
}

// {1, sector} erases one 4 KiB sector, {0x11, ...} the external flash,
// {0x00, 0xFF, 0x00} the board's records of test times; other operations
// have nothing to erase here.
Payload BoardModel::EraseFlash(std::span<const std::uint8_t> request) {
    if (request.size() < 3) return Status(kStatusError);
    if (request[0] == 0x01) {
        chip_.flash.EraseSector(GetLe16(request, 1));
    } else if (request[0] == 0x11) {
        chip_.externalFlash.EraseAll();
    } else if (request[0] == 0x00 && request[1] == 0xFF && request[2] == 0x00) {
        chip_.hx.testTimeRecords = 0;
        ++chip_.hx.testRecordErases;
    }
    return Status(kStatusOk);
}

} // namespace dmwsim
