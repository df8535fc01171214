// Decoding a board's store back into the configuration it was sent. The
// block gives every item's store address; sizes come from the block where it
// keeps them (NVDS items, flash rows, names, BD list) and otherwise from the
// image trailer the block copies: the trailer stands 48 or 904 bytes before
// the image's end, and the block's byte sum settles which.
#include "tools/dmwsim/StoreDecoder.h"

#include <algorithm>
#include <iterator>
#include <numeric>
#include <span>

#include <fmt/format.h>

#include "tools/dmwsim/ByteOrder.h"
#include "tools/dmwsim/ChipState.h"

namespace dmwsim {

namespace blk = config::blk;

namespace {

using Bytes = std::vector<std::uint8_t>;

// A multiple of 4, so every full chunk ends on a word boundary and can be swapped on its own.
constexpr std::uint32_t kSearchChunk = 4096;
constexpr std::size_t kPlainTrailer = 48, kSignedTrailer = 904;
// Upper bounds for the count bytes read from the block. A byte can say up to 255, and a good
// checksum does not limit it.
constexpr std::size_t kMaxCustomImages = 5, kMaxFlashRows = 5, kMaxNvdsItems = 5;

// 5 becomes 8 and 8 stays 8. Values within 3 of the 32-bit maximum wrap to 0, so Sized checks the
// range before it rounds.
std::uint32_t RoundUp4(std::uint32_t n) { return (n + 3u) & ~3u; }

// Adds modulo 2^32. The order of the bytes does not matter, so swapping words leaves a sum
// unchanged, but padding bytes that are not zero would alter it.
std::uint32_t Sum(std::span<const std::uint8_t> bytes) {
    return std::accumulate(bytes.begin(), bytes.end(), std::uint32_t{0});
}

// Reverses the byte order of every whole word in place; reversing twice
// gives the bytes back, so this undoes the download's swap.
void SwapWords(Bytes& bytes) {
    // One to three bytes left at the end stay as they are, which is why callers read sizes rounded
    // up to whole words.
    for (std::size_t at = 0; at + 4 <= bytes.size(); at += 4) std::reverse(bytes.begin() + at, bytes.begin() + at + 4);
}

// Restores single items through the reader. It keeps only a reference to the reader and a view of
// the block, so both must outlive it. NoteAddress has to be called for all items before the first
// ByTrailer, whose search range depends on the noted addresses.
class Decoder {
public:
    Decoder(const BoardReader& reader, std::span<const std::uint8_t> block) : read_(reader), block_(block) {}

    std::uint32_t U32(std::size_t at) const { return GetLe32(block_, at); }
    std::uint16_t U16(std::size_t at) const { return GetLe16(block_, at); }

    // The store addresses the block names, each item ending at the next.
    void NoteAddress(std::uint32_t address) { addresses_.push_back(address); }

    // An item of known size, word-swapped unless told otherwise.
    DecodedItem Sized(std::string name, std::uint32_t address, std::uint32_t size,
                      std::optional<std::uint32_t> sum, bool swapped = true) const {
        DecodedItem item{std::move(name), address, sum, {}, {}};
        // Added in 64 bits, so an address near the 32-bit maximum cannot wrap and pass as a small
        // one.
        if (std::uint64_t{address} + size > kBoardStoreSize) {
            item.error = "beyond the store";
            return item;
        }
        auto bytes = read_(true, address, RoundUp4(size));
        if (!bytes || bytes->size() < RoundUp4(size)) {
            item.error = "unreadable";
            return item;
        }
        // The swap comes before the cut. For an item of 5 bytes, 8 are read and its last byte
        // stands at offset 7 of the store's copy; cutting first would lose it.
        if (swapped) SwapWords(*bytes);
        bytes->resize(size);
        item.bytes = std::move(*bytes);
        // A wrong sum sets the error but leaves the bytes in the item, unlike the two failures
        // above.
        CheckSum(item);
        return item;
    }

