// Project folder loaders, the merged image parser, the image-to-container
// conversion, the mode-control file and the eFuse header sums.
#include "engine/ProjectFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "Common/EbinContainer.h"
#include "Common/GlobalFun.h"
#include "Common/Log.h"
#include "platform/FileDescriptor.h"
#include "platform/System.h"

namespace fs = std::filesystem;

namespace {

// ---- listing ---------------------------------------------------------------

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), LowerAscii);
    return lower;
}

// "*.<ext>": the text after the last dot is ext, without regard to case.
bool HasExtension(std::string_view name, std::string_view ext) {
    const auto dot = name.rfind('.');
    return dot != std::string_view::npos && Lower(name.substr(dot + 1)) == Lower(ext);
}

// "*.*bin": a dot somewhere before a name end of "bin".
bool MatchesAnyBin(std::string_view name) {
    const auto dot = name.find('.');
    return dot != std::string_view::npos && name.size() - dot > 3 && Lower(name.substr(name.size() - 3)) == "bin";
}

bool NameBefore(const fs::path& a, const fs::path& b) {
    const std::string na = a.filename().string(), nb = b.filename().string();
    const std::string la = Lower(na), lb = Lower(nb);
    return la != lb ? la < lb : na < nb;
}

// Regular files of the folder whose name passes the filter, sorted by name.
template <class Filter>
std::vector<fs::path> ListFolder(const fs::path& folder, Filter matches, bool skipDotNames) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code typeEc;
        if ((skipDotNames && name.starts_with('.')) || !matches(name) || !it->is_regular_file(typeEc))
            continue;
        found.push_back(it->path());
    }
    std::sort(found.begin(), found.end(), NameBefore);
    return found;
}

fs::path FolderPath(const fs::path& folder) { return PathFromText(folder.string()); }

// ---- reading and writing ---------------------------------------------------

using platform::FileDescriptor;

