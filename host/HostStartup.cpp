#include "host/HostStartup.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include <tinyxml2.h>

namespace host {
namespace fs = std::filesystem;

bool ReadUILanguageSetting(const fs::path& mirrorFile, int& language) {
    std::ifstream in(mirrorFile, std::ios::binary);
    if (!in) return false;
    return ParseUILanguageSetting(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()),
                                  language);
}

bool ParseUILanguageSetting(std::string content, int& language) {
    // The file ends with a zero byte; the elements after the declaration
    // stand side by side, so they are parsed inside a root of our own.
    content = content.substr(0, content.find('\0'));
    if (content.compare(0, 5, "<?xml") == 0) {
        const std::size_t end = content.find("?>");
        content = end == std::string::npos ? std::string() : content.substr(end + 2);
    }
    const std::string wrapped = "<MirrorRoot>" + content + "</MirrorRoot>";
    tinyxml2::XMLDocument doc;
    if (doc.Parse(wrapped.c_str(), wrapped.size()) != tinyxml2::XML_SUCCESS) return false;
    const tinyxml2::XMLElement* index = doc.RootElement()->FirstChildElement("CfgIndex");
    const tinyxml2::XMLElement* element = index ? index->FirstChildElement("Language") : nullptr;
    if (!element) return false;
    const char* text = element->GetText();
    if (text) {
        std::string_view digits(text);
        while (!digits.empty() && (digits.front() == ' ' || digits.front() == '\n' || digits.front() == '\r' ||
                                   digits.front() == '\t'))
            digits.remove_prefix(1);
        while (!digits.empty() && (digits.back() == ' ' || digits.back() == '\n' || digits.back() == '\r' ||
                                   digits.back() == '\t'))
            digits.remove_suffix(1);
        int value = 0;
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty()) language = value;
    }
    return true;
}

std::optional<UiLanguage> ChosenLanguage(const fs::path& mirrorFile) {
    int language = -1;
    if (!ReadUILanguageSetting(mirrorFile, language)) return std::nullopt;
    if (language == kUiChinese) return kUiChinese;
    if (language == kUiEnglish) return kUiEnglish;
    return std::nullopt;
}

fs::path PrivateUserFolder(const std::string& name, std::string* error) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    fs::path folder;
    if (runtime && runtime[0] == '/')
        folder = fs::path(runtime) / name;
    else
        folder = fs::path("/tmp") / (name + "-" + std::to_string(getuid()));
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        if (error) *error = folder.string() + ": " + std::strerror(errno);
        return {};
    }
    struct stat st {};
    if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid() ||
        (st.st_mode & 077) != 0) {
        if (error) *error = folder.string() + ": not a private folder of this user";
        return {};
    }
    return folder;
}

InstanceLock::~InstanceLock() { Release(); }

bool InstanceLock::Acquire(const fs::path& lockFile, std::string* error) {
    Release();
    const int fd = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (error) *error = lockFile.string() + ": " + std::strerror(errno);
        return false;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (error) *error = lockFile.string() + ": " + std::strerror(errno);
        close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

void InstanceLock::Release() {
    if (fd_ < 0) return;
    close(fd_);   // also ends the flock
    fd_ = -1;
}

fs::path InstanceLock::DefaultLockFile() {
    const fs::path folder = PrivateUserFolder("ZentaConfig");
    return folder.empty() ? fs::path() : folder / "instance.lock";
}

} // namespace host
