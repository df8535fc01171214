// Board operations on one port entry against a simulated board in process.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Common/MessageTable.h"
#include "config/BoardOperations.h"
#include "tests/config/BoardFixture.h"
#include "engine/PortEntry.h"
#include "engine/protocol/Communicate.h"
#include "tools/dmwsim/BoardModel.h"
#include "tools/dmwsim/BoardSim.h"
#include "tools/dmwsim/InProcessPort.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using dmwsim::ChipState;
using dmwsim::Fault;
using dmwsim::FaultKind;

// A link whose item reads answer with a reply that reports more data than
// it carries, fed through the link's own reassembly.
class LyingItemLink : public Communicate {
public:
    using Communicate::Communicate;
    // Answers an item read with ten payload bytes: two ones, the item number copied from the
    // request, a length field of 0xFF 0xFF (65535) and just four data bytes. The reply also passes
    // through ThreadDataProc as an encoded frame, so the link's reassembly sees it too. Returning
    // true makes the link look successful, which leaves the caller to compare the reported length
    // with what arrived. The buffer has to hold at least ten bytes, since the copy does not check
    // its size.
    bool GetNvds(std::span<std::uint8_t> buffer, std::size_t, int) override {
        const Bytes payload{1, 1, buffer[1], buffer[2], 0xFF, 0xFF, 7, 7, 7, 7};
        const Bytes frame = dmwsim::EncodeReply(0x0028, payload);
        ThreadDataProc(frame);
        std::copy(payload.begin(), payload.end(), buffer.begin());
        return true;
    }
};

// Gives a test its own simulated board, one open port entry linked to it and a private output
// folder. Tests act through the entry, then look at the board for the frames it received and the
// chip state it ended in.
class BoardOperations : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name plus process id keeps tests that run in parallel processes out of each other's
        // folder.
        folder = fs::path(ZENTA_TEST_BINARY_DIR) / "board_operations" /
                 (std::string(info->name()) + "_" + std::to_string(::getpid()));
        // Leaves the folder absent rather than empty, so a save has to create it itself.
        fs::remove_all(folder);
        // The language is a global that LogSaveFailuresAreReported sets to 1; without this reset
        // the English texts expected elsewhere would depend on test order.
        g_nLanguage = 0;
        entry = MakeEntry(std::make_unique<dmwsim::InProcessPort>(board));
    }
    void TearDown() override {
        // Destroys the entry and its link first, then the folder. The error_code overload keeps a
        // failed cleanup from throwing out of TearDown.
        entry.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }

    // Builds a port entry the way the operations expect it: names set, link attached, port open
    // and monitoring started. The Link parameter lets a test put in a derived link such as
    // LyingItemLink. The checks are EXPECT because ASSERT cannot be used in a function that
    // returns a value.
    template <class Link = Communicate>
    std::unique_ptr<stApp> MakeEntry(std::unique_ptr<IPortIo> port) {
        auto made = std::make_unique<stApp>();
        made->info.strComName = "ttyUSB3";
        made->pApp = std::make_unique<CApp>(nullptr);
        made->pApp->m_strComName = "ttyUSB3";
        LinkOwner owner;
        owner.portName = "ttyUSB3";
        made->pApp->AttachLink(std::make_unique<Link>(std::move(owner), std::move(port)));
        EXPECT_TRUE(made->pApp->m_pCom->Open(115200));
        EXPECT_TRUE(made->pApp->m_pCom->StartMonitoring());
        return made;
    }

    template <class F>
    auto Chip(F&& f) {
        // The plain auto return type yields a value and not a reference, so a test holds a copy of
        // what it read from the chip.
        return board->WithChip(std::forward<F>(f));
    }

    // Picks the received frames of one command and keeps their order, so back() is the latest one.
    // The list reaches back to the last ClearReceived, and back() needs at least one match.
    std::vector<dmwsim::ReceivedFrame> Frames(std::uint16_t command) const {
        std::vector<dmwsim::ReceivedFrame> out;
        for (auto& frame : board->Received())
            if (frame.command == command) out.push_back(frame);
        return out;
    }

    // A missing folder counts as no files. Directory iteration has no fixed order, so tests index
    // the result only after checking that it holds one file.
    std::vector<fs::path> Files() const {
        std::vector<fs::path> files;
        if (fs::exists(folder))
            for (const auto& item : fs::directory_iterator(folder)) files.push_back(item.path());
        return files;
    }

    std::string PythonRows(const fs::path& csv) const { return board_fixture::PythonCsvRows(folder, csv); }

    // The log area lies in the board's store, which reads reach only in the
    // board context that every caller enters first.
    void EnterBoardContext() {
        ASSERT_TRUE(BoardRegisterSetBits(*entry));
        // Drops the frames sent while entering the context, so that later frame counts cover the
        // operation under test alone.
        board->ClearReceived();
    }

    // Shared with the in-process port, so the test can inspect the same board the link talks to,
    // and a second entry can be opened on it.
    std::shared_ptr<dmwsim::BoardSim> board = std::make_shared<dmwsim::BoardSim>(dmwsim::DefaultChip(2));
    std::unique_ptr<stApp> entry;
    fs::path folder;
    // Collects text over the whole test; expectations therefore compare everything written so far,
    // not just the last message.
    PortSlotText window;
};

