#pragma once
// Fixture folders for the project file loaders: a temporary folder, file
// builders for containers and merged image files, and the system log of the
// test.
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/EbinContainer.h"
#include "Common/Log.h"
#include "engine/ProjectFiles.h"
#include "tests/support/LoggedFolder.h"

namespace projectfiles_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

inline Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

inline void WriteFile(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline Bytes Container(const Bytes& plain) {
    std::array<std::uint8_t, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return EncryptEbinWithKey(plain, key);
}

struct MergedEntry {
    std::string name;   // longer than 255 characters: cut, no zero byte
    Bytes image;
};

// Plain image table: per entry S, a reserved byte, a 255-byte name field
// and the image.
inline Bytes MergedTable(const std::vector<MergedEntry>& entries) {
    Bytes table;
    for (const auto& e : entries) {
        const auto size = static_cast<std::uint32_t>(e.image.size());
        for (int i = 0; i < 4; ++i)
            table.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
        table.push_back(0xA5);
        Bytes name(255, 0);
        std::copy_n(e.name.begin(), std::min<std::size_t>(e.name.size(), 255), name.begin());
        table.insert(table.end(), name.begin(), name.end());
        table.insert(table.end(), e.image.begin(), e.image.end());
    }
    return table;
}

// Kind, count, the sum of the container's bytes and the container.
inline Bytes MergedFileFromBody(std::uint8_t kind, std::uint8_t count, const Bytes& body) {
    std::uint32_t sum = 0;
    for (auto b : body)
        sum += b;
    Bytes file{kind, count};
    for (int i = 0; i < 4; ++i)
        file.push_back(static_cast<std::uint8_t>(sum >> (8 * i)));
    file.insert(file.end(), body.begin(), body.end());
    return file;
}

inline Bytes MergedFile(std::uint8_t kind, const std::vector<MergedEntry>& entries) {
    return MergedFileFromBody(kind, static_cast<std::uint8_t>(entries.size()), Container(MergedTable(entries)));
}

inline std::vector<std::string> Names(const std::vector<TestFile>& files) {
    std::vector<std::string> names;
    for (const auto& f : files)
        names.push_back(f.m_strFileName);
    return names;
}

// A fresh folder per test; the system log goes into its "Log" folder.
class ProjectFolder : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = zenta_test::MakeTempFolder("zenta-projectfiles-");
        ASSERT_FALSE(root_.empty());
        zenta_test::LogInto(root_);
    }
    void TearDown() override {
        zenta_test::StopLogging();
        std::error_code ec;
        fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(root_, ec);
    }
    // Everything logged so far (the logger is closed and flushed).
    std::string LogText() {
        Log::ReleaseLogger();
        std::string text;
        std::error_code ec;
        for (fs::directory_iterator it(root_ / "Log", ec), end; !ec && it != end; it.increment(ec)) {
            std::ifstream in(it->path(), std::ios::binary);
            text += std::string(std::istreambuf_iterator<char>(in), {});
        }
        return text;
    }
    fs::path Dir(const std::string& name) const { return root_ / name; }

    fs::path root_;
};

} // namespace projectfiles_test
