#pragma once
// Test support: an engine port entry whose board link talks to a simulated
// board in the same process, opened and monitoring.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/PortEntry.h"
#include "engine/protocol/Communicate.h"
#include "tools/dmwsim/InProcessPort.h"

namespace test_support {

template <class Link = Communicate>
std::unique_ptr<stApp> MakeInProcessEntry(std::unique_ptr<IPortIo> port, const std::string& name) {
    auto made = std::make_unique<stApp>();
    made->info.strComName = name;
    made->pApp = std::make_unique<CApp>(nullptr);
    made->pApp->m_strComName = name;
    LinkOwner owner;
    owner.portName = name;
    made->pApp->AttachLink(std::make_unique<Link>(std::move(owner), std::move(port)));
    EXPECT_TRUE(made->pApp->m_pCom->Open(115200));
    EXPECT_TRUE(made->pApp->m_pCom->StartMonitoring());
    return made;
}

} // namespace test_support