bool ReadExactly(int fd, std::uint8_t* out, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::read(fd, out + done, count - done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The whole file. Sizes are 32-bit signed in the records, so larger files
// are refused.
bool ReadWholeFile(const fs::path& path, std::vector<std::uint8_t>& content) {
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat info {};
    if (fd.Get() < 0 || ::fstat(fd.Get(), &info) != 0) {
        Log::Err("[ProjectFiles] \"{}\" cannot be opened: {}\n", path.string(), std::strerror(errno));
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        Log::Err("[ProjectFiles] \"{}\" refused: not a regular file\n", path.string());
        return false;
    }
    if (info.st_size > std::numeric_limits<std::int32_t>::max()) {
        Log::Err("[ProjectFiles] \"{}\" refused: {} bytes is too large\n", path.string(),
                 static_cast<long long>(info.st_size));
        return false;
    }
    content.assign(static_cast<std::size_t>(info.st_size), 0);
    if (!ReadExactly(fd.Get(), content.data(), content.size())) {
        Log::Err("[ProjectFiles] \"{}\" could not be read whole\n", path.string());
        return false;
    }
    return true;
}

bool WriteAllBytes(int fd, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// Temporary file beside the target, synced, then renamed over it: readers see
// the old file or the new one, never a part.
bool WriteFileAtomically(const fs::path& target, std::span<const std::uint8_t> bytes) {
    std::string temporary = (target.parent_path() / ("." + target.filename().string() + ".tmp-XXXXXX")).string();
    FileDescriptor fd(::mkstemp(temporary.data()));
    if (fd.Get() < 0)
        return false;
    const bool written = ::fchmod(fd.Get(), 0644) == 0 && WriteAllBytes(fd.Get(), bytes) && ::fsync(fd.Get()) == 0;
    const bool closed = ::close(fd.Release()) == 0;
    if (!written || !closed || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

// ---- records ---------------------------------------------------------------

void AppendRecord(std::vector<TestFile>& files, std::string fileName, std::vector<std::uint8_t>&& data) {
    if (data.empty())
        return;
    TestFile record;
    record.m_strFileName = std::move(fileName);
    record.m_pData = std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
    files.push_back(std::move(record));
}

std::uint32_t ReadLe32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return std::uint32_t{bytes[offset]} | std::uint32_t{bytes[offset + 1]} << 8 |
           std::uint32_t{bytes[offset + 2]} << 16 | std::uint32_t{bytes[offset + 3]} << 24;
}

std::uint16_t ReadLe16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

// Deciphers a container made by ConvertBinToEbin and drops its filler bytes.
bool OpenImageContainer(std::span<const std::uint8_t> container, const fs::path& path,
                        std::vector<std::uint8_t>& image) {
    if (!DecryptEbin(container, image)) {
        Log::Err("[LoadEbinFiles] \"{}\" refused: the container does not decipher\n", path.string());
        return false;
    }
    if (image.size() < kEbinFillerBytes) {
        Log::Err("[LoadEbinFiles] \"{}\" refused: plain content of {} bytes lacks the filler bytes\n",
                 path.string(), image.size());
        return false;
    }
    image.resize(image.size() - kEbinFillerBytes);
    return true;
}

// ---- merged image table ----------------------------------------------------

std::string EntryName(std::span<const std::uint8_t> field) {
    const auto end = std::find(field.begin(), field.end(), std::uint8_t{0});
    return std::string(field.begin(), end);
}

// Splits the m entries of the plain content; false when one does not fit.
bool SplitMergedImages(std::span<const std::uint8_t> table, unsigned count, std::vector<TestFile>& images) {
    std::size_t offset = 0;
    for (unsigned i = 0; i < count; ++i) {
        const std::size_t left = table.size() - offset;
        if (left < kMergedEntryHeaderSize) {
            Log::Err("Parse Merge bin error: entry {} of {} has only {} bytes left for its header\n", i + 1,
                     count, left);
            return false;
        }
        const std::uint32_t size = ReadLe32(table, offset);
        if (size > left - kMergedEntryHeaderSize) {
            Log::Err("Parse Merge bin error: image {} of {} bytes runs past the table ({} bytes left)\n", i + 1,
                     size, left - kMergedEntryHeaderSize);
            return false;
        }
        const auto entry = table.subspan(offset, kMergedEntryHeaderSize + size);
        AppendRecord(images, EntryName(entry.subspan(5, kMergedNameField)),
                     std::vector<std::uint8_t>(entry.begin() + kMergedEntryHeaderSize, entry.end()));
        offset += entry.size();
    }
    return true;
}

// ---- eFuse header sums -----------------------------------------------------

constexpr std::size_t kEfuseImageSize = 512;
constexpr std::size_t kHeaderSumOffset = 300;
constexpr std::uint32_t kHeaderSumMarker = 0x564C;

std::uint16_t WordSum(std::span<const std::uint8_t> image, std::size_t offset, std::size_t words) {
    std::uint16_t sum = 0;
    for (std::size_t i = 0; i < words; ++i)
        sum = static_cast<std::uint16_t>(sum + ReadLe16(image, offset + 2 * i));
    return sum;
}

bool HeaderSumHolds(std::span<const std::uint8_t> image, std::uint16_t sum) {
    return ReadLe32(image, kHeaderSumOffset) == (std::uint32_t{sum} << 16 | kHeaderSumMarker);
}

} // namespace

// ---- loaders ---------------------------------------------------------------

std::vector<fs::path> ListFolderFiles(const fs::path& folder, std::string_view ext) {
    return ListFolder(FolderPath(folder), [ext](std::string_view name) { return HasExtension(name, ext); }, false);
}

bool ReadProjectFile(const fs::path& path, std::vector<std::uint8_t>& content) {
    return ReadWholeFile(path, content);
}

bool ReplaceFileAtomically(const fs::path& target, std::span<const std::uint8_t> bytes) {
    return WriteFileAtomically(target, bytes);
}

void LoadFolderFiles(const fs::path& folder, std::vector<TestFile>& files) {
    const fs::path dir = FolderPath(folder);
    const std::string text = dir.string();
    const char* ext = text.find("NVDS") != std::string::npos     ? "json"
                      : text.find("BDAddr") != std::string::npos ? "ini"
                                                                 : "bin";
    const auto matches = [ext](std::string_view name) { return HasExtension(name, ext); };
    for (const fs::path& path : ListFolder(dir, matches, false)) {
        std::vector<std::uint8_t> content;
        if (ReadWholeFile(path, content))
            AppendRecord(files, path.filename().string(), std::move(content));
    }
}

void LoadEbinFiles(const fs::path& folder, std::vector<TestFile>& files) {
    const auto matches = [](std::string_view name) { return HasExtension(name, "ebin"); };
    for (const fs::path& path : ListFolder(FolderPath(folder), matches, false)) {
        std::vector<std::uint8_t> container, image;
        if (ReadWholeFile(path, container) && OpenImageContainer(container, path, image))
            AppendRecord(files, path.filename().string(), std::move(image));
    }
}

std::int32_t LoadMergedBinFiles(const fs::path& folder, std::vector<TestFile>& files, std::int32_t& kind) {
    const std::vector<fs::path> listed = ListFolder(FolderPath(folder), MatchesAnyBin, true);
    platform::DebugTrace(fmt::format("-------FileSize:{}\n", listed.size()));
    if (listed.size() != 1 || !HasExtension(listed.front().filename().string(), "mbin"))
        return kMergedBinNotOneFile;
    std::vector<std::uint8_t> content;
    if (!ReadWholeFile(listed.front(), content))
        return kMergedBinUnreadable;
    return ParseMergedBin(content, kind, files);
}

std::int32_t ParseMergedBin(std::span<const std::uint8_t> content, std::int32_t& kind,
                            std::vector<TestFile>& files) {
    if (content.size() < kMergedHeaderSize) {
        Log::Err("Parse Merge bin error: {} bytes are shorter than the header\n", content.size());
        return kMergedBinChecksum;
    }
    const auto body = content.subspan(kMergedHeaderSize);
    if (ReadLe32(content, 2) != ByteSum(body, 0, static_cast<std::ptrdiff_t>(body.size()))) {
        Log::Err("Parse Merge bin error: check sum error\n");
        return kMergedBinChecksum;
    }
    std::vector<std::uint8_t> table;
    if (!DecryptEbin(body, table)) {
        Log::Err("Parse Merge bin error: decrypt error\n");
        return kMergedBinContainer;
    }
    std::vector<TestFile> images;
    if (!SplitMergedImages(table, content[1], images))
        return kMergedBinContainer;
    kind = content[0];
    files.insert(files.end(), std::make_move_iterator(images.begin()), std::make_move_iterator(images.end()));
    return kMergedBinLoaded;
}

// ---- conversion ------------------------------------------------------------

namespace {

enum class Conversion { Done, Skipped, Abort };

Conversion ConvertOneImage(const fs::path& path) {
    std::vector<std::uint8_t> plain;
    if (!ReadWholeFile(path, plain))
        return Conversion::Skipped;
    plain.resize(plain.size() + kEbinFillerBytes, 0);
    const std::vector<std::uint8_t> container = EncryptEbin(plain);
    std::vector<std::uint8_t> back;
    if (container.empty() || !DecryptEbin(container, back)) {
        Log::Err("[ConvertBinToEbin] \"{}\": no container could be made; conversion ended\n", path.string());
        return Conversion::Abort;
    }
    if (back != plain) {
        Log::Err("[ConvertBinToEbin] \"{}\": the container does not give the image back\n", path.string());
        return Conversion::Skipped;
    }
    const std::string name = path.filename().string();
    const fs::path target = path.parent_path() / (name.substr(0, name.size() - 4) + ".ebin");
    if (!WriteFileAtomically(target, container)) {
        Log::Err("[ConvertBinToEbin] \"{}\" cannot be written\n", target.string());
        return Conversion::Skipped;
    }
    return Conversion::Done;
}

} // namespace

EbinConversion ConvertBinToEbin(const fs::path& folder) {
    EbinConversion result;
    const auto matches = [](std::string_view name) { return HasExtension(name, "bin"); };
    for (const fs::path& path : ListFolder(FolderPath(folder), matches, false)) {
        const Conversion done = ConvertOneImage(path);
        if (done == Conversion::Done) {
            ++result.converted;
            continue;
        }
        if (result.firstFailure.empty()) result.firstFailure = path;
        if (done == Conversion::Abort) break;
    }
    return result;
}

// ---- mode-control file -----------------------------------------------------

fs::path ModeControlPath(const fs::path& programDir) {
    return FolderPath(programDir) / "Efuse" / "Mode_control.ebin";
}

bool ParseModeControl(std::span<const std::uint8_t> container, std::uint16_t& word, bool& encrypted) {
    std::vector<std::uint8_t> plain;
    if (!DecryptEbin(container, plain)) {
        Log::Err("[LoadModeControl] mode-control container refused: it does not decipher\n");
        return false;
    }
    if (plain.size() < 4 + kEbinFillerBytes) {
        Log::Err("[LoadModeControl] mode-control content of {} bytes is too short\n", plain.size());
        return false;
    }
    word = ReadLe16(plain, 0);
    encrypted = ReadLe16(plain, 2) != 0;
    return true;
}

bool LoadModeControl(const fs::path& file, std::uint16_t& word, bool& encrypted) {
    const fs::path path = FolderPath(file);
    std::error_code ec;
    if (!fs::exists(path, ec))
        return false;   // no mode-control file: the defaults stay
    std::vector<std::uint8_t> container;
    return ReadWholeFile(path, container) && ParseModeControl(container, word, encrypted);
}

// ---- eFuse header sums -----------------------------------------------------

bool CheckShortHeaderSum(std::span<const std::uint8_t> image) {
    if (image.size() < kEfuseImageSize)
        return false;
    return HeaderSumHolds(image, static_cast<std::uint16_t>(WordSum(image, 274, 9) + WordSum(image, 304, 6)));
}

bool CheckLongHeaderSum(std::span<const std::uint8_t> image) {
    if (image.size() < kEfuseImageSize)
        return false;
    return HeaderSumHolds(image, static_cast<std::uint16_t>(WordSum(image, 32, 30) + WordSum(image, 304, 14)));
}
