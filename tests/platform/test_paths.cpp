/*
 * Checks the path lookups against the running test program and against two environment variables.
 * ScopedEnv changes a variable for one block and puts the old state back at the block's end, so a
 * test leaves no setting behind for the next one.
 */
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Sets one environment variable for the test's lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        // Copied before the change below, since setenv and unsetenv may invalidate the pointer
        // that getenv returned.
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

private:
    // Kept as a bare pointer, so the name must outlive the object; string literals do.
    const char* name_;
    // Empty if the variable was unset, which the destructor must tell apart from set to "".
    std::optional<std::string> old_;
};

TEST(PathsTest, ExecutablePathIsThisProgram)
{
    EXPECT_EQ(platform::ExecutablePath().filename(), "platform_paths");
    EXPECT_TRUE(platform::ExecutablePath().is_absolute());
}

TEST(PathsTest, ProgramDirIsTheExecutablesFolderByDefault)
{
    ScopedEnv env("ZENTA_PROGRAM_DIR", nullptr);
    EXPECT_EQ(platform::ProgramDir(), platform::ExecutablePath().parent_path());
}

TEST(PathsTest, ProgramDirComesFromTheEnvironmentWithoutTrailingSeparator)
{
    ScopedEnv env("ZENTA_PROGRAM_DIR", "/opt/zenta/");
    EXPECT_EQ(platform::ProgramDir(), "/opt/zenta");
}

TEST(PathsTest, DeviceRootDefaultsToRootAndFollowsTheEnvironment)
{
    {
        ScopedEnv env("ZENTA_DEVICE_ROOT", nullptr);
        EXPECT_EQ(platform::DeviceRoot(), "/");
    }
    {
        // A variable set to an empty string counts as unset and does not give an empty path.
        ScopedEnv env("ZENTA_DEVICE_ROOT", "");
        EXPECT_EQ(platform::DeviceRoot(), "/");
    }
    ScopedEnv env("ZENTA_DEVICE_ROOT", "/tmp/fake-root");
    EXPECT_EQ(platform::DeviceRoot(), "/tmp/fake-root");
}

} // namespace
