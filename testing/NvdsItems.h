#pragma once
// NVDS item files: JSON files whose items (tag, length, value) the NVDS step
// writes into the device's non-volatile data area, in three parameter
// sections. A file is checked whole before any item reaches a board: every
// member present with its type, the value converted into exactly its length,
// and each section's records within the 512-byte image of the step. Also the
// request payloads and the section images of the step.
#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

enum class NvdsSection : std::size_t { Rom = 0, User = 1, Sdk = 2 };
inline constexpr std::array<NvdsSection, 3> kNvdsSections{NvdsSection::Rom, NvdsSection::User, NvdsSection::Sdk};

// The section's member in the item file: "ROM_Parameters",
// "USER_Parameters" or "SDK_Parameters".
std::string_view NvdsSectionName(NvdsSection section);

inline constexpr std::size_t kNvdsImageSize = 512;          // write and read-back image of a section
inline constexpr std::size_t kNvdsRequestBufferSize = 1040; // one write request with its data
inline constexpr std::size_t kNvdsRecordHeaderSize = 4;     // tag u16, length u16
inline constexpr std::size_t kNvdsWriteHeaderSize = 5;      // operation, tag u16, length u16
// A record must fit an empty section image; that is also well inside the
// request buffer.
inline constexpr std::size_t kNvdsMaxItemLength = kNvdsImageSize - kNvdsRecordHeaderSize;
static_assert(kNvdsWriteHeaderSize + kNvdsMaxItemLength <= kNvdsRequestBufferSize);

// Items with these tags are written by other steps and are passed over
// unchecked.
bool IsSkippedNvdsTag(std::uint16_t tag);

struct NvdsItem {
    std::uint16_t tag = 0;               // low 16 bits of the hexadecimal "id"
    std::vector<std::uint8_t> data;      // the value converted into "length" bytes
};

// The items of every file read so far, per section in file order.
struct NvdsItemSet {
    std::array<std::vector<NvdsItem>, kNvdsSections.size()> sections;

    const std::vector<NvdsItem>& Items(NvdsSection section) const {
        return sections[static_cast<std::size_t>(section)];
    }
    std::vector<NvdsItem>& Items(NvdsSection section) { return sections[static_cast<std::size_t>(section)]; }
};

namespace Json {
class Value;
}

// Parses an item file's text with bounded nesting; false when it is no JSON.
bool ParseNvdsJson(std::string_view text, Json::Value& root);

// The five members of one element, each present with its type ("length" an
// integer, the others strings).
struct NvdsElement {
    std::string id;
    int length = 0;
    std::string type;   // descriptive only, but required
    std::string value;
    std::string format;
};
// False, with why naming the first missing member, when one is missing or
// of another type.
bool ReadNvdsElement(const Json::Value& element, NvdsElement& out, std::string& why);

// The value turned into "length" bytes by its format (TypedTextToBytes).
// length must lie in 1..maxLength. With padShortAscii an "ascii" value
// shorter than the length fills the front and the rest stays 0, as the
// configuration collection has always packed it.
bool ConvertNvdsValue(const NvdsElement& element, std::size_t maxLength, bool padShortAscii,
                      std::vector<std::uint8_t>& data, std::string& why);

// Bytes of the section's records ({tag, length, data} each) in its image.
std::size_t NvdsRecordBytes(const std::vector<NvdsItem>& items);

enum class NvdsFileResult {
    Loaded,
    OpenError,    // the file cannot be opened or read
    LoadError,    // not JSON, or not a JSON object: "NVDS File Load Error"
    ParamError,   // an item or section refused: "Read NVDS File Param Error"
};

inline constexpr const char* kNvdsLoadErrorText = "NVDS File Load Error";
inline constexpr const char* kNvdsParamErrorText = "Read NVDS File Param Error";

// Parses one item file's text and checks every item against the set it will
// join. Appends the file's items to set only when the whole file is sound; a
// refusal leaves set unchanged and says why in detail (section, item, member;
// never a value).
NvdsFileResult ParseNvdsItemText(std::string_view text, NvdsItemSet& set, std::string& detail);

// The same for a file; refusals are logged with the file's path.
NvdsFileResult LoadNvdsItemFile(const std::filesystem::path& file, NvdsItemSet& set);

// Loads the files in order into set, so that their items accumulate per
// section; stops at the first refused file and returns its result.
NvdsFileResult LoadNvdsItemFiles(const std::vector<std::filesystem::path>& files, NvdsItemSet& set);

// Every regular file of the folder whose name ends in ".json" (without
// regard to case), sorted by name; none for a missing folder.
std::vector<std::filesystem::path> FindNvdsItemFiles(const std::filesystem::path& folder);

// ---- requests and section images --------------------------------------------

inline constexpr std::uint16_t kNvdsReadLength = 0x0400;

// {3, NVDS start address u32 LE, page count u16 LE}: prepares the NVDS area.
std::array<std::uint8_t, 7> NvdsInitRequest(std::uint32_t start, std::uint16_t pages);
// {0, tag u16 LE, length u16 LE, data}.
std::vector<std::uint8_t> NvdsWriteRequest(const NvdsItem& item);
// {1, tag u16 LE, 0x0400 u16 LE}.
std::array<std::uint8_t, 5> NvdsReadRequest(std::uint16_t tag);
// {tag u16 LE, length u16 LE, data}: the item's record in the section images.
std::vector<std::uint8_t> NvdsRecord(const NvdsItem& item);

// The record of an item of `length` data bytes in the reply to its read
// request: the reply bytes from the third on, 4 + length of them. Empty when
// the reply is shorter, so a short reply is never compared with stale bytes.
std::span<const std::uint8_t> NvdsReplyRecord(std::span<const std::uint8_t> reply, std::size_t length);

// A section's write or read-back image: 512 bytes, zeroed, filled from the
// start by appended records.
class NvdsImage {
public:
    // Appends the bytes when they fit; false, and nothing written, otherwise.
    bool Append(std::span<const std::uint8_t> bytes);
    std::uint16_t Count() const { return static_cast<std::uint16_t>(count_); }
    const std::array<std::uint8_t, kNvdsImageSize>& Buffer() const { return bytes_; }
    std::span<const std::uint8_t> Filled() const { return std::span(bytes_).first(count_); }

private:
    std::array<std::uint8_t, kNvdsImageSize> bytes_{};
    std::size_t count_ = 0;
};
