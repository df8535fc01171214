/*
 * Builds the link that the tests drive and keeps a raw pointer to its port, through which they
 * script replies and count writes. Calling Build again replaces both, so a script has to be set
 * after that call.
 */
#pragma once
// A link over a ScriptedPort, opened and reading.
#include <gtest/gtest.h>

#include <memory>

#include "Common/Log.h"
#include "ScriptedPort.h"
#include "engine/protocol/Communicate.h"

namespace testing_protocol {

class LinkFixture : public ::testing::Test {
protected:
    static void SetUpTestSuite() { Log::SetLogFolder(ZENTA_TEST_BINARY_DIR "/log"); }

    void SetUp() override { Build(LinkOwner{0, 1, "ttyTEST0", {}, {}, {}}); }

    void Build(LinkOwner owner) {
        // The old link goes before its successor is made; port must not be used until it is set
        // again below.
        link.reset();
        auto scripted = std::make_unique<ScriptedPort>();
        port = scripted.get();
        link = std::make_unique<Communicate>(std::move(owner), std::move(scripted));
        ASSERT_TRUE(link->Open(115200));
        ASSERT_TRUE(link->StartMonitoring());
    }

    ScriptedPort* port = nullptr;
    std::unique_ptr<Communicate> link;
};

} // namespace testing_protocol