TEST_F(BoardOperations, RegisterUpdateSetsBit19AndClearsBits18And20AfterAReset) {
    // 0x00140001 has bits 20, 18 and 0 set. The update must give 0x00080001: bits 20 and 18
    // cleared, bit 19 set and the unrelated bit 0 carried over from the read.
    Chip([](ChipState& chip) { chip.registers[kBoardConfigRegister] = 0x00140001; });
    ASSERT_TRUE(BoardRegisterSetBits(*entry));
    EXPECT_EQ(Chip([](ChipState& chip) { return chip.registers[kBoardConfigRegister]; }), 0x00080001u);
    EXPECT_EQ(board->RtsPulses(), 1u);

    std::vector<std::uint16_t> order;
    for (const auto& frame : board->Received()) order.push_back(frame.command);
    EXPECT_EQ(order, (std::vector<std::uint16_t>{dmwsim::cmd::kIspCheck, dmwsim::cmd::kRecovery,
                                                 dmwsim::cmd::kRegister, dmwsim::cmd::kRegister}));
    const auto registers = Frames(dmwsim::cmd::kRegister);
    // The first byte tells a read (1) from a write (0). The address follows lowest byte first, 04
    // C5 00 A0 for 0xA000C504, and the write adds the value in the same order, 01 00 08 00 for
    // 0x00080001.
    EXPECT_EQ(registers[0].payload, (Bytes{1, 0x04, 0xC5, 0x00, 0xA0}));
    EXPECT_EQ(registers[1].payload, (Bytes{0, 0x04, 0xC5, 0x00, 0xA0, 0x01, 0x00, 0x08, 0x00}));
}

TEST_F(BoardOperations, NoRegisterWriteAfterAFailedRead) {
    Chip([](ChipState& chip) { chip.registers[kBoardConfigRegister] = 0x00140000; });
    // The fault hits the register command, so the read that comes first fails. Writing anyway
    // would replace the register with a value not based on its real content.
    board->SetFault(dmwsim::cmd::kRegister, Fault{FaultKind::Silence});
    EXPECT_FALSE(BoardRegisterSetBits(*entry));
    const auto registers = Frames(dmwsim::cmd::kRegister);
    ASSERT_EQ(registers.size(), 1u);
    EXPECT_EQ(registers[0].payload.at(0), 1) << "only the read was sent";
    EXPECT_EQ(Chip([](ChipState& chip) { return chip.registers[kBoardConfigRegister]; }), 0x00140000u);
}

