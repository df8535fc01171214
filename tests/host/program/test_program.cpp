// The real ZentaConfig under Xvfb against simulated boards on pseudo-
// terminals, started as the run command starts it: the library's
// configuration dialog maps and its Index page shows the boards connected, a
// second copy is refused, a killed copy does not block the next one, the
// other language relaunches the program once, the library is found in either
// folder or refused with its message, and the exit codes. What the windows
// show is read from the dumps of the widget probe (widget_probe.cpp), a Qt
// plugin the program loads from the test tree.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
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
constexpr int kAlreadyRunningExit = 2;
constexpr int kNoLibraryExit = 3;
constexpr int kBoards = 4;
// The configuration dialog's window title and the Index page's controls.
constexpr const char* kDialogTitle = "ZentaConfig";
constexpr const char* kStatusText = "ctl_1323";
constexpr const char* kAutoSave = "ctl_1543";
constexpr const char* kChineseButton = "ctl_1046";
constexpr const char* kDownloadButton = "ctl_1295";
constexpr const char* kProgressBox = "ctl_1234";
constexpr const char* kConnectEnglish = "Connect";
constexpr const char* kConnectChinese = "已连接";
// One line of the engine's debug trace per port it lets go in KVX_UnInit.
constexpr const char* kPortReleasedTrace = "CApp::UnInit";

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

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// A widget as the probe saw it: its window's X id, place on the screen, text.
struct Shown {
    std::string window;
    std::string cls;
    std::string name;
    int x = 0, y = 0, w = 0, h = 0;
    bool enabled = false;
    bool checked = false;
    std::string text;
};

std::string Unescaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'n' ? '\n' : c == 'r' ? '\r' : c == 't' ? '\t' : c;
    }
    return out;
}

