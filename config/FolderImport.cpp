// Imports of the pages into their folders.
#include "config/FolderImport.h"

#include <system_error>

#include "Common/Log.h"
#include "config/FolderPicks.h"
#include "config/MirrorFile.h"
#include "engine/ProjectFiles.h"

namespace config {

namespace fs = std::filesystem;

namespace {

bool SameFolder(const fs::path& a, const fs::path& b) {
    std::error_code ec1, ec2;
    const fs::path ca = fs::weakly_canonical(a, ec1);
    const fs::path cb = fs::weakly_canonical(b, ec2);
    return !ec1 && !ec2 && ca == cb;
}

} // namespace

ImportResult ImportIntoFolder(IFileChooser& chooser, IReplaceConfirm& confirm, const fs::path& folder,
                              std::string_view extension, std::string& name) {
    const std::optional<fs::path> chosen = chooser.ChooseOpen(folder, extension);
    if (!chosen)
        return ImportResult::Cancelled;
    const std::string bare = chosen->filename().string();
    if (!IsPlainFileName(bare)) {
        Log::Err("[Import] \"{}\" names no file\n", chosen->string());
        return ImportResult::Failed;
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadProjectFile(*chosen, bytes))
        return ImportResult::Failed;
    if (SameFolder(chosen->parent_path(), folder)) {
        name = bare;
        return ImportResult::Taken;
    }
    const fs::path target = folder / bare;
    std::error_code ec;
    if (fs::exists(target, ec)) {
        std::vector<std::uint8_t> existing;
        const bool same = ReadProjectFile(target, existing) && existing == bytes;
        if (!same && !confirm.ConfirmReplace(target))
            return ImportResult::Cancelled;
    }
    fs::create_directories(folder, ec);
    if (!ReplaceFileAtomically(target, bytes)) {
        Log::Err("[Import] \"{}\" could not be copied into \"{}\"\n", chosen->string(), folder.string());
        return ImportResult::Failed;
    }
    name = bare;
    return ImportResult::Copied;
}

} // namespace config
