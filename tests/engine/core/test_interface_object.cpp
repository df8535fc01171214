// The interface object in-process: effects that the C interface cannot show
// (settings record, monitor window, dialog hook, forwarding, port entries).
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "CoreFixture.h"
#include "engine/LogicLayer.h"
#include "engine/api/MT.h"

namespace {

struct Sent {
    int key, value;
    unsigned message;
    std::intptr_t data;
    int code;
    bool operator==(const Sent&) const = default;
};
std::vector<Sent> g_sent;
std::vector<std::string> g_texts;

int RecordSend(int key, int value, unsigned message, std::intptr_t data, int code) {
    g_sent.push_back({key, value, message, data, code});
    return 0;
}
int RecordText(int key, const char* text, int length) {
    g_texts.push_back(std::to_string(key) + ":" + std::string(text, static_cast<std::size_t>(length)));
    return 0;
}

class FakeWindow final : public Lib::IMonitorWindow {
public:
    struct Record {
        std::vector<bool> shows;
        std::vector<bool> logViews;
        std::vector<std::string> lines;
        JigModel panel;
    };
    explicit FakeWindow(Record& r) : r_(r) {}
    void Show(bool visible) override { r_.shows.push_back(visible); }
    void SetLogView(bool enabled) override { r_.logViews.push_back(enabled); }
    void AppendLogLine(const std::string& line) override { r_.lines.push_back(line); }
    JigModel* PortPanel() override { return &r_.panel; }

private:
    Record& r_;
};

class ResultApp final : public CApp {
public:
    ResultApp(CSys* sys, std::string text) : CApp(sys), text_(std::move(text)) {}
    std::string GetTestResults() const override { return text_; }

private:
    std::string text_;
};

class InterfaceObject : public ProgramDirTest {
protected:
    void SetUp() override {
        ProgramDirTest::SetUp();
        g_sent.clear();
        g_texts.clear();
        mt_ = std::make_unique<Lib::CMT>();
    }
    void TearDown() override {
        mt_->UnInit();
        mt_.reset();
        ProgramDirTest::TearDown();
    }
    int Set(const char* name, const char* value) { return mt_->SetValue(name, value, false); }
    CSys& Sys() { return *CLogicLayer::Instance()->m_pSys; }
    void AddApp(std::uint16_t port, int role, int state, const std::string& results) {
        CLogicLayer* engine = CLogicLayer::Instance();
        auto entry = std::make_unique<stApp>();
        entry->info.nPort = port;
        entry->pApp = std::make_unique<ResultApp>(engine->m_pSys.get(), results);
        entry->pApp->Init(entry->info);
        entry->pApp->m_nRole = role;
        entry->pApp->m_nState = state;
        // No scan record: the device manager leaves an entry alone that no
        // scan has made.
        std::lock_guard lock(engine->m_csApp);
        engine->m_vecApp.push_back(std::move(entry));
    }
    std::unique_ptr<Lib::CMT> mt_;
};

TEST_F(InterfaceObject, ValueCallBeforeInitMakesAHostedEngine) {
    ASSERT_EQ(Set("VexlorDll", "257"), Lib::kOk);   // low byte 1
    ASSERT_NE(CLogicLayer::Instance(), nullptr);
    EXPECT_TRUE(CLogicLayer::Instance()->m_bHosted);
    EXPECT_EQ(CLogicLayer::Instance()->m_pSys, nullptr);
}

TEST_F(InterfaceObject, HostedInitCopiesStationFlagsIntoTheRecord) {
    WriteCfg("[Log]\nIsTestContinual=Yes\nIsAlarm=yes\nIsEnable=Yes\nWarnLanguage=Traditional Chinese\n");
    Set("VexlorDll", "1");
    ASSERT_EQ(mt_->Init("P|O"), Lib::kOk);
    EXPECT_TRUE(Sys().m_bTestContinual);
    EXPECT_FALSE(Sys().m_bAlarm);   // only "Yes" counts
    EXPECT_TRUE(Sys().m_bQrCodeEnable);
    EXPECT_EQ(Sys().m_nLanguage, 2);
}

TEST_F(InterfaceObject, UnhostedInitLeavesTheRecordFlags) {
    WriteCfg("[Log]\nIsTestContinual=Yes\n");
    ASSERT_EQ(mt_->Init("P|O"), Lib::kOk);
    EXPECT_FALSE(Sys().m_bTestContinual);
}

TEST_F(InterfaceObject, RecordValuesTakeTheirNumbers) {
    ASSERT_EQ(mt_->Init("P|O"), Lib::kOk);
    Set("WarnLanguage", "7");
    EXPECT_EQ(Sys().m_nLanguage, 7);
    Set("MTTestLog", "257");
    EXPECT_TRUE(Sys().m_bMtTestLog);
    Set("MTTestLog", "2");
    EXPECT_FALSE(Sys().m_bMtTestLog);
    Set("TestResultFormat", "3");
    EXPECT_EQ(Sys().m_nResultFormat, 3);
    Set("RecvQrCodeEnable", "x");
    EXPECT_FALSE(Sys().m_bRecvQrCode);
    Set("IsAlarm", "-1");
    EXPECT_TRUE(Sys().m_bAlarm);
    Set("SetMacKeyEnable", "1");
    EXPECT_TRUE(CLogicLayer::Instance()->m_bMacKeyEnable);
}

TEST_F(InterfaceObject, StatusAndResultsOfPortEntries) {
    ASSERT_EQ(mt_->Init("P|O"), Lib::kOk);
    AddApp(2, 1, 5, "A=1|B=2");
    AddApp(3, 0, 4, "ref");
    int status = -1;
    EXPECT_EQ(mt_->GetTestStatus(2, &status), Lib::kOk);
    EXPECT_EQ(status, 5);
    EXPECT_EQ(mt_->GetTestStatus(3, &status), Lib::kNoDevice);   // not a role-1 application

    char buffer[8];
    int length = 1;
    EXPECT_EQ(mt_->GetTestResults(2, buffer, &length), Lib::kOk);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(length, 7);
    length = 4;
    EXPECT_EQ(mt_->GetTestResults(2, buffer, &length), Lib::kOk);
    EXPECT_STREQ(buffer, "A=1");
    EXPECT_EQ(length, 7);

    int keys[4] = {};
    int count = 1;
    EXPECT_EQ(mt_->GetDeviceList(keys, &count), Lib::kOk);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(keys[0], 2);
}

TEST_F(InterfaceObject, ConfigDialogRoadTellsTheHostAfterTheDialog) {
    int runs = 0;
    mt_->SetConfigDialogRunner([&] { ++runs; EXPECT_TRUE(g_sent.empty()); });
    mt_->SetSendMsgCallbackFunction("SendMessageW", &RecordSend);
    ASSERT_EQ(mt_->Init("P|O"), Lib::kOk);
    Set("DetailCfgDialog", "true");
    EXPECT_EQ(runs, 0);
    Set("DetailCfgDialog", "True");
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(g_sent, (std::vector<Sent>{{0, 0, 1026, 0, 18}}));
}

TEST_F(InterfaceObject, MonitorWindowGetsPanelVisibilityAndDebugLines) {
    FakeWindow::Record record;
    mt_->SetMonitorWindowFactory([&] { return std::make_unique<FakeWindow>(record); });
    ASSERT_EQ(mt_->Init("P|O"), Lib::kOk);
    EXPECT_EQ(CLogicLayer::Instance()->m_pJigCtrl, &record.panel);
    ASSERT_EQ(mt_->SetCallbackFunction("SetBriefText", &RecordText), Lib::kOk);
    CLogicLayer::Instance()->Panel().SetBriefText(0, 2, "READY");   // the window's grid reaches the host
    EXPECT_EQ(g_texts, (std::vector<std::string>{"2:READY"}));
    EXPECT_EQ(record.panel.Cell(2).brief, "READY");
    EXPECT_TRUE(record.lines.empty());   // the debug view is off after start
    Set("ShowDebugWindow", "True");
    Set("ShowDebugWindow", "TRUE");
    EXPECT_EQ(record.shows, (std::vector<bool>{false, true}));
    Set("DebugWindowLogEnable", "True");
    Set("DevJigNum", "2");
    ASSERT_FALSE(record.lines.empty());
    EXPECT_EQ(record.lines.back(), "SetValue(DevJigNum,2)");
    EXPECT_EQ(record.logViews.back(), true);
}

TEST_F(InterfaceObject, ForwardCallsTheRegisteredTextCallback) {
    mt_->Forward("SetBriefText", 0x10002, "READY");   // none registered: no-op
    ASSERT_EQ(mt_->SetCallbackFunction("SetBriefText", &RecordText), Lib::kOk);
    mt_->Forward("SetBriefText", 0x10002, "PASS");
    mt_->Forward("SetDetailText", 1, "other");
    EXPECT_EQ(g_texts, (std::vector<std::string>{"65538:PASS"}));
}

TEST_F(InterfaceObject, RubberValuesWaitForTheDeviceListLock) {
    ASSERT_EQ(mt_->Init("P|O"), Lib::kOk);
    CLogicLayer* engine = CLogicLayer::Instance();
    std::atomic<bool> locked{false}, released{false};
    std::thread holder([&] {
        std::lock_guard lock(engine->m_csApp);
        locked = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        released = true;
    });
    while (!locked) std::this_thread::yield();
    EXPECT_EQ(Set("RubberDownEvent", "65536"), Lib::kOk);
    EXPECT_TRUE(released);
    holder.join();
}

} // namespace