    // An image whose end lies `distances` bytes behind the first place that
    // holds the block's copy of its trailer and whose bytes sum as the block
    // says.
    DecodedItem ByTrailer(std::string name, std::uint32_t address, std::size_t trailerAt, std::uint32_t sum,
                          std::initializer_list<std::size_t> distances) const {
        DecodedItem item{std::move(name), address, sum, {}, {}};
        const auto trailer = block_.subspan(trailerAt, blk::kTrailerBytes);
        const std::uint32_t limit = Limit(address);
        // Holds the image from its first byte on, already in file order, and grows by a chunk
        // whenever the search needs more.
        Bytes data;
        bool failed = false;
        // Returns false both at the limit and after a failed read; failed tells the two apart for
        // the error text. Once it has returned false it keeps doing so, which ends the loops
        // below.
        auto more = [&] {
            const std::uint64_t at = std::uint64_t{address} + data.size();
            if (failed || at >= limit) return false;
            // The last chunk may be shorter than the others and is rounded up to whole words for
            // the swap.
            const auto length = static_cast<std::uint32_t>(std::min<std::uint64_t>(kSearchChunk, limit - at));
            auto chunk = read_(true, static_cast<std::uint32_t>(at), RoundUp4(length));
            if (!chunk || chunk->size() < RoundUp4(length)) {
                failed = true;
                return false;
            }
            SwapWords(*chunk);
            data.insert(data.end(), chunk->begin(), chunk->end());
            return true;
        };
        // Tries every byte offset, not only word boundaries, and leaves only through a return:
        // either a match, or no data left to hold a trailer.
        for (std::size_t at = 0;; ++at) {
            while (at + trailer.size() > data.size())
                if (!more()) {
                    item.error = failed ? "unreadable" : "no image with the block's trailer and sum";
                    return item;
                }
            if (!std::equal(trailer.begin(), trailer.end(), data.begin() + static_cast<std::ptrdiff_t>(at))) continue;
            // With the trailer found at 4096, the distances 48 and 904 give the ends 4144 and
            // 5000. If neither sum fits, the match was chance or belongs to other data, and the
            // search goes on one byte further.
            for (std::size_t distance : distances) {
                const std::size_t end = at + distance;
                while (end > data.size() && more()) {
                }
                // The size is checked again because more() may have run out before reaching this
                // end.
                if (end <= data.size() && Sum(std::span(data).first(end)) == sum) {
                    data.resize(end);
                    item.bytes = std::move(data);
                    return item;
                }
            }
        }
    }

private:
    // The next store address the block names behind address, else the log
    // area at the store's end.
    std::uint32_t Limit(std::uint32_t address) const {
        // Only addresses strictly greater count, so an item's own address does not cut it to
        // nothing. With 0x1000 and 0x8000 noted below the log area, the item at 0x1000 ends at
        // 0x8000 at the latest.
        std::uint32_t limit = kBoardLogAddress;
        for (std::uint32_t a : addresses_)
            if (a > address) limit = std::min(limit, a);
        return limit;
    }
    static void CheckSum(DecodedItem& item) {
        // Items without a sum in the block pass unchecked.
        if (item.sum && Sum(item.bytes) != *item.sum)
            item.error = fmt::format("bytes sum to 0x{:08X}, the block says 0x{:08X}", Sum(item.bytes), *item.sum);
    }

