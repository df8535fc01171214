// The chip's firmware steps against the simulated board, in process: the
// UART and test firmware downloads land in the chip's flash with the boot
// info and image info table, the failures the board or chip can cause end in
// the right error codes and texts, and the frame rules of the download.
#include <algorithm>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TesterTestSupport.h"
#include "tests/testing/ProjectImages.h"
#include "Common/GlobalFun.h"
#include "engine/protocol/Communicate.h"
#include "testing/BleTester.h"
#include "testing/TestErrorCode.h"
#include "tools/dmwsim/BoardModel.h"
#include "tools/dmwsim/BoardSim.h"
#include "tools/dmwsim/InProcessPort.h"

namespace tester_test {
namespace {

using Bytes = std::vector<std::uint8_t>;
using dmwsim::BoardSim;
using dmwsim::ChipState;
using dmwsim::RunState;

constexpr std::uint32_t kUartLoad = 0x01020000;
constexpr std::uint32_t kTestLoad = 0x01030000;
constexpr std::uint32_t kFirmwareRate = 921600;

using project_images::PutLe32;
// A plain image of `size` bytes with its trailer.
const auto PlainImage = project_images::FirmwareImage;

TestFile Named(const std::string& name, Bytes bytes) {
    TestFile file;
    file.m_strName = name;
    file.m_strFileName = name + ".bin";
    file.m_pData = std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
    return file;
}

// The customer firmware that was programmed before: its descriptor stands in
// entry 0 of the chip's image info table, and the project names its boot part.
ImageDescriptor CustomerDescriptor() {
    ImageDescriptor d{};
    for (std::size_t i = 0; i < d.size(); ++i) d[i] = static_cast<std::uint8_t>(0x30 + i);
    return d;
}

BootInfoRecord CustomerBootInfo() {
    const ImageDescriptor d = CustomerDescriptor();
    BootInfoRecord boot{};
    std::copy_n(d.begin() + 4, boot.size(), boot.begin());
    return boot;
}

// The test record's steps that need project files are not the subject here.
class FirmwareTester : public BleTester {
public:
    using BleTester::BleTester;
    bool JsonRW() override { return true; }
};

class BleFirmwareOnSim : public TesterFixture {
protected:
    BleFirmwareOnSim() {
        ChipState chip = dmwsim::DefaultChip(3);
        // A chip trimmed before: its crystal value in both copies, as the
        // test record requires of a chip it only reads.
        chip.efuse[58] = chip.efuse[dmwsim::kEfuseXtalOffset];
        chip.efuse[59] = chip.efuse[dmwsim::kEfuseXtalOffset + 1];
        chip.fw.runStates = true;
        chip.fw.stateRates[RunState::RomLoader] = {BoardSim::kDefaultRate};
        chip.fw.stateRates[RunState::UartFirmware] = {kFirmwareRate};
        chip.fw.stateRates[RunState::TestFirmware] = {kFirmwareRate};
        chip.fw.stateRates[RunState::Image] = {kFirmwareRate};
        const ImageDescriptor customer = CustomerDescriptor();
        chip.flash.Write(dmwsim::kImageInfoAddress, customer);
        board = std::make_shared<BoardSim>(std::move(chip));

        uart = PlainImage(1100, kUartLoad, 0x11);
        test = PlainImage(3000, kTestLoad, 0x22);
        settings.namedImages = {Named("UARTTestFile", uart), Named("DMWTestFile", test)};
        settings.program.m_nCustomFwMode = 0;
        settings.program.m_nBootInfoIndex = 0;
        settings.program.m_nNvdsStart = 0x010F0000;
        settings.program.m_nNvdsPages = 4;
        settings.bootInfos = {CustomerBootInfo()};
        settings.firmwareIndex = {0, -1};
        settings.firmwareRecords[0] = {customer};
    }

    void Start() {
        LinkOwner owner;
        owner.portName = "sim-chipfw";
        link = std::make_unique<Communicate>(std::move(owner), std::make_unique<dmwsim::InProcessPort>(board));
        ASSERT_TRUE(link->Open(BoardSim::kDefaultRate));
        ASSERT_TRUE(link->StartMonitoring());
        TesterContext context = BaseContext();
        context.link = link.get();
        context.runSettings = [this] { return run; };
        tester = std::make_unique<FirmwareTester>(std::move(context));
        tester->SetPanel(&panel);
        tester->SetFirmwareSettings(settings);
        BleStepSettings steps;
        steps.station = "OQC";
        steps.programDir = dir.Path();
        tester->SetStepSettings(steps);
    }

