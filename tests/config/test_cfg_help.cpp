// The Others page: HX encryption against simulated boards, the
// boot-address tool, documents and the domain lock.
#include "InProcessBoards.h"
#include "PageFixture.h"

#include <future>

#include <fmt/format.h>

#include "Common/GlobalFun.h"
#include "Common/MessageTable.h"
#include "engine/PortEntry.h"
#include "engine/protocol/Communicate.h"
#include "tools/dmwsim/BoardModel.h"
#include "tools/dmwsim/BoardSim.h"
#include "tools/dmwsim/InProcessPort.h"

namespace config_test {
namespace {

using namespace config::help_ids;

class OthersPage : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        g_nLanguage = 0;
    }

    void KeyFiles(std::size_t modeBytes = 4, std::size_t keyBytes = 172) {
        Bytes mode(modeBytes), key(keyBytes);
        for (std::size_t i = 0; i < mode.size(); ++i) mode[i] = static_cast<std::uint8_t>(0xA0 + i);
        for (std::size_t i = 0; i < key.size(); ++i) key[i] = static_cast<std::uint8_t>(i);
        WriteBytes(dir_ / "OtherOptions/Enc_Vexlor/Mode_control.bin", mode);
        WriteBytes(dir_ / "OtherOptions/Enc_Vexlor/Encrypt_key_info.bin", key);
        chooser_.answer = dir_ / "OtherOptions/Enc_Vexlor/Mode_control.bin";
        help->OnBnClicked(kImportModeCtrl);
        chooser_.answer = dir_ / "OtherOptions/Enc_Vexlor/Encrypt_key_info.bin";
        help->OnBnClicked(kImportKeyInfo);
    }

    // Clicks "Encrypt HX FW" with the Index page showing comName and waits
    // for the worker's result, as the page's queued call would get it.
    std::optional<config::HxEncryptResult> Encrypt(const std::string& comName) {
        index.SetText(kIndexComCombo, comName);
        std::promise<config::HxEncryptResult> done;
        auto future = done.get_future();
        help->SetHxEncryptTarget(&index, [this] { return boards.List(); }, &running,
                                 [&done](config::HxEncryptResult r) { done.set_value(r); });
        if (!help->OnBnClickedEncryptHxFw())
            return std::nullopt;
        const auto result = future.get();
        help->EncryptJob().Wait();
        help->OnHxEncryptFinished(result);
        return result;
    }

    in_process::InProcessList boards;
    std::atomic<bool> running{false};
    config::FakeControls index;
};

TEST_F(OthersPage, EncryptionControlsOnlyInsideTheInternalDomain) {
    for (const bool inside : {false, true}) {
        internalDomain = inside;
        help->OnInitDialog();
        for (const int id : config::kHxEncryptionIds)
            EXPECT_EQ(H().IsEnabled(id), inside) << id;
        EXPECT_TRUE(H().IsEnabled(kProgram));
        EXPECT_FALSE(H().IsEnabled(kModifyAddress));
    }
}

TEST_F(OthersPage, ProgramStartsTheProgrammerUnitUpdateOfItsOwner) {
    help->OnInitDialog();
    EXPECT_TRUE(help->OnBnClicked(kProgram));   // no owner yet: nothing happens
    int started = 0;
    help->onProgram = [&] { ++started; };
    EXPECT_TRUE(help->OnBnClicked(kProgram));
    EXPECT_EQ(started, 1);
}

TEST_F(OthersPage, KeyFilesAreCheckedBeforeAnyBoardWork) {
    struct Case {
        std::size_t mode, key;
        bool removeMode, removeKey;
        int row;
    };
    for (const Case c : {Case{4, 172, true, false, 7}, Case{5, 172, false, false, 6}, Case{4, 172, false, true, 9},
                         Case{4, 171, false, false, 8}}) {
        KeyFiles(c.mode, c.key);
        if (c.removeMode) fs::remove(help->ModeCtrlPath());
        if (c.removeKey) fs::remove(help->KeyInfoPath());
        reporter_.reports.clear();
        EXPECT_FALSE(Encrypt("ttyUSB0"));
        EXPECT_EQ(reporter_.reports, (std::vector<Report>{{true, c.row, ""}}));
        EXPECT_FALSE(running);
    }
}

