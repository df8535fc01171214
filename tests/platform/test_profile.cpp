/*
 * Checks reading, editing and replacing INI files through the profile functions, using real files
 * in a temporary folder. The fixture names cfg.ini in that folder but does not create it, so a
 * test decides whether the file exists before the first call. Reads are checked with tables of
 * cases, and most writes by comparing the whole file text, since an edit also turns line ends into
 * CRLF. The later tests let threads and forked processes write one file at the same time, and stop
 * a write just before its rename.
 */
#include "platform/Profile.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace profile = platform::profile;
using platform_test::ReadText;
using platform_test::TempFolder;
using platform_test::WriteText;

class ProfileTest : public ::testing::Test {
protected:
    std::filesystem::path File() const { return folder_.Path() / "cfg.ini"; }
    void Write(const std::string& text) const { WriteText(File(), text); }

    TempFolder folder_;
};

// Mixed line ends, comments, blanks, quotes and a repeated section.
constexpr const char* kSample =
    "; leading comment=1\r\n"
    "[Log]\r\n"
    "  LogDir =  /data/log  \r\n"
    "Quoted=\"  padded  \"\n"
    "Single='x'\n"
    "Lone=\"\n"
    "Mixed=\"a'\n"
    "Empty=\n"
    ";Hidden=1\n"
    "no equals sign here\n"
    "[ Spaced ]\n"
    "Key = value with = sign\n"
    "[log]\n"
    "LogDir=second section\n"
    "Extra=only in the second\n";

struct ReadCase {
    const char* section;
    const char* key;
    const char* expected;
};

class ProfileReadTest : public ProfileTest, public ::testing::WithParamInterface<ReadCase> {};

// The default "<default>" equals no value in the sample, so an absent key cannot be confused with
// one that is present but empty.
TEST_P(ProfileReadTest, FollowsTheWindowsRules)
{
    Write(kSample);
    const ReadCase& c = GetParam();
    EXPECT_EQ(profile::GetString(File(), c.section, c.key, "<default>"), c.expected)
        << c.section << "/" << c.key;
}

// Section and key names match without regard to case or surrounding blanks. A matching pair of
// quotes is removed and protects the blanks inside it, while a lone quote or a mixed pair stays
// part of the value. The first section of a name wins, so Extra, which stands in the second [log],
// is not found. The first equals sign splits a line: "Key = value with = sign" gives "value with =
// sign".
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileReadTest,
    ::testing::Values(ReadCase{"Log", "LogDir", "/data/log"},
                      ReadCase{"LOG", "logdir", "/data/log"},
                      ReadCase{" Log ", " LogDir ", "/data/log"},
                      ReadCase{"Log", "Quoted", "  padded  "},
                      ReadCase{"Log", "Single", "x"},
                      ReadCase{"Log", "Lone", "\""},
                      ReadCase{"Log", "Mixed", "\"a'"},
                      ReadCase{"Log", "Empty", ""},
                      ReadCase{"Log", "Missing", "<default>"},
                      ReadCase{"Log", ";Hidden", "<default>"},
                      ReadCase{"Log", "no equals sign here", "<default>"},
                      ReadCase{"Log", "Extra", "<default>"},
                      ReadCase{"Spaced", "key", "value with = sign"},
                      ReadCase{"Nowhere", "LogDir", "<default>"}));

TEST_F(ProfileTest, MissingFileGivesDefaultsAndNoKeys)
{
    EXPECT_EQ(profile::GetString(File(), "Log", "LogDir", "dflt"), "dflt");
    EXPECT_EQ(profile::GetInt(File(), "Log", "Level", 7), 7);
    EXPECT_TRUE(profile::GetKeys(File(), "Log").empty());
    // Reading must not create the file.
    EXPECT_FALSE(std::filesystem::exists(File()));
}

struct IntCase {
    const char* text;
    int expected;
};

class ProfileIntTest : public ProfileTest, public ::testing::WithParamInterface<IntCase> {};

TEST_P(ProfileIntTest, ReadsLeadingDecimalNumber)
{
    Write(std::string("[S]\nK=") + GetParam().text + "\n");
    EXPECT_EQ(profile::GetInt(File(), "S", "K", -99), GetParam().expected) << GetParam().text;
}

