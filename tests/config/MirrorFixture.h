#pragma once
// A program folder per test, a reporter that records rows and texts, and a
// file chooser with scripted answers.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "Common/Log.h"
#include "config/ConfigModel.h"
#include "config/MirrorFile.h"
#include "tests/config/ImageFiles.h"
#include "tests/support/LoggedFolder.h"
#include "tests/support/TextFiles.h"

namespace config_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

struct Report {
    bool box;   // message box, else progress line
    int row;
    std::string extra;
    bool operator==(const Report&) const = default;
};

inline void PrintTo(const Report& r, std::ostream* os) {
    *os << (r.box ? "box " : "line ") << r.row << " \"" << r.extra << "\"";
}

class RecordingReporter : public config::IProgressReporter {
public:
    void Progress(int row, std::string_view extra) override { reports.push_back({false, row, std::string(extra)}); }
    void Message(int row, std::string_view extra) override { reports.push_back({true, row, std::string(extra)}); }
    bool HasRow(int row) const {
        for (const Report& r : reports)
            if (r.row == row)
                return true;
        return false;
    }
    std::vector<Report> reports;
};

class ScriptedChooser : public config::IFileChooser {
public:
    std::optional<fs::path> ChooseOpen(const fs::path& start, std::string_view ext) override {
        lastStart = start;
        lastExtension = ext;
        return answer;
    }
    std::optional<fs::path> ChooseSave(const fs::path& start, std::string_view ext, std::string_view name) override {
        lastStart = start;
        lastExtension = ext;
        lastName = name;
        return answer;
    }
    std::optional<fs::path> answer;
    fs::path lastStart;
    std::string lastExtension, lastName;
};

using zenta_test::ReadText;
using zenta_test::WriteText;

inline void WriteBytes(const fs::path& file, const Bytes& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

inline std::string AsText(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// Runs the xml.etree read-back; true when every check holds.
inline bool ReadBack(const fs::path& file, const std::vector<std::string>& checks) {
    std::string command = std::string("python3 '") + ZENTA_MIRROR_READBACK + "' '" + file.string() + "'";
    for (const std::string& c : checks)
        command += " '" + c + "'";
    return std::system(command.c_str()) == 0;
}

class MirrorTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = zenta_test::MakeTempFolder("zenta-mirror-");
        ASSERT_FALSE(dir_.empty());
        zenta_test::LogInto(dir_);
    }
    void TearDown() override {
        zenta_test::StopLogging();
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    config::MirrorFile Mirror(config::ConfigModel& model) { return config::MirrorFile(model, reporter_, chooser_, dir_); }
    fs::path Startup() const { return dir_ / "OfflineUICfg.xml"; }

    fs::path dir_;
    RecordingReporter reporter_;
    ScriptedChooser chooser_;
};

} // namespace config_test
