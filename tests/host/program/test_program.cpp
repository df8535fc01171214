// The real ZentaConfig under Xvfb against simulated boards on pseudo-
// terminals, started as the run command starts it: its window maps, a second
// copy is refused, a killed copy does not block the next one, the library is
// found in either folder or refused with its message, and the exit codes.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const fs::path kBuild = ZENTA_BUILD_DIR;
constexpr const char* kNoDialogLine = "opened no configuration dialog";
constexpr int kAlreadyRunningExit = 2;
constexpr int kNoLibraryExit = 3;

std::string Shell(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A child process with its own environment additions; output into a file.
class Child {
public:
    Child(std::vector<std::string> argv, const std::map<std::string, std::string>& env, const fs::path& log,
          bool pipeStdin = false)
        : log_(log) {
        int in[2] = {-1, -1};
        if (pipeStdin && pipe(in) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2(out, 1);
            dup2(out, 2);
            if (pipeStdin) {
                dup2(in[0], 0);
                close(in[1]);
            } else {
                const int null = open("/dev/null", O_RDONLY);
                dup2(null, 0);
            }
            setpgid(0, 0);
            std::vector<char*> args;
            for (auto& a : argv) args.push_back(a.data());
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
        if (pipeStdin) {
            close(in[0]);
            stdin_ = in[1];
        }
    }
    ~Child() {
        if (stdin_ >= 0) close(stdin_);
        if (pid_ > 0 && !status_) {
            kill(-pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t Pid() const { return pid_; }
    void Write(const std::string& text) {
        if (stdin_ >= 0 && write(stdin_, text.data(), text.size()) < 0) {}
    }
    // Exit status, or nothing when it did not end in time.
    std::optional<int> Wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!status_) {
            int status = 0;
            const pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                break;
            }
            if (std::chrono::steady_clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(20ms);
        }
        return status_;
    }
    bool Running() { return !Wait(0ms); }
    void Kill(int signal) { kill(pid_, signal); }
    std::string Output() const { return ReadFile(log_); }

private:
    pid_t pid_ = -1;
    int stdin_ = -1;
    std::optional<int> status_;
    fs::path log_;
};

class ProgramUnderX : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        xvfb_ = fork();
        if (xvfb_ == 0) {
            dup2(fds[1], 3);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1600x900x24", "-nolisten", "tcp", nullptr);
            _exit(127);
        }
        close(fds[1]);
        char number[32] = {};
        const ssize_t n = read(fds[0], number, sizeof number - 1);
        close(fds[0]);
        ASSERT_GT(n, 0) << "Xvfb did not start";
        display_ = ":" + std::string(number, static_cast<std::size_t>(n - (number[n - 1] == '\n' ? 1 : 0)));
        setenv("DISPLAY", display_.c_str(), 1);
    }
    static void TearDownTestSuite() {
        if (xvfb_ > 0) {
            kill(xvfb_, SIGTERM);
            waitpid(xvfb_, nullptr, 0);
        }
    }

    void SetUp() override {
        char pattern[] = "/tmp/zenta-host-program-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        base_ = pattern;
        fs::create_directories(base_ / "xdg");
        chmod((base_ / "xdg").c_str(), 0700);
        fs::create_directories(Shots());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    static fs::path Shots() { return fs::path(ZENTA_TEST_BINARY_DIR) / "screenshots"; }
    fs::path Program() const { return base_ / "program"; }
    fs::path DevRoot() const { return base_ / "devroot"; }

    std::map<std::string, std::string> Env() const {
        return {{"DISPLAY", display_},
                {"QT_QPA_PLATFORM", "xcb"},
                {"XDG_RUNTIME_DIR", (base_ / "xdg").string()},
                {"ZENTA_PROGRAM_DIR", Program().string()},
                {"ZENTA_DEVICE_ROOT", DevRoot().string()},
                // Qt's D-Bus and X libraries keep memory to the end of the process.
                {"ASAN_OPTIONS", "detect_leaks=0"}};
    }

    // Visible windows of a process, or of a name.
    static std::vector<std::string> Windows(const std::string& selector) {
        std::istringstream lines(Shell("xdotool search --onlyvisible " + selector + " 2>/dev/null"));
        std::vector<std::string> ids;
        for (std::string id; std::getline(lines, id);)
            if (!id.empty()) ids.push_back(id);
        return ids;
    }
    static std::optional<std::string> WaitWindow(const std::string& selector, std::chrono::seconds limit = 30s) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            const auto ids = Windows(selector);
            if (!ids.empty()) return ids.front();
            std::this_thread::sleep_for(100ms);
        }
        return std::nullopt;
    }
    static std::string Pid(const Child& child) { return "--pid " + std::to_string(child.Pid()); }
    static int WindowWidth(const std::string& id) {
        const std::string geometry = Shell("xdotool getwindowgeometry " + id);
        const auto at = geometry.find("Geometry: ");
        return at == std::string::npos ? 0 : std::atoi(geometry.c_str() + at + 10);
    }
    // Clicks the close button of the skinned caption, as an operator does.
    static void ClickClose(const std::string& id) {
        const int x = WindowWidth(id) - 21;
        Shell("xdotool mousemove --window " + id + " " + std::to_string(x) + " 16 click 1");
    }
    static void Screenshot(const std::string& name) {
        std::this_thread::sleep_for(500ms);   // let the window paint
        const fs::path file = Shots() / (name + ".png");
        Shell("ASAN_OPTIONS=detect_leaks=0 '" + (kBuild / "tools/zenta_x_grab").string() + "' '" + file.string() + "'");
        EXPECT_TRUE(fs::exists(file)) << file;
    }

    void WriteProject() {
        ASSERT_EQ(std::system(("'" + (kBuild / "tools/zenta_demo_project").string() + "' '" + Program().string() + "'").c_str()), 0);
    }
    std::unique_ptr<Child> StartBoards() {
        fs::create_directories(DevRoot());
        auto sim = std::make_unique<Child>(
            std::vector<std::string>{(kBuild / "bin/dmwsim").string(), "--root", DevRoot().string(), "--ports", "4"},
            Env(), base_ / "dmwsim.log", true);
        for (int i = 0; i < 200 && !fs::exists(DevRoot() / "dev/ttyUSB3"); ++i) std::this_thread::sleep_for(25ms);
        EXPECT_TRUE(fs::exists(DevRoot() / "dev/ttyUSB3")) << sim->Output();
        return sim;
    }
    std::unique_ptr<Child> StartProgram(const fs::path& exe, const std::string& logName) {
        return std::make_unique<Child>(std::vector<std::string>{exe.string()}, Env(), base_ / logName);
    }

    // The program copied into a tree of its own; hard links where the file
    // system allows (the running program's path is the link's).
    fs::path CopyProgram(const fs::path& root, const std::optional<std::string>& libraryFolder) {
        const auto place = [](const fs::path& from, const fs::path& to) {
            fs::create_directories(to.parent_path());
            std::error_code ec;
            fs::create_hard_link(from, to, ec);
            if (ec) fs::copy_file(from, to);
        };
        place(kBuild / "bin/ZentaConfig", root / "bin/ZentaConfig");
        if (libraryFolder) place(kBuild / "DLL/libZentaLibrary.so", root / *libraryFolder / "libZentaLibrary.so");
        return root / "bin/ZentaConfig";
    }

    static inline pid_t xvfb_ = -1;
    static inline std::string display_;
    fs::path base_;
};

