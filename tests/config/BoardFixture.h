#pragma once
// Boards for the pages' board jobs: simulated boards in process behind a
// device list of the test's own (RTS edges and timing seen exactly), or on
// pseudo-terminals behind the engine's device manager.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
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
#include "tests/config/InProcessBoards.h"
#include "engine/LogicLayer.h"
#include "engine/PortEntry.h"
#include "engine/protocol/Communicate.h"
#include "tools/dmwsim/InProcessPort.h"
#include "tools/dmwsim/PtyBoards.h"
#include "tests/support/PtyEngine.h"

namespace board_fixture {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A board job takes longer than the common wait allows.
inline bool Eventually(const std::function<bool()>& cond, std::chrono::milliseconds limit = 10s) {
    return zenta_test::Eventually(cond, limit);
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

using in_process::InProcessList;

// The rows of a CSV file as Python's csv module reads them, one per line,
// fields joined by "|" (the script is written into scriptFolder).
inline std::string PythonCsvRows(const fs::path& scriptFolder, const fs::path& csv) {
    const fs::path script = scriptFolder / "rows.py";
    std::ofstream(script) << "import csv, sys\n"
                             "with open(sys.argv[1], newline='') as f:\n"
                             "    for row in csv.reader(f):\n"
                             "        print('|'.join(row))\n";
    std::string out;
    if (FILE* pipe = ::popen(("python3 '" + script.string() + "' '" + csv.string() + "'").c_str(), "r")) {
        char buffer[4096];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        EXPECT_EQ(::pclose(pipe), 0) << out;
    }
    return out;
}

// Boards on pseudo-terminals under a private device root, found by the
// engine's device manager; the list is the engine's.
class EngineBoards : public zenta_test::PtyEngineTest {
protected:
    EngineBoards() : PtyEngineTest("zenta-config-boards-") {}
    // Starts count boards and the engine; returns once every board has its entry.
    void StartEngine(int count) {
        StartBoardsAndEngine(count);
        if (HasFatalFailure()) return;
        ASSERT_TRUE(Eventually([&] {
            std::lock_guard lock(engine_->m_csApp);
            return engine_->m_vecApp.size() == static_cast<std::size_t>(count);
        }));
    }
    std::shared_ptr<dmwsim::BoardSim> Board(int k) const { return boards_->Board(k); }
    static std::string Port(int k) { return "ttyUSB" + std::to_string(k); }
    fs::path ProgramDir() const { return base_ / "program"; }
};

} // namespace board_fixture
