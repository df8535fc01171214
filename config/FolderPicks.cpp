// Folder scans of the pages at dialog open, the custom firmware list and
// the flash-data rows.
#include "config/FolderPicks.h"

#include <algorithm>
#include <cstring>

#include "Common/GlobalFun.h"
#include "Common/Log.h"
#include "config/FirmwareConvert.h"
#include "config/MirrorFile.h"
#include "engine/ProjectFiles.h"
#include "testing/ImageTrailer.h"

namespace config {

namespace fs = std::filesystem;

namespace {

std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

bool Holds(std::string_view lowerName, std::string_view part) { return lowerName.find(part) != std::string_view::npos; }

std::vector<std::string> Names(const fs::path& folder, std::string_view ext) {
    std::vector<std::string> names;
    for (const fs::path& p : ListFolderFiles(folder, ext))
        names.push_back(p.filename().string());
    return names;
}

// The last listed name that passes the filter, or "".
template <class Filter>
std::string LastMatching(const std::vector<std::string>& names, Filter matches) {
    std::string picked;
    for (const std::string& name : names)
        if (matches(Lower(name)))
            picked = name;
    return picked;
}

std::uint32_t Le32(std::span<const std::uint8_t> b, std::size_t at) {
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

void PutLe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

constexpr std::uint32_t kImageHeaderMagic = 0x54515858;   // 'X' 'X' 'Q' 'T'
constexpr std::size_t kImageHeaderOffset = 512;
constexpr std::size_t kImageHeaderSize = 64;

std::string RemoveBinExtensions(std::string name) {
    for (const char* ext : {".bin", ".BIN"})
        for (std::size_t at; (at = name.find(ext)) != std::string::npos;)
            name.erase(at, 4);
    return name;
}

// Custom firmware entries of loaded files: those with a trailer.
std::vector<CustomFwEntry> EntriesOf(const std::vector<TestFile>& files) {
    std::vector<CustomFwEntry> entries;
    for (const TestFile& file : files) {
        const ImageKind kind = GetImageKind(file.Bytes());
        ImageTrailer trailer;
        if (kind == ImageKind::None || !ReadImageTrailer(file.Bytes(), kind, trailer))
            continue;
        entries.push_back({file.m_strFileName, trailer.bytes});
    }
    return entries;
}

} // namespace

bool IsPlainFileName(std::string_view name) {
    return !name.empty() && name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos &&
           name.find("..") == std::string_view::npos && name != "." && name.find('\0') == std::string_view::npos;
}

void PickTestFirmware(ConfigModel& model, const fs::path& programDir) {
    const std::string chip = model.Text("TestFWICType");
    model.SetText("DeFWFileName", "");
    model.SetText("EncFWFileName", "");
    if (!IsPlainFileName(chip))
        return;
    const bool external = model.Number("TestFWClkType") == 0;
    const std::string_view clock = external ? "ext" : "int";
    const std::string_view encrypted = external ? "ext_enc" : "int_enc";
    const bool secondFamily = model.Shared().m_nChipFamily == 1;
    for (const std::string& name : Names(programDir / folders::kTestFirmware / chip, "bin")) {
        const std::string lower = Lower(name);
        if (!secondFamily && Holds(lower, encrypted))
            model.SetText("EncFWFileName", name);
        else if (Holds(lower, clock))
            model.SetText("DeFWFileName", name);
    }
}

void PickKeyFiles(ConfigModel& model, const fs::path& programDir) {
    model.SetText("KeyInfoFileName", "");
    model.SetText("ModeCtrlFileName", "");
    for (const std::string& name : Names(programDir / folders::kEncVexlor, "bin"))
        model.SetText(Holds(Lower(name), "key") ? "KeyInfoFileName" : "ModeCtrlFileName", name);
}

std::string PickHxFirmwareName(const fs::path& programDir) {
    return LastMatching(Names(programDir / folders::kHxFirmware, "bin"),
                        [](const std::string& n) { return Holds(n, "enc"); });
}

void PickHxFirmware(ConfigModel& model, const fs::path& programDir) {
    model.SetText("HXFileName", PickHxFirmwareName(programDir));
}

namespace {
bool Any(const std::string&) { return true; }

// The last .bin of a folder that should hold one; more give the message.
std::string PickSingleBin(const fs::path& folder, IProgressReporter& reporter, int tooManyRow) {
    const auto names = Names(folder, "bin");
    if (names.size() > 1)
        reporter.Message(tooManyRow);
    return LastMatching(names, Any);
}
} // namespace

std::string PickBdAddrListName(const fs::path& programDir) {
    return LastMatching(Names(programDir / folders::kBdAddr, "ini"), Any);
}

std::string PickNvdsFileName(const fs::path& programDir) {
    return LastMatching(Names(programDir / folders::kNvds, "json"),
                        [](const std::string& n) { return Holds(n, "nvds"); });
}

std::string PickCustomEncryptionName(const fs::path& programDir, IProgressReporter& reporter) {
    return PickSingleBin(programDir / folders::kEncCustom, reporter, rows::kEncCustomNotOne);
}

std::string PickMemoryCheckName(const fs::path& programDir, IProgressReporter& reporter) {
    return PickSingleBin(programDir / folders::kCkMemory, reporter, rows::kCkMemoryNotOne);
}

void PickOptionalFiles(ConfigModel& model, const fs::path& programDir, IProgressReporter& reporter) {
    model.SetText("IniFileName", PickBdAddrListName(programDir));
    model.SetText("JsonFileName", PickNvdsFileName(programDir));
    model.SetText("UserEncBin", PickCustomEncryptionName(programDir, reporter));
    model.SetText("MemoryCheckBin", PickMemoryCheckName(programDir, reporter));
}

bool AppendImageTrailer(const fs::path& path, std::string_view name) {
    std::vector<std::uint8_t> file;
    if (!ReadProjectFile(path, file))
        return false;
    const std::size_t n = file.size();
    if (n <= kImageHeaderOffset + kImageHeaderSize || Le32(file, kImageHeaderOffset) != kImageHeaderMagic ||
        GetImageKind(file) != ImageKind::None)
        return false;
    std::uint32_t h[16];
    for (std::size_t i = 0; i < 16; ++i)
        h[i] = Le32(file, kImageHeaderOffset + 4 * i);
    if (h[0] + h[1] + h[2] + h[3] + h[4] != h[5])
        return false;
    const std::uint8_t* header = file.data() + kImageHeaderOffset;
    const std::size_t padded = (n + 15) / 16 * 16;
    std::vector<std::uint8_t> out(file);
    out.resize(padded + kImageTrailerSize, 0);
    const std::size_t t = padded;
    PutLe32(out, t + 0, 0x00010000u | kImageTrailerMagic);
    PutLe32(out, t + 4, static_cast<std::uint32_t>(padded));
    PutLe32(out, t + 8, ByteSum(file, 0, static_cast<std::ptrdiff_t>(n)));
    PutLe32(out, t + 12, h[3]);
    PutLe32(out, t + 16, h[4]);
    PutLe32(out, t + 20, 11);
    const std::uint32_t flags = (header[24] & 1u) | (header[25] & 1u) << 1 | (header[26] & 3u) << 2;
    PutLe32(out, t + 24, 0x44u | flags << 8);
    std::memcpy(&out[t + 28], header + 28, 12);
    if (std::all_of(header + 28, header + 40, [](std::uint8_t b) { return b == 0; })) {
        const std::string shortName = RemoveBinExtensions(std::string(name));
        std::memcpy(&out[t + 28], shortName.data(), std::min<std::size_t>(shortName.size(), 12));
    }
    PutLe32(out, t + 40, h[2]);
    PutLe32(out, t + 44, 0);
    if (!ReplaceFileAtomically(path, out)) {
        Log::Err("[CustomApp] \"{}\" could not be completed; the image is left as it was\n", path.string());
        return false;
    }
    return true;
}

std::vector<TestFile> ListCustomApps(ConfigModel& model, const fs::path& programDir, IProgressReporter& reporter) {
    const fs::path folder = programDir / folders::kCustomApp;
    for (const fs::path& path : ListFolderFiles(folder, "bin"))
        AppendImageTrailer(path, path.filename().string());

    std::vector<TestFile> files;
    switch (model.Number("LocalCustomFormat")) {
    case 0: files = ListCustomImages(folder); break;
    case 1: LoadEbinFiles(folder, files); break;
    case 2: {
        std::int32_t boot = 0;
        const std::int32_t result = LoadMergedBinFiles(folder, files, boot);
        if (result == kMergedBinLoaded)
            model.SetNumber("LocalCustomBoot", boot);
        else if (result >= kMergedBinNotOneFile && result <= kMergedBinUnreadable)
            reporter.Message(rows::kMbinNotOne + result - 1);
        break;
    }
    default: break;
    }
    return files;
}

void ScanCustomFirmware(ConfigModel& model, const fs::path& programDir, IProgressReporter& reporter) {
    const std::vector<TestFile> files = ListCustomApps(model, programDir, reporter);
    std::vector<CustomFwEntry> entries = EntriesOf(files);
    if (entries.size() > kMaxCustomFirmware) {
        reporter.Message(rows::kNoRow, "Local folder firmware number greater than 5!");
        entries.clear();
    }
    model.CustomFirmware() = std::move(entries);
    const int count = static_cast<int>(model.CustomFirmware().size());
    const int boot = model.Number("LocalCustomBoot");
    model.SetNumber("LocalCustomBoot", boot >= 0 && boot < count ? boot : 0);
    model.SetNumber("LocalCustomSize", count);
}

void ReloadFlashData(ConfigModel& model, const fs::path& programDir, IProgressReporter& reporter) {
    const fs::path folder = programDir / folders::kFlashData;
    for (int row = 0; row < 5; ++row) {
        const std::string name = model.Text("FlashDataBin" + std::to_string(row + 1));
        if (!IsPlainFileName(name))
            continue;
        LoadFlashDataFile(model, folder / name, row, model.Number("WriteFlashType"), reporter);
    }
}

bool LoadFlashDataFile(ConfigModel& model, const fs::path& path, int row, int flashType, IProgressReporter& reporter) {
    std::vector<std::uint8_t> data;
    if (row < 0 || row >= 5 || path.empty() || !ReadProjectFile(path, data))
        return false;
    FlashDataItem& item = model.Shared().items[kSlotFlashData + static_cast<std::size_t>(row)];
    item.size = static_cast<std::uint32_t>(data.size());
    item.data = std::move(data);
    if (flashType == 0 && item.size < kMinInternalFlashData)
        reporter.Message(rows::kFlashDataUnder1K);
    return true;
}

} // namespace config
