#include "platform/Profile.h"

#include "platform/ProfileDocument.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <climits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::profile {
namespace {

namespace fs = std::filesystem;
using detail::Document;
using detail::TrimBlanks;

std::function<void()>& BeforeRenameHook()
{
    static std::function<void()> hook;
    return hook;
}

// One spelling per file, so that "a/./b.ini", "a/b.ini" and a link to it
// share one lock and one file is written.
fs::path CanonicalPath(const fs::path& file)
{
    std::error_code ec;
    fs::path absolute = fs::absolute(file, ec);
    if (ec)
        absolute = file;
    fs::path canonical = fs::weakly_canonical(absolute, ec);
    return ec ? absolute.lexically_normal() : canonical;
}

// The whole file; empty text when it does not exist, nothing when it exists
// but cannot be read (a write must then not replace it).
std::optional<std::string> ReadWholeFile(const fs::path& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? std::optional<std::string>(std::string()) : std::nullopt;
    std::string text;
    char buffer[8192];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    return text;
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

fs::path TemporaryPathBeside(const fs::path& file)
{
    static std::atomic<unsigned> counter{0};
    return file.parent_path() /
           (file.filename().string() + ".tmp." + std::to_string(::getpid()) + "." +
            std::to_string(counter.fetch_add(1)));
}

// The new file gets the permissions of the one it replaces.
void CopyPermissions(const fs::path& from, int toFd)
{
    struct stat info{};
    if (::stat(from.c_str(), &info) == 0)
        ::fchmod(toFd, info.st_mode & 07777);
}

bool WriteTemporaryFile(const fs::path& temporary, const fs::path& original, std::string_view text)
{
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    CopyPermissions(original, fd);
    const bool written = WriteAll(fd, text) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && written;
}

// Makes the rename itself durable. Some file systems cannot sync a folder;
// the file is replaced by then either way.
void SyncFolder(const fs::path& folder)
{
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// A reader sees either the old or the new file whole, and a crash at any
// point leaves one of them.
bool ReplaceFile(const fs::path& file, std::string_view text)
{
    const fs::path temporary = TemporaryPathBeside(file);
    if (!WriteTemporaryFile(temporary, file, text)) {
        ::unlink(temporary.c_str());
        return false;
    }
    if (const auto& hook = BeforeRenameHook())
        hook();
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    SyncFolder(file.parent_path());
    return true;
}

bool HasLineEnd(std::string_view text)
{
    return text.find_first_of("\r\n") != std::string_view::npos;
}

bool IsWritableSection(std::string_view section)
{
    return !section.empty() && !HasLineEnd(section) && section.find(']') == std::string_view::npos;
}

bool IsWritableKey(std::string_view key)
{
    return !key.empty() && !HasLineEnd(key) && key.find('=') == std::string_view::npos &&
           key.front() != ';' && key.front() != '[';
}

// The in-process lock map exists once per copy of this library: the host
// program and the engine library each link one, and both write cfg.ini. An
// advisory lock on the file's folder (the file itself is replaced, so its
// inode cannot carry the lock) serialises their read-modify-write cycles,
// and those of other processes. Taken only under FileLock, so a thread never
// waits for a lock it holds itself.
class FolderLock {
public:
    explicit FolderLock(const fs::path& folder)
        : fd_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
    {
        while (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
    }
    ~FolderLock()
    {
        if (fd_ >= 0)
            ::close(fd_);  // releases the lock
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_;
};

// Reads, changes and replaces the file under its locks; `edit` returns false
// when nothing needs writing.
template <class Edit>
bool ModifyFile(const fs::path& file, Edit edit)
{
    const fs::path path = CanonicalPath(file);
    std::lock_guard lock(FileLock(path));
    FolderLock folderLock(path.parent_path());
    const auto text = ReadWholeFile(path);
    if (!text)
        return false;
    Document doc = Document::Parse(*text);
    if (!edit(doc))
        return true;
    return ReplaceFile(path, doc.Serialize());
}

std::optional<std::string> ReadValue(const fs::path& file, std::string_view section,
                                     std::string_view key)
{
    const fs::path path = CanonicalPath(file);
    std::lock_guard lock(FileLock(path));
    const auto text = ReadWholeFile(path);
    if (!text)
        return std::nullopt;
    return Document::Parse(*text).Find(TrimBlanks(section), TrimBlanks(key));
}

// One pair of matching quotes around the value is removed, as Windows does.
std::string WithoutQuotes(std::string value)
{
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Optional sign and leading decimal digits; out-of-range values saturate.
std::optional<int> LeadingInteger(std::string_view text)
{
    text = TrimBlanks(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    long long value = 0;
    bool anyDigit = false;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        anyDigit = true;
        if (value <= static_cast<long long>(INT_MAX) + 1)
            value = value * 10 + (c - '0');
    }
    if (!anyDigit)
        return std::nullopt;
    value = negative ? -value : value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

} // namespace

std::recursive_mutex& FileLock(const std::filesystem::path& file)
{
    // Freed with the program or the library that holds it: every thread that
    // writes profiles is joined before either is unloaded, and a map that is
    // never freed would leak on each unload of the library.
    static std::mutex guard;
    static std::map<std::string, std::unique_ptr<std::recursive_mutex>> locks;
    const std::string key = CanonicalPath(file).string();
    std::lock_guard lock(guard);
    auto& slot = locks[key];
    if (!slot)
        slot = std::make_unique<std::recursive_mutex>();
    return *slot;
}

std::string GetString(const std::filesystem::path& file, std::string_view section,
                      std::string_view key, std::string_view defaultValue)
{
    const auto value = ReadValue(file, section, key);
    return value ? WithoutQuotes(*value) : std::string(defaultValue);
}

int GetInt(const std::filesystem::path& file, std::string_view section, std::string_view key,
           int defaultValue)
{
    const auto value = ReadValue(file, section, key);
    if (!value)
        return defaultValue;
    return LeadingInteger(WithoutQuotes(*value)).value_or(defaultValue);
}

std::vector<std::string> GetKeys(const std::filesystem::path& file, std::string_view section)
{
    const fs::path path = CanonicalPath(file);
    std::lock_guard lock(FileLock(path));
    const auto text = ReadWholeFile(path);
    if (!text)
        return {};
    return Document::Parse(*text).Keys(TrimBlanks(section));
}

bool WriteString(const std::filesystem::path& file, std::string_view section,
                 std::string_view key, std::string_view value)
{
    return WriteStrings(file, section, {{std::string(key), std::string(value)}});
}

bool WriteStrings(const std::filesystem::path& file, std::string_view section,
                  const std::vector<std::pair<std::string, std::string>>& values)
{
    section = TrimBlanks(section);
    if (!IsWritableSection(section))
        return false;
    for (const auto& [key, value] : values)
        if (!IsWritableKey(TrimBlanks(key)) || HasLineEnd(value))
            return false;
    return ModifyFile(file, [&](Document& doc) {
        for (const auto& [key, value] : values)
            doc.Set(section, TrimBlanks(key), value);
        return !values.empty();
    });
}

bool DeleteKey(const std::filesystem::path& file, std::string_view section, std::string_view key)
{
    return ModifyFile(file, [&](Document& doc) {
        return doc.Erase(TrimBlanks(section), TrimBlanks(key));
    });
}

namespace testing {
void SetBeforeRenameHook(std::function<void()> hook)
{
    BeforeRenameHook() = std::move(hook);
}
} // namespace testing

} // namespace platform::profile