// Quotes and blanks around the number are dropped, and it ends at the first character that is no
// digit, so 42abc gives 42. Text without a digit, a lone minus sign included, gives the default
// -99. Numbers too large for an int are clamped and do not wrap: 99999999999 gives INT_MAX.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileIntTest,
    ::testing::Values(IntCase{"12", 12}, IntCase{"-7", -7}, IntCase{"+3", 3},
                      IntCase{"42abc", 42}, IntCase{" 5 ", 5}, IntCase{"\"8\"", 8},
                      IntCase{"abc", -99}, IntCase{"", -99}, IntCase{"-", -99},
                      IntCase{"99999999999", INT_MAX}, IntCase{"-99999999999", INT_MIN}));

TEST_F(ProfileTest, KeysAreListedInFileOrderFromTheFirstSection)
{
    Write(kSample);
    // The commented-out Hidden and the line without an equals sign are no keys. LogDir appears
    // once and Extra not at all, because the second [log] section is not merged into the first.
    EXPECT_EQ(profile::GetKeys(File(), "log"),
              (std::vector<std::string>{"LogDir", "Quoted", "Single", "Lone", "Mixed", "Empty"}));
}

TEST_F(ProfileTest, WriteKeepsOtherLinesAndPlacesNewKeysAndSections)
{
    Write("; settings\n"
          "[Log]\n"
          "LogDir = old\n"
          "odd line\n"
          "\n"
          "[DeviceNum]\r\n"
          "JigMax=1\r\n");
    // An existing key keeps its place and its spelling: LOGDIR finds the LogDir line, which is
    // rewritten without the blanks around the equals sign.
    ASSERT_TRUE(profile::WriteString(File(), "log", "LOGDIR", "/new"));
    // A new key goes below the last non-blank line of its section, so SaveType lands above the
    // empty line that sets [Log] apart from [DeviceNum].
    ASSERT_TRUE(profile::WriteString(File(), "Log", "SaveType", "2"));
    // A section that is not there yet is added at the end of the file.
    ASSERT_TRUE(profile::WriteString(File(), "RunLogInfo", "LogLevel", "0"));
    // The input mixes LF and CRLF. The output has CRLF throughout, also on lines that no write
    // touched, such as "odd line".
    EXPECT_EQ(ReadText(File()),
              "; settings\r\n"
              "[Log]\r\n"
              "LogDir=/new\r\n"
              "odd line\r\n"
              "SaveType=2\r\n"
              "\r\n"
              "[DeviceNum]\r\n"
              "JigMax=1\r\n"
              "[RunLogInfo]\r\n"
              "LogLevel=0\r\n");
    EXPECT_EQ(profile::GetString(File(), "Log", "LogDir", ""), "/new");
}

TEST_F(ProfileTest, WriteStringsChangesSeveralKeysInOneReplace)
{
    // The file does not exist yet, so the write has to create it along with the section. The pairs
    // keep the order in which they were passed.
    ASSERT_TRUE(profile::WriteStrings(File(), "User", {{"Total", "10"}, {"Pass", "9"}}));
    EXPECT_EQ(ReadText(File()), "[User]\r\nTotal=10\r\nPass=9\r\n");
}

TEST_F(ProfileTest, DeleteKeyRemovesOnlyThatLine)
{
    Write("[A]\nx=1\ny=2\n[B]\nx=3\n");
    EXPECT_TRUE(profile::DeleteKey(File(), "a", "X"));
    // Deleting a key that is absent counts as success. The x in [B] must survive the delete in
    // [A], since keys are bound to their section.
    EXPECT_TRUE(profile::DeleteKey(File(), "A", "absent"));
    EXPECT_EQ(ReadText(File()), "[A]\r\ny=2\r\n[B]\r\nx=3\r\n");
}