TEST_F(BoardOperations, ChunkedReadTakes32KiBIn32Reads) {
    const auto records = dmwsim::MakeBoardLogRecords(4, 1365);
    Chip([&](ChipState& chip) { dmwsim::SeedBoardLog(chip, records); });
    EnterBoardContext();
    // The area is 32768 bytes, and 32768 / 1024 gives the 32 dump reads expected below.
    std::vector<std::uint8_t> area(kBoardLogSize, 0);
    ASSERT_TRUE(BoardReadChunked(*entry, kBoardLogAddress, area));
    EXPECT_EQ(area, Chip([](ChipState& chip) { return chip.hx.store.Read(kBoardLogAddress, kBoardLogSize); }));

    // The fixed command goes out once for the whole read, not once per chunk.
    const auto fixed = Frames(dmwsim::cmd::kExtFlashCfg);
    ASSERT_EQ(fixed.size(), 1u);
    EXPECT_EQ(fixed[0].payload, (Bytes{0x02, 0x00, 0x0F, 0x02, 0x00, 0x09, 0x02, 0x00, 0x08, 0x02,
                                       0x00, 0x0E, 0x02, 0x00, 0x0D, 0x02, 0x00, 0x0C, 0x02, 0x01}));
    const auto dumps = Frames(dmwsim::cmd::kDumpFlash);
    ASSERT_EQ(dumps.size(), 32u);
    for (std::size_t i = 0; i < dumps.size(); ++i) {
        const std::uint32_t address = kBoardLogAddress + static_cast<std::uint32_t>(i * 1024);
        // Chunk i starts at i * 1024, with the address sent lowest byte first. The last two bytes,
        // 0x00 0x04, are the length 0x0400 = 1024.
        EXPECT_EQ(dumps[i].payload, (Bytes{1, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                                           static_cast<std::uint8_t>(address >> 16), 0x00, 0x00, 0x04}))
            << i;
    }

    // A last chunk shorter than 1024, and a stop between chunks.
    std::vector<std::uint8_t> part(1500, 0);
    // Clears the 32 earlier dumps. The 1500 bytes split into 1024 and 476, and 476 is 0x01DC, so
    // the low length byte of the last frame is 0xDC.
    board->ClearReceived();
    ASSERT_TRUE(BoardReadChunked(*entry, kBoardLogAddress, part));
    EXPECT_EQ(Frames(dmwsim::cmd::kDumpFlash).back().payload.at(5), 0xDC);   // 476 bytes
    // The flag is already set when the call starts, so the read must report failure although the
    // board would answer.
    std::atomic<bool> stop{true};
    EXPECT_FALSE(BoardReadChunked(*entry, kBoardLogAddress, part, &stop));
}