TEST_F(OthersPage, EncryptWritesTheRecordOnceThenFindsItEncrypted) {
    auto board = boards.Add(dmwsim::DefaultChip(2));
    ASSERT_TRUE(board);
    auto other = boards.Add(dmwsim::DefaultChip(3));
    KeyFiles();
    reporter_.reports.clear();
    const auto first = Encrypt("ttyUSB0");
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->done);
    EXPECT_EQ(first->row, 195);
    EXPECT_FALSE(running);
    const auto writes = board->WithChip([](dmwsim::ChipState& chip) { return chip.hx.rf.efuseWrites; });
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].offset, 0x150);
    ASSERT_EQ(writes[0].data.size(), 176u);
    EXPECT_EQ(writes[0].data[0], 0xA0);
    EXPECT_EQ(writes[0].data[4], 0);
    EXPECT_EQ(writes[0].data[175], 171);
    EXPECT_TRUE(other->WithChip([](dmwsim::ChipState& chip) { return chip.hx.rf.efuseWrites.empty(); }));
    EXPECT_EQ(reporter_.reports, (std::vector<Report>{{false, 195, ""}, {true, 195, ""}}));

    const auto pulses = board->RtsPulses();
    const auto second = Encrypt("ttyUSB0");
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->done);
    EXPECT_EQ(second->row, 192);
    EXPECT_EQ(board->WithChip([](dmwsim::ChipState& chip) { return chip.hx.rf.efuseWrites.size(); }), 1u);
    EXPECT_EQ(board->RtsPulses(), pulses + 2);   // the register update's and the closing one
}

TEST_F(OthersPage, BoardFaultsAndAMissingPortGiveTheirMessages) {
    auto board = boards.Add(dmwsim::DefaultChip(2));
    ASSERT_TRUE(board);
    KeyFiles();
    board->SetFault(dmwsim::cmd::kEfuse, dmwsim::Fault{dmwsim::FaultKind::Silence});
    auto result = Encrypt("ttyUSB0");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->row, 193);
    board->ClearFaults();
    board->WithChip([](dmwsim::ChipState& chip) { chip.hx.rf.efuseBurnsLeft = 0; });
    result = Encrypt("ttyUSB0");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->row, 191);
    EXPECT_FALSE(result->done);
    reporter_.reports.clear();
    result = Encrypt("ttyUSB9");
    ASSERT_TRUE(result);
    EXPECT_EQ(result->row, 126);
    EXPECT_EQ(reporter_.reports, (std::vector<Report>{{false, 126, ""}, {true, 126, ""}}));
}

TEST_F(OthersPage, TheClickReturnsWhileTheWorkerWaitsForTheDeviceList) {
    auto board = boards.Add(dmwsim::DefaultChip(2));
    ASSERT_TRUE(board);
    KeyFiles();
    index.SetText(kIndexComCombo, "ttyUSB0");
    std::promise<config::HxEncryptResult> done;
    auto future = done.get_future();
    help->SetHxEncryptTarget(&index, [this] { return boards.List(); }, &running,
                             [&done](config::HxEncryptResult r) { done.set_value(r); });
    {
        std::unique_lock held(*boards.List().lock);   // someone else walks the list
        ASSERT_TRUE(help->OnBnClickedEncryptHxFw());
        EXPECT_TRUE(running);
        EXPECT_FALSE(help->OnBnClickedEncryptHxFw());   // one run at a time
        EXPECT_EQ(future.wait_for(std::chrono::milliseconds(20)), std::future_status::timeout);
    }
    EXPECT_EQ(future.get().row, 195);
    help->EncryptJob().Wait();
    EXPECT_FALSE(running);
}

