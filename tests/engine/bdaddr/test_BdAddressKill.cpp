// A tester process that is killed at any moment and started again must never
// hand out an address twice: every address it printed (after Alloc returned
// it) must be behind the state that the next start reads back.
#include "BdTestSupport.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

extern char** environ;

namespace {

using bdaddr_test::BdFixture;
using bdaddr_test::ReadText;
using bdaddr_test::WriteText;

constexpr int kRuns = 60;
// Counted from the first address printed, so that the kills land among the
// allocations whatever the start-up of the child costs.
constexpr int kMaxDelayUs = 3000;
constexpr auto kFirstLineTimeout = std::chrono::seconds(5);
constexpr const char* kRangeStart = "00:00:00:00:00:00";
constexpr const char* kRangeEnd = "00:00:00:FF:FF:FF";
constexpr int kFileLines = 40000;

struct ChildRun {
    std::vector<std::string> lines;  // complete lines only
    int status = 0;
};

std::string AddressText(std::uint32_t n) {
    return fmt::format("00:00:00:{:02X}:{:02X}:{:02X}", (n >> 16) & 0xFF, (n >> 8) & 0xFF, n & 0xFF);
}

std::vector<std::string> CompleteLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    for (auto end = text.find('\n'); end != std::string::npos; end = text.find('\n', begin)) {
        lines.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return lines;
}

// Reads what the child writes until the deadline, its end of output or, when
// asked, its first complete line.
void ReadUntil(int fd, std::string& out, std::chrono::steady_clock::time_point deadline,
               bool toFirstLine = false) {
    char buffer[4096];
    while (!toFirstLine || out.find('\n') == std::string::npos) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= std::chrono::steady_clock::duration::zero())
            return;
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(left).count();
        timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        pollfd p{fd, POLLIN, 0};
        if (::ppoll(&p, 1, &timeout, nullptr) <= 0)
            continue;
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0)
            return;
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

void ReadToEnd(int fd, std::string& out) {
    char buffer[4096];
    for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(got));
}

class BdAddressKillTest : public BdFixture, public ::testing::WithParamInterface<int> {
protected:
    int Source() const { return GetParam(); }

    void SetUp() override {
        if (Source() == 0)
            return;
        std::string text;
        for (std::uint32_t n = 0; n < kFileLines; ++n)
            text += AddressText(n) + "\r\n";
        WriteText(AddressFile(), text);
    }

    // Starts the child, kills it after the delay, and collects its lines.
    ChildRun RunAndKill(std::chrono::microseconds delay) {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return {{}, -1};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, ErrFile().c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        const std::string source = std::to_string(Source());
        const std::string rsc = Rsc().string(), addressFile = AddressFile().string();
        std::vector<char*> argv{const_cast<char*>(ZENTA_BDADDR_CHILD), const_cast<char*>(rsc.c_str()),
                                const_cast<char*>(addressFile.c_str()), const_cast<char*>(source.c_str()),
                                const_cast<char*>(kRangeStart), const_cast<char*>(kRangeEnd), nullptr};
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, ZENTA_BDADDR_CHILD, &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        ChildRun run;
        if (spawned != 0) {
            ::close(fds[0]);
            run.status = -1;
            return run;
        }
        std::string output;
        ReadUntil(fds[0], output, std::chrono::steady_clock::now() + kFirstLineTimeout, true);
        ReadUntil(fds[0], output, std::chrono::steady_clock::now() + delay);
        ::kill(pid, SIGKILL);
        ReadToEnd(fds[0], output);
        ::close(fds[0]);
        ::waitpid(pid, &run.status, 0);
        run.lines = CompleteLines(output);
        return run;
    }

    std::filesystem::path ErrFile() const { return folder_.Path() / "child-stderr.txt"; }
};

TEST_P(BdAddressKillTest, RestartAfterKillNeverGivesAnAddressTwice) {
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE(::testing::Message() << "seed " << seed);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayUs(0, kMaxDelayUs);

    std::vector<std::string> given;
    for (int run = 0; run < kRuns; ++run) {
        const ChildRun result = RunAndKill(std::chrono::microseconds(delayUs(random)));
        ASSERT_TRUE(WIFSIGNALED(result.status) && WTERMSIG(result.status) == SIGKILL)
            << "run " << run << " ended by itself: " << ReadText(ErrFile());
        for (const std::string& line : result.lines) {
            // Every text has the same width, so text order is address order.
            ASSERT_TRUE(given.empty() || line > given.back())
                << "run " << run << " gave " << line << " after " << given.back();
            given.push_back(line);
        }
    }
    ASSERT_FALSE(given.empty());

    // The state left behind by the last kill is readable and lies behind
    // everything that was handed out.
    auto allocator = MakeAllocator();
    allocator.SetSource(static_cast<std::uint16_t>(Source()));
    allocator.SetRange(kRangeStart, kRangeEnd);
    ASSERT_TRUE(allocator.Load());
    std::string next;
    ASSERT_TRUE(allocator.Alloc(next)) << next;
    EXPECT_GT(next, given.back());
}

INSTANTIATE_TEST_SUITE_P(Sources, BdAddressKillTest, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "Range" : "File"; });

} // namespace