TEST_F(BoardOperations, LogAreaBecomesACsvThatPythonReads) {
    const auto records = dmwsim::MakeBoardLogRecords(9, 3);
    Chip([&](ChipState& chip) { dmwsim::SeedBoardLog(chip, records); });
    EnterBoardContext();
    std::string text;
    ASSERT_TRUE(SaveBoardLogsCsv(*entry, &window, text, nullptr, folder));
    // The caller's text comes without a line end, while the window's copy gets CR LF.
    EXPECT_EQ(text, "Successed to save the log file!");
    EXPECT_EQ(window.Text(), "Successed to save the log file!\r\n");

    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    // rfind with position 0 is a prefix test. The length check then fixes the rest of the name to
    // an underscore, 14 characters of time stamp and ".csv" without depending on the clock.
    EXPECT_EQ(name.rfind("ttyUSB3_", 0), 0u) << name;
    EXPECT_EQ(name.size(), std::string("ttyUSB3_20261231235959.csv").size()) << name;

    // PythonRows gives the fields back joined by a bar, so a match shows that a CSV reader splits
    // the columns as meant. Chip ids are lower-case hex with two digits per byte.
    std::string expected = "ChipID|ErrNumber\n";
    for (const auto& r : records) {
        for (std::uint8_t b : r.chipId) expected += fmt::format("{:02x}", b);
        expected += fmt::format("|0x{:02x}\n", r.errNumber);
    }
    EXPECT_EQ(PythonRows(files[0]), expected);
    // Opened as binary so that the line ends are compared as stored. The title is 16 characters
    // plus CR LF, hence 18.
    std::ifstream in(files[0], std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(raw.substr(0, 18), "ChipID,ErrNumber\r\n");
    EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n");

    // A second save within the same second keeps the first file.
    ASSERT_TRUE(SaveBoardLogsCsv(*entry, &window, text, nullptr, folder));
    EXPECT_GE(Files().size(), 2u);
}

TEST_F(BoardOperations, FullLogAreaGivesOneLinePerWholeRecord) {
    // Seeds more records than fit. The area holds 1365 whole records of 24 bytes, 32760 of its
    // 32768 bytes, and the remaining 8 bytes must not become a line.
    Chip([](ChipState& chip) { dmwsim::SeedBoardLog(chip, dmwsim::MakeBoardLogRecords(1, 2000)); });
    EnterBoardContext();
    std::string text;
    ASSERT_TRUE(SaveBoardLogsCsv(*entry, &window, text, nullptr, folder));
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    const std::string rows = PythonRows(files[0]);
    // One title line plus 1365 records.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), '\n'), 1 + 1365);
}

TEST_F(BoardOperations, EmptyLogAreaLeavesNoFile) {
    std::string text;
    // An empty log counts as success; only the text tells it from a real save. The folder is
    // created even though no file is put in it.
    ASSERT_TRUE(SaveBoardLogsCsv(*entry, &window, text, nullptr, folder));
    EXPECT_EQ(text, MessageText(98));
    EXPECT_EQ(text, "Empty log file");
    EXPECT_TRUE(Files().empty());
    EXPECT_TRUE(fs::is_directory(folder));
}

TEST_F(BoardOperations, LogSaveFailuresAreReported) {
    g_nLanguage = 1;
    std::string text;
    // The folder cannot be made: a file stands in its place.
    fs::create_directories(folder.parent_path());
    // SetUp removed the folder, so its parent is created first; otherwise this stream could not
    // create the file that blocks the path.
    std::ofstream(folder) << "x";
    Chip([](ChipState& chip) { dmwsim::SeedBoardLog(chip, dmwsim::MakeBoardLogRecords(1, 2)); });
    EnterBoardContext();
    // The result is true although nothing was saved, because the board itself was read. The
    // failure shows only in the text, as message 171.
    EXPECT_TRUE(SaveBoardLogsCsv(*entry, &window, text, nullptr, folder));
    EXPECT_EQ(text, MessageText(171, 1));
    // Files() would try to iterate this path at the end of the test, which throws on a regular
    // file.
    fs::remove(folder);

    std::atomic<bool> stop{true};
    text.clear();
    // A stopped save returns false and leaves the text empty, so the caller can tell it from a
    // failed read, which sets message 172.
    EXPECT_FALSE(SaveBoardLogsCsv(*entry, &window, text, &stop, folder));
    EXPECT_TRUE(text.empty());

    board->SetFault(dmwsim::cmd::kDumpFlash, Fault{FaultKind::Unplug});
    EXPECT_FALSE(SaveBoardLogsCsv(*entry, &window, text, nullptr, folder));
    EXPECT_EQ(text, MessageText(172, 1));
    // The window holds the two failures in order and nothing from the stopped save between them.
    EXPECT_EQ(window.Text(), MessageText(171, 1) + "\r\n" + MessageText(172, 1) + "\r\n");
    EXPECT_TRUE(Files().empty());
}

TEST_F(BoardOperations, ProgrammerUnitCalibration) {
    // The board's reset addresses its programmer unit, as the download does
    // before this check.
    ASSERT_TRUE(BoardResetPulse(*entry));
    // Zeroes the calibration bytes of the chip under test but not those of the programmer unit.
    // The check still passing shows that it reads the unit's own eFuse.
    Chip([](ChipState& chip) { chip.efuse[dmwsim::kHxCalibrationOffset] = chip.efuse[dmwsim::kHxCalibrationOffset + 1] = 0; });
    EXPECT_TRUE(ReadHxEfuse(*entry, &window));
    // A passed check still adds an empty line to the window.
    EXPECT_EQ(window.Text(), "\r\n");
    EXPECT_EQ(Frames(dmwsim::cmd::kEfuse).back().payload, (Bytes{0x01, 0x24, 0x01, 0x08, 0x00}));

    // Now the unit's own two calibration bytes are zero, which counts as not calibrated. A failed
    // read returns false as well, so only the window text separates the two.
    Chip([](ChipState& chip) { chip.hx.efuse[dmwsim::kHxCalibrationOffset] = chip.hx.efuse[dmwsim::kHxCalibrationOffset + 1] = 0; });
    EXPECT_FALSE(ReadHxEfuse(*entry, &window));
    EXPECT_EQ(window.Text(), "\r\nHX not calibrate\r\n");

    board->SetFault(dmwsim::cmd::kEfuse, Fault{FaultKind::Unplug});
    EXPECT_FALSE(ReadHxEfuse(*entry, &window));
    EXPECT_EQ(window.Text(), "\r\nHX not calibrate\r\nFailed to read the HX eFuse info!\r\n");
}

TEST_F(BoardOperations, TestTimeRecordsErase) {
    ASSERT_TRUE(EraseTestRecords(*entry, &window));
    EXPECT_EQ(Frames(dmwsim::cmd::kEraseFlash).back().payload, (Bytes{0x00, 0xFF, 0x00}));
    EXPECT_EQ(Chip([](ChipState& chip) { return chip.hx.testRecordErases; }), 1u);
    // Success is silent here, unlike the eFuse check, which adds an empty line.
    EXPECT_TRUE(window.Text().empty());

    board->SetFault(dmwsim::cmd::kEraseFlash, Fault{FaultKind::Unplug});
    EXPECT_FALSE(EraseTestRecords(*entry, &window));
    EXPECT_EQ(window.Text(), "Failed to erase the test time records!\r\n");
}

TEST_F(BoardOperations, ItemsOfTheBoard) {
    ASSERT_TRUE(BoardResetPulse(*entry));   // the programmer unit's items
    std::array<std::uint8_t, 2> zero{};
    ASSERT_TRUE(BoardLogArea(*entry, zero, 0xF000, 1, kBoardItemInit));
    // The item number goes out lowest byte first: 0xF000 becomes 0x00 0xF0.
    EXPECT_EQ(Frames(dmwsim::cmd::kNvds).back().payload, (Bytes{0x03, 0x00, 0xF0, 0x0F, 0x01, 0x01, 0x00}));

    std::array<std::uint8_t, 2> offset{0x30, 0x00};
    ASSERT_TRUE(BoardLogArea(*entry, offset, dmwsim::kBoardLogOffsetItem, 2, kBoardItemWrite));
    EXPECT_EQ(Chip([](ChipState& chip) { return chip.hx.items[dmwsim::kBoardLogOffsetItem]; }), (Bytes{0x30, 0x00}));
    std::array<std::uint8_t, 4> back{};
    // The item holds two bytes and the buffer four, so the last two keep their zeros.
    ASSERT_TRUE(BoardLogArea(*entry, back, dmwsim::kBoardLogOffsetItem, 0, kBoardItemRead));
    EXPECT_EQ(back, (std::array<std::uint8_t, 4>{0x30, 0x00, 0, 0}));
    EXPECT_EQ(Frames(dmwsim::cmd::kNvds).back().payload, (Bytes{0x01, 0x04, 0x40, 0x00, 0x04}));

    // A read-back that differs fails the write.
    Chip([](ChipState& chip) { chip.hx.rf.nvdsCorruptOnRead.insert(0x4004); });
    EXPECT_FALSE(BoardLogArea(*entry, offset, dmwsim::kBoardLogOffsetItem, 2, kBoardItemWrite));

    // Lengths above 1024 send nothing; other operations succeed at once.
    board->ClearReceived();
    // Large enough for 1025 bytes, so the refusal below comes from the length limit and not from a
    // short buffer.
    std::vector<std::uint8_t> big(2000);
    EXPECT_FALSE(BoardLogArea(*entry, big, 0x4004, 1025, kBoardItemWrite));
    EXPECT_TRUE(BoardLogArea(*entry, big, 0x4004, 2, 7));
    EXPECT_TRUE(board->Received().empty());
}

TEST_F(BoardOperations, ItemLongerThanTheBufferStaysWithinIt) {
    Chip([](ChipState& chip) {
        // Selects the programmer unit directly, without a reset, so that the read reaches the item
        // stored in the next line.
        chip.hx.addressed = true;
        chip.hx.items[0x4010] = Bytes(600, 0xAB);
    });
    std::array<std::uint8_t, 24> buffer{};
    // The array is eight bytes longer than the span handed over. The 0x55 fill makes any write
    // into that tail visible, since the item consists of 0xAB.
    buffer.fill(0x55);
    // A 600-byte item fills the 16 bytes that fit and still reports failure, so a cut item does
    // not pass for a complete one.
    EXPECT_FALSE(BoardLogArea(*entry, std::span(buffer).first(16), 0x4010, 16, kBoardItemRead));
    for (std::size_t i = 0; i < 16; ++i) EXPECT_EQ(buffer[i], 0xAB);
    for (std::size_t i = 16; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], 0x55) << "written past the buffer at " << i;

    // A reply that reports more than it carries copies nothing.
    auto lying = MakeEntry<LyingItemLink>(std::make_unique<dmwsim::InProcessPort>(board));
    buffer.fill(0x55);
    // The link returns true here, so the refusal has to come from the length check: 65535 bytes
    // reported, four carried.
    EXPECT_FALSE(BoardLogArea(*lying, buffer, 0x4004, 0, kBoardItemRead));
    for (std::uint8_t b : buffer) EXPECT_EQ(b, 0x55);
}

