#pragma once
// Test support: the engine in process over simulated boards on
// pseudo-terminals, under a private program folder and device root that the
// engine is pointed at through its environment.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/LogicLayer.h"
#include "tests/support/Eventually.h"
#include "tests/support/TempFolder.h"
#include "tools/dmwsim/PtyBoards.h"

namespace zenta_test {

// base_/program is the engine's program folder, base_/root its device root
// with the boards' port nodes.
class PtyEngineTest : public ::testing::Test {
protected:
    explicit PtyEngineTest(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override {
        base_ = FreshTempFolder(prefix_);
        std::filesystem::create_directories(base_ / "program");
        boards_ = std::make_unique<dmwsim::PtyBoards>(base_ / "root");
    }
    void TearDown() override {
        CLogicLayer::DeleteInstance();
        unsetenv("ZENTA_DEVICE_ROOT");
        unsetenv("ZENTA_PROGRAM_DIR");
        boards_.reset();
        std::error_code ec;
        std::filesystem::remove_all(base_, ec);
    }

    // Starts count boards, then the engine with its workers over them.
    void StartBoardsAndEngine(int count) {
        std::string error;
        ASSERT_TRUE(boards_->Start(count, &error)) << error;
        setenv("ZENTA_PROGRAM_DIR", (base_ / "program").c_str(), 1);
        setenv("ZENTA_DEVICE_ROOT", (base_ / "root").c_str(), 1);
        engine_ = CLogicLayer::GetInstance();
        engine_->Init();
        ASSERT_TRUE(engine_->StartWorkers());
    }

    std::filesystem::path base_;
    std::unique_ptr<dmwsim::PtyBoards> boards_;
    CLogicLayer* engine_ = nullptr;

private:
    std::string prefix_;
};

} // namespace zenta_test