std::vector<Shown> ParseProbeDump(const std::string& dump) {
    std::vector<Shown> shown;
    std::istringstream lines(dump);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> f;
        std::size_t from = 0;
        for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            f.push_back(line.substr(from, tab - from));
        f.push_back(line.substr(from));
        if (f.size() != 11 || f[0] != "widget") continue;
        shown.push_back({f[1], f[2], f[3], std::atoi(f[4].c_str()), std::atoi(f[5].c_str()), std::atoi(f[6].c_str()),
                         std::atoi(f[7].c_str()), f[8] == "1", f[9] == "1", Unescaped(f[10])});
    }
    return shown;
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
        fs::create_directories(ProbeDir());
        fs::create_directories(Shots());
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    static fs::path Shots() { return fs::path(ZENTA_TEST_BINARY_DIR) / "screenshots"; }
    fs::path Program() const { return base_ / "program"; }
    fs::path DevRoot() const { return base_ / "devroot"; }

    fs::path ProbeDir() const { return base_ / "probe"; }

    // What every start of the program gets: the X server, the private lock
    // folder, the widget probe, the engine's debug trace and the C locale (so
    // a first start is in English).
    std::map<std::string, std::string> DesktopEnv() const {
        return {{"DISPLAY", display_},
                {"QT_QPA_PLATFORM", "xcb"},
                {"XDG_RUNTIME_DIR", (base_ / "xdg").string()},
                {"LC_ALL", "C.UTF-8"},
                {"QT_PLUGIN_PATH", ZENTA_PROBE_PLUGINS},
                {"QT_QPA_GENERIC_PLUGINS", "zentaprobe"},
                {"ZENTA_WIDGET_PROBE_DIR", ProbeDir().string()},
                {"ZENTA_DEBUG_TRACE", "1"},
                // Qt's D-Bus and X libraries keep memory to the end of the process.
                {"ASAN_OPTIONS", "detect_leaks=0"}};
    }
    std::map<std::string, std::string> Env() const {
        auto env = DesktopEnv();
        env["ZENTA_PROGRAM_DIR"] = Program().string();
        env["ZENTA_DEVICE_ROOT"] = DevRoot().string();
        return env;
    }

    // The processes that started the program, one entry per start (a
    // relaunch keeps the process).
    std::vector<pid_t> Starts() const {
        std::istringstream lines(ReadFile(ProbeDir() / "starts"));
        std::vector<pid_t> pids;
        for (std::string line; std::getline(lines, line);)
            if (!line.empty()) pids.push_back(static_cast<pid_t>(std::atoi(line.c_str())));
        return pids;
    }
    pid_t WaitStart(std::size_t starts = 1, std::chrono::seconds limit = 30s) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (Starts().size() < starts && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(50ms);
        const auto pids = Starts();
        return pids.size() >= starts ? pids[starts - 1] : -1;
    }
    std::vector<Shown> Shows(pid_t pid) const {
        return ParseProbeDump(ReadFile(ProbeDir() / (std::to_string(pid) + ".txt")));
    }
    template <class Pred>
    std::optional<Shown> WaitShown(pid_t pid, Pred pred, std::chrono::seconds limit = 30s) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        do {
            for (const Shown& s : Shows(pid))
                if (pred(s)) return s;
            std::this_thread::sleep_for(100ms);
        } while (std::chrono::steady_clock::now() < end);
        return std::nullopt;
    }
    std::optional<Shown> WaitText(pid_t pid, const std::string& name, const std::string& text,
                                  std::chrono::seconds limit = 30s) const {
        return WaitShown(pid, [&](const Shown& s) { return s.name == name && s.text == text; }, limit);
    }
    // The Index page's status of the selected board once it reads "Connect".
    std::optional<Shown> WaitConnect(pid_t pid, const char* connect = kConnectEnglish) const {
        return WaitText(pid, kStatusText, connect);
    }
    std::string Dump(pid_t pid) const { return ReadFile(ProbeDir() / (std::to_string(pid) + ".txt")); }
    static void Click(const Shown& s) {
        Shell("xdotool mousemove " + std::to_string(s.x + s.w / 2) + " " + std::to_string(s.y + s.h / 2) + " click 1");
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
        if (id.empty()) return;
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

// The run command as a user starts it: the dialog maps with the boards
// connected; a second copy is refused meanwhile; the close button ends the
// program with 0 after the engine let go of every port, the mirror file is
// left and the simulator stops.
TEST_F(ProgramUnderX, RunCommandStartsTheProgramASecondCopyIsRefusedClosingEndsWithZero) {
    auto env = DesktopEnv();
    env["ZENTA_BUILD_DIR"] = kBuild.string();
    env["ZENTA_DEMO_DIR"] = base_.string();
    Child run({"/bin/bash", (fs::path(ZENTA_SOURCE_DIR) / "scripts/run.sh").string(), "--no-build", "--fresh"}, env,
              base_ / "run.log");
    const pid_t pid = WaitStart();
    ASSERT_GT(pid, 0) << run.Output();
    const auto status = WaitConnect(pid);
    ASSERT_TRUE(status) << Dump(pid) << run.Output();
    EXPECT_EQ(Shell("xdotool getwindowname " + status->window), std::string(kDialogTitle) + "\n");
    EXPECT_EQ(Windows("--pid " + std::to_string(pid)).size(), 1u) << "the dialog is the only window";
    EXPECT_FALSE(fs::exists(Program() / "OfflineUICfg.xml")) << "the demo folder is a first start";
    Screenshot("program_index_page");

    // "DOWNLOAD" sends the demo folder's configuration to the selected board,
    // programmer-unit firmware included; the end is told in a box.
    const auto download = WaitShown(pid, [](const Shown& s) { return s.name == kDownloadButton && s.enabled; });
    ASSERT_TRUE(download) << Dump(pid);
    Click(*download);
    const auto finished = WaitText(pid, "", "Download finished, please check results", 60s);
    ASSERT_TRUE(finished) << Dump(pid);
    const auto progress = WaitShown(pid, [](const Shown& s) { return s.name == kProgressBox; });
    ASSERT_TRUE(progress);
    for (const char* line : {"Download HX FW OK", "Download cfg OK"})
        EXPECT_NE(progress->text.find(line), std::string::npos) << progress->text;
    ClickClose(finished->window);
    EXPECT_TRUE(WaitShown(pid, [](const Shown& s) { return s.name == kDownloadButton && s.enabled; }));

    auto second = StartProgram(kBuild / "bin/ZentaConfig", "second.log");
    const auto box = WaitWindow(Pid(*second));
    ASSERT_TRUE(box) << second->Output();
    EXPECT_TRUE(WaitText(second->Pid(), "", "The ZENTA Program is already running")) << Dump(second->Pid());
    Screenshot("program_second_copy");
    EXPECT_EQ(Windows("--name '^ZentaConfig$'").size(), 1u) << "the refused copy made a dialog";
    ClickClose(*box);
    EXPECT_EQ(second->Wait(20s), kAlreadyRunningExit) << second->Output();
    EXPECT_NE(second->Output().find("instance.lock"), std::string::npos);
    EXPECT_EQ(std::ranges::count(Starts(), pid), 1) << "the first copy started anew";

    ClickClose(status->window);
    EXPECT_EQ(run.Wait(60s), 0) << run.Output();
    EXPECT_EQ(Count(run.Output(), kPortReleasedTrace), std::size_t{kBoards}) << run.Output();
    EXPECT_TRUE(fs::exists(Program() / "OfflineUICfg.xml")) << "Auto Save is on: the close saves the mirror file";
    EXPECT_FALSE(fs::exists(DevRoot() / "dev")) << "the simulator still runs";
}

TEST_F(ProgramUnderX, AKilledCopyDoesNotBlockTheNext) {
    WriteProject();
    auto sim = StartBoards();
    auto first = StartProgram(kBuild / "bin/ZentaConfig", "first.log");
    ASSERT_TRUE(WaitConnect(first->Pid())) << Dump(first->Pid()) << first->Output();
    first->Kill(SIGKILL);
    first->Wait(10s);
    auto next = StartProgram(kBuild / "bin/ZentaConfig", "next.log");
    const auto status = WaitConnect(next->Pid());
    ASSERT_TRUE(status) << Dump(next->Pid()) << next->Output();
    EXPECT_TRUE(next->Running()) << next->Output();
    Screenshot("program_after_killed_copy");
    ClickClose(status->window);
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
    EXPECT_TRUE(WaitText(program->Pid(), "", "Loaded ZentaLibrary.dll Fail !")) << Dump(program->Pid());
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
    const auto status = WaitConnect(program->Pid());
    ASSERT_TRUE(status) << Dump(program->Pid()) << program->Output();
    ClickClose(status->window);
    EXPECT_EQ(program->Wait(60s), 0) << program->Output();
    sim->Write("quit\n");
    sim->Wait(10s);
}

// With Auto Save off, the other language on the Index page: the restart
// notice, then exactly one new start of the same process, in Chinese and with
// the boards connected; the mirror file holds the language alone.
TEST_F(ProgramUnderX, OtherLanguageWithAutoSaveOffRelaunchesOnceInThatLanguage) {
    WriteProject();
    auto sim = StartBoards();
    auto program = StartProgram(kBuild / "bin/ZentaConfig", "language.log");
    const pid_t pid = program->Pid();
    ASSERT_TRUE(WaitConnect(pid)) << Dump(pid) << program->Output();
    const auto autoSave = WaitShown(pid, [](const Shown& s) { return s.name == kAutoSave && s.checked; });
    ASSERT_TRUE(autoSave) << Dump(pid);
    Click(*autoSave);
    ASSERT_TRUE(WaitShown(pid, [](const Shown& s) { return s.name == kAutoSave && !s.checked; })) << Dump(pid);
    const auto chinese = WaitShown(pid, [](const Shown& s) { return s.name == kChineseButton && !s.checked; });
    ASSERT_TRUE(chinese) << Dump(pid);
    Click(*chinese);
    EXPECT_TRUE(WaitShown(pid, [](const Shown& s) {
        return s.text.find("Application will restart soon, please wait.") != std::string::npos;
    })) << Dump(pid);
    Screenshot("program_restart_notice");

    ASSERT_EQ(WaitStart(2), pid) << program->Output();
    ASSERT_TRUE(WaitShown(pid, [](const Shown& s) { return s.name == kChineseButton && s.checked; })) << Dump(pid);
    const auto status = WaitConnect(pid, kConnectChinese);
    ASSERT_TRUE(status) << Dump(pid) << program->Output();
    Screenshot("program_relaunched_chinese");
    const std::string mirror = ReadFile(Program() / "OfflineUICfg.xml");
    EXPECT_NE(mirror.find("<Language>0</Language>"), std::string::npos) << mirror;
    EXPECT_EQ(mirror.find("<CfgBase>"), std::string::npos) << "Auto Save off, yet the configuration was saved";

    ClickClose(status->window);
    EXPECT_EQ(program->Wait(60s), 0) << program->Output();
    EXPECT_EQ(Starts(), (std::vector<pid_t>{pid, pid})) << "one relaunch, in the same process";
    EXPECT_EQ(Count(program->Output(), kPortReleasedTrace), std::size_t{2 * kBoards}) << program->Output();
    sim->Write("quit\n");
    sim->Wait(10s);
}

// A library without the configuration dialog (the fake one here): the call
// returns without the close command, so the host shows its port grid, and
// closing it ends the program after KVX_UnInit.
TEST_F(ProgramUnderX, ALibraryWithoutTheDialogGetsThePortGrid) {
    WriteProject();
    const fs::path tree = base_ / "nodialog";
    const fs::path exe = CopyProgram(tree, std::nullopt);
    fs::create_directories(tree / "DLL");
    fs::copy_file(ZENTA_FAKE_ENGINE, tree / "DLL/libZentaLibrary.so");
    auto env = Env();
    env["FAKE_ENGINE_LOG"] = (base_ / "engine.log").string();
    Child program({exe.string()}, env, base_ / "nodialog.log");
    const auto window = WaitWindow(Pid(program));
    ASSERT_TRUE(window) << program.Output();
    EXPECT_EQ(Shell("xdotool getwindowname " + *window), "ZENTA\n");
    EXPECT_TRUE(WaitShown(program.Pid(), [](const Shown& s) { return s.text == "Start"; })) << Dump(program.Pid());
    EXPECT_NE(program.Output().find("opened no configuration dialog"), std::string::npos) << program.Output();
    Screenshot("program_without_dialog");
    ClickClose(*window);
    EXPECT_EQ(program.Wait(60s), 0) << program.Output();
    const std::string p = "pid=" + std::to_string(program.Pid());
    EXPECT_EQ(ReadFile(base_ / "engine.log"), "Init " + p + "\nUnInit " + p + "\n");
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
