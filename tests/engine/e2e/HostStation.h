#pragma once
// A station as a host sees it: simulated boards on pseudo-terminals under a
// private device root, and the engine library loaded by path with recording
// callbacks. Every test has its own program folder and device root.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tests/engine/api/LibraryHost.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"
#include "tools/dmwsim/PtyBoards.h"

namespace e2e {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline constexpr std::uint32_t Key(int jig, int port) {
    return static_cast<std::uint32_t>(jig) << 16 | static_cast<std::uint32_t>(port);
}

struct PanelCall {
    std::string name;
    std::uint32_t key;
    std::string text;
};

struct HostMessage {
    unsigned message;
    std::string text;   // the text the data pointed at during the call
    int code;
};

// What the library told the host, from whichever thread told it.
class HostLog {
public:
    static HostLog& Get() {
        static HostLog log;
        return log;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        panel_.clear();
        posted_.clear();
    }
    void AddPanel(const char* name, int key, const char* text) {
        std::lock_guard lock(mutex_);
        panel_.push_back({name, static_cast<std::uint32_t>(key), text ? text : ""});
    }
    void AddPosted(unsigned message, std::intptr_t data, int code) {
        std::lock_guard lock(mutex_);
        const char* text = reinterpret_cast<const char*>(data);
        posted_.push_back({message, text ? text : "", code});
    }
    // The texts of one panel callback for one key, oldest first.
    std::vector<std::string> Texts(const std::string& name, std::uint32_t key) {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& call : panel_)
            if (call.name == name && call.key == key) out.push_back(call.text);
        return out;
    }
    std::vector<HostMessage> Posted() {
        std::lock_guard lock(mutex_);
        return posted_;
    }
private:
    std::mutex mutex_;
    std::vector<PanelCall> panel_;
    std::vector<HostMessage> posted_;
};

// One text callback per name, so the log knows which one the library called.
template <int N>
int OnPanel(int key, const char* text, int);

inline constexpr const char* kPanelCallbacks[] = {"SetBriefText", "SetExtraInfo", "SetPortVisual", "SetDetailText"};

template <int N>
int OnPanel(int key, const char* text, int) {
    HostLog::Get().AddPanel(kPanelCallbacks[N], key, text);
    return 0;
}

inline int OnPost(int, int, unsigned message, std::intptr_t data, int code) {
    HostLog::Get().AddPosted(message, data, code);
    return 0;
}

using zenta_test::Eventually;

class HostStation : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = zenta_test::FreshTempFolder("zenta-e2e-");
        std::filesystem::create_directories(base_ / "program");
        boards_ = std::make_unique<dmwsim::PtyBoards>(base_ / "root");
        HostLog::Get().Clear();
    }

    void TearDown() override {
        StopEngine();
        boards_.reset();
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }

    void WriteCfg(const std::string& text) { std::ofstream(base_ / "program" / "cfg.ini") << text; }

    void StartBoards(int count) {
        std::string error;
        ASSERT_TRUE(boards_->Start(count, &error)) << error;
    }

    // The environment is set before the engine starts and cleared only after
    // its threads have ended, as they read it.
    void StartEngine() {
        setenv("ZENTA_PROGRAM_DIR", (base_ / "program").c_str(), 1);
        setenv("ZENTA_DEVICE_ROOT", (base_ / "root").c_str(), 1);
        host_ = std::make_unique<testhost::LibraryHost>();
        ASSERT_TRUE(host_->Loaded());
        host_->SetCallbackFunction("SetBriefText", &OnPanel<0>);
        host_->SetCallbackFunction("SetExtraInfo", &OnPanel<1>);
        host_->SetCallbackFunction("SetPortVisual", &OnPanel<2>);
        host_->SetCallbackFunction("SetDetailText", &OnPanel<3>);
        host_->SetMsgCallbackFunction("PostMessage", &OnPost);
        ASSERT_EQ(host_->InitHosted(), KVX_OK);
        started_ = true;
    }

    void StopEngine() {
        if (!host_) return;
        if (started_) {
            EXPECT_EQ(host_->UnInit(), KVX_OK);
        }
        started_ = false;
        host_.reset();
        unsetenv("ZENTA_DEVICE_ROOT");
        unsetenv("ZENTA_PROGRAM_DIR");
    }

    // The device keys the host reads, in the library's order.
    std::vector<std::uint32_t> Keys() {
        int keys[64] = {};
        int count = 64;
        EXPECT_EQ(host_->GetDeviceList(keys, &count), KVX_OK);
        return std::vector<std::uint32_t>(keys, keys + count);
    }

    std::vector<std::uint32_t> SortedKeys() {
        auto keys = Keys();
        std::sort(keys.begin(), keys.end());
        return keys;
    }

    bool HasKey(std::uint32_t key) {
        const auto keys = Keys();
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    }

    std::string LastText(const std::string& callback, std::uint32_t key) {
        const auto texts = HostLog::Get().Texts(callback, key);
        return texts.empty() ? std::string() : texts.back();
    }

    std::filesystem::path base_;
    std::unique_ptr<dmwsim::PtyBoards> boards_;
    std::unique_ptr<testhost::LibraryHost> host_;
    bool started_ = false;
};

} // namespace e2e
