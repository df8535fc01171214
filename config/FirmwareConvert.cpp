#include "config/FirmwareConvert.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "Common/EbinContainer.h"
#include "Common/GlobalFun.h"
#include "Common/Log.h"
#include "config/ConfigModel.h"
#include "config/FolderPicks.h"
#include "config/MirrorFile.h"
#include "engine/ProjectFiles.h"

namespace config {

namespace fs = std::filesystem;

namespace {

void PutLe32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

bool SameFolder(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    const bool same = fs::equivalent(a, b, ec);
    return !ec && same;
}

void DeleteOthers(const fs::path& folder, const fs::path& kept) {
    std::error_code ec;
    for (const auto& item : fs::directory_iterator(folder, ec)) {
        const std::string name = item.path().filename().string();
        if (!item.is_regular_file(ec) || !IsAnyBinName(name) || name == kept.filename().string()) continue;
        if (!fs::remove(item.path(), ec)) Log::Err("[ConvertFirmware] cannot delete \"{}\"\n", item.path().string());
    }
}

} // namespace

std::vector<TestFile> ListCustomImages(const fs::path& folder) {
    std::vector<TestFile> files;
    for (const fs::path& path : ListFolderFiles(folder, "bin")) {
        std::vector<std::uint8_t> data;
        if (!ReadProjectFile(path, data) || data.empty()) continue;
        TestFile record;
        record.m_strFileName = path.filename().string();
        record.m_pData = std::make_shared<const std::vector<std::uint8_t>>(std::move(data));
        files.push_back(std::move(record));
    }
    return files;
}

std::string MergedRecordName(std::string_view name) {
    if (name.size() <= kMergedNameField) return std::string(name);
    std::size_t cut = kMergedNameField;
    // Back off over continuation bytes so no character is split.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
    return std::string(name.substr(0, cut));
}

std::vector<std::uint8_t> BuildMergedImage(std::span<const TestFile> images) {
    std::vector<std::uint8_t> plain;
    for (const TestFile& image : images) {
        const std::size_t at = plain.size();
        const std::size_t size = image.m_pData ? image.m_pData->size() : 0;
        plain.resize(at + kMergedEntryHeaderSize + size, 0);
        PutLe32(plain, at, static_cast<std::uint32_t>(size));
        const std::string name = MergedRecordName(image.m_strFileName);
        std::copy(name.begin(), name.end(), plain.begin() + static_cast<std::ptrdiff_t>(at + 5));
        if (size) std::copy(image.m_pData->begin(), image.m_pData->end(),
                            plain.begin() + static_cast<std::ptrdiff_t>(at + kMergedEntryHeaderSize));
    }
    return plain;
}

std::vector<std::uint8_t> BuildMergedFile(std::span<const TestFile> images, int bootRow) {
    const std::vector<std::uint8_t> plain = BuildMergedImage(images);
    if (plain.empty()) return {};
    const std::vector<std::uint8_t> container = EncryptEbin(plain);
    if (container.empty()) return {};
    std::vector<std::uint8_t> file(kMergedHeaderSize, 0);
    file[0] = static_cast<std::uint8_t>(bootRow);
    file[1] = static_cast<std::uint8_t>(images.size());
    PutLe32(file, 2, ByteSum(container, 0, static_cast<std::ptrdiff_t>(container.size())));
    file.insert(file.end(), container.begin(), container.end());
    return file;
}

bool IsAnyBinName(std::string_view name) {
    if (name.size() < 4) return false;
    std::string lower(name);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.compare(lower.size() - 3, 3, "bin") != 0) return false;
    return lower.find('.') < lower.size() - 3;
}

int ConvertFirmware(const MergeRequest& request, IFileChooser& chooser, IProgressReporter& reporter,
                    const std::function<void()>& reload) {
    const std::vector<TestFile> images = ListCustomImages(request.folder);
    std::vector<std::string> listed;
    for (const TestFile& image : images) listed.push_back(image.m_strFileName);
    if (listed != request.gridNames) {
        reporter.Message(convert_rows::kGridDiffers);
        return convert_rows::kGridDiffers;
    }
    const auto chosen = chooser.ChooseSave(request.folder, kMergedExtension, kMergedDefaultName);
    if (!chosen) return 0;
    if (images.empty()) {
        reporter.Message(convert_rows::kNoImages);
        return convert_rows::kNoImages;
    }
    const std::vector<std::uint8_t> file = BuildMergedFile(images, request.bootRow);
    if (file.empty() || !ReplaceFileAtomically(*chosen, file)) {
        Log::Err("[ConvertFirmware] \"{}\" could not be made\n", chosen->string());
        reporter.Message(convert_rows::kEncryptFailed);
        return convert_rows::kEncryptFailed;
    }
    reporter.Message(convert_rows::kMerged);
    // Only the folder's own files give way, and only to a file saved there.
    if (request.deleteOthers && SameFolder(chosen->parent_path(), request.folder)) {
        DeleteOthers(request.folder, *chosen);
        if (reload) reload();
    }
    return convert_rows::kMerged;
}

void OnBnClickedConvert(ConfigModel& model, const fs::path& programDir, int choice, bool deleteOthers,
                        IFileChooser& chooser, IProgressReporter& reporter) {
    const fs::path folder = programDir / folders::kCustomApp;
    if (choice == 0) {
        const EbinConversion result = ConvertBinToEbin(folder);
        reporter.Message(convert_rows::kEbinConverted, std::to_string(result.converted));
        if (!result.firstFailure.empty())
            reporter.Message(convert_rows::kEbinFailed, result.firstFailure.filename().string());
        return;
    }
    MergeRequest request;
    request.folder = folder;
    for (const CustomFwEntry& entry : model.CustomFirmware()) request.gridNames.push_back(entry.name);
    request.bootRow = model.Number("LocalCustomBoot");
    request.deleteOthers = deleteOthers;
    ConvertFirmware(request, chooser, reporter, [&] { ScanCustomFirmware(model, programDir, reporter); });
}

} // namespace config
