// Import of a chosen file into a page's folder.
#include "config/PageImport.h"

#include <system_error>
#include <vector>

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

std::optional<ImportedFile> ImportIntoFolder(IFileChooser& chooser, IReplaceQuestion& question, const fs::path& folder,
                                             std::string_view extension) {
    const std::optional<fs::path> chosen = chooser.ChooseOpen(folder, extension);
    if (!chosen || chosen->empty())
        return std::nullopt;
    const std::string name = chosen->filename().string();
    if (!IsPlainFileName(name))
        return std::nullopt;
    ImportedFile imported{name, folder / name};
    std::vector<std::uint8_t> bytes;
    if (!ReadProjectFile(*chosen, bytes))
        return std::nullopt;   // unreadable: neither name nor data change
    if (SameFolder(chosen->parent_path(), folder))
        return imported;
    std::error_code ec;
    if (fs::exists(imported.path, ec) && !question.AllowReplace(imported.path))
        return std::nullopt;
    fs::create_directories(folder, ec);
    if (!ReplaceFileAtomically(imported.path, bytes)) {
        Log::Err("[Import] \"{}\" could not be copied to \"{}\"\n", chosen->string(), imported.path.string());
        return std::nullopt;
    }
    return imported;
}

} // namespace config