TEST_F(OthersPage, HxFirmwareFieldTakesTheLastEncNameInAnyCase) {
    for (const char* name : {"a_enc.bin", "B_ENC.BIN", "c_plain.bin", "enc.txt"})
        WriteText(dir_ / "OtherOptions/FW_HX" / name, "x");
    help->RefreshHxFirmwareFile();
    EXPECT_EQ(H().GetText(kHxFirmwareName), "B_ENC.BIN");
    // An import from elsewhere lands in the folder.
    WriteText(dir_ / "down" / "new_enc.bin", "y");
    chooser_.answer = dir_ / "down" / "new_enc.bin";
    help->OnBnClicked(kImportEncryptedBin);
    EXPECT_EQ(model->Text("HXFileName"), "new_enc.bin");
    EXPECT_EQ(ReadText(dir_ / "OtherOptions/FW_HX/new_enc.bin"), "y");
}

TEST_F(OthersPage, PrintLogsIsWrittenAsTrueOrFalseAndReadFromOneToo) {
    H().SetCheck(kPrintTestLogs, 1);
    H().SetText(kRepeatCount, "3");
    ASSERT_TRUE(Save());
    EXPECT_NE(ReadText(Startup()).find("<PrintLogEnable>true</PrintLogEnable>"), std::string::npos);
    Open();
    EXPECT_EQ(H().GetCheck(kPrintTestLogs), 1);
    EXPECT_EQ(H().GetText(kRepeatCount), "3");
    for (const auto& [text, state] : std::vector<std::pair<std::string, int>>{{"1", 1}, {"0", 0}, {"false", 0}, {"yes", 0}}) {
        WriteText(Startup(), "<CfgDebug><PrintLogEnable>" + text + "</PrintLogEnable></CfgDebug>");
        Open();
        EXPECT_EQ(H().GetCheck(kPrintTestLogs), state) << text;
    }
    ASSERT_TRUE(Save());
    EXPECT_NE(ReadText(Startup()).find("<PrintLogEnable>false</PrintLogEnable>"), std::string::npos);
}

TEST(TargetAddress, OnlyOneToEightHexDigitsOnFourKilobytes) {
    g_nLanguage = 0;
    const std::string hex = config::TargetNotHexText(0);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1000", ""},
        {"00201000", ""},
        {"AbC000", ""},
        {"1001", "Target Address: 0x should be 4 KB aligned\n"},
        {"", "Target Address: 0x cannot be empty!\n"},
        {"123456000", "Target Address: 0x length > 8 characters!\n"},
        {"12G000", hex},
        {"0x1000", hex},
        {"../1000", hex},
        {"1234567890Z", "Target Address: 0x length > 8 characters!\n" + hex},
    };
    for (const auto& [text, errors] : cases)
        EXPECT_EQ(config::CheckTargetAddress(text), errors) << text;
}

TEST(TargetAddress, OnlyTheFileNameIsRewritten) {
    const std::vector<std::tuple<std::string, std::uint32_t, std::string, std::string>> cases = {
        {"app_00201000.bin", 0x00201000, "202000", "app_202000.bin"},
        {"app_00201000_00201000.bin", 0x00201000, "00300000", "app_00300000_00300000.bin"},
        {"app.bin", 0x00201000, "300000", "app_New.bin"},
        {"app_00201000.bin", 0x00201000, "00201000", "app_00201000_New.bin"},
        {"a", 0x1000, "2000", "a_New"},
    };
    for (const auto& [name, old, target, renamed] : cases)
        EXPECT_EQ(config::ModifiedImageName(name, old, target), renamed) << name;
}

// An image with a sound trailer: marker, sum of the bytes before it, load
// and run address.
Bytes TrailedImage(std::uint32_t load, std::uint32_t run) {
    Bytes image(256);
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7);
    const std::uint32_t sum = ByteSum(image, 0, static_cast<std::ptrdiff_t>(image.size()));
    Bytes trailer(48);
    auto put = [&trailer](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) trailer[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    put(0, 0x564C);
    put(8, sum);
    put(12, load);
    put(16, run);
    image.insert(image.end(), trailer.begin(), trailer.end());
    return image;
}