    const BoardReader& read_;
    std::span<const std::uint8_t> block_;
    std::vector<std::uint32_t> addresses_;
};

// Works in two passes: it first notes the address of each item the block enables, then restores
// the items and appends them to out. A failed item is appended with its error and does not stop
// the others. The block must be full-sized, as its fields are read here without a length check.
void DecodeItems(Decoder& d, std::span<const std::uint8_t> block, std::vector<DecodedItem>& out) {
    const bool nvds = block[blk::kNvdsEnable] == 1 && block[blk::kNvdsCount] > 0;
    const std::size_t nvdsCount = std::min<std::size_t>(block[blk::kNvdsCount], kMaxNvdsItems);
    const bool testFw = d.U32(blk::kTestFwStore) != 0;
    const std::size_t images = std::min<std::size_t>(block[blk::kCustomTable + blk::kCustomTail + 4], kMaxCustomImages);
    const std::size_t rows = std::min<std::size_t>(block[blk::kFlashRecord + blk::kFlashRows], kMaxFlashRows);
    const bool userEnc = block[blk::kUserEncTaken] == 1;
    const bool bdList = block[blk::kBdSource] == 1 && d.U32(blk::kBdListSize) > 0;
    const bool memCheck = block[blk::kMemCheckTaken] == 1;
    // These two turn an entry number and a field's offset within the entry into an offset in the
    // block.
    auto custom = [](std::size_t e, std::size_t field) {
        return blk::kCustomTable + e * blk::kCustomEntrySize + field;
    };
    auto row = [](std::size_t r, std::size_t field) { return blk::kFlashRecord + r * blk::kFlashEntrySize + field; };

    // An address missing from this list would let a trailer search run on into the item that
    // follows, so a new kind of item has to be noted here as well as decoded below.
    if (nvds) d.NoteAddress(0);
    if (testFw) d.NoteAddress(d.U32(blk::kTestFwStore));
    for (std::size_t e = 0; e < images; ++e) d.NoteAddress(d.U32(custom(e, 4)));
    if (images > 0) d.NoteAddress(d.U32(custom(0, 48)));
    if (userEnc) d.NoteAddress(d.U32(blk::kUserEncStore));
    if (bdList) d.NoteAddress(d.U32(blk::kBdListStore));
    if (memCheck) d.NoteAddress(d.U32(blk::kMemCheckStore));
    for (std::size_t r = 0; r < rows; ++r) d.NoteAddress(d.U32(row(r, 8)));

    if (nvds) {
        // The items joined, each padded to a word: the area's sum is theirs.
        std::uint64_t size = 0;
        std::uint32_t sum = 0;
        for (std::size_t n = 0; n < nvdsCount; ++n) {
            const std::size_t at = blk::kNvdsItems + n * blk::kNvdsItemSize;
            // The area reaches to the furthest padded end. Items of 5 bytes at 0 and 10 bytes at 8
            // end at 8 and 20, so 20 bytes are read. The order of the items in the block does not
            // matter.
            size = std::max<std::uint64_t>(size, std::uint64_t{d.U32(at + 4)} + RoundUp4(d.U16(at + 8)));
            sum += d.U32(at);
        }
        // An area beyond the store stays beyond it when narrowed to 32 bits.
        const auto areaSize = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, kBoardStoreSize + 1ull));
        out.push_back(d.Sized("nvds area", 0, areaSize, sum));
        // Refers to an element of out, so nothing may be appended to out while it is in use;
        // growth could move the element. The single items are therefore gathered in a vector of
        // their own and moved over afterwards.
        const DecodedItem& area = out.back();
        std::vector<DecodedItem> items;
        for (std::size_t n = 0; n < nvdsCount; ++n) {
            const std::size_t at = blk::kNvdsItems + n * blk::kNvdsItemSize;
            DecodedItem item{fmt::format("nvds 0x{:04X}", d.U16(at + 10)), d.U32(at + 4), d.U32(at), {}, area.error};
            if (area.error.empty()) {
                // Stays inside the area, because its size covers each item's end, and an area cut
                // to the limit above has already failed in Sized.
                const auto from = area.bytes.begin() + d.U32(at + 4);
                item.bytes.assign(from, from + d.U16(at + 8));
                // Checked for each item too, since opposite differences in two items would cancel
                // out in the area's sum.
                if (Sum(item.bytes) != *item.sum) item.error = "bytes sum otherwise than the block says";
            }
            items.push_back(std::move(item));
        }
        std::move(items.begin(), items.end(), std::back_inserter(out));
    }
    if (testFw)
        out.push_back(d.ByTrailer("test firmware", d.U32(blk::kTestFwStore), blk::kTestFwTrailer,
                                  d.U32(blk::kTestFwSum), {kPlainTrailer, kSignedTrailer}));
    for (std::size_t r = 0; r < rows; ++r)
        out.push_back(
            d.Sized(fmt::format("flash row {}", r + 1), d.U32(row(r, 8)), d.U32(row(r, 12)), d.U32(row(r, 4))));
    if (images > 0) {
        // The first image's name address is taken as the start of the table that holds all the
        // names.
        const std::uint32_t first = d.U32(custom(0, 48));
        std::uint32_t size = 0;
        for (std::size_t e = 0; e < images; ++e) {
            const std::size_t distance = block[custom(e, 53)] == 0 ? kPlainTrailer : kSignedTrailer;
            out.push_back(d.ByTrailer(fmt::format("custom image {}", e + 1), d.U32(custom(e, 4)), custom(e, 8),
                                      d.U32(custom(e, 0)), {distance}));
            // A name below the start is left out, as the unsigned difference would wrap to a huge
            // size. With the table at 0x5000, a name of 6 bytes at 0x5010 makes it 0x10 + 8 = 24
            // bytes.
            if (d.U32(custom(e, 48)) >= first)
                size = std::max(size, d.U32(custom(e, 48)) - first + RoundUp4(block[custom(e, 52)]));
        }
        DecodedItem table = d.Sized("name table", first, size, std::nullopt);
        for (std::size_t e = 0; e < images; ++e) {
            DecodedItem name{fmt::format("custom name {}", e + 1), d.U32(custom(e, 48)), std::nullopt, {}, table.error};
            const std::uint32_t length = block[custom(e, 52)];
            // The comparison with first must come before the subtraction, which would wrap
            // otherwise. After a failed table read there are no bytes, so names end up here and
            // keep the table's error.
            if (name.address < first || name.address - first + length > table.bytes.size()) {
                if (name.error.empty()) name.error = "outside the name table";
            } else {
                const auto from = table.bytes.begin() + (name.address - first);
                name.bytes.assign(from, from + length);
            }
            out.push_back(std::move(name));
        }
        // Appended after the names because it is moved away here and they copy from it.
        out.push_back(std::move(table));
    }
    if (userEnc)
        out.push_back(d.ByTrailer("custom encryption firmware", d.U32(blk::kUserEncStore), blk::kUserEncTrailer,
                                  d.U32(blk::kUserEncSum), {kPlainTrailer}));
    // The list is stored unswapped and has no sum in the block, so only its range and the read
    // itself are checked.
    if (bdList)
        out.push_back(d.Sized("bd list", d.U32(blk::kBdListStore), d.U32(blk::kBdListSize), std::nullopt, false));
    if (memCheck)
        out.push_back(d.ByTrailer("memory check", d.U32(blk::kMemCheckStore), blk::kMemCheckTrailer,
                                  d.U32(blk::kMemCheckSum), {kPlainTrailer}));
}

} // namespace