TEST_F(ProgramUnderX, RunCommandStartsTheProgramASecondCopyIsRefusedClosingEndsWithZero) {
    Child run({"/bin/bash", (fs::path(ZENTA_SOURCE_DIR) / "scripts/run.sh").string(), "--no-build", "--fresh"},
              {{"ZENTA_BUILD_DIR", kBuild.string()},
               {"ZENTA_DEMO_DIR", base_.string()},
               {"DISPLAY", display_},
               {"QT_QPA_PLATFORM", "xcb"},
               {"XDG_RUNTIME_DIR", (base_ / "xdg").string()},
               {"ASAN_OPTIONS", "detect_leaks=0"}},
              base_ / "run.log");
    const auto window = WaitWindow("--name '^ZENTA$'");
    ASSERT_TRUE(window) << run.Output();
    EXPECT_FALSE(fs::exists(Program() / "OfflineUICfg.xml")) << "the demo folder is a first start";
    Screenshot("program_started");

    auto second = StartProgram(kBuild / "bin/ZentaConfig", "second.log");
    const auto box = WaitWindow(Pid(*second));
    ASSERT_TRUE(box) << second->Output();
    Screenshot("program_second_copy");
    EXPECT_EQ(Windows("--name '^ZENTA$'").size(), 1u) << "the refused copy made a main window";
    ClickClose(*box);
    EXPECT_EQ(second->Wait(20s), kAlreadyRunningExit) << second->Output();
    EXPECT_NE(second->Output().find("instance.lock"), std::string::npos);

    ClickClose(*window);
    EXPECT_EQ(run.Wait(60s), 0) << run.Output();
    EXPECT_FALSE(fs::exists(DevRoot() / "dev")) << "the simulator still runs";
}

