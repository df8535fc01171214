#pragma once
// Import of a file into one of the pages' fixed folders. The mirror file
// and every later scan, collection and reload name the file by its bare
// name inside that folder, so a file chosen anywhere else is copied in
// first; the copy never replaces a same-named file without asking.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace config {

class IFileChooser;

// Asks the operator whether a file of the folder may be replaced.
class IReplaceQuestion {
public:
    virtual ~IReplaceQuestion() = default;
    virtual bool AllowReplace(const std::filesystem::path& existing) = 0;
};

// Answers every question the same way (loads without a dialog, tests).
class FixedReplaceAnswer : public IReplaceQuestion {
public:
    explicit FixedReplaceAnswer(bool allow) : allow_(allow) {}
    bool AllowReplace(const std::filesystem::path&) override {
        ++asked;
        return allow_;
    }
    int asked = 0;

private:
    bool allow_;
};

struct ImportedFile {
    std::string name;                 // bare name inside the folder
    std::filesystem::path path;       // folder / name
};

// The open dialog for the extension (".bin") starting in folder. A file
// chosen in the folder itself is taken as it is; one chosen elsewhere is
// read whole and written into the folder under its name (temporary file,
// sync, rename), after asking when the folder holds that name already.
// Nothing (and nothing changed) on a cancel, a refused replacement, an
// unreadable file or a failed copy.
std::optional<ImportedFile> ImportIntoFolder(IFileChooser& chooser, IReplaceQuestion& question,
                                             const std::filesystem::path& folder, std::string_view extension);

} // namespace config
