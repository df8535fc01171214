#pragma once
// The pages' "Import" buttons: a file chosen in the file dialog ends up in
// the page's folder below the program folder, so that the bare name kept in
// the mirror file, every later scan, the collection and a reload all refer to
// exactly the bytes the operator chose. A file chosen inside the folder is
// taken as it is; one chosen elsewhere is copied in (temporary file, sync,
// rename), asking first when it would replace a different file of the same
// name. A cancel, a refusal or an unreadable file changes nothing.
#include <filesystem>
#include <string>
#include <string_view>

namespace config {

class IFileChooser;

class IReplaceConfirm {
public:
    virtual ~IReplaceConfirm() = default;
    // True to replace the file of that name in the folder.
    virtual bool ConfirmReplace(const std::filesystem::path& existing) = 0;
};

enum class ImportResult {
    Taken,      // chosen inside the folder
    Copied,     // copied into the folder
    Cancelled,  // no file chosen, or the replacement refused
    Failed,     // unreadable, no plain name, or the copy could not be written (logged)
};

// Opens the file dialog in folder for the extension (".bin") and brings the
// chosen file into the folder. name receives the file's bare name on Taken
// and Copied only.
ImportResult ImportIntoFolder(IFileChooser& chooser, IReplaceConfirm& confirm, const std::filesystem::path& folder,
                              std::string_view extension, std::string& name);

} // namespace config
