// Time-stamped trace line, internal-domain test and library globals.
#include <thread>

#include <gtest/gtest.h>

#include "Common/LibGlobals.h"
#include "Common/Utility.h"

namespace {

TEST(TraceTime, LinePadsEachPartToTwoDigits) {
    EXPECT_EQ(FormatTraceTime("delApp", 5, 7, 3), "delApp:05,07,03\n");
    EXPECT_EQ(FormatTraceTime("x", 59, 0, 123), "x:59,00,123\n");
    TraceTime("smoke");   // reaches only the debug channel
}

TEST(InternalDomain, SubstringOfLowerCasedDomain) {
    struct Case { const char* domain; const char* internal; bool ok; } cases[] = {
        {"corp.example", "corp.example", true},
        {"eu.corp.example", "corp.example", true},
        {"EU.Corp.EXAMPLE", "corp.example", true},
        {"eu.corp.example", "CORP.Example", true},
        {"", "corp.example", false},
        {"corp.example", "", false},
        {"", "", false},
        {"other.example", "corp.example", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsInternalDomainName(c.domain, c.internal), c.ok) << c.domain << " / " << c.internal;
}

TEST(InternalDomain, SettingCanBeChangedAndEmptyGivesFalse) {
    const std::string saved = InternalDomain();
    SetInternalDomain("");
    EXPECT_FALSE(IsInternalDomain());
    SetInternalDomain("corp.example");
    EXPECT_EQ(InternalDomain(), "corp.example");
    SetInternalDomain(saved);
}

TEST(LibGlobals, ConcurrentUpdatesOfDifferentSettingsAreAllKept) {
    auto& globals = LibGlobals::Instance();
    globals.Reset();
    constexpr int kRounds = 2000;
    {
        std::jthread counter([&] {
            for (int i = 0; i < kRounds; ++i)
                globals.UpdateSettings([](StationSettings& s) { ++s.SaveType; });
        });
        std::jthread appender([&] {
            for (int i = 0; i < kRounds; ++i)
                globals.UpdateSettings([](StationSettings& s) { s.LogDir += 'x'; });
        });
        std::jthread reader([&] {
            for (int i = 0; i < kRounds; ++i) {
                auto s = globals.Settings();
                ASSERT_EQ(s.LogDir.find_first_not_of('x'), std::string::npos);
            }
        });
    }
    auto s = globals.Settings();
    EXPECT_EQ(s.SaveType, kRounds);
    EXPECT_EQ(s.LogDir.size(), static_cast<std::size_t>(kRounds));
    globals.Reset();
    EXPECT_TRUE(globals.Settings().LogDir.empty());
}

TEST(LibGlobals, TestItemTableAndDumpName) {
    auto& globals = LibGlobals::Instance();
    globals.Reset();
    EXPECT_EQ(globals.TestItem("TestRecord"), std::nullopt);
    globals.SetTestItem("TestRecord", 603);
    EXPECT_EQ(globals.TestItem("TestRecord"), 603);
    globals.SetCrashDumpFileName("dumpfile.dmp");
    EXPECT_EQ(globals.CrashDumpFileName(), "dumpfile.dmp");
    globals.Reset();
    EXPECT_EQ(globals.CrashDumpFileName(), "");
}

} // namespace