// Checks that each board operation refuses a port in a run before anything reaches the line, for
// two separate ways of being in a run.
TEST_F(BoardOperations, PortInARunIsRefused) {
    struct Case {
        const char* name;
        void (*enter)(stApp&);
    } cases[] = {
        {"selected, not ended", [](stApp& e) { e.pApp->m_bSelected = true; e.pApp->m_bRunEnded = false; }},
        {"reference unit busy", [](stApp& e) { e.nState = 0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts the entry back to idle, so the second case does not pass merely because the first
        // one left its flags set.
        entry->nState = 0xFF;
        entry->pApp->m_bSelected = false;
        c.enter(*entry);
        // Confirms that the case really counts as a run; otherwise the refusals below could have
        // another cause.
        ASSERT_TRUE(PortInRun(*entry));
        std::string text;
        std::array<std::uint8_t, 4> buffer{};
        EXPECT_FALSE(BoardRegisterSetBits(*entry));
        EXPECT_FALSE(BoardResetPulse(*entry));
        EXPECT_FALSE(BoardSendFixedCommand(*entry));
        EXPECT_FALSE(BoardReadChunked(*entry, kBoardLogAddress, buffer));
        EXPECT_FALSE(BoardLogArea(*entry, buffer, 0x4004, 0, kBoardItemRead));
        EXPECT_FALSE(ReadHxEfuse(*entry, &window));
        EXPECT_FALSE(EraseTestRecords(*entry, &window));
        EXPECT_FALSE(SaveBoardLogsCsv(*entry, &window, text, nullptr, folder));
        // Neither a frame nor an RTS edge may appear, since a reset pulse alone would already
        // disturb the run.
        EXPECT_TRUE(board->Received().empty());
        EXPECT_TRUE(board->RtsEdges().empty());
    }
    entry->nState = 0xFF;
    entry->pApp->m_bSelected = true;
    entry->pApp->m_bRunEnded = true;
    EXPECT_FALSE(PortInRun(*entry)) << "a run that has ended leaves the port free";
}

TEST(PortSlotText, EveryLineEndsInCrLf) {
    PortSlotText window;
    EXPECT_TRUE(AppendPortSlotText(&window, "Download OK\n"));
    EXPECT_TRUE(AppendPortSlotText(&window, "COM not found,\r\n please"));
    EXPECT_TRUE(AppendPortSlotText(&window, ""));
    // A lone LF becomes CR LF, an existing CR LF is left as it is, and every call adds one CR LF.
    // So "Download OK\n" ends in two line ends, and the empty text gives one.
    EXPECT_EQ(window.Text(), "Download OK\r\n\r\nCOM not found,\r\n please\r\n\r\n");
    // Without a window the text is dropped and the call still succeeds.
    EXPECT_TRUE(AppendPortSlotText(nullptr, "ignored"));
}

} // namespace
