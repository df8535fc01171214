// The dmwsim program as people run it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The process id keeps test processes that run at the same time out of each other's files.
const fs::path kWork = fs::temp_directory_path() / ("dmwsim-program-" + std::to_string(getpid()));

// A file that cannot be opened gives an empty string, so the searches in the tests then fail
// instead of throwing.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program through the shell and waits for it. Standard output and standard error end up
// together in output; the result is the exit code, or -1 if the shell did not exit normally.
int RunProgram(const std::string& args, const std::string& input, std::string& output) {
    fs::create_directories(kWork);
    { std::ofstream(kWork / "in.txt") << input; }
    // The stream that wrote in.txt is already destroyed here, so the input is complete on disk
    // before the shell opens it.
    const std::string command = std::string(DMWSIM_PROGRAM) + " " + args + " < " + (kWork / "in.txt").string() +
                                " > " + (kWork / "out.txt").string() + " 2>&1";
    const int status = std::system(command.c_str());
    output = ReadAll(kWork / "out.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class Program : public ::testing::Test {
protected:
    void TearDown() override { fs::remove_all(kWork); }
};

TEST_F(Program, HelpPrintsTheUsage) {
    std::string out;
    EXPECT_EQ(RunProgram("--help", "", out), 0);
    EXPECT_NE(out.find("Usage: dmwsim --root DIR --ports N"), std::string::npos);
    EXPECT_NE(out.find("fault K CMD KIND [ARG]"), std::string::npos);
}

TEST_F(Program, MissingOrBadOptionsAreRefused) {
    std::string out;
    EXPECT_EQ(RunProgram("--ports 2", "", out), 2);
    EXPECT_NE(out.find("--root and --ports are required"), std::string::npos);
    // Exit code 2 stands for a refused command line. A port count of 0 and a single bad entry in
    // the rate list are each enough for it.
    EXPECT_EQ(RunProgram("--root " + (kWork / "r").string() + " --ports 0", "", out), 2);
    EXPECT_EQ(RunProgram("--root " + (kWork / "r").string() + " --ports 1 --rates 115200,x", "", out), 2);
}

TEST_F(Program, RunsCommandsAndRemovesItsTreeOnQuit) {
    const fs::path root = kWork / "root";
    std::string out;
    EXPECT_EQ(RunProgram("--root " + root.string() + " --ports 2 --rates 115200,921600", "status\nunplug 1\nquit\n", out), 0);
    EXPECT_NE(out.find("plugged 0 " + (root / "dev/ttyUSB0").string()), std::string::npos);
    EXPECT_NE(out.find("rates 115200,921600"), std::string::npos);
    EXPECT_NE(out.find("unplugged 1"), std::string::npos);
    // Checked before TearDown deletes kWork, so it is the program itself that must have removed
    // the tree.
    EXPECT_FALSE(fs::exists(root));
}

TEST_F(Program, SigtermEndsItCleanly) {
    const fs::path root = kWork / "root";
    fs::create_directories(kWork);
    // The pipe gives the child a standard input that stays open but silent, so that it neither
    // reads a command nor sees the end of its input.
    int input[2];
    ASSERT_EQ(pipe(input), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dup2(input[0], STDIN_FILENO);
        // Without this the child would hold a write end of its own standard input.
        close(input[1]);
        const std::string rootArg = root.string();
        execl(DMWSIM_PROGRAM, DMWSIM_PROGRAM, "--root", rootArg.c_str(), "--ports", "1", static_cast<char*>(nullptr));
        // Reached only if execl failed. _exit skips the exit handlers and stdio buffers copied
        // from the test process, and 127 fails the status check below.
        _exit(127);
    }
    close(input[0]);
    // Waits up to 200 x 10 ms = 2 s for the port to appear. symlink_status looks at the link
    // itself, not at the device it points to.
    for (int i = 0; i < 200 && !fs::exists(fs::symlink_status(root / "dev/ttyUSB0")); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(fs::exists(fs::symlink_status(root / "dev/ttyUSB0")));
    kill(pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Closed only after the wait; closing it earlier would let the end of input, rather than the
    // signal, end the program.
    close(input[1]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(fs::exists(root));
}

} // namespace
