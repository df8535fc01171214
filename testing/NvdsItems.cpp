#include "testing/NvdsItems.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>

#include <fmt/format.h>
#include <json/reader.h>
#include <json/value.h>

#include "Common/GlobalFun.h"
#include "Common/JsonUtil.h"
#include "Common/Log.h"
#include "Common/TextUtil.h"

namespace {

enum class ItemRead { Taken, Skipped, Refused };

std::string MissingMember(const char* member, const char* type) {
    return fmt::format("\"{}\" missing or not {}", member, type);
}

ItemRead ReadItem(const Json::Value& element, NvdsItem& item, std::string& why) {
    std::string id;
    if (!GetJsonString(element, "id", id)) {
        why = MissingMember("id", "a string");
        return ItemRead::Refused;
    }
    item.tag = static_cast<std::uint16_t>(HexStrToUInt(id) & 0xFFFFu);
    if (IsSkippedNvdsTag(item.tag))
        return ItemRead::Skipped;
    NvdsElement members;
    if (!ReadNvdsElement(element, members, why) ||
        !ConvertNvdsValue(members, kNvdsMaxItemLength, false, item.data, why))
        return ItemRead::Refused;
    return ItemRead::Taken;
}

// Reads one section of the file into out; `used` is what earlier files put
// into the same section's image.
bool ReadSection(const Json::Value& root, NvdsSection section, std::size_t used, std::vector<NvdsItem>& out,
                 std::string& detail) {
    const std::string_view name = NvdsSectionName(section);
    const Json::Value* member = root.find(name.data(), name.data() + name.size());
    if (member == nullptr || member->isNull())
        return true;   // a missing section has no items
    if (!member->isArray()) {
        detail = fmt::format("{} is not an array", name);
        return false;
    }
    for (Json::ArrayIndex i = 0; i < member->size(); ++i) {
        NvdsItem item;
        std::string why;
        const ItemRead read = ReadItem((*member)[i], item, why);
        if (read == ItemRead::Skipped)
            continue;
        if (read == ItemRead::Refused) {
            detail = fmt::format("{}[{}]: {}", name, i, why);
            return false;
        }
        used += kNvdsRecordHeaderSize + item.data.size();
        if (used > kNvdsImageSize) {
            detail = fmt::format("{}[{}] (tag 0x{:04X}): the section's records exceed {} bytes", name, i, item.tag,
                                 kNvdsImageSize);
            return false;
        }
        out.push_back(std::move(item));
    }
    return true;
}

void PutWord16(std::uint8_t* at, std::uint16_t value) {
    at[0] = static_cast<std::uint8_t>(value);
    at[1] = static_cast<std::uint8_t>(value >> 8);
}

bool ReadWholeFile(const std::filesystem::path& file, std::string& text) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec))
        return false;
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    try {
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    } catch (const std::exception&) {
        return false;   // libstdc++ throws from a failed read even without an exception mask
    }
    return !in.bad();
}

bool HasJsonExtension(const std::filesystem::path& file) {
    constexpr std::string_view kExtension = ".json";
    const std::string name = AsciiLower(file.filename().string());
    return name.size() >= kExtension.size() && name.ends_with(kExtension);
}

} // namespace

bool ParseNvdsJson(std::string_view text, Json::Value& root) {
    // The reader's defaults, as the item files have always been read, with
    // the nesting bounded well below the stack.
    Json::CharReaderBuilder builder;
    builder["stackLimit"] = 64;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    try {
        return reader->parse(text.data(), text.data() + text.size(), &root, &errors);
    } catch (const std::exception&) {
        return false;   // jsoncpp throws on nesting deeper than its stack limit
    }
}

bool ReadNvdsElement(const Json::Value& element, NvdsElement& out, std::string& why) {
    if (!GetJsonString(element, "id", out.id))
        why = MissingMember("id", "a string");
    else if (!GetJsonInt(element, "length", out.length))
        why = MissingMember("length", "an integer");
    else if (!GetJsonString(element, "type", out.type))
        why = MissingMember("type", "a string");
    else if (!GetJsonString(element, "value", out.value))
        why = MissingMember("value", "a string");
    else if (!GetJsonString(element, "format", out.format))
        why = MissingMember("format", "a string");
    else
        return true;
    return false;
}

bool ConvertNvdsValue(const NvdsElement& element, std::size_t maxLength, bool padShortAscii,
                      std::vector<std::uint8_t>& data, std::string& why) {
    const int length = element.length;
    if (length < 1 || static_cast<std::size_t>(length) > maxLength) {
        why = fmt::format("length {} outside 1 to {}", length, maxLength);
        return false;
    }
    data.assign(static_cast<std::size_t>(length), 0);
    int converted = length;
    if (padShortAscii && element.format == "ascii" && !element.value.empty() &&
        element.value.size() < static_cast<std::size_t>(length))
        converted = static_cast<int>(element.value.size());
    if (!TypedTextToBytes(converted, data, element.format, element.value)) {
        why = fmt::format("value does not fit {} bytes of its format", length);
        return false;
    }
    return true;
}

