#pragma once
// Shared pieces of the result-logger tests: a scratch folder, a logger with
// a fixed clock, adapter and settings, a host that records its messages, a
// zip writer that fails on demand and the Python read-back script.
#include <sys/wait.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/ELoger.h"
#include "tests/support/TempFolder.h"
#include "tests/support/TextFiles.h"

namespace loger_test {

namespace fs = std::filesystem;

using zenta_test::ReadText;
using zenta_test::WriteText;

// 2026-03-04 10:20:30 local time: the table's date is "20260304".
inline std::chrono::system_clock::time_point FixedNow() {
    std::tm local {};
    local.tm_year = 2026 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 4;
    local.tm_hour = 10;
    local.tm_min = 20;
    local.tm_sec = 30;
    local.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&local));
}
inline constexpr const char* kDate = "20260304";

struct HostMessage {
    int key, value;
    unsigned message;
    std::intptr_t data;
    int code;
};

enum class ZipStep { None, Open, AddFile, Close };

// The real writer, failing at one step with code -99.
class FailingZipWriter final : public IZipWriter {
public:
    explicit FailingZipWriter(ZipStep failAt) : failAt_(failAt), inner_(MakeMinizipWriter()) {}
    int Open(const fs::path& archive) override { return failAt_ == ZipStep::Open ? -99 : inner_->Open(archive); }
    int AddFolder(const std::string& name, std::time_t t) override { return inner_->AddFolder(name, t); }
    int AddFile(const std::string& name, std::time_t t, std::string_view bytes) override {
        return failAt_ == ZipStep::AddFile ? -99 : inner_->AddFile(name, t, bytes);
    }
    int Close() override {
        const int result = inner_->Close();
        return failAt_ == ZipStep::Close ? -99 : result;
    }

private:
    ZipStep failAt_;
    std::unique_ptr<IZipWriter> inner_;
};

// A scratch folder with a logger of jig 0, port 1 whose settings, adapter,
// clock, host and zip writer the test controls.
class LogerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = zenta_test::MakeTempFolder("zenta-loger-");
        ASSERT_FALSE(root_.empty());
        settings_.logDir = root_ / "logs";
        settings_.dataDir = root_ / "data";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    std::unique_ptr<ELoger> MakeLoger(const std::string& orderName = "ORDER_1.xml") {
        ELogerEnvironment env;
        env.settings = [this] { return settings_; };
        env.adapterAddress = [this] { return adapter_; };
        env.now = [] { return FixedNow(); };
        env.sendMessage = [this](int key, int value, unsigned message, std::intptr_t data, int code) {
            messages_.push_back({key, value, message, data, code});
        };
        env.zipWriter = [this]() -> std::unique_ptr<IZipWriter> { return std::make_unique<FailingZipWriter>(zipFailure_); };
        auto loger = std::make_unique<ELoger>(ELoger::Port{0, 1}, std::move(env));
        loger->Reset(orderName);
        return loger;
    }

    fs::path root_;
    ELogerSettings settings_;
    std::string adapter_ = "001122AABBCC";
    std::vector<HostMessage> messages_;
    ZipStep zipFailure_ = ZipStep::None;
};

// Runs the read-back script with the arguments; true when it passed.
inline bool Readback(const std::vector<std::string>& args) {
    std::string command = "python3 '" ZENTA_READBACK_SCRIPT "'";
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace loger_test
