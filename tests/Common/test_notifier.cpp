// ShowMessageBox: through the installed notifier, or into the system log
// when the process has none.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Common/Log.h"
#include "Common/Notifier.h"

namespace fs = std::filesystem;

namespace {

// Stands in for a user interface and keeps each message with its time-out in call order, so tests
// can compare both.
class RecordingNotifier : public IUserNotifier {
public:
    void ShowMessage(const std::string& text, int timeoutMs) override { calls.push_back({text, timeoutMs}); }
    std::vector<std::pair<std::string, int>> calls;
};

std::string ReadFolder(const fs::path& folder) {
    std::string all;
    // With the error_code a missing folder yields no entries instead of an exception. A test that
    // logs nothing may have no folder at all, and the result is then an empty string.
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::ifstream in(entry.path(), std::ios::binary);
        all.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return all;
}

// Sends log output to a private folder and undoes the two process-wide settings, notifier and log
// folder, after each test. The folder name has no test name in it, so each test starts by deleting
// what the previous one left.
class Notifier : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zenta_notifier_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        Log::ReleaseLogger();
        Log::SetLogFolder(dir_);
    }
    void TearDown() override {
        // The tests install the address of a local object, which is gone by now. The pointer must
        // be cleared before anything else shows a message.
        SetUserNotifier(nullptr);
        Log::ReleaseLogger();
        Log::SetLogFolder({});
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    fs::path dir_;
};

} // namespace

// With a notifier installed, text and time-out arrive unchanged, a time-out of 0 included, and the
// log gets no copy.
TEST_F(Notifier, InstalledNotifierGetsTextAndTimeOut) {
    RecordingNotifier notifier;
    SetUserNotifier(&notifier);
    EXPECT_EQ(GetUserNotifier(), &notifier);
    ShowMessageBox("Configuration saved", 2000);
    ShowMessageBox("\xE9\x85\x8D\xE7\xBD\xAE", 0);   // UTF-8 passes through unchanged
    ASSERT_EQ(notifier.calls.size(), 2u);
    EXPECT_EQ(notifier.calls[0], std::make_pair(std::string("Configuration saved"), 2000));
    EXPECT_EQ(notifier.calls[1], std::make_pair(std::string("\xE9\x85\x8D\xE7\xBD\xAE"), 0));
    // Closes the log so that a line still held in a buffer would show up in the file and fail the
    // check.
    Log::ReleaseLogger();
    EXPECT_EQ(ReadFolder(dir_).find("Configuration saved"), std::string::npos);
}

TEST_F(Notifier, HeadlessTextGoesToTheSystemLog) {
    SetUserNotifier(nullptr);
    // The braces would be read as a replacement field if the text were used as a format string; it
    // has to reach the file word for word.
    ShowMessageBox("PLC link failed {not a format}", 0);
    Log::ReleaseLogger();
    // An error line, so that the default level (errors only) keeps it.
    EXPECT_NE(ReadFolder(dir_).find("[error] PLC link failed {not a format}"), std::string::npos);
}

// Passing null takes the notifier out of use: the recorder gets nothing and the message takes the
// log path again.
TEST_F(Notifier, UninstallingReturnsToTheLog) {
    RecordingNotifier notifier;
    SetUserNotifier(&notifier);
    SetUserNotifier(nullptr);
    ShowMessageBox("after uninstall", 0);
    EXPECT_TRUE(notifier.calls.empty());
    Log::ReleaseLogger();
    EXPECT_NE(ReadFolder(dir_).find("after uninstall"), std::string::npos);
}
