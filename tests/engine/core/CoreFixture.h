#pragma once
// A private program folder per test (cfg.ini, Log) through ZENTA_PROGRAM_DIR.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include <gtest/gtest.h>

class ProgramDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device rd;
        dir_ = std::filesystem::temp_directory_path() /
               ("zenta-core-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(dir_);
        setenv("ZENTA_PROGRAM_DIR", dir_.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("ZENTA_PROGRAM_DIR");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void WriteCfg(const std::string& text) { std::ofstream(dir_ / "cfg.ini") << text; }
    std::string ReadCfg() {
        std::ifstream in(dir_ / "cfg.ini");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir_;
};
