#pragma once
// A station for run tests: simulated boards on pseudo-terminals under a
// private device root, a private program folder, and the engine driven
// through its C interface in this process, so that a test can also play the
// per-port side on the ports' own events.
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

#include "Common/Notifier.h"
#include "engine/LogicLayer.h"
#include "engine/api/ZentaLibrary.h"
#include "tools/dmwsim/PtyBoards.h"

namespace runtest {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

inline constexpr std::uint16_t kCmdEfuse = 0x0029;
inline constexpr std::uint16_t kCmdHxResetDut = 0x0203;
inline constexpr auto kGenerous = 10s;

// Message boxes of the engine, as the operator would see them.
class RecordingNotifier : public IUserNotifier {
public:
    void ShowMessage(const std::string& text, int) override {
        if (onShow) onShow();
        std::lock_guard lock(mutex_);
        texts_.push_back(text);
    }
    // Runs while the box is shown, on the thread that shows it.
    std::function<void()> onShow;
    std::vector<std::string> Texts() {
        std::lock_guard lock(mutex_);
        return texts_;
    }

private:
    std::mutex mutex_;
    std::vector<std::string> texts_;
};

inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kGenerous) {
    const auto deadline = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

class RunStation : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() /
               ("zenta-run-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(dir_ / "program");
        setenv("ZENTA_PROGRAM_DIR", (dir_ / "program").c_str(), 1);
        setenv("ZENTA_DEVICE_ROOT", (dir_ / "root").c_str(), 1);
        SetUserNotifier(&notifier_);
    }

    void TearDown() override {
        if (started_) KVX_UnInit();
        boards_.reset();
        SetUserNotifier(nullptr);
        unsetenv("ZENTA_PROGRAM_DIR");
        unsetenv("ZENTA_DEVICE_ROOT");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    std::filesystem::path ProgramDir() const { return dir_ / "program"; }

    // count boards; board refPort (-1: none) is the reference unit, the
    // others are the DUT ports 0, 1, ... in board order. extraLog joins
    // cfg.ini's [Log] section, extraDeviceNum its [DeviceNum] section.
    void StartStation(int count, int refPort, const std::string& extraLog = "",
                      const std::function<void(dmwsim::PtyBoards&)>& prepare = {},
                      const std::string& extraDeviceNum = "") {
        std::ofstream(ProgramDir() / "cfg.ini") << "[DeviceNum]\nRefPort=" << refPort << "\n" << extraDeviceNum
                                                << "[Log]\n" << extraLog;
        boards_ = std::make_unique<dmwsim::PtyBoards>(dir_ / "root");
        std::string error;
        ASSERT_TRUE(boards_->Start(count, &error)) << error;
        if (prepare) prepare(*boards_);
        ASSERT_EQ(KVX_SetValue("VexlorDll", "1"), 0);
        ASSERT_EQ(KVX_Init("", "PREFIX|ORDER"), 0);
        started_ = true;
        ASSERT_TRUE(WaitUntil([&] {
            std::lock_guard lock(Engine().m_csApp);
            return static_cast<int>(Engine().m_vecApp.size()) == count;
        })) << "the ports did not all open";
    }

    CLogicLayer& Engine() { return *CLogicLayer::Instance(); }

    // The application of DUT port p; the reference unit for p < 0. The
    // entries live until TearDown (no test here unplugs a board).
    CApp& App(int p) {
        std::lock_guard lock(Engine().m_csApp);
        for (const auto& entry : Engine().m_vecApp) {
            CApp& app = *entry->pApp;
            if (p < 0 ? app.m_nRole == 0 : (app.m_nRole == 1 && app.m_nPort == p)) return app;
        }
        ADD_FAILURE() << "no application for port " << p;
        return *Engine().m_vecApp.front()->pApp;
    }

    // The application of the DUT at (jig, port).
    CApp& Dut(int jig, int port) {
        std::lock_guard lock(Engine().m_csApp);
        for (const auto& entry : Engine().m_vecApp) {
            CApp& app = *entry->pApp;
            if (app.m_nRole == 1 && app.m_nJig == jig && app.m_nPort == port) return app;
        }
        ADD_FAILURE() << "no DUT at jig " << jig << " port " << port;
        return *Engine().m_vecApp.front()->pApp;
    }

    bool ReferenceIdle() {
        std::lock_guard lock(Engine().m_csApp);
        return !Engine().m_vecApp.empty() && Engine().m_vecApp.front()->nState == 0xFF;
    }

    void StartTest(std::uint32_t mask) {
        ASSERT_EQ(KVX_SetValue("StartTest", std::to_string(mask).c_str()), 0);
    }

    std::vector<dmwsim::ReceivedFrame> Frames(int board, std::uint16_t command) {
        std::vector<dmwsim::ReceivedFrame> frames;
        for (auto& frame : boards_->Board(board)->Received())
            if (frame.command == command) frames.push_back(frame);
        return frames;
    }

    std::filesystem::path dir_;
    std::unique_ptr<dmwsim::PtyBoards> boards_;
    RecordingNotifier notifier_;
    bool started_ = false;
};

} // namespace runtest