std::string_view NvdsSectionName(NvdsSection section) {
    switch (section) {
    case NvdsSection::Rom:
        return "ROM_Parameters";
    case NvdsSection::User:
        return "USER_Parameters";
    case NvdsSection::Sdk:
        return "SDK_Parameters";
    }
    return {};
}

bool IsSkippedNvdsTag(std::uint16_t tag) { return tag == 0xC0B1 || tag == 0xC001; }

std::size_t NvdsRecordBytes(const std::vector<NvdsItem>& items) {
    std::size_t bytes = 0;
    for (const auto& item : items)
        bytes += kNvdsRecordHeaderSize + item.data.size();
    return bytes;
}

NvdsFileResult ParseNvdsItemText(std::string_view text, NvdsItemSet& set, std::string& detail) {
    Json::Value root;
    if (!ParseNvdsJson(text, root)) {
        detail = "not valid JSON";
        return NvdsFileResult::LoadError;
    }
    if (!root.isObject()) {
        detail = "not a JSON object";
        return NvdsFileResult::LoadError;
    }
    NvdsItemSet fresh;
    for (NvdsSection section : kNvdsSections) {
        if (!ReadSection(root, section, NvdsRecordBytes(set.Items(section)), fresh.Items(section), detail))
            return NvdsFileResult::ParamError;
    }
    for (NvdsSection section : kNvdsSections) {
        auto& items = fresh.Items(section);
        std::move(items.begin(), items.end(), std::back_inserter(set.Items(section)));
    }
    return NvdsFileResult::Loaded;
}

NvdsFileResult LoadNvdsItemFile(const std::filesystem::path& file, NvdsItemSet& set) {
    std::string text;
    if (!ReadWholeFile(file, text)) {
        Log::Err("NVDS item file cannot be read: {}", file.string());
        return NvdsFileResult::OpenError;
    }
    std::string detail;
    const NvdsFileResult result = ParseNvdsItemText(text, set, detail);
    if (result != NvdsFileResult::Loaded)
        Log::Err("NVDS item file {} refused: {}", file.string(), detail);
    return result;
}

NvdsFileResult LoadNvdsItemFiles(const std::vector<std::filesystem::path>& files, NvdsItemSet& set) {
    for (const auto& file : files) {
        const NvdsFileResult result = LoadNvdsItemFile(file, set);
        if (result != NvdsFileResult::Loaded)
            return result;
    }
    return NvdsFileResult::Loaded;
}

std::vector<std::filesystem::path> FindNvdsItemFiles(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        if (it->is_regular_file(typeEc) && HasJsonExtension(it->path()))
            files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    return files;
}

std::array<std::uint8_t, 7> NvdsInitRequest(std::uint32_t start, std::uint16_t pages) {
    std::array<std::uint8_t, 7> request{3};
    UIntToBytesLE(start, std::span(request).subspan(1), 4);
    PutWord16(&request[5], pages);
    return request;
}

std::vector<std::uint8_t> NvdsWriteRequest(const NvdsItem& item) {
    std::vector<std::uint8_t> request{0};
    const std::vector<std::uint8_t> record = NvdsRecord(item);
    request.insert(request.end(), record.begin(), record.end());
    return request;
}

std::array<std::uint8_t, 5> NvdsReadRequest(std::uint16_t tag) {
    std::array<std::uint8_t, 5> request{1};
    PutWord16(&request[1], tag);
    PutWord16(&request[3], kNvdsReadLength);
    return request;
}

std::vector<std::uint8_t> NvdsRecord(const NvdsItem& item) {
    std::vector<std::uint8_t> record(kNvdsRecordHeaderSize);
    PutWord16(&record[0], item.tag);
    PutWord16(&record[2], static_cast<std::uint16_t>(item.data.size()));
    record.insert(record.end(), item.data.begin(), item.data.end());
    return record;
}

std::span<const std::uint8_t> NvdsReplyRecord(std::span<const std::uint8_t> reply, std::size_t length) {
    constexpr std::size_t kSkipped = 2;   // bytes of the reply before the record
    const std::size_t wanted = kNvdsRecordHeaderSize + length;
    if (reply.size() < kSkipped || reply.size() - kSkipped < wanted)
        return {};
    return reply.subspan(kSkipped, wanted);
}

bool NvdsImage::Append(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > bytes_.size() - count_)
        return false;
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(count_));
    count_ += bytes.size();
    return true;
}
