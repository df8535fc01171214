// File, folder, disk, network and thread helpers.
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "Common/GlobalFun.h"
#include "platform/System.h"
#include "platform/Worker.h"

namespace fs = std::filesystem;

namespace {

fs::path FixSeparators(const fs::path& path) { return PathFromText(path.native()); }

void RemoveTreeContents(const fs::path& folder) {
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code entryEc;
        // symlink_status: a link to a folder is removed as a link, never entered.
        if (fs::is_directory(it->symlink_status(entryEc)))
            RemoveTreeContents(it->path());
        fs::remove(it->path(), entryEc);
    }
}

} // namespace

fs::path PathFromText(std::string_view text) {
    std::string fixed(text);
    std::replace(fixed.begin(), fixed.end(), '\\', '/');
    return fs::path(fixed);
}

bool WaitThreadOrTerminate(platform::StoppableThread& thread, int ms) {
    if (thread.Stop(ms < 0 ? 0 : ms)) {
        platform::DebugTrace("\nWait OK\n");
        return false;
    }
    platform::DebugTrace("\nWait TimeOut\n");
    return true;
}

void GetEthernetMacList(std::vector<std::string>& out) { out = platform::EthernetAddresses(); }

std::uint64_t GetDiskFreeMB(const fs::path& path) { return platform::FreeDiskBytes(FixSeparators(path)) >> 20; }

bool DeleteDirectoryTree(const fs::path& folder) {
    const fs::path target = FixSeparators(folder);
    std::error_code ec;
    if (target.empty() || !fs::is_directory(fs::symlink_status(target, ec)))
        return false;
    RemoveTreeContents(target);
    return fs::remove(target, ec) && !ec;
}

int OpenFileLongPath(const fs::path& path) {
    const fs::path target = FixSeparators(path);
    if (target.empty())
        return -1;
    return ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
}

bool WriteAll(int fd, const void* buffer, std::size_t count, bool noAppend) {
    if (fd < 0 || (buffer == nullptr && count > 0))
        return false;
    if (!noAppend && ::lseek(fd, 0, SEEK_END) < 0)
        return false;
    const auto* bytes = static_cast<const unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        ssize_t written = ::write(fd, bytes + done, count - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

bool FileExistsLongPath(const fs::path& path) {
    const fs::path target = FixSeparators(path);
    if (target.empty())
        return false;
    // O_NONBLOCK: opening a FIFO without a reader must not hang the caller.
    int fd = ::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

void CreateDirectoryTree(const fs::path& path) {
    const fs::path target = FixSeparators(path);
    if (target.empty())
        return;
    std::error_code ec;
    fs::create_directories(target, ec);
}
