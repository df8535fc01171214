// The host values that reach the per-device tables and the device list,
// set and read through the interface object as the host does.
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../core/CoreFixture.h"
#include "engine/LogicLayer.h"
#include "engine/api/MT.h"

namespace {

std::vector<std::string> g_details;

int RecordDetails(int key, const char* text, int) {
    g_details.push_back(std::to_string(key) + ":" + text);
    return 0;
}

// A monitor window that keeps the debug view's lines.
class LinesWindow final : public Lib::IMonitorWindow {
public:
    explicit LinesWindow(std::vector<std::string>& lines) : lines_(lines) {}
    void Show(bool) override {}
    void SetLogView(bool) override {}
    void AppendLogLine(const std::string& line) override { lines_.push_back(line); }
    JigModel* PortPanel() override { return &panel_; }

private:
    std::vector<std::string>& lines_;
    JigModel panel_;
};

class HostValues : public ProgramDirTest {
protected:
    void SetUp() override {
        ProgramDirTest::SetUp();
        g_details.clear();
        mt_ = std::make_unique<Lib::CMT>();
        mt_->SetMonitorWindowFactory([this] { return std::make_unique<LinesWindow>(debugLines_); });
        ASSERT_EQ(mt_->Init("P|O"), Lib::kOk);
        engine_ = CLogicLayer::Instance();
    }
    void TearDown() override {
        mt_->UnInit();
        mt_.reset();
        ProgramDirTest::TearDown();
    }
    void Set(const char* name, const std::string& value) {
        ASSERT_EQ(mt_->SetValue(name, value.c_str(), false), Lib::kOk);
    }
    std::string Get(const char* name) {
        char buffer[1024] = {};
        int length = sizeof buffer;
        EXPECT_EQ(mt_->GetValue(name, buffer, &length), Lib::kOk);
        return buffer;
    }
    std::string SystemLogAfterShutDown() {
        mt_->UnInit();   // the engine goes, and its log file is closed
        std::string all;
        for (const auto& e : std::filesystem::directory_iterator(dir_ / "Log")) {
            std::ifstream in(e.path());
            all += std::string(std::istreambuf_iterator<char>(in), {});
        }
        return all;
    }
    std::vector<std::string> debugLines_;
    std::unique_ptr<Lib::CMT> mt_;
    CLogicLayer* engine_ = nullptr;
};

TEST_F(HostValues, QrCodesReachTheTableOnlyWhileReceivingIsOn) {
    const std::string text = "101ABCDEFGHIJKLMNOPQ|118QPONMLKJIHGFEDCBA";
    Set("SetQRCode", text);
    EXPECT_EQ(engine_->GetDutQRCode(0, 0), "");
    EXPECT_EQ(Get("SetQRCode"), text);   // the value itself reads back

    Set("RecvQrCodeEnable", "1");
    Set("SetQRCode", text);
    EXPECT_EQ(engine_->GetDutQRCode(0, 0), "ABCDEFGHIJKLMNOPQ");
    EXPECT_EQ(engine_->GetDutQRCode(0, 17), "QPONMLKJIHGFEDCBA");
}

TEST_F(HostValues, MacAndKeyTextsAreCheckedBeforeUse) {
    Set("SetMac", "A01AABBCCDDEEFF,A18001122334455");
    Set("SetKey", "K0200112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(engine_->GetDutMac(0), "AA:BB:CC:DD:EE:FF");
    EXPECT_EQ(engine_->GetDutMac(17), "00:11:22:33:44:55");
    EXPECT_EQ(engine_->GetDutKey(1), "00-11-22-33-44-55-66-77-88-99-AA-BB-CC-DD-EE-FF");

    Set("SetMac", "A01AABBCCDDEEF:");
    Set("SetKey", "K02 0112233445566778899AABBCCDDEEFF");
    EXPECT_EQ(engine_->GetDutMac(0), "");
    EXPECT_EQ(engine_->GetDutKey(1), "");
}

TEST_F(HostValues, KeysNeverAppearInTheDebugViewOrTheSystemLog) {
    const std::string key = "0123456789ABCDEF0123456789ABCDEF";
    Set("DebugWindowLogEnable", "True");
    Set("SetKey", "K01" + key + ",K02" + key.substr(0, 31) + "X");
    EXPECT_EQ(engine_->GetDutKey(1), "");
    ASSERT_FALSE(debugLines_.empty());
    EXPECT_EQ(debugLines_.back(), "SetValue(SetKey,(not shown))");
    for (const auto& line : debugLines_) EXPECT_EQ(line.find(key.substr(0, 31)), std::string::npos) << line;

    const std::string log = SystemLogAfterShutDown();
    EXPECT_NE(log.find("key part for DUT 2 refused"), std::string::npos);
    EXPECT_EQ(log.find(key.substr(0, 31)), std::string::npos);
}

TEST_F(HostValues, InformationTablesAndDeviceListReadBack) {
    engine_->m_hostData.PublishMacInfo(0, 0, {1, 2, 3, 4, 5, 6});
    Set("GetMac", "");
    const std::string mac = Get("GetMac");
    EXPECT_EQ(mac.substr(0, 19), "010001010203040506,");
    EXPECT_EQ(mac.size(), 18u * 19u);
    Set("GetKey", "");
    EXPECT_EQ(Get("GetKey").size(), 18u * 39u);

    Set("GetComName", "x");
    EXPECT_EQ(Get("GetComName"), "");
    Set("UpdateComStatus", "ttyNONE");
    EXPECT_EQ(Get("UpdateComStatus"), "");

    ASSERT_EQ(mt_->SetCallbackFunction("BoardTestDetails", RecordDetails), Lib::kOk);
    Set("StartBoardTest", "ttyNONE");
    EXPECT_EQ(Get("StartBoardTest"), "PASS");
    EXPECT_EQ(g_details, std::vector<std::string>{"0:Test Finish"});
}

} // namespace
