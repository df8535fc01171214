// Fuzz target of the merged image parser. The first byte picks the form of
// the rest:
//   even  the bytes of a merged image file, as read from disk
//   odd   kind, count and a plain image table; the target wraps the table in
//         a valid container with the right checksum, so that mutations reach
//         the table parser instead of dying at the checksum
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "FuzzSupport.h"
#include "engine/ProjectFiles.h"

namespace {

std::vector<std::uint8_t> WrapTable(std::uint8_t kind, std::uint8_t count, std::span<const std::uint8_t> table) {
    const std::vector<std::uint8_t> body = fuzz::FixedKeyContainer(table);
    std::uint32_t sum = 0;
    for (auto b : body)
        sum += b;
    std::vector<std::uint8_t> file{kind, count, static_cast<std::uint8_t>(sum), static_cast<std::uint8_t>(sum >> 8),
                                   static_cast<std::uint8_t>(sum >> 16), static_cast<std::uint8_t>(sum >> 24)};
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

void CheckRecords(const std::vector<TestFile>& files, std::size_t tableSize, unsigned count) {
    std::size_t total = 0;
    for (const auto& f : files) {
        fuzz::Require(f.Size() > 0 && f.m_strFileName.size() <= kMergedNameField, "record shape");
        total += kMergedEntryHeaderSize + static_cast<std::size_t>(f.Size());
    }
    fuzz::Require(files.size() <= count && total <= tableSize, "records fit the table");
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::span<const std::uint8_t> rest(data + 1, size - 1);
    std::vector<TestFile> files;
    std::int32_t kind = -1;
    if ((data[0] & 1) == 0) {
        const std::int32_t result = ParseMergedBin(rest, kind, files);
        fuzz::Require(result == kMergedBinLoaded || result == kMergedBinChecksum || result == kMergedBinContainer,
                      "result code");
        fuzz::Require(result == kMergedBinLoaded || (files.empty() && kind == -1), "refusal leaves outputs");
        if (result == kMergedBinLoaded)
            CheckRecords(files, rest.size(), rest[1]);
        return 0;
    }
    if (rest.size() < 2)
        return 0;
    const auto file = WrapTable(rest[0], rest[1], rest.subspan(2));
    const std::int32_t result = ParseMergedBin(file, kind, files);
    fuzz::Require(result == kMergedBinLoaded || result == kMergedBinContainer, "sound header accepted");
    if (result == kMergedBinLoaded) {
        fuzz::Require(kind == rest[0], "kind handed back");
        CheckRecords(files, rest.size() - 2, rest[1]);
    }
    return 0;
}