TEST_F(OthersPage, BootAddressToolWritesANewImageAndLeavesTheChosenOne) {
    const fs::path chosen = dir_ / "images" / "fw_00201000.bin";
    const Bytes original = TrailedImage(0x00201000, 0x00200000);
    WriteBytes(chosen, original);
    chooser_.answer = chosen;
    help->OnBnClicked(kImportImage);
    EXPECT_EQ(chooser_.lastStart, dir_);
    EXPECT_EQ(H().GetText(kImageName), "fw_00201000.bin");
    EXPECT_EQ(H().GetText(kTargetAddress), "00201000");
    EXPECT_TRUE(H().IsEnabled(kModifyAddress));

    H().SetText(kTargetAddress, "1001");
    EXPECT_FALSE(help->OnBnClickedModifyAddress());
    EXPECT_EQ(reporter_.reports.back(), (Report{true, 187, "Target Address: 0x should be 4 KB aligned\n"}));

    H().SetText(kTargetAddress, "305000");
    EXPECT_TRUE(help->OnBnClickedModifyAddress());
    EXPECT_EQ(reporter_.reports.back(), (Report{true, 182, ""}));
    EXPECT_FALSE(H().IsEnabled(kModifyAddress));
    const std::string written = ReadText(dir_ / "images" / "fw_305000.bin");
    ASSERT_EQ(written.size(), original.size());
    Bytes expected = original;
    expected[original.size() - 36] = 0x00;
    expected[original.size() - 35] = 0x50;
    expected[original.size() - 34] = 0x30;
    expected[original.size() - 33] = 0x00;
    EXPECT_EQ(written, AsText(expected));
    EXPECT_EQ(ReadText(chosen), AsText(original));
}

TEST_F(OthersPage, BootAddressToolRefusesShortAndUnmirroredImages) {
    WriteBytes(dir_ / "short.bin", Bytes(47, 1));
    chooser_.answer = dir_ / "short.bin";
    help->OnBnClicked(kImportImage);
    EXPECT_EQ(reporter_.reports.back(), (Report{true, 181, ""}));
    EXPECT_FALSE(H().IsEnabled(kModifyAddress));

    Bytes same = TrailedImage(0x00200000, 0x00200000);
    Bytes badSum = TrailedImage(0x00201000, 0x00200000);
    badSum[3] ^= 1;
    for (const Bytes& image : {same, badSum}) {
        WriteBytes(dir_ / "img.bin", image);
        chooser_.answer = dir_ / "img.bin";
        help->OnBnClicked(kImportImage);
        H().SetText(kTargetAddress, "300000");
        EXPECT_FALSE(help->OnBnClickedModifyAddress());
        EXPECT_EQ(reporter_.reports.back(), (Report{true, 183, ""}));
        EXPECT_FALSE(fs::exists(dir_ / "img_New.bin"));
    }
}

TEST_F(OthersPage, DocumentsOpenTheFirstMatchOfTheInterfaceLanguage) {
    for (const char* name : {"Product line test codes.xlsx", "Download cfg codes.xlsx", "ISP wiring.pdf",
                             "ISP other.pdf"})
        WriteText(dir_ / "OtherOptions/Reference/En" / name, "x");
    WriteText(dir_ / "OtherOptions/Reference/Ch" / (MessageText(189, 1) + ".xlsx"), "x");
    help->OnBnClicked(kIspDiagram);
    help->OnBnClicked(kConfigErrorCode);
    help->OnBnClicked(kTestErrorCode);
    EXPECT_EQ(opener.opened, (std::vector<fs::path>{dir_ / "OtherOptions/Reference/En/ISP other.pdf",
                                                     dir_ / "OtherOptions/Reference/En/Download cfg codes.xlsx",
                                                     dir_ / "OtherOptions/Reference/En/Product line test codes.xlsx"}));
    Open(config::UiLanguage::Chinese);
    opener.opened.clear();
    EXPECT_FALSE(help->OpenDocument(kConfigErrorCode));
    EXPECT_TRUE(help->OpenDocument(kTestErrorCode));
    EXPECT_EQ(opener.opened.size(), 1u);
}

} // namespace
} // namespace config_test