    void TearDown() override {
        tester.reset();
        link.reset();
    }

    std::vector<std::uint16_t> Codes() const {
        const auto codes = tester->Errors().Codes();
        return {codes.begin(), codes.end()};
    }

    std::string Details() const {
        std::string all;
        for (const PanelCall& call : panel.Calls("append")) all += call.text + "\n";
        return all;
    }

    Bytes Flash(std::uint32_t address, std::size_t n) {
        return board->WithChip([&](ChipState& chip) { return chip.flash.Read(address, n); });
    }

    std::shared_ptr<BoardSim> board;
    std::unique_ptr<Communicate> link;
    std::unique_ptr<FirmwareTester> tester;
    BleFirmwareSettings settings;
    RunSettings run;
    Bytes uart, test;
};

TEST_F(BleFirmwareOnSim, InitChipPutsBothImagesInFlashAndBootsTheCustomerImage) {
    Start();
    ASSERT_TRUE(tester->InitChip()) << Details();
    EXPECT_TRUE(tester->Errors().Empty());

    EXPECT_EQ(Flash(kUartLoad, uart.size()), uart);
    EXPECT_EQ(Flash(kTestLoad, test.size()), test);
    // The boot info names the customer image; the two downloads left no entry
    // of their own in the image info table.
    const BootInfoRecord boot = CustomerBootInfo();
    EXPECT_EQ(Flash(dmwsim::kBootInfoAddress, boot.size()), Bytes(boot.begin(), boot.end()));
    const ImageDescriptor customer = CustomerDescriptor();
    EXPECT_EQ(Flash(dmwsim::kImageInfoAddress, 40), Bytes(customer.begin(), customer.end()));
    EXPECT_EQ(Flash(dmwsim::kImageInfoAddress + 40, 360), Bytes(360, 0xFF));

    const auto fw = board->WithChip([](ChipState& chip) { return chip.fw; });
    EXPECT_TRUE(fw.refusals.empty());
    ASSERT_EQ(fw.regions.size(), 2u);
    EXPECT_EQ(fw.regions[0].address, kUartLoad);
    EXPECT_EQ(fw.regions[0].length, uart.size());
    EXPECT_EQ(fw.regions[1].address, kTestLoad);
    EXPECT_EQ(fw.regions[1].length, test.size());
    EXPECT_TRUE(fw.regions[0].started && fw.regions[1].started);
    EXPECT_EQ(fw.history, (std::vector<RunState>{RunState::UartFirmware, RunState::TestFirmware}));

    EXPECT_EQ(tester->m_nDevType.load(), 4);
    const auto load = loger.GetValue("TestFwLoadAddr");
    ASSERT_TRUE(load);
    EXPECT_EQ(load->text, "0x1030000");
    EXPECT_EQ(loger.GetValue("TestFwMajorVersion")->text, "102");
}

struct Failure {
    const char* name;
    std::function<void(BoardSim&, BleFirmwareSettings&)> setup;
    bool testRecord;                       // run the test record after the firmware
    std::vector<std::uint16_t> codes;
    const char* text;                      // in the port's detail lines
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

class BleFirmwareFailure : public BleFirmwareOnSim, public ::testing::WithParamInterface<Failure> {};

TEST_P(BleFirmwareFailure, EndsWithItsCodesAndReason) {
    const Failure& failure = GetParam();
    failure.setup(*board, settings);
    Start();
    bool result = false;
    if (failure.testRecord) {
        // The test record of a chip whose test firmware runs already.
        board->WithChip([](ChipState& chip) {
            chip.fw.runStates = false;
            chip.online = dmwsim::OnlineStatus::FirmwareRuns;
        });
        std::string uid;
        ASSERT_TRUE(tester->GetChipUID(uid));
        result = tester->TestRecord();
    } else {
        result = tester->InitChip();
    }
    EXPECT_EQ(result, failure.codes.empty());
    EXPECT_EQ(Codes(), failure.codes);
    EXPECT_NE(Details().find(failure.text), std::string::npos) << Details();
}

const Failure kFailures[] = {
    {"MissingTestFirmware", [](BoardSim&, BleFirmwareSettings& s) { s.namedImages.pop_back(); }, false,
     {kErrFirmwareMissing, kErrFirmwareDownload}, "Error of Get Test File"},
    {"UartImageShorterThanItsTrailer",
     [](BoardSim&, BleFirmwareSettings& s) { s.namedImages[0] = Named("UARTTestFile", Bytes(40, 0x4C)); }, false,
     {kErrFirmwareDownload}, kErrorFileLength},
    {"StartRefused",
     [](BoardSim& b, BleFirmwareSettings&) { b.SetFault(dmwsim::cmd::kProgramStart, {dmwsim::FaultKind::WrongStatus}); },
     false, {kErrFirmwareDownload}, "Error of Program Start"},
    {"FrameUnanswered",
     [](BoardSim& b, BleFirmwareSettings&) { b.SetFault(dmwsim::cmd::kProgramFlash, {dmwsim::FaultKind::Silence}); },
     false, {kErrFirmwareDownload}, "Error of Program Flash"},
    {"EndWithBadChecksum",
     [](BoardSim& b, BleFirmwareSettings&) { b.SetFault(dmwsim::cmd::kProgramEnd, {dmwsim::FaultKind::BadChecksum}); },
     false, {kErrFirmwareDownload}, "Error of Program End"},
    {"UartFirmwareOnlyAtRomLoaderRate",
     [](BoardSim& b, BleFirmwareSettings&) {
         b.WithChip([](ChipState& chip) { chip.fw.stateRates[RunState::UartFirmware] = {28800}; });
     },
     false, {kErrFirmwareNotRunning}, "Uart Firmware Run Error"},
    {"TestFirmwareNeverAnswers",
     [](BoardSim& b, BleFirmwareSettings&) { b.WithChip([](ChipState& chip) { chip.fw.testFirmwareSilent = true; }); },
     false, {kErrFirmwareNotRunning}, "Test Firmware Run Error"},
    {"SilentReset",
     [](BoardSim& b, BleFirmwareSettings&) { b.SetFault(dmwsim::cmd::kReset, {dmwsim::FaultKind::Silence}); }, true,
     {kErrBootInfoReset, kErrTestRecord}, "Reset Chip Error/"},
    {"RecordRestartsIntoTheImage", [](BoardSim&, BleFirmwareSettings&) {}, true, {}, "TestRecord=Pass"},
    {"RecordWithCustomerFirmwareEndRefused",
     [](BoardSim& b, BleFirmwareSettings& s) {
         s.firmwareKind = 1;
         s.customerFirmware = {Named("", PlainImage(2100, 0x01050000, 0x55))};
         b.SetFault(dmwsim::cmd::kProgramEnd, {dmwsim::FaultKind::Silence});
     },
     true, {kErrSlot2FirmwareDownload, kErrTestRecord}, "Customer FW Error/"},
    {"RecordOfAChipThatIsNotOnline",
     [](BoardSim& b, BleFirmwareSettings&) { b.SetFault(dmwsim::cmd::kOnline, {dmwsim::FaultKind::Silence}); }, true,
     {kErrTestRecord}, "Get Dut Online Error/"},
};

INSTANTIATE_TEST_SUITE_P(Scenarios, BleFirmwareFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BleFirmwareOnSim, ShortImageIsRefusedBeforeAnyRequest) {
    settings.namedImages[0] = Named("UARTTestFile", Bytes(40, 0x4C));
    Start();
    board->ClearReceived();
    EXPECT_FALSE(tester->SetUartFirmware());
    EXPECT_EQ(board->ReceivedCount(dmwsim::cmd::kProgramStart), 0u);
    EXPECT_EQ(loger.GetValue("LoadFw")->text, kErrorFileLength);
}

TEST_F(BleFirmwareOnSim, RecordResetSendsTheBootPartOfTheFirmwareRecord) {
    Start();
    board->WithChip([](ChipState& chip) {
        chip.fw.runStates = false;
        chip.online = dmwsim::OnlineStatus::FirmwareRuns;
    });
    std::string uid;
    ASSERT_TRUE(tester->GetChipUID(uid));
    ASSERT_TRUE(tester->TestRecord()) << Details();
    const auto frames = board->Received();
    const auto reset = std::find_if(frames.begin(), frames.end(),
                                    [](const dmwsim::ReceivedFrame& f) { return f.command == dmwsim::cmd::kReset; });
    ASSERT_NE(reset, frames.end());
    const BootInfoRecord boot = CustomerBootInfo();
    EXPECT_EQ(reset->payload, Bytes(boot.begin(), boot.end()));
    EXPECT_EQ(loger.GetValue("FailLog")->text, "");
}

TEST_F(BleFirmwareOnSim, RecordPutsTheCustomerFirmwareAtItsAddressWithoutStartingIt) {
    const Bytes customer = PlainImage(2100, 0x01050000, 0x55);
    settings.firmwareKind = 1;
    settings.customerFirmware = {Named("", customer)};
    settings.firmwareIndex = {-1, 0};
    settings.firmwareRecords[1] = {CustomerDescriptor()};
    Start();
    board->WithChip([](ChipState& chip) {
        chip.fw.runStates = false;
        chip.online = dmwsim::OnlineStatus::FirmwareRuns;
    });
    std::string uid;
    ASSERT_TRUE(tester->GetChipUID(uid));
    ASSERT_TRUE(tester->TestRecord()) << Details();
    EXPECT_EQ(Flash(0x01050000, customer.size()), customer);
    const auto regions = board->WithChip([](ChipState& chip) { return chip.fw.regions; });
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_TRUE(regions[0].firmware);
    EXPECT_FALSE(regions[0].started);
    EXPECT_EQ(board->ReceivedCount(dmwsim::cmd::kReset), 1u);
}

// The frame rules of one image download, on a board without run states.
struct FrameCase {
    const char* name;
    std::size_t size;
    const char* chipMode;
    bool accepted;
    std::vector<std::size_t> frames;   // data bytes per frame request
    std::size_t startBytes;
    std::uint8_t runFlag;
};

void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }

class BleDownloadFrames : public BleFirmwareOnSim, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(BleDownloadFrames, SplitsTheImageAsTheBoardExpects) {
    const FrameCase& c = GetParam();
    board->WithChip([](ChipState& chip) { chip.fw = {}; });
    run.chipMode = c.chipMode;
    Start();
    const TestFile image = Named("DMWTestFile", PlainImage(c.size, kTestLoad, 0x33));
    std::int32_t kind = static_cast<std::int32_t>(GetImageKind(image.Bytes()));
    std::int32_t slot = BleTester::kSlotTestFirmware;
    board->ClearReceived();
    const bool ok = tester->ProgramStart_Fw_C1(image, &kind, &slot) && tester->ProgramFlash_Fw_C1(image, &slot) &&
                    tester->ProgramEnd_Fw_C1(image, &slot);
    EXPECT_EQ(ok, c.accepted);
    std::vector<std::size_t> frames;
    std::size_t startBytes = 0;
    int runFlag = -1;
    for (const auto& f : board->Received()) {
        if (f.command == dmwsim::cmd::kProgramFlash) frames.push_back(f.payload.size() - 7);
        if (f.command == dmwsim::cmd::kProgramStart) startBytes = f.payload.size();
        if (f.command == dmwsim::cmd::kProgramEnd) runFlag = f.payload[0];
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(startBytes, c.startBytes);
    if (c.accepted) {
        EXPECT_EQ(runFlag, c.runFlag);
        EXPECT_EQ(Flash(kTestLoad, c.size), *image.m_pData);
    } else {
        EXPECT_EQ(Codes(), std::vector<std::uint16_t>{kErrFirmwareDownload});
    }
}

const FrameCase kFrameCases[] = {
    {"OneFrameIsTooShort", 1024, "", false, {}, 40, 0},
    {"OneByteBeyondAFrame", 1025, "", true, {1024, 1}, 40, 1},
    {"ChipModeC4PrefixesTheStartAndDoesNotRun", 2048, "C4", true, {1024, 1024}, 41, 0},
};

INSTANTIATE_TEST_SUITE_P(Sizes, BleDownloadFrames, ::testing::ValuesIn(kFrameCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BleFirmwareOnSim, EncryptedChipOutsideC4SkipsTheEntrySteps) {
    Start();
    tester->m_bChipEncrypted = true;
    board->ClearReceived();
    EXPECT_FALSE(tester->InitChip());   // the plain test firmware does not suit the chip
    EXPECT_EQ(board->ReceivedCount(dmwsim::cmd::kReadRam), 0u);
    EXPECT_EQ(board->ReceivedCount(dmwsim::cmd::kSystemCfg), 0u);
    EXPECT_EQ(board->ReceivedCount(dmwsim::cmd::kProgramStart), 0u);
    EXPECT_NE(Details().find("EFuse Encrypted : Yes."), std::string::npos) << Details();
}

// The flash-data files: placed by their configured names, checked against
// the NVDS area, written and read back.
struct FlashDataCase {
    const char* name;
    const char* fileName;
    const char* address;
    std::uint16_t external;
    bool accepted;
    std::size_t starts;          // program-start requests sent
    std::size_t pinRequests;     // external flash configurations sent
};

void PrintTo(const FlashDataCase& c, std::ostream* os) { *os << c.name; }

class BleFlashData : public BleFirmwareOnSim, public ::testing::WithParamInterface<FlashDataCase> {};

TEST_P(BleFlashData, WritesOnlyWhatTheLayoutAllows) {
    const FlashDataCase& c = GetParam();
    const Bytes data = PlainImage(1500, 0, 0x44);
    TestFile file = Named("", data);
    file.m_strFileName = c.fileName;
    settings.flashData = {file};
    settings.program.m_strFlashDataBin[2] = "cal.bin";
    settings.program.m_strFlashDataAddr[2] = c.address;
    settings.program.m_bExtFlash = c.external;
    settings.program.m_strFlashPins = {"MSIO", "1", "0", "AON", "2", "0", "MSIO", "3", "1", "MSIO", "4", "1"};
    Start();
    EXPECT_EQ(tester->FlashDataRW(), c.accepted);
    EXPECT_EQ(board->ReceivedCount(dmwsim::cmd::kProgramStart), c.starts);
    EXPECT_EQ(board->ReceivedCount(dmwsim::cmd::kExtFlashCfg), c.pinRequests);
    if (!c.accepted) {
        EXPECT_EQ(Codes(), std::vector<std::uint16_t>{kErrFlashDataDownload});
    } else if (c.starts > 0) {
        const std::uint32_t at = HexStrToUInt(c.address);
        const Bytes stored = board->WithChip([&](ChipState& chip) {
            return (c.external ? chip.externalFlash : chip.flash).Read(at, data.size());
        });
        EXPECT_EQ(stored, data);
    }
}

const FlashDataCase kFlashDataCases[] = {
    {"NamedFileIsWrittenAndReadBack", "cal.bin", "0x01080000", 0, true, 1, 0},
    {"UnnamedFileSendsNothing", "other.bin", "0x01080000", 0, true, 0, 0},
    {"OverlapWithTheNvdsAreaIsRefused", "cal.bin", "010F0800", 0, false, 0, 0},
    {"ExternalFlashGetsItsPinsFirst", "cal.bin", "00002000", 1, true, 1, 1},
};

INSTANTIATE_TEST_SUITE_P(Layouts, BleFlashData, ::testing::ValuesIn(kFlashDataCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The read-back comparison of one eFuse data file.
struct RetestCase {
    const char* name;
    std::uint8_t length;
    int kind;
    std::uint16_t mainOffset;
    std::uint16_t secondOffset;
    std::function<void(Bytes& data, Bytes& readBack)> prepare;
    bool expected;
};

void PrintTo(const RetestCase& c, std::ostream* os) { *os << c.name; }

class BleRetestCheck : public TesterFixture, public ::testing::WithParamInterface<RetestCase> {};

// Key data at both copies of the read-back image.
void PlaceKey(Bytes& data, Bytes& readBack) {
    data.resize(172);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i + 1);
    std::copy(data.begin(), data.end(), readBack.begin() + 340);
    std::copy(data.begin(), data.end(), readBack.begin() + 100);
}

TEST_P(BleRetestCheck, ComparesTheFileWithTheReadBack) {
    const RetestCase& c = GetParam();
    auto tester = Make<BleTester>();
    Bytes data{1, 2, 3, 4}, readBack(512, 0);
    const Bytes write(512, 0);   // nothing composed in this run
    c.prepare(data, readBack);
    EfuseItem item{"\\Efuse\\item.ebin", c.length, 0, c.mainOffset, c.secondOffset, 1, nullptr, nullptr, data};
    EXPECT_EQ(tester->RetestCheck(item, c.kind, write.data(), readBack.data()), c.expected);
}

const RetestCase kRetestCases[] = {
    {"ItemShorterThanItsCrcComparesNothing", 2, 0, 510, 270, [](Bytes&, Bytes&) {}, true},
    {"KeyInformationAsBurnt", 172, 0, 340, 100, PlaceKey, true},
    {"SecondCopyDiffers", 172, 0, 340, 100, [](Bytes& d, Bytes& r) { PlaceKey(d, r); r[150] ^= 1; }, false},
    {"DataKeyIsNotCompared", 172, 4, 340, 100, [](Bytes& d, Bytes& r) { PlaceKey(d, r); r[344] ^= 0xFF; }, true},
    {"ModeControlWords", 2, 2, 338, 98,
     [](Bytes& d, Bytes& r) {
         d = {0x11, 0x22, 0x33, 0x44, 0, 0};
         for (std::size_t at : {336u, 96u}) std::copy_n(d.begin(), 4, r.begin() + at);
     },
     true},
    {"ModeControlWordMissing", 2, 2, 338, 98, [](Bytes& d, Bytes&) { d = {0x11, 0x22, 0x33, 0x44, 0, 0}; }, false},
};

INSTANTIATE_TEST_SUITE_P(Items, BleRetestCheck, ::testing::ValuesIn(kRetestCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace tester_test
