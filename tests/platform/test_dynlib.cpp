/*
 * Loads a small real plug-in through DynamicLibrary and checks both the working path and the
 * failures. Each failing call returns false or null and leaves its reason in Error(), which the
 * tests read straight afterwards.
 */
#include "platform/DynLib.h"

#include <gtest/gtest.h>

namespace {

using platform::DynamicLibrary;

// The path comes from the build and has to be absolute, since Open refuses relative ones.
constexpr const char* kFixture = ZENTA_DYNLIB_FIXTURE;

TEST(DynamicLibraryTest, OpensByAbsolutePathAndCallsAFunction)
{
    DynamicLibrary lib;
    ASSERT_TRUE(lib.Open(kFixture)) << lib.Error();
    EXPECT_TRUE(lib.IsOpen());
    // The type given here must match the plug-in's function, as nothing can check it at load time.
    auto add = lib.Function<int (*)(int, int)>("fixture_add");
    ASSERT_NE(add, nullptr) << lib.Error();
    EXPECT_EQ(add(2, 3), 5);
    lib.Close();
    EXPECT_FALSE(lib.IsOpen());
}

TEST(DynamicLibraryTest, RefusesARelativePathWithoutLoading)
{
    DynamicLibrary lib;
    EXPECT_FALSE(lib.Open("libplatform_dynlib_fixture.so"));
    EXPECT_FALSE(lib.IsOpen());
    EXPECT_NE(lib.Error().find("not absolute"), std::string::npos) << lib.Error();
    EXPECT_FALSE(lib.Open(""));
}

TEST(DynamicLibraryTest, MissingFileAndSymbolGiveErrorsNamingThem)
{
    DynamicLibrary lib;
    EXPECT_FALSE(lib.Open("/nonexistent/libnothing.so"));
    EXPECT_NE(lib.Error().find("/nonexistent/libnothing.so"), std::string::npos) << lib.Error();

    // The same object is used again to show that a failed Open does not block a later one.
    ASSERT_TRUE(lib.Open(kFixture)) << lib.Error();
    EXPECT_EQ(lib.Symbol("no_such_symbol"), nullptr);
    EXPECT_NE(lib.Error().find("no_such_symbol"), std::string::npos) << lib.Error();
    EXPECT_NE(lib.Symbol("fixture_name"), nullptr);
}

TEST(DynamicLibraryTest, SymbolWithoutAnOpenLibraryFails)
{
    DynamicLibrary lib;
    EXPECT_EQ(lib.Symbol("fixture_add"), nullptr);
    EXPECT_FALSE(lib.Error().empty());
}

} // namespace
