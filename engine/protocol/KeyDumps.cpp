#include "engine/protocol/KeyDumps.h"

#include <algorithm>

namespace board {
namespace {

// A request carries its data behind {operation, u16, u16}; a reply behind
// the status byte and that header.
constexpr std::size_t kRequestData = 5;
constexpr std::size_t kReplyData = 6;

} // namespace

Communicate::DumpMask EfuseDumpMask(std::size_t offset, std::size_t count) {
    Communicate::DumpMask mask;
    for (const std::size_t key : {kEfuseKeyInfoSecond, kEfuseKeyInfoMain}) {
        const std::size_t begin = std::max(offset, key);
        const std::size_t end = std::min(offset + count, key + kEfuseKeyInfoBytes);
        if (begin >= end) continue;
        mask.request.push_back({kRequestData + begin - offset, end - begin});
        mask.reply.push_back({kReplyData + begin - offset, end - begin});
    }
    return mask;
}

Communicate::DumpMask NvdsKeyDumpMask() {
    constexpr std::size_t kToTheEnd = 1u << 16;   // past any frame
    return {{{kRequestData, kToTheEnd}}, {{kReplyData, kToTheEnd}}};
}

} // namespace board
