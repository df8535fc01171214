// Start-up without windows: the language from the mirror file, the single
// instance lock, the private folder and the binding of the engine library.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "host/EngineBinding.h"
#include "host/HostStartup.h"
#include "tests/platform/TempFolder.h"

#include <fcntl.h>

using platform_test::TempFolder;

namespace host {
namespace {
namespace fs = std::filesystem;

// Binary mode keeps the content byte for byte, the zero at the end included. The stream closes
// with the statement, so the file is complete on return.
void Write(const fs::path& path, const std::string& content) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << content;
}

// The mirror file as the dialog writes it: five elements side by side and a
// zero byte at the end.
std::string Mirror(const std::string& language) {
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CfgIndex><Port>COM3</Port><Language>" +
                       language + "</Language></CfgIndex>\n<CfgBasic><Chip>1</Chip></CfgBasic>\n"
                       "<CfgOptional/>\n<CfgFlash/>\n<CfgOthers/>\n";
    // Added on its own, because appending a C string stops at its zero.
    text.push_back('\0');
    return text;
}

TEST(UiLanguage, FromTheMirrorFile) {
    TempFolder dir;
    const fs::path file = dir.Path() / kMirrorFile;
    struct Case {
        std::string content;
        bool read;
        int language;   // -1: unchanged
        std::optional<UiLanguage> chosen;
    };
    // Reading and choosing are separate results. "2" is read as a number but chooses no language,
    // while "en" and an empty element read successfully and leave the caller's number alone.
    const std::vector<Case> cases = {
        {Mirror("0"), true, 0, kUiChinese},
        {Mirror("1"), true, 1, kUiEnglish},
        {Mirror("2"), true, 2, std::nullopt},
        {Mirror("en"), true, -1, std::nullopt},
        {Mirror(""), true, -1, std::nullopt},
        {"<CfgIndex><Language>0</Language>", false, -1, std::nullopt},   // malformed
        {"<CfgBasic/>", false, -1, std::nullopt},                         // no CfgIndex
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        Write(file, c.content);
        // Set anew for each row, so an untouched value shows as -1.
        int language = -1;
        EXPECT_EQ(ReadUILanguageSetting(file, language), c.read);
        EXPECT_EQ(language, c.language);
        EXPECT_EQ(ChosenLanguage(file), c.chosen);
    }
    // A missing file counts as a failed read and chooses nothing.
    fs::remove(file);
    int language = -1;
    EXPECT_FALSE(ReadUILanguageSetting(file, language));
    EXPECT_EQ(ChosenLanguage(file), std::nullopt);
}

TEST(InstanceLock, SecondHolderIsRefusedUntilTheFirstReleases) {
    TempFolder dir;
    const fs::path file = dir.Path() / "instance.lock";
    InstanceLock first, second;
    ASSERT_TRUE(first.Acquire(file));
    std::string error;
    // The refusal has to work within one process too. Classic fcntl record locks wouldn't do this,
    // as they belong to the process and not to the holder.
    EXPECT_FALSE(second.Acquire(file, &error));
    EXPECT_FALSE(error.empty());
    // Another process is refused as well, and the lock is not inherited.
    const pid_t child = fork();
    if (child == 0) {
        InstanceLock other;
        // Exits with 0 if the lock was refused. _exit skips the destructors and exit handlers of
        // the copied process, which belong to the parent's run.
        _exit(other.Acquire(file) ? 1 : 0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    first.Release();
    // The same object that was refused before can take the lock now, so a failed attempt leaves it
    // usable.
    EXPECT_TRUE(second.Acquire(file));
}

TEST(InstanceLock, DescriptorIsCloseOnExec) {
    TempFolder dir;
    InstanceLock lock;
    ASSERT_TRUE(lock.Acquire(dir.Path() / "instance.lock"));
    bool found = false;
    // Each entry here is a link from a descriptor number to its open file, which finds the lock's
    // descriptor without asking the class for it.
    for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        if (fs::read_symlink(entry.path(), ec) == dir.Path() / "instance.lock") {
            const int fd = std::stoi(entry.path().filename().string());
            found = true;
            // Programs started by the host would otherwise inherit the descriptor and could keep
            // the lock held after the host has ended.
            EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
        }
    }
    // Without this the test would pass if no descriptor had matched.
    EXPECT_TRUE(found);
}

TEST(PrivateUserFolder, MadePrivateAndLinksRefused) {
    TempFolder dir;
    // The folder is made below this variable's path, so the test stays inside its temporary
    // folder.
    setenv("XDG_RUNTIME_DIR", dir.Path().c_str(), 1);
    const fs::path folder = PrivateUserFolder("ZentaTest");
    ASSERT_EQ(folder, dir.Path() / "ZentaTest");
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // Only the owner has any rights; the mask cuts off the file type bits.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    fs::create_directory(dir.Path() / "elsewhere");
    fs::create_directory_symlink(dir.Path() / "elsewhere", dir.Path() / "Linked");
    std::string error;
    // The link leads to a real folder and is refused all the same, with a reason.
    EXPECT_TRUE(PrivateUserFolder("Linked", &error).empty());
    EXPECT_FALSE(error.empty());
    // An existing folder that others can enter is refused, not quietly narrowed back to 0700.
    chmod(folder.c_str(), 0755);
    EXPECT_TRUE(PrivateUserFolder("ZentaTest").empty());
    unsetenv("XDG_RUNTIME_DIR");
}

// A program folder with the library in `libraryFolder` (relative to it).
fs::path Install(const fs::path& root, const std::string& libraryFolder, const char* library) {
    // Gives back the path of the copy, which the tests compare with the one LoadEngine reports.
    // The bin folder is made in either case because the tests load from there.
    const fs::path target = root / libraryFolder / kLibraryFile;
    fs::create_directories(target.parent_path());
    fs::copy_file(library, target, fs::copy_options::overwrite_existing);
    fs::create_directories(root / "bin");
    return target;
}

TEST(EngineBinding, ParentsDllFolderFirstThenTheOwn) {
    {
        TempFolder dir;
        // Both places hold the library, so the reported path shows which one wins: the DLL folder
        // beside bin, not the one inside it.
        const fs::path expected = Install(dir.Path(), "DLL", ZENTA_FAKE_ENGINE);
        Install(dir.Path(), "bin/DLL", ZENTA_FAKE_ENGINE);
        EngineApi api;
        fs::path from;
        ASSERT_TRUE(LoadEngine(dir.Path() / "bin", api, nullptr, &from));
        EXPECT_EQ(from, expected);
        // A successful load must have bound all eight functions.
        EXPECT_TRUE(api.Init && api.UnInit && api.SetCallbackFunction && api.SetMsgCallbackFunction &&
                    api.SetSendMsgCallbackFunction && api.SetValue && api.GetValue && api.PreTranslate);
    }
    {
        TempFolder dir;
        const fs::path expected = Install(dir.Path(), "bin/DLL", ZENTA_FAKE_ENGINE);
        EngineApi api;
        fs::path from;
        ASSERT_TRUE(LoadEngine(dir.Path() / "bin", api, nullptr, &from));
        EXPECT_EQ(from, expected);
    }
}

TEST(EngineBinding, NoLibraryOrAMissingExportFailsTheLoad) {
    TempFolder dir;
    fs::create_directories(dir.Path() / "bin");
    EngineApi api;
    std::string error;
    EXPECT_FALSE(LoadEngine(dir.Path() / "bin", api, &error));
    // The message names the library file that was looked for.
    EXPECT_NE(error.find(kLibraryFile), std::string::npos) << error;

    // This library can be found but has no KVX_GetValue, and the message must name that export.
    Install(dir.Path(), "DLL", ZENTA_FAKE_ENGINE_PARTIAL);
    error.clear();
    EXPECT_FALSE(LoadEngine(dir.Path() / "bin", api, &error));
    EXPECT_NE(error.find("KVX_GetValue"), std::string::npos) << error;
    // Binding is all or nothing: one absent export leaves even Init null, so callers never get a
    // half-filled table.
    EXPECT_EQ(api.Init, nullptr) << "nothing is bound from a library that lacks an export";
}

} // namespace
} // namespace host
