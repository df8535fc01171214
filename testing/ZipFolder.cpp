#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "Common/GlobalFun.h"
#include "testing/ZipWriter.h"

namespace fs = std::filesystem;

namespace {

std::time_t ModifiedTime(const fs::path& path) {
    std::error_code ec;
    const auto written = fs::last_write_time(path, ec);
    if (ec)
        return std::time(nullptr);
    return std::chrono::system_clock::to_time_t(std::chrono::file_clock::to_sys(written));
}

bool ReadWholeFile(const fs::path& path, std::string& bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// The folder's entries sorted by name, so archives never depend on the
// order of the directory listing.
bool SortedEntries(const fs::path& folder, std::vector<fs::directory_entry>& entries) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(*it);
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    return !ec;
}

int AddTree(const fs::path& folder, const std::string& prefix, IZipWriter& writer) {
    std::vector<fs::directory_entry> entries;
    if (!SortedEntries(folder, entries))
        return kZipFolderUnreadable;
    for (const auto& entry : entries) {
        const std::string name = prefix + entry.path().filename().string();
        std::error_code ec;
        int result = 0;
        if (entry.is_directory(ec)) {
            result = writer.AddFolder(name, ModifiedTime(entry.path()));
            if (result == 0)
                result = AddTree(entry.path(), name + "/", writer);
        } else {
            std::string bytes;
            result = ReadWholeFile(entry.path(), bytes)
                         ? writer.AddFile(name, ModifiedTime(entry.path()), bytes)
                         : kZipFolderUnreadable;
        }
        if (result != 0)
            return result;
    }
    return 0;
}

bool SyncPath(const fs::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

int PackInto(const fs::path& folder, const fs::path& temporary, IZipWriter& writer) {
    int result = writer.Open(temporary);
    if (result != 0)
        return result;
    result = AddTree(folder, "", writer);
    const int closed = writer.Close();
    if (result == 0)
        result = closed;
    if (result == 0 && !SyncPath(temporary, O_RDONLY))
        result = kZipSyncFailed;
    return result;
}

} // namespace

int ZipFolder(const fs::path& folder, const std::string& name, const fs::path& target, IZipWriter& writer) {
    std::error_code ec;
    const fs::path dir = target.empty() ? fs::current_path(ec) : target;
    CreateDirectoryTree(dir);
    if (!fs::is_directory(dir, ec))
        return kZipTargetUnusable;
    if (!fs::is_directory(folder, ec))
        return kZipFolderUnreadable;
    const fs::path archive = dir / name;
    const fs::path temporary = dir / (name + ".part");
    fs::remove(temporary, ec);
    int result = PackInto(folder, temporary, writer);
    if (result == 0) {
        fs::rename(temporary, archive, ec);
        if (ec)
            result = kZipRenameFailed;
    }
    if (result != 0) {
        fs::remove(temporary, ec);
        return result;
    }
    SyncPath(dir, O_RDONLY | O_DIRECTORY);
    return 0;
}
