#pragma once
// Boards for the pages' board jobs: simulated boards in process behind a
// device list of the test's own (RTS edges and timing seen exactly), or on
// pseudo-terminals behind the engine's device manager.
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "config/BoardJobs.h"
#include "engine/LogicLayer.h"
#include "engine/PortEntry.h"
#include "engine/protocol/Communicate.h"
#include "tools/dmwsim/InProcessPort.h"
#include "tools/dmwsim/PtyBoards.h"

namespace board_fixture {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

inline bool Eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!cond()) {
        if (std::chrono::steady_clock::now() >= deadline) return cond();
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Records what a job posts, with a wake-up for each post.
class Posts {
public:
    void Add(std::string kind, std::string text) {
        {
            std::lock_guard lock(mutex_);
            posts_.push_back({std::move(kind), std::move(text)});
        }
        changed_.notify_all();
    }
    struct Post {
        std::string kind;
        std::string text;
    };
    std::vector<Post> All() const {
        std::lock_guard lock(mutex_);
        return posts_;
    }
    // The texts of one kind, oldest first.
    std::vector<std::string> Of(const std::string& kind) const {
        std::vector<std::string> out;
        for (const Post& post : All())
            if (post.kind == kind) out.push_back(post.text);
        return out;
    }
    bool WaitFor(const std::string& kind, const std::string& text, std::chrono::milliseconds limit = 15s) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            for (const Post& post : posts_)
                if (post.kind == kind && post.text == text) return true;
            return false;
        });
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        posts_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Post> posts_;
};

// Port entries of the test's own, on in-process boards named ttyUSB<k>.
class InProcessList {
public:
    using LinkMaker = std::function<std::unique_ptr<Communicate>(LinkOwner, std::unique_ptr<IPortIo>,
                                                                 std::shared_ptr<dmwsim::BoardSim>)>;
    std::shared_ptr<dmwsim::BoardSim> Add(dmwsim::ChipState chip = dmwsim::DefaultChip(1), const LinkMaker& make = {}) {
        auto board = std::make_shared<dmwsim::BoardSim>(std::move(chip));
        const std::string name = "ttyUSB" + std::to_string(entries_.size());
        auto entry = std::make_unique<stApp>();
        entry->info.strComName = name;
        entry->pApp = std::make_unique<CApp>(nullptr);
        entry->pApp->m_strComName = name;
        LinkOwner owner;
        owner.portName = name;
        auto port = std::make_unique<dmwsim::InProcessPort>(board);
        entry->pApp->AttachLink(make ? make(std::move(owner), std::move(port), board)
                                     : std::make_unique<Communicate>(std::move(owner), std::move(port)));
        EXPECT_TRUE(entry->pApp->m_pCom->Open(115200));
        EXPECT_TRUE(entry->pApp->m_pCom->StartMonitoring());
        std::lock_guard lock(mutex_);
        entries_.push_back(std::move(entry));
        return board;
    }
    config::DeviceList List() { return {&mutex_, &entries_}; }

private:
    std::recursive_mutex mutex_;
    std::vector<std::unique_ptr<stApp>> entries_;
};

// Boards on pseudo-terminals under a private device root, found by the
// engine's device manager; the list is the engine's.
class EngineBoards : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        base_ = fs::temp_directory_path() / ("zenta-config-boards-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
        fs::create_directories(base_ / "program");
        boards_ = std::make_unique<dmwsim::PtyBoards>(base_ / "root");
    }
    void TearDown() override {
        CLogicLayer::DeleteInstance();
        unsetenv("ZENTA_DEVICE_ROOT");
        unsetenv("ZENTA_PROGRAM_DIR");
        boards_.reset();
        std::error_code ec;
        fs::remove_all(base_, ec);
    }
    // Starts count boards and the engine; returns once every board has its entry.
    void StartEngine(int count) {
        std::string error;
        ASSERT_TRUE(boards_->Start(count, &error)) << error;
        setenv("ZENTA_PROGRAM_DIR", (base_ / "program").c_str(), 1);
        setenv("ZENTA_DEVICE_ROOT", (base_ / "root").c_str(), 1);
        engine_ = CLogicLayer::GetInstance();
        engine_->Init();
        ASSERT_TRUE(engine_->StartWorkers());
        ASSERT_TRUE(Eventually([&] {
            std::lock_guard lock(engine_->m_csApp);
            return engine_->m_vecApp.size() == static_cast<std::size_t>(count);
        }));
    }
    std::shared_ptr<dmwsim::BoardSim> Board(int k) const { return boards_->Board(k); }
    static std::string Port(int k) { return "ttyUSB" + std::to_string(k); }
    fs::path ProgramDir() const { return base_ / "program"; }

    fs::path base_;
    std::unique_ptr<dmwsim::PtyBoards> boards_;
    CLogicLayer* engine_ = nullptr;
};

} // namespace board_fixture
