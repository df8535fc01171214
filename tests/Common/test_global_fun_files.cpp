// File, folder, JSON and thread helpers.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include <gtest/gtest.h>
#include <json/json.h>

#include "Common/GlobalFun.h"
#include "Common/JsonUtil.h"
#include "platform/Worker.h"

namespace fs = std::filesystem;

namespace {

// Gives each test its own folder under the system's temp directory, passes paths in it to the file
// helpers and checks the result on disk through Put and Get. The name holds the process id and the
// test name, so test processes running side by side don't share files.
class FileHelpers : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() /
               ("zenta_files_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an earlier process with the same id would upset tests that expect a path to
        // be absent.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code overload keeps a failed cleanup from throwing out of TearDown.
        fs::remove_all(dir_, ec);
    }
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before the caller goes on.
    static void Put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }
    static std::string Get(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        // A file that can't be opened reads as an empty string, so a comparison with expected text
        // also covers a missing file.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    fs::path dir_;
};

// The last argument picks the place: false adds at the end ("abc" becomes "abcde"), true
// overwrites from the offset set by lseek, so "XY" at 0 gives "XYcde". Zero bytes succeed even
// with a null pointer; a bad descriptor gives false.
TEST_F(FileHelpers, WriteAllAppendsUnlessToldNotTo) {
    const fs::path file = dir_ / "table.csv";
    Put(file, "abc");
    int fd = OpenFileLongPath(file);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(WriteAll(fd, "de", 2, false));
    EXPECT_EQ(Get(file), "abcde");
    ASSERT_EQ(::lseek(fd, 0, SEEK_SET), 0);
    EXPECT_TRUE(WriteAll(fd, "XY", 2, true));
    EXPECT_EQ(Get(file), "XYcde");
    EXPECT_TRUE(WriteAll(fd, nullptr, 0, false));
    ::close(fd);
    EXPECT_FALSE(WriteAll(-1, "a", 1, false));
}

TEST_F(FileHelpers, OpenCreatesMissingFileButNotMissingFolder) {
    const fs::path file = dir_ / "new.txt";
    int fd = OpenFileLongPath(file);
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(OpenFileLongPath(dir_ / "missing" / "new.txt"), -1);
}

// True is for the regular file alone; a missing path, a folder, a FIFO and an empty path all give
// false. Opening a FIFO for writing normally waits for a reader, so a check that blocks would hang
// here instead of failing.
TEST_F(FileHelpers, FileExistsOnlyForWritableFiles) {
    const fs::path file = dir_ / "present.txt";
    Put(file, "x");
    ASSERT_EQ(::mkfifo((dir_ / "fifo").c_str(), 0600), 0);
    EXPECT_TRUE(FileExistsLongPath(file));
    EXPECT_FALSE(FileExistsLongPath(dir_ / "absent.txt"));
    EXPECT_FALSE(FileExistsLongPath(dir_));
    EXPECT_FALSE(FileExistsLongPath(dir_ / "fifo"));   // and does not block
    EXPECT_FALSE(FileExistsLongPath(""));
}

TEST_F(FileHelpers, CreateDirectoryTreeTakesBackslashes) {
    // A backslash is an ordinary name character on POSIX. Without conversion one folder with
    // backslashes in its name would appear, and a/b/c would be missing.
    const std::string text = dir_.string() + "\\a\\b\\c";
    CreateDirectoryTree(text);
    EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b" / "c"));
    CreateDirectoryTree(text);   // existing levels are passed over
    EXPECT_TRUE(fs::is_directory(dir_ / "a" / "b" / "c"));
    CreateDirectoryTree("");
}

TEST_F(FileHelpers, DeleteDirectoryTreeRemovesTreeButNotLinkTargets) {
    const fs::path tree = dir_ / "tree";
    fs::create_directories(tree / "sub" / "deeper");
    Put(tree / "a.txt", "a");
    Put(tree / "sub" / "deeper" / "b.txt", "b");
    fs::create_directories(dir_ / "outside");
    Put(dir_ / "outside" / "keep.txt", "keep");
    // The link leads out of the tree. A deletion that followed it would take keep.txt along; only
    // the link itself may go.
    fs::create_directory_symlink(dir_ / "outside", tree / "sub" / "link");

    EXPECT_TRUE(DeleteDirectoryTree(tree));
    EXPECT_FALSE(fs::exists(tree));
    EXPECT_EQ(Get(dir_ / "outside" / "keep.txt"), "keep");
}