TEST_F(ProfileTest, ByteOrderMarkIsReadPastAndKept)
{
    // EF BB BF is the UTF-8 byte order mark. Taken as part of the first line it would hide the [S]
    // header, so the read would give the default and the write would add a second [S]. It must be
    // back at the start after the rewrite.
    Write("\xEF\xBB\xBF[S]\nK=v\n");
    EXPECT_EQ(profile::GetString(File(), "S", "K", ""), "v");
    ASSERT_TRUE(profile::WriteString(File(), "S", "K", "w"));
    EXPECT_EQ(ReadText(File()), "\xEF\xBB\xBF[S]\r\nK=w\r\n");
}

struct UnsafeCase {
    const char* section;
    const char* key;
    const char* value;
};

class ProfileUnsafeWriteTest : public ProfileTest,
                               public ::testing::WithParamInterface<UnsafeCase> {};

TEST_P(ProfileUnsafeWriteTest, IsRefusedAndLeavesTheFileAlone)
{
    Write("[S]\nK=v\n");
    const UnsafeCase& c = GetParam();
    EXPECT_FALSE(profile::WriteString(File(), c.section, c.key, c.value));
    // The text has LF line ends on purpose: a rewrite would turn them into CRLF, so even one that
    // changed no value would show here.
    EXPECT_EQ(ReadText(File()), "[S]\nK=v\n");
}

// Names and values that would not read back as the one key that was asked for. A line break starts
// a new line, so the value "1\nX=2" would add a key X. Key "K=2" with value 1 would give the line
// "K=2=1", which reads as K with the value "2=1". A leading semicolon makes the line a comment,
// and a bracket can pass for a section header or end one too early. Empty names are refused as
// well.
INSTANTIATE_TEST_SUITE_P(Cases, ProfileUnsafeWriteTest,
                         ::testing::Values(UnsafeCase{"S", "K", "1\r\n[Other]"},
                                           UnsafeCase{"S", "K", "1\nX=2"},
                                           UnsafeCase{"S", "K=2", "1"},
                                           UnsafeCase{"S", "", "1"},
                                           UnsafeCase{"S", ";K", "1"},
                                           UnsafeCase{"S", "[K]", "1"},
                                           UnsafeCase{"", "K", "1"},
                                           UnsafeCase{"S]x", "K", "1"},
                                           UnsafeCase{"S\n[T", "K", "1"}));

TEST_F(ProfileTest, WriteFailsWhenTheFileCannotBeReadOrTheFolderIsMissing)
{
    std::filesystem::create_directory(File());  // a folder where the file should be
    // A path that exists but cannot be read must not be taken for an empty file, or the write
    // would go on to replace what is there.
    EXPECT_FALSE(profile::WriteString(File(), "S", "K", "v"));
    EXPECT_TRUE(std::filesystem::is_directory(File()));
    // Missing parent folders are not created by a write.
    EXPECT_FALSE(profile::WriteString(folder_.Path() / "missing" / "x.ini", "S", "K", "v"));
}

