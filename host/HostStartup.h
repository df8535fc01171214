#pragma once
// Start-up pieces of the host without windows: the interface language from
// the mirror file, the single-instance lock and the private per-user folder.
#include <filesystem>
#include <optional>
#include <string>

namespace host {

inline constexpr const char* kMirrorFile = "OfflineUICfg.xml";
inline constexpr const char* kAlreadyRunningText = "The ZENTA Program is already running";

// Interface languages as the mirror file stores them.
enum UiLanguage { kUiChinese = 0, kUiEnglish = 1 };

// CfgIndex/Language of the mirror file (its top-level elements have no common
// root; a trailing zero byte is allowed). False when the file cannot be read
// or parsed or has no such element; `language` is then unchanged, and also
// when the text is no integer.
bool ReadUILanguageSetting(const std::filesystem::path& mirrorFile, int& language);
// The same over the file's bytes.
bool ParseUILanguageSetting(std::string content, int& language);

// The language the program runs in: 0 Chinese, 1 English from the file,
// anything else nothing (the system's language stays).
std::optional<UiLanguage> ChosenLanguage(const std::filesystem::path& mirrorFile);

// A folder only this user may use: $XDG_RUNTIME_DIR/<name>, else
// /tmp/<name>-<uid>; made with mode 0700; refused (empty) when it is a link,
// belongs to someone else or is open to others.
std::filesystem::path PrivateUserFolder(const std::string& name, std::string* error = nullptr);

// One running copy per user: an exclusive, non-blocking flock on a lock file
// in the private folder, held until Release() or the end of the process; the
// descriptor is not inherited by programs started later.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process holds the lock now.
    bool Acquire(const std::filesystem::path& lockFile, std::string* error = nullptr);
    void Release();
    bool Held() const { return fd_ >= 0; }

    // Where the program keeps its lock file.
    static std::filesystem::path DefaultLockFile();

private:
    int fd_ = -1;
};

} // namespace host
