#pragma once
// An initialised engine without its worker threads, whose port list the test
// fills by hand; its system log is read back after the engine is gone.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "../core/CoreFixture.h"
#include "engine/LogicLayer.h"

class EngineWithPorts : public ProgramDirTest {
protected:
    void SetUp() override {
        ProgramDirTest::SetUp();
        engine_ = CLogicLayer::GetInstance();
        engine_->Init();
    }
    void TearDown() override {
        CLogicLayer::DeleteInstance();
        ProgramDirTest::TearDown();
    }
    // An entry with no scan record: the engine's list only, no board.
    stApp& AddEntry(std::uint16_t port, int role, int state) {
        auto entry = std::make_unique<stApp>();
        entry->info.nPort = port;
        entry->info.strComName = "ttyREPEAT" + std::to_string(port);
        entry->pApp = std::make_unique<CApp>(engine_->m_pSys.get());
        entry->pApp->Init(entry->info);
        entry->pApp->m_nRole = role;
        entry->pApp->m_nState = state;
        std::lock_guard lock(engine_->m_csApp);
        engine_->m_vecApp.push_back(std::move(entry));
        return *engine_->m_vecApp.back();
    }
    // A reference unit on port 0 and DUTs on ports 1 and 2: a list that a
    // run may start on.
    void AddStartableList() {
        AddEntry(0, 0, 4);
        AddEntry(1, 1, 0);
        AddEntry(2, 1, 0);
    }
    void SetReferenceIdle(bool idle) {
        std::lock_guard lock(engine_->m_csApp);
        engine_->m_vecApp.front()->nState = idle ? 0xFF : 0;
    }
    // True once the series has ended (within the generous time-out).
    bool SeriesEnds() {
        return Eventually([this] { return !engine_->RepeatTestRunning(); });
    }
    template <class Predicate>
    static bool Eventually(Predicate done, std::chrono::seconds timeout = std::chrono::seconds(30)) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }
    // Deletes the engine (closing its log file) and returns the log.
    std::string SystemLogAfterShutDown() {
        CLogicLayer::DeleteInstance();
        engine_ = nullptr;
        std::string all;
        for (const auto& e : std::filesystem::directory_iterator(dir_ / "Log")) {
            std::ifstream in(e.path());
            all += std::string(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    }
    static int Occurrences(const std::string& text, const std::string& what) {
        int n = 0;
        for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
        return n;
    }
    CLogicLayer* engine_ = nullptr;
};