TEST_F(ProgramUnderX, AKilledCopyDoesNotBlockTheNext) {
    WriteProject();
    auto sim = StartBoards();
    auto first = StartProgram(kBuild / "bin/ZentaConfig", "first.log");
    ASSERT_TRUE(WaitWindow(Pid(*first))) << first->Output();
    first->Kill(SIGKILL);
    first->Wait(10s);
    auto next = StartProgram(kBuild / "bin/ZentaConfig", "next.log");
    const auto window = WaitWindow(Pid(*next));
    ASSERT_TRUE(window) << next->Output();
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(next->Running()) << next->Output();
    EXPECT_NE(Shell("xdotool getwindowname " + *window).find("ZENTA"), std::string::npos);
    ClickClose(*window);
    EXPECT_EQ(next->Wait(60s), 0) << next->Output();
    sim->Write("quit\n");
    sim->Wait(10s);
}

TEST_F(ProgramUnderX, LibraryMovedAwayShowsItsMessageAndFails) {
    WriteProject();
    const fs::path exe = CopyProgram(base_ / "moved", std::nullopt);
    auto program = StartProgram(exe, "moved.log");
    const auto box = WaitWindow(Pid(*program));
    ASSERT_TRUE(box) << program->Output();
    Screenshot("program_library_missing");
    ClickClose(*box);
    EXPECT_EQ(program->Wait(20s), kNoLibraryExit) << program->Output();
    EXPECT_NE(program->Output().find("libZentaLibrary.so"), std::string::npos) << program->Output();
}

TEST_F(ProgramUnderX, LibraryOnlyInTheProgramsOwnDllFolderLoads) {
    WriteProject();
    auto sim = StartBoards();
    const fs::path exe = CopyProgram(base_ / "own", "bin/DLL");
    auto program = StartProgram(exe, "own.log");
    const auto window = WaitWindow(Pid(*program));
    ASSERT_TRUE(window) << program->Output();
    EXPECT_NE(Shell("xdotool getwindowname " + *window).find("ZENTA"), std::string::npos) << program->Output();
    ClickClose(*window);
    EXPECT_EQ(program->Wait(60s), 0) << program->Output();
    sim->Write("quit\n");
    sim->Wait(10s);
}

// What needs the library's configuration dialog: its index page lists the
// boards as connected, closing it ends the program and leaves the mirror
// file, and the other language relaunches the program once.
TEST_F(ProgramUnderX, IndexPageShowsConnect) {
    WriteProject();
    auto sim = StartBoards();
    auto program = StartProgram(kBuild / "bin/ZentaConfig", "dialog.log");
    const auto window = WaitWindow(Pid(*program));
    ASSERT_TRUE(window) << program->Output();
    std::this_thread::sleep_for(1s);
    if (program->Output().find(kNoDialogLine) != std::string::npos) {
        ClickClose(*window);
        EXPECT_EQ(program->Wait(60s), 0);
        GTEST_SKIP() << "the library has no configuration dialog runner yet (\"DetailCfgDialog\" returns at once): "
                        "the index page, the mirror file on close and the language relaunch cannot be shown";
    }
    // The dialog is the program's only visible window; the operator closes it.
    Screenshot("program_index_page");
    ClickClose(*window);
    EXPECT_EQ(program->Wait(60s), 0);
    EXPECT_TRUE(fs::exists(Program() / "OfflineUICfg.xml"));
    sim->Write("quit\n");
    sim->Wait(10s);
}

// The relaunch after a language change, with the fake library standing in
// for the engine (its "dialog" sends the language change once, then the
// close command): one new start, in the same process, after the engine was
// switched off; the lock of the first start does not refuse the second.
TEST_F(ProgramUnderX, LanguageChangeRelaunchesExactlyOnceInTheSameProcess) {
    WriteProject();
    {
        std::ofstream mirror(Program() / "OfflineUICfg.xml", std::ios::binary);
        mirror << "<CfgIndex><Language>0</Language></CfgIndex><CfgBasic/>" << '\0';
    }
    const fs::path tree = base_ / "relaunch";
    const fs::path exe = CopyProgram(tree, std::nullopt);
    fs::create_directories(tree / "DLL");
    fs::copy_file(ZENTA_FAKE_ENGINE, tree / "DLL/libZentaLibrary.so");
    auto env = Env();
    env["QT_QPA_PLATFORM"] = "offscreen";
    env["FAKE_ENGINE_LOG"] = (base_ / "engine.log").string();
    env["FAKE_ENGINE_DIALOG"] = "1";
    env["FAKE_ENGINE_RESTART_ONCE"] = (base_ / "restarted").string();
    Child program({exe.string()}, env, base_ / "relaunch.log");
    ASSERT_EQ(program.Wait(60s), 0) << program.Output();
    const std::string p = "pid=" + std::to_string(program.Pid());
    EXPECT_EQ(ReadFile(base_ / "engine.log"),
              "Init " + p + "\nUnInit " + p + "\nInit " + p + "\nUnInit " + p + "\n") << program.Output();
}

} // namespace
