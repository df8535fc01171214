#pragma once
// A small host for the engine library: loads it by absolute path, binds the
// exports by name and records what the library calls back.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/api/ZentaExports.h"
#include "tests/support/TempFolder.h"

namespace testhost {

struct TextCall {
    std::string callback;
    int key;
    std::string text;
    int length;
};

struct MsgCall {
    std::string callback;
    int key, value;
    unsigned message;
    std::intptr_t data;
    int code;
};

// Calls made by the library, from whatever thread made them.
class Recorder {
public:
    static Recorder& Get() {
        static Recorder r;
        return r;
    }
    void Clear() {
        std::lock_guard l(m);
        texts.clear();
        msgs.clear();
    }
    std::vector<MsgCall> Messages() {
        std::lock_guard l(m);
        return msgs;
    }
    static int OnText(int key, const char* text, int length) {
        std::lock_guard l(Get().m);
        Get().texts.push_back({"text", key, text ? text : "", length});
        return 0;
    }
    static int OnSendMessage(int key, int value, unsigned message, std::intptr_t data, int code) {
        std::lock_guard l(Get().m);
        Get().msgs.push_back({"SendMessageW", key, value, message, data, code});
        return 0;
    }
    static int OnPostMessage(int key, int value, unsigned message, std::intptr_t data, int code) {
        std::lock_guard l(Get().m);
        Get().msgs.push_back({"PostMessage", key, value, message, data, code});
        return 0;
    }

    std::mutex m;
    std::vector<TextCall> texts;
    std::vector<MsgCall> msgs;
};

inline std::size_t ThreadCount() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
    return n;
}

inline bool IsMapped(const std::string& libraryPath) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find(libraryPath) != std::string::npos) return true;
    return false;
}

// Unload::Really unmaps the library at Close (what the unload tests check);
// Unload::AtExit keeps it mapped until the process ends, so that the leak
// check at exit still sees the library's own globals.
enum class Unload { AtExit, Really };

// The exports are the host's members (Init, SetValue, ...).
class LibraryHost : public Lib::ZentaExports {
public:
    explicit LibraryHost(Unload unload = Unload::AtExit, const std::string& path = ZENTA_LIBRARY_PATH)
        : path_(path) {
        const int keep = unload == Unload::AtExit ? RTLD_NODELETE : 0;
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | keep);
        if (!handle_) {
            ADD_FAILURE() << "dlopen " << path << ": " << dlerror();
            return;
        }
        Lib::BindExports(
            *this, [this](const char* name) { return dlsym(handle_, name); },
            [](const char* name) { ADD_FAILURE() << "missing export " << name; });
    }
    ~LibraryHost() { Close(); }
    LibraryHost(const LibraryHost&) = delete;
    LibraryHost& operator=(const LibraryHost&) = delete;

    bool Loaded() const { return handle_ && Init && PreTranslate; }
    // dlclose; true when it succeeded.
    bool Close() {
        if (!handle_) return true;
        const int rc = dlclose(handle_);
        handle_ = nullptr;
        return rc == 0;
    }
    // The value as the host reads it ("" on failure).
    std::string Value(const char* name) {
        char buffer[4096];
        int length = sizeof buffer;
        if (GetValue(name, buffer, &length) != KVX_OK) return "";
        return buffer;
    }
    int InitHosted() {
        SetValue("VexlorDll", "1");
        return Init("", "PREFIX|ORDER");
    }
    void RegisterRecorders() {
        SetSendMsgCallbackFunction("SendMessageW", &Recorder::OnSendMessage);
        SetMsgCallbackFunction("PostMessage", &Recorder::OnPostMessage);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
    void* handle_ = nullptr;
};

// Every test gets its own program folder (cfg.ini, Log) through
// ZENTA_PROGRAM_DIR.
class ProgramDirTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = zenta_test::FreshTempFolder("zenta-host-");
        std::filesystem::create_directories(dir_);
        setenv("ZENTA_PROGRAM_DIR", dir_.c_str(), 1);
        Recorder::Get().Clear();
    }
    void TearDown() override {
        unsetenv("ZENTA_PROGRAM_DIR");
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void WriteCfg(const std::string& text) { std::ofstream(dir_ / "cfg.ini") << text; }
    // Every system log file of the program folder, one after the other.
    std::string SystemLog() {
        std::string all;
        for (const auto& e : std::filesystem::directory_iterator(dir_ / "Log"))
            if (e.path().filename().string().rfind("System_", 0) == 0) all += ReadFile(e.path());
        return all;
    }
    std::string ReadFile(const std::filesystem::path& p) {
        std::ifstream in(p);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::filesystem::path dir_;
};

} // namespace testhost