// The pointer leads into items and is good only as long as that vector is unchanged. Where names
// repeat, such as two NVDS items with one id, the first is returned.
const DecodedItem* DecodedStore::Find(std::string_view name) const {
    for (const DecodedItem& item : items)
        if (item.name == name) return &item;
    return nullptr;
}

// A good block that names no items also counts as ok.
bool DecodedStore::Ok() const {
    return error.empty() &&
           std::all_of(items.begin(), items.end(), [](const DecodedItem& i) { return i.error.empty(); });
}

DecodedStore DecodeStore(const BoardReader& reader, std::uint32_t blockAddress) {
    DecodedStore out;
    auto block = reader(false, blockAddress, config::kConfigBlockSize);
    if (!block || block->size() < config::kConfigBlockSize) {
        out.error = "block unreadable";
        return out;
    }
    out.block = std::move(*block);
    // Cuts a reader's longer answer, so the sum below covers exactly one block.
    out.block.resize(config::kConfigBlockSize);
    const std::span<const std::uint8_t> bytes(out.block);
    const std::uint32_t magic = GetLe32(bytes, blk::kMagic);
    out.magicOk = magic == config::kConfigBlockMagic;
    out.checksum = GetLe32(bytes, blk::kChecksum);
    // The checksum field cannot count itself, so its four bytes are taken out again. If all bytes
    // sum to 0x222 and the field holds 10 02 00 00, which adds 0x12, the result is 0x210 and
    // agrees with the field.
    out.computed = Sum(bytes) - Sum(bytes.subspan(blk::kChecksum, 4));
    out.checksumOk = out.checksum == out.computed;
    // With both magic and checksum wrong, only the magic is named in the error; the two flags
    // still show both.
    if (!out.magicOk) {
        out.error = fmt::format("bad magic 0x{:08X}", magic);
    } else if (!out.checksumOk) {
        out.error = fmt::format("bad checksum 0x{:08X}, the bytes sum to 0x{:08X}", out.checksum, out.computed);
    } else {
        Decoder decoder(reader, bytes);
        DecodeItems(decoder, bytes, out.items);
    }
    return out;
}

DecodedStore DecodeStore(const ChipState& chip) {
    // The optional is always filled, so here only a result that is too short counts as unreadable.
    // The chip is captured by reference and used just for the length of this call.
    return DecodeStore([&chip](bool store, std::uint32_t address, std::uint32_t length) {
        return std::optional<std::vector<std::uint8_t>>((store ? chip.hx.store : chip.flash).Read(address, length));
    });
}

std::vector<std::string> DescribeStore(const DecodedStore& decoded) {
    std::vector<std::string> lines;
    // DecodeStore fills block as soon as the read succeeds, so an empty one means unreadable,
    // while a block with an error had a bad magic or checksum.
    if (decoded.block.empty()) {
        lines.push_back("  block: " + decoded.error);
        return lines;
    }
    if (!decoded.error.empty()) {
        lines.push_back("  block: " + decoded.error + ", nothing decoded");
        return lines;
    }
    lines.push_back(fmt::format("  block: magic ok, checksum 0x{:08X} ok, {} items", decoded.checksum,
                                decoded.items.size()));
    for (const DecodedItem& item : decoded.items) {
        // Gives lines such as "bd list at 0x00001000: 12 bytes ok", with the sum added where the
        // block keeps one.
        std::string line = fmt::format("  {} at 0x{:08X}: {} bytes", item.name, item.address, item.bytes.size());
        if (item.sum) line += fmt::format(" sum 0x{:08X}", *item.sum);
        line += item.error.empty() ? " ok" : " FAILED: " + item.error;
        lines.push_back(std::move(line));
    }
    return lines;
}

} // namespace dmwsim
