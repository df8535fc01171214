// Fuzz target of the NVDS item file parser. The input is the text of one
// item file. It is parsed twice into the same set, as two files of one
// folder, so that the section limit across files is reached as well. Every
// accepted set must fit the step's section images and request buffer; a
// refused text must leave the set as it was.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "testing/NvdsItems.h"

namespace {

std::array<std::size_t, kNvdsSections.size()> Counts(const NvdsItemSet& set) {
    std::array<std::size_t, kNvdsSections.size()> counts{};
    for (std::size_t i = 0; i < counts.size(); ++i)
        counts[i] = set.sections[i].size();
    return counts;
}

void CheckSet(const NvdsItemSet& set) {
    for (const auto& items : set.sections) {
        fuzz::Require(NvdsRecordBytes(items) <= kNvdsImageSize, "section fits its image");
        NvdsImage image;
        for (const auto& item : items) {
            fuzz::Require(!item.data.empty() && item.data.size() <= kNvdsMaxItemLength, "item length");
            fuzz::Require(!IsSkippedNvdsTag(item.tag), "skipped tag kept");
            fuzz::Require(NvdsWriteRequest(item).size() <= kNvdsRequestBufferSize, "request fits its buffer");
            fuzz::Require(image.Append(NvdsRecord(item)), "record fits the image");
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    NvdsItemSet set;
    for (int file = 0; file < 2; ++file) {
        const auto before = Counts(set);
        std::string detail;
        const NvdsFileResult result = ParseNvdsItemText(text, set, detail);
        if (result != NvdsFileResult::Loaded) {
            fuzz::Require(result == NvdsFileResult::LoadError || result == NvdsFileResult::ParamError, "result code");
            fuzz::Require(!detail.empty(), "refusal says why");
            fuzz::Require(Counts(set) == before, "refusal leaves the set");
            return 0;
        }
        CheckSet(set);
    }
    return 0;
}
