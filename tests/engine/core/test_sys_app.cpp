// The settings record and the per-port application.
#include "engine/App.h"
#include "engine/Sys.h"

#include <gtest/gtest.h>

TEST(SettingsRecord, DefaultsAfterConstruction) {
    CSys sys;
    EXPECT_EQ(sys.m_strVersion, "1.3.0.0.0");
    EXPECT_EQ(sys.m_strStation, "IQC");
    EXPECT_EQ(sys.m_strChipModel, "TQ7035");
    EXPECT_EQ(sys.m_strCode, "C0");
    EXPECT_EQ(sys.m_nBaudRate, 115200u);
    EXPECT_EQ(sys.m_nNumber, 12);
    EXPECT_FALSE(sys.m_bQrCodeEnable);
    EXPECT_FALSE(sys.m_bRecvQrCode);
    EXPECT_FALSE(sys.m_bMtTestLog);
    ASSERT_EQ(sys.m_strOrderName.size(), std::string("ORDER_20260101120000").size());
    EXPECT_EQ(sys.m_strOrderName.rfind("ORDER_", 0), 0u);
    EXPECT_EQ(sys.m_strCreateTime.size(), std::string("2026-01-01 12:00:00").size());
    EXPECT_EQ(sys.m_readTable.size(), 1024u);
    EXPECT_EQ(sys.m_readTable.back(), "R");
    EXPECT_EQ(sys.m_secondTable.size(), 1024u);
    EXPECT_EQ(sys.m_writeTable.size(), 256u);
    EXPECT_EQ(sys.m_writeTable.front(), "W");
    for (const auto& slot : sys.m_slots) EXPECT_EQ(slot.access, "R");
}

TEST(SettingsRecord, FindSlotMatchesNamesExactly) {
    CSys sys;
    EXPECT_EQ(sys.FindSlot("Mac"), nullptr);
    EXPECT_EQ(sys.FindSlot(""), &sys.m_slots[0]);   // the first empty-named slot
    sys.m_slots[2].name = "Mac";
    EXPECT_EQ(sys.FindSlot("Mac"), &sys.m_slots[2]);
    EXPECT_EQ(sys.FindSlot("mac"), nullptr);
}

TEST(SettingsRecord, ResetSlotsEmptiesEverySlot) {
    CSys sys;
    sys.m_slots[1].name = "Key";
    sys.m_slots[1].buffer = std::make_unique<std::uint8_t[]>(8);
    sys.m_slots[1].size = 8;
    sys.m_nSlotCount = 2;
    sys.ResetSlots();
    EXPECT_EQ(sys.m_nSlotCount, 0);
    for (const auto& slot : sys.m_slots) {
        EXPECT_TRUE(slot.name.empty());
        EXPECT_TRUE(slot.access.empty());
        EXPECT_EQ(slot.buffer, nullptr);
        EXPECT_EQ(slot.size, 0u);
    }
}

TEST(PortApplication, InitWithoutSettingsRecordFailsAndKeepsRole) {
    CApp app(nullptr);
    stPortInfo info;
    info.strComName = "ttyUSB3";
    EXPECT_FALSE(app.Init(info));
    EXPECT_EQ(app.m_nRole, 0);
    EXPECT_TRUE(app.m_strComName.empty());
}

TEST(PortApplication, InitTakesThePortIdentity) {
    CSys sys;
    CApp app(&sys);
    app.m_nState = 7;
    stPortInfo info;
    info.strComName = "ttyUSB3";
    info.nJig = 1;
    info.nPort = 5;
    ASSERT_TRUE(app.Init(info));
    EXPECT_EQ(app.m_nRole, 1);
    EXPECT_EQ(app.m_nState, 0);
    EXPECT_EQ(app.m_strComName, "ttyUSB3");
    EXPECT_EQ(app.Key(), 0x00010005u);
}

TEST(PortApplication, OnlyEventNineIsManualReset) {
    CApp app(nullptr);
    for (int i = 0; i < kAppEventCount; ++i) {
        platform::Event& e = app.GetEvent(i);
        EXPECT_FALSE(e.IsSet()) << i;
        e.Set();
        EXPECT_TRUE(e.Wait(0)) << i;
        EXPECT_EQ(e.IsSet(), i == kEventRemovedManual) << i;
    }
}

namespace {

class RecordingLink final : public Communicate {
public:
    explicit RecordingLink(std::vector<std::string>& calls) : Communicate(LinkOwner{}, nullptr), calls_(calls) {}
    ~RecordingLink() override { calls_.push_back("deleted"); }
    void SetPortEnable(bool enable) override { calls_.push_back(enable ? "enable" : "disable"); }
    bool Close() override {
        calls_.push_back("close");
        return true;
    }

private:
    std::vector<std::string>& calls_;
};

} // namespace

TEST(PortApplication, DeletionDisablesAndClosesItsLinkFirst) {
    std::vector<std::string> calls;
    {
        CApp app(nullptr);
        app.AttachLink(std::make_unique<RecordingLink>(calls));
    }
    EXPECT_EQ(calls, (std::vector<std::string>{"disable", "close", "deleted"}));
}
