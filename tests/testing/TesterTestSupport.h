#pragma once
// Shared pieces of the tester tests: a scratch program folder with its
// rsc.ini, a panel and a system log that record what they get, and a tester
// of jig 0, port 1 wired to them.
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Event.h"
#include "testing/CFPTester.h"
#include "testing/ELoger.h"
#include "testing/PassCounters.h"
#include "tests/Common/RecordingSink.h"

namespace tester_test {

namespace fs = std::filesystem;

struct PanelCall {
    std::string what;
    int jig = -1;
    int port = -1;
    std::string text;
    bool operator==(const PanelCall&) const = default;
};

class RecordingPanel final : public ITesterPanel {
public:
    void SetBriefText(int j, int p, const std::string& t) override { Add("brief", j, p, t); }
    void SetDetailText(int j, int p, const std::string& t) override { Add("detail", j, p, t); }
    void AppendDetails(int j, int p, const std::string& t) override { Add("append", j, p, t); }
    void SetExtraInfo(int j, int p, int field, const std::string& t) override { Add("extra", j, p, t); }
    void SetProgress(int j, int p, float) override { Add("progress", j, p, ""); }
    void SetPortBottomInfo(int j, int p, const std::string& t) override { Add("portBottom", j, p, t); }
    void SetBottomInfo(const std::string& t) override { Add("bottom", -1, -1, t); }

    std::vector<PanelCall> Calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    std::vector<PanelCall> Calls(const std::string& what) const {
        std::vector<PanelCall> out;
        for (const PanelCall& c : Calls())
            if (c.what == what)
                out.push_back(c);
        return out;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }

private:
    void Add(const char* what, int j, int p, const std::string& t) {
        std::lock_guard lock(mutex_);
        calls_.push_back({what, j, p, t});
    }
    mutable std::mutex mutex_;
    std::vector<PanelCall> calls_;
};

struct LogLine {
    int type;
    std::string text;
};

class RecordingLog {
public:
    void Write(int type, const std::string& line) {
        std::lock_guard lock(mutex_);
        lines_.push_back({type, line});
    }
    std::vector<LogLine> Lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }
    std::string All() const {
        std::string all;
        for (const LogLine& l : Lines())
            all += l.text;
        return all;
    }

private:
    mutable std::mutex mutex_;
    std::vector<LogLine> lines_;
};

// A fresh folder per test.
class ScratchDir {
public:
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = fs::temp_directory_path() /
                ("zenta_tester_" + std::to_string(::getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Jig 0, port 1; settings the test may change before Make().
class TesterFixture : public ::testing::Test {
protected:
    TesterContext BaseContext() {
        TesterContext context;
        context.jig = 0;
        context.port = 1;
        context.role = [this] { return role; };
        context.goEvent = &go;
        context.loger = &loger;
        context.host = &host;
        context.counters = &counters;
        context.hosted = [this] { return hosted; };
        context.resultFormat = [this] { return resultFormat; };
        context.mtTestLog = [this] { return mtTestLog; };
        context.thresholdText = [this] { return thresholdText; };
        context.orderInfo = [this] { return order; };
        context.log = [this](int type, const std::string& line) { log.Write(type, line); };
        context.logLets = [this](int type) { return type <= logThreshold; };
        return context;
    }
    template <class Tester = CFPTester>
    std::unique_ptr<Tester> Make() {
        auto tester = std::make_unique<Tester>(BaseContext());
        tester->SetPanel(&panel);
        return tester;
    }

    ScratchDir dir;
    PassCounters counters{dir.Path() / "rsc.ini"};
    ELoger loger{ELoger::Port{0, 1}};
    RecordingSink host;
    RecordingPanel panel;
    RecordingLog log;
    platform::Event go{false, false};
    int role = kRoleDut;
    bool hosted = false;
    int resultFormat = 0;
    bool mtTestLog = false;
    std::string thresholdText;
    OrderInfo order;
    int logThreshold = 4;   // every type passes
};

} // namespace tester_test