TEST_F(FileHelpers, DeleteDirectoryTreeRefusesWhatIsNoFolder) {
    Put(dir_ / "file.txt", "x");
    EXPECT_FALSE(DeleteDirectoryTree(dir_ / "file.txt"));
    EXPECT_TRUE(fs::exists(dir_ / "file.txt"));
    EXPECT_FALSE(DeleteDirectoryTree(dir_ / "absent"));
    // The link points at the folder that holds it, so following it would wipe file.txt. Its
    // survival shows that a link to a folder is refused at the top level too.
    fs::create_directory_symlink(dir_, dir_ / "self");
    EXPECT_FALSE(DeleteDirectoryTree(dir_ / "self"));
    EXPECT_TRUE(fs::exists(dir_ / "file.txt"));
}

TEST_F(FileHelpers, DiskFreeOfExistingFolderIsReported) {
    EXPECT_GT(GetDiskFreeMB(dir_), 0u);
}

// False means the thread has ended. Nothing else here asks it to stop, so WaitThreadOrTerminate
// has to make the request itself; 5000 ms is an upper bound, not a fixed wait.
TEST(WaitThread, EndedThreadGivesFalse) {
    platform::StoppableThread thread;
    ASSERT_TRUE(thread.Start([](std::stop_token stop) {
        while (!stop.stop_requested())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }));
    EXPECT_FALSE(WaitThreadOrTerminate(thread, 5000));
    EXPECT_FALSE(thread.Running());
}

TEST(WaitThread, ThreadThatDoesNotStopIsLeftRunningNotKilled) {
    // Both flags are declared before the thread, so they are destroyed after it and its references
    // stay valid.
    std::atomic<bool> release{false};
    std::atomic<bool> finished{false};
    platform::StoppableThread thread;
    ASSERT_TRUE(thread.Start([&](std::stop_token) {
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        finished = true;
    }));
    // The body ignores its stop token, so the 20 ms run out and true reports a thread still
    // running. It stays usable: once released it can be joined, and finished proves it wasn't cut
    // off.
    EXPECT_TRUE(WaitThreadOrTerminate(thread, 20));
    EXPECT_TRUE(thread.Running());
    release = true;
    EXPECT_TRUE(thread.Join());
    EXPECT_TRUE(finished);   // it ran to its end
}

TEST(JsonMembers, ReadOnlyMembersOfTheRightKind) {
    Json::Value item;
    // The number 5000000000 is above the int maximum of 2147483647, and 1.5 and true are values a
    // loose conversion could turn into 1. GetJsonInt must refuse all three.
    std::istringstream("{\"id\":\"0x12\",\"length\":6,\"big\":5000000000,\"real\":1.5,\"flag\":true}") >> item;
    std::string text = "unchanged";
    int number = -7;
    EXPECT_TRUE(GetJsonString(item, "id", text));
    EXPECT_EQ(text, "0x12");
    EXPECT_TRUE(GetJsonInt(item, "length", number));
    EXPECT_EQ(number, 6);

    // Fresh marker values show that a refused read leaves the caller's variable as it was, so
    // callers can preset defaults.
    text = "unchanged";
    number = -7;
    EXPECT_FALSE(GetJsonString(item, "length", text));
    EXPECT_FALSE(GetJsonString(item, "missing", text));
    EXPECT_FALSE(GetJsonInt(item, "id", number));
    EXPECT_FALSE(GetJsonInt(item, "big", number));
    EXPECT_FALSE(GetJsonInt(item, "real", number));
    EXPECT_FALSE(GetJsonInt(item, "flag", number));
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(number, -7);
}

// JsonCpp doesn't accept a lookup by name on an array or a string value, so the helpers must check
// for an object first and answer false.
TEST(JsonMembers, NonObjectsHaveNoMembers) {
    Json::Value array(Json::arrayValue);
    array.append(1);
    std::string text;
    int number = 0;
    EXPECT_FALSE(GetJsonString(array, "0", text));
    EXPECT_FALSE(GetJsonInt(Json::Value(), "id", number));
    EXPECT_FALSE(GetJsonInt(Json::Value("text"), "id", number));
}

} // namespace
