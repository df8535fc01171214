#pragma once
// Shared pieces of the BD address tests: a fresh folder per test (on tmpfs
// when the machine has one, since every allocation syncs rsc.ini to disk) and
// small file helpers.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

#include "Common/Log.h"
#include "engine/BdAddress.h"
#include "platform/Profile.h"

namespace bdaddr_test {

namespace fs = std::filesystem;

inline fs::path TempRoot() {
    std::error_code ec;
    if (fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0)
        return "/dev/shm";
    return fs::temp_directory_path();
}

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (TempRoot() / "zenta-bdaddr-XXXXXX").string();
        if (::mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ec;
        if (!path_.empty())
            fs::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

inline std::string ReadText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteText(const fs::path& file, const std::string& text) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream(file, std::ios::binary) << text;
}

// One allocation's result as the test sequence sees it.
struct Result {
    bool ok;
    std::string text;
    bool operator==(const Result&) const = default;
};

inline void PrintTo(const Result& r, std::ostream* os) {
    *os << (r.ok ? "true" : "false") << " \"" << r.text << "\"";
}

// rsc.ini and the address file of one program folder.
class BdFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Log::SetLogFolder(ZENTA_TEST_BINARY_DIR "/log"); }

    fs::path Rsc() const { return folder_.Path() / "rsc.ini"; }
    fs::path AddressFile() const { return folder_.Path() / "BDAddr" / "bd_address.ini"; }
    BdAddressAllocator MakeAllocator() const { return BdAddressAllocator(Rsc(), AddressFile()); }

    static Result Next(BdAddressAllocator& allocator) {
        Result r{false, "<untouched>"};
        r.ok = allocator.Alloc(r.text);
        return r;
    }
    std::string StoredAddr() const {
        return platform::profile::GetString(Rsc(), "BdAddress", "FinalAddr", "<missing>");
    }
    std::string StoredOffset() const {
        return platform::profile::GetString(Rsc(), "BdAddress", "FinalOffset", "<missing>");
    }

    TempFolder folder_;
};

} // namespace bdaddr_test