TEST_F(ProfileTest, WriteThroughALinkUpdatesTheTargetAndKeepsTheLink)
{
    Write("[S]\nK=old\n");
    const auto link = folder_.Path() / "link.ini";
    std::filesystem::create_symlink(File(), link);
    // The file is replaced by a rename. A rename onto the link's own name would put a regular file
    // in place of the link and leave the target with the old value, so the link has to be resolved
    // first.
    ASSERT_TRUE(profile::WriteString(link, "S", "K", "new"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(profile::GetString(File(), "S", "K", ""), "new");
}

TEST_F(ProfileTest, SpellingsOfOneFileShareOneLock)
{
    const auto other = folder_.Path() / "." / "sub" / ".." / "cfg.ini";
    std::filesystem::create_directory(folder_.Path() / "sub");
    // The addresses are compared because two writers exclude each other only if they take the same
    // lock object. The file itself is not written in this test, so the lock must not depend on its
    // existence.
    EXPECT_EQ(&profile::FileLock(File()), &profile::FileLock(other));
    EXPECT_NE(&profile::FileLock(File()), &profile::FileLock(folder_.Path() / "rsc.ini"));
}

// A write replaces the whole file, so two writers that start from the same old text would lose the
// key of whichever renames first. The lock has to cover the read as well as the rename.
TEST_F(ProfileTest, ConcurrentWritersLoseNoKey)
{
    constexpr int kThreads = 8;
    constexpr int kKeysEach = 15;
    std::filesystem::create_directory(folder_.Path() / "sub");
    // Half the writers name the file another way; they must still serialise.
    const auto otherSpelling = folder_.Path() / "sub" / ".." / "cfg.ini";
    std::vector<std::jthread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&, t] {
            // One arm is a named path and the other a temporary, so the expression yields a
            // temporary, whose life this reference extends to the end of the lambda.
            const auto& file = t % 2 ? otherSpelling : File();
            for (int k = 0; k < kKeysEach; ++k)
                EXPECT_TRUE(profile::WriteString(file, "S", "T" + std::to_string(t) + "K" + std::to_string(k),
                                                 std::to_string(k)));
        });
    // Destroying a jthread joins it, so the writes are done before the file is read below.
    writers.clear();
    // 8 threads with 15 keys make 120. The count shows lost or doubled keys, and the loop below
    // shows values that ended up under the wrong key.
    EXPECT_EQ(profile::GetKeys(File(), "S").size(), static_cast<std::size_t>(kThreads * kKeysEach));
    for (int t = 0; t < kThreads; ++t)
        for (int k = 0; k < kKeysEach; ++k)
            EXPECT_EQ(profile::GetInt(File(), "S", "T" + std::to_string(t) + "K" + std::to_string(k), -1), k);
}

// Each process (like the host program and the engine library, which link
// their own copies of the profile layer) has its own in-process locks.
TEST_F(ProfileTest, WritersInSeveralProcessesLoseNoKey)
{
    constexpr int kProcesses = 4;
    constexpr int kKeysEach = 10;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The exit code carries the result, since a test failure recorded in the child would
            // not reach the parent. The write stands to the left of "&& ok", so it still runs
            // after an earlier one failed.
            bool ok = true;
            for (int k = 0; k < kKeysEach; ++k)
                ok = profile::WriteString(File(), "S", "P" + std::to_string(p) + "K" + std::to_string(k), "1") && ok;
            // _exit ends the child without running the fixture's destructor or returning to the
            // test runner, both of which belong to the parent.
            _exit(ok ? 0 : 1);
        }
        children.push_back(child);
    }
    // The children are waited for before the keys are counted; counting earlier could miss writes
    // still under way.
    for (pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(profile::GetKeys(File(), "S").size(), static_cast<std::size_t>(kProcesses * kKeysEach));
}

TEST_F(ProfileTest, CrashBeforeRenameLeavesTheOldFileWhole)
{
    const std::string original = "[BdAddress]\r\nFinalAddr=001122334455\r\nFinalOffset=7\r\n";
    Write(original);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The hook is set after the fork and so exists in the child's memory alone; the parent's
        // own write further down runs normally. Leaving inside the hook ends the process at the
        // last moment at which the old file is still in place.
        profile::testing::SetBeforeRenameHook([] { _exit(0); });
        profile::WriteString(File(), "BdAddress", "FinalOffset", "8");
        _exit(1);  // the hook did not run
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    // Code 0 proves that the write got as far as the hook. Without this check, a write that failed
    // early would also leave the old text and pass for a survived crash.
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadText(File()), original);
    EXPECT_EQ(profile::GetInt(File(), "BdAddress", "FinalOffset", -1), 7);
    // Whatever the dead process left behind must not block the next write.
    ASSERT_TRUE(profile::WriteString(File(), "BdAddress", "FinalOffset", "8"));
    EXPECT_EQ(profile::GetInt(File(), "BdAddress", "FinalOffset", -1), 8);
}

TEST_F(ProfileTest, ReplacedFileKeepsItsPermissions)
{
    Write("[S]\nK=v\n");
    // A file put in place by a rename brings its own mode, so the old one has to be carried over.
    // Mode 0600 is narrower than the 0644 that ordinary creation gives under umask 022, and a
    // replacement with that wider mode would fail here.
    std::filesystem::permissions(File(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(profile::WriteString(File(), "S", "K", "w"));
    EXPECT_EQ(std::filesystem::status(File()).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

} // namespace
