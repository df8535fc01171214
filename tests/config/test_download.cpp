// The configuration download and the programmer unit's update against
// simulated boards in process: what each board kept, the frames it saw,
// failures per slot, Interrupt and the single-port road.
#include <gtest/gtest.h>

#include <cstdio>
#include <thread>

#include <cstdlib>

#include "Common/Log.h"
#include "Common/VirtualSerialPort.h"
#include "config/BoardOperations.h"
#include "DownloadFixture.h"
#include "tools/dmwsim/PtyBoards.h"

namespace download_test {

namespace {

using dmwsim::Fault;
using dmwsim::FaultKind;
namespace cmd = dmwsim::cmd;

// An upper bound on waiting for a job, so that one which hangs fails its test and does not block
// the run.
constexpr int kWaitMs = 60000;

std::uint32_t Le32(const Bytes& b, std::size_t at) {
    // The top byte is cast before the shift: a byte is promoted to a signed int, and shifting a
    // value of 128 or more by 24 would run into the sign bit. The caller must make sure that four
    // bytes exist from at.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t(b[at + 3]) << 24);
}

// The sum wraps at 32 bits. It is the value the end frame of an item carries in four bytes.
std::uint32_t Sum(const Bytes& bytes) {
    std::uint32_t sum = 0;
    for (auto b : bytes) sum += b;
    return sum;
}

std::vector<std::uint16_t> Commands(const std::vector<dmwsim::ReceivedFrame>& frames) {
    std::vector<std::uint16_t> out;
    for (const auto& f : frames) out.push_back(f.command);
    return out;
}

// The commands of one item: start, a frame per 1024 bytes, end.
void AddItem(std::vector<std::uint16_t>& out, std::size_t length) {
    // The frame count rounds up: 1024 bytes take one data frame, 1025 take two. An empty item has
    // none, yet still has its start and end.
    out.push_back(cmd::kProgramStart);
    for (std::size_t i = 0; i < (length + 1023) / 1024; ++i) out.push_back(cmd::kProgramFlash);
    out.push_back(cmd::kProgramEnd);
}

void AddPreparation(std::vector<std::uint16_t>& out) {
    // These four frames open the work on a port. In a full download they come once before the
    // configuration and again before the programmer unit's update.
    for (auto c : {cmd::kIspCheck, cmd::kRecovery, cmd::kRegister, cmd::kRegister}) out.push_back(c);
}

std::string Row(int row) { return MessageText(row); }
// A row as a slot's log shows it: its own LF is the line's end.
std::string Line(int row) {
    std::string text = MessageText(row);
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

} // namespace

TEST(DownloadPayloads, WordSwappedCopyPadsThePartialLastWord) {
    // Bytes are reversed within each group of four. The rest, 5 and 6, is filled up to 5 6 0 0
    // first and then reversed to 0 0 6 5, so the padding ends up in front.
    EXPECT_EQ(config::WordSwappedCopy(Bytes{1, 2, 3, 4, 5, 6}), (Bytes{4, 3, 2, 1, 0, 0, 6, 5}));
    EXPECT_TRUE(config::WordSwappedCopy(Bytes{}).empty());
    EXPECT_EQ(config::WordSwappedCopy(Bytes{9}), (Bytes{0, 0, 0, 9}));
}

// Frames of one item for the lengths around the frame size; the board keeps
// the item whole only after its end.
TEST_F(DownloadTest, ItemFramingTable) {
    boards.Add(1);
    stApp& entry = *boards.entries[0];
    ASSERT_TRUE(BoardRegisterSetBits(entry));   // the board context
    // The lengths sit on both sides of the 1024-byte limit, with 0 for an item without data and 6
    // for a partial word.
    for (std::size_t length : {0u, 1u, 6u, 1023u, 1024u, 1025u, 2049u}) {
        SCOPED_TRACE(length);
        for (std::uint8_t flag : {std::uint8_t{0}, std::uint8_t{1}}) {
            boards.sims[0]->ClearReceived();
            const Bytes bytes = Pattern(length, static_cast<unsigned>(length));
            // Flag 1 sends the item to the board's store, flag 0 to an address in flash.
            const std::uint32_t address = flag ? 0x123400 : 0x01002000;
            ASSERT_TRUE(config::DownloadItem(entry, {address, bytes, flag}, {}));
            const auto starts = boards.Frames(0, cmd::kProgramStart);
            const auto data = boards.Frames(0, cmd::kProgramFlash);
            const auto ends = boards.Frames(0, cmd::kProgramEnd);
            ASSERT_EQ(starts.size(), 1u);
            ASSERT_EQ(ends.size(), 1u);
            // One flag byte, four for the address and four for the length, both little-endian.
            EXPECT_EQ(starts[0].payload.size(), 9u);
            EXPECT_EQ(starts[0].payload[0], flag);
            EXPECT_EQ(Le32(starts[0].payload, 1), address);
            EXPECT_EQ(Le32(starts[0].payload, 5), length);
            ASSERT_EQ(data.size(), (length + 1023) / 1024);
            for (std::size_t i = 0; i < data.size(); ++i) {
                const auto& p = data[i].payload;
                // The first byte tells the kind of frame: 1 for data and 2 for the end, each
                // raised by 16 when the item goes to the store, giving 17 and 18.
                EXPECT_EQ(p[0], flag ? 17 : 1);
                EXPECT_EQ(Le32(p, 1), address + 1024 * i);
                // Only the last frame can be short. For 2049 bytes the three frames carry 1024,
                // 1024 and 1, and each payload is 7 bytes longer for its kind, address and count.
                const std::size_t n = i + 1 == data.size() ? length - 1024 * i : 1024;
                EXPECT_EQ(p[5] | (p[6] << 8), int(n));
                EXPECT_EQ(p.size(), n + 7);
            }
            EXPECT_EQ(ends[0].payload, (Bytes{std::uint8_t(flag ? 18 : 2), std::uint8_t(Sum(bytes)),
                                              std::uint8_t(Sum(bytes) >> 8), std::uint8_t(Sum(bytes) >> 16),
                                              std::uint8_t(Sum(bytes) >> 24)}));
            const auto unit = boards.Unit(0);
            ASSERT_FALSE(unit.stored.empty());
            EXPECT_EQ(unit.stored.back().bytes, bytes);
            EXPECT_EQ(unit.stored.back().store, flag == 1);
            // The message is evaluated only when the check fails, so front() is not reached while
            // the list is empty.
            EXPECT_TRUE(unit.refusals.empty()) << unit.refusals.front();
        }
    }
    // A stop asked for sends no data frame.
    std::stop_source stop;
    // The stop is requested before the call, so DownloadItem has to notice it by itself and return
    // false.
    stop.request_stop();
    boards.sims[0]->ClearReceived();
    EXPECT_FALSE(config::DownloadItem(entry, {0x1000, Pattern(10, 1), 1}, stop.get_token()));
    EXPECT_EQ(boards.Frames(0, cmd::kProgramFlash).size(), 0u);
}

// A whole configuration on sixteen boards: every board keeps every item
// byte for byte and the programmer unit's firmware whole.
TEST_F(DownloadTest, FullConfigurationOnSixteenBoards) {
    boards.Add(16);
    // Board 3 alone gets earlier log records, which is why exactly one file is expected in the Log
    // folder below.
    boards.sims[3]->WithChip([](dmwsim::ChipState& chip) { dmwsim::SeedBoardLog(chip, dmwsim::MakeBoardLogRecords(3, 5)); });
    const config::DownloadSnapshot snapshot = Snapshot();
    ASSERT_TRUE(Job().StartParallelDownload(snapshot));
    // Starting returns while the ports are still working. The sink and the boards can be read for
    // final results only after WaitIdle.
    ASSERT_TRUE(Job().WaitIdle(kWaitMs));

    const auto expected = Expected(snapshot);
    const Bytes hx = HxBytes();
    for (std::size_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        const int slot = static_cast<int>(i);
        EXPECT_EQ(sink.Result(slot), 1) << sink.Text(slot);
        EXPECT_EQ(sink.LogColour(slot), SlotColour::Green);
        EXPECT_EQ(sink.Position(slot), snapshot.progressMaximum);
        const std::string text = sink.Text(slot);
        // rfind with position 0 tests for a prefix: the slot's log has to begin with the port
        // name.
        EXPECT_EQ(text.rfind(PortName(i) + "\r\n", 0), 0u) << text;
        EXPECT_NE(text.find(Row(162) + "\r\n" + PortName(i) + "\r\n"), std::string::npos) << text;
        const auto unit = boards.Unit(i);
        EXPECT_TRUE(unit.refusals.empty()) << unit.refusals.front();
        // The sizes must agree before the loop indexes both lists. The loop then compares position
        // by position, so the order of the items counts too.
        ASSERT_EQ(unit.stored.size(), expected.size());
        for (std::size_t k = 0; k < expected.size(); ++k) {
            EXPECT_EQ(unit.stored[k].store, expected[k].store) << k;
            EXPECT_EQ(unit.stored[k].address, expected[k].address) << k;
            EXPECT_EQ(unit.stored[k].bytes, expected[k].bytes) << k;
        }
        EXPECT_EQ(unit.firmware, hx);
        EXPECT_EQ(unit.firmwareAddress, kHxLoadAddress);
        EXPECT_EQ(unit.firmwareUpdates, 1u);
        EXPECT_EQ(unit.storeErases, 1u);
    }
    EXPECT_EQ(sink.BarColour(config::kIndexSlot), SlotColour::Green);
    // One box closes the whole job, not one per board. The same row also ends jobs that failed, so
    // it says nothing about success.
    EXPECT_EQ(sink.Boxes(), std::vector<std::string>{Row(128)});

    // One port's command order.
    std::vector<std::uint16_t> order;
    AddPreparation(order);
    order.push_back(cmd::kExtFlashCfg);
    for (int i = 0; i < 32; ++i) order.push_back(cmd::kDumpFlash);
    // Two erase commands occur in one download: this one, for the test-time records, and the bulk
    // erase after the block. The tests with faults count on this order when they let the first one
    // pass.
    order.push_back(cmd::kEraseFlash);
    order.push_back(cmd::kEfuse);
    AddItem(order, 1024);                 // block
    order.push_back(cmd::kExtFlashCfg);   // step 8
    order.push_back(cmd::kEraseFlash);
    // Entry 0 of the expected items is the block, added above with its 1024 bytes, so the loop
    // starts at 1.
    for (std::size_t k = 1; k < expected.size(); ++k) AddItem(order, expected[k].bytes.size());
    // The programmer unit is handled after the configuration: the port is prepared anew, the eFuse
    // is read, and the firmware follows in the same start, data and end pattern.
    AddPreparation(order);
    order.push_back(cmd::kEfuse);
    AddItem(order, hx.size());
    EXPECT_EQ(Commands(boards.sims[5]->Received()), order);

    // The earlier logs of board 3 in Log/<port>_<time>.csv, read with Python.
    std::vector<fs::path> logs;
    for (const auto& f : fs::directory_iterator(folder / "Log")) logs.push_back(f.path());
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].filename().string().rfind("ttyUSB3_", 0), 0u);
    // A separate CSV reader counts the rows, so the file's quoting and line ends are judged by
    // something other than the code that wrote it. This needs python3 on the path.
    const std::string command = "python3 -c \"import csv,sys; print(len(list(csv.reader(open(sys.argv[1], newline='')))))\" '" +
                                logs[0].string() + "'";
    std::string out;
    // If the command cannot be started, out stays empty and the comparison below fails.
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[64] = {};
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
        EXPECT_EQ(::pclose(pipe), 0);
    }
    EXPECT_EQ(out, "6\n");

    // The next download runs again on every board.
    sink.Clear();
    ASSERT_TRUE(Job().StartParallelDownload(snapshot));
    ASSERT_TRUE(Job().WaitIdle(kWaitMs));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(sink.Result(i), 1);
}

TEST_F(DownloadTest, EighteenPortsEachGetASlot) {
    // One board more than there are slots, to show that the last one is left alone.
    boards.Add(19);
    ASSERT_TRUE(Job().StartParallelDownload(Snapshot(false)));
    ASSERT_TRUE(Job().WaitIdle(kWaitMs));
    for (int i = 0; i < 18; ++i) EXPECT_EQ(sink.Result(i), 1) << i << sink.Text(i);
    EXPECT_TRUE(boards.sims[18]->Received().empty()) << "beyond the engine's 18 ports";
}

// Faults on one board each: that slot fails with its text, the rest pass.
TEST_F(DownloadTest, FaultsFailTheirSlotOnly) {
    struct Case {
        const char* name;
        std::uint16_t command;
        // How many frames of this command pass before the fault strikes. For "nvds start" it is 1:
        // the first start belongs to the block, the second to the NVDS data.
        int spare;
        std::string text;            // in the slot's log
        // A port stops at the step that failed, so the last command is mostly the faulty one
        // itself. The failed register read is the exception, as the dumps for the logs still
        // follow it.
        std::uint16_t lastCommand;   // the last frame the board received
    };
    const std::vector<Case> cases = {
        {"block start", cmd::kProgramStart, 0, Line(133), cmd::kProgramStart},
        {"block data frame", cmd::kProgramFlash, 0, Line(133), cmd::kProgramFlash},
        {"block end", cmd::kProgramEnd, 0, Line(133), cmd::kProgramEnd},
        {"nvds start", cmd::kProgramStart, 1, Line(138), cmd::kProgramStart},
        {"test firmware second frame", cmd::kProgramFlash, 2, Line(141), cmd::kProgramFlash},
        {"test firmware end", cmd::kProgramEnd, 2, Line(141), cmd::kProgramEnd},
        {"bulk erase", cmd::kEraseFlash, 1, Row(163), cmd::kEraseFlash},
        {"fixed command", cmd::kExtFlashCfg, 1, Row(163), cmd::kExtFlashCfg},
        // The logs are saved whatever the preparation gave.
        {"register read", cmd::kRegister, 0, Row(163), cmd::kDumpFlash},
    };
    // The boards stand in this order: one per case, three with a problem in the programmer unit,
    // then two without a fault. The indices below rely on it.
    boards.Add(cases.size() + 3);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The fixed command's reply is taken whatever its status: that one
        // stays silent; the bulk erase's board goes away (no 3 x 5000 ms).
        const FaultKind kind = cases[i].command == cmd::kExtFlashCfg ? FaultKind::Silence
                               : cases[i].command == cmd::kEraseFlash ? FaultKind::Unplug
                                                                       : FaultKind::WrongStatus;
        Fault fault{kind, 0};
        fault.spare = cases[i].spare;
        boards.sims[i]->SetFault(cases[i].command, fault);
    }
    // The programmer unit: uncalibrated, unreadable, unencrypted.
    const std::size_t uncalibrated = cases.size(), unreadable = cases.size() + 1, unencrypted = cases.size() + 2;
    boards.sims[uncalibrated]->WithChip([](dmwsim::ChipState& chip) {
        chip.hx.efuse[dmwsim::kHxCalibrationOffset] = chip.hx.efuse[dmwsim::kHxCalibrationOffset + 1] = 0;
    });
    boards.sims[unreadable]->SetFault(cmd::kEfuse, Fault{FaultKind::WrongStatus, 0});
    boards.sims[unencrypted]->WithChip([](dmwsim::ChipState& chip) { chip.hx.efuse[config::kHxEncryptionWord] = 0; });
    // These two run beside the failing boards and must still pass, which shows that a failure
    // stays in its own slot.
    boards.Add(2);   // passing boards

    auto snapshot = Snapshot();
    ASSERT_TRUE(Job().StartParallelDownload(snapshot));
    ASSERT_TRUE(Job().WaitIdle(kWaitMs));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        const std::string text = sink.Text(static_cast<int>(i));
        EXPECT_EQ(sink.Result(static_cast<int>(i)), 0);
        EXPECT_NE(text.find(cases[i].text), std::string::npos) << text;
        // Row 163 closes the log of a slot that failed, after the text that names the step.
        EXPECT_NE(text.find(Row(163)), std::string::npos) << text;
        EXPECT_EQ(sink.LogColour(static_cast<int>(i)), SlotColour::Red);
        EXPECT_EQ(sink.BarColour(static_cast<int>(i)), SlotColour::Red);
        const auto received = boards.sims[i]->Received();
        ASSERT_FALSE(received.empty());
        EXPECT_EQ(received.back().command, cases[i].lastCommand);
    }
    EXPECT_NE(sink.Text(int(uncalibrated)).find(Row(174)), std::string::npos);
    EXPECT_NE(sink.Text(int(unreadable)).find(Row(175)), std::string::npos);
    const std::string text = sink.Text(int(unencrypted));
    EXPECT_NE(text.find(Row(180) + "\r\n" + Line(160)), std::string::npos) << text;
    // A firmware start has 41 payload bytes and an item start has 9, so the size tells them apart
    // within one command.
    for (const auto& frame : boards.Frames(unencrypted, cmd::kProgramStart))
        EXPECT_NE(frame.payload.size(), 41u) << "no firmware start on an unencrypted unit";
    for (std::size_t i : {uncalibrated, unreadable, unencrypted}) EXPECT_EQ(sink.Result(int(i)), 0);
    for (std::size_t i = cases.size() + 3; i < boards.sims.size(); ++i) EXPECT_EQ(sink.Result(int(i)), 1);
    // One failed slot is enough to turn the overall bar red, even though other slots passed.
    EXPECT_EQ(sink.BarColour(config::kIndexSlot), SlotColour::Red);
    EXPECT_EQ(job->FailedPorts().size(), cases.size() + 3);
}

TEST_F(DownloadTest, BoardUnpluggedMidFrameFailsAlone) {
    boards.Add(16);
    Fault unplug{FaultKind::Unplug};
    // Four data frames are answered, and the board disappears on the fifth.
    unplug.spare = 4;
    boards.sims[7]->SetFault(cmd::kProgramFlash, unplug);
    ASSERT_TRUE(Job().StartParallelDownload(Snapshot()));
    ASSERT_TRUE(Job().WaitIdle(kWaitMs));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(sink.Result(i), i == 7 ? 0 : 1) << i << sink.Text(i);
    EXPECT_NE(sink.Text(7).find(Row(163)), std::string::npos);
}

// Interrupt while every board holds its replies: the handler returns at
// once, each port sends at most one more frame and no end, the job ends
// within a bound and reports "Interrupt download"; the next job runs.
TEST_F(DownloadTest, InterruptStopsEveryPortWithoutWaiting) {
    boards.Add(16);
    for (auto& sim : boards.sims) {
        // The reply would come after 600000 ms, ten minutes, far beyond the bounds below. Any
        // quick end must therefore come from the stop.
        Fault delay{FaultKind::Delay, 600000};
        delay.spare = 3;
        sim->SetFault(cmd::kProgramFlash, delay);
    }
    auto snapshot = Snapshot();
    ASSERT_TRUE(Job().StartParallelDownload(snapshot));
    // Wait until every board holds a delayed reply.
    for (std::size_t i = 0; i < 16; ++i)
        while (boards.sims[i]->ReceivedCount(cmd::kProgramFlash) < 4) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The counts are taken once each board holds its fourth data frame. Every port is then waiting
    // for a reply, so later growth is due to what happens after the interrupt.
    std::vector<std::size_t> before(16), endsBefore(16);
    for (std::size_t i = 0; i < 16; ++i) {
        before[i] = boards.sims[i]->ReceivedTotal();
        endsBefore[i] = boards.sims[i]->ReceivedCount(cmd::kProgramEnd);
    }
    Job().InterruptDownload();
    // With the delays still in place, no port can have ended because its reply arrived.
    for (auto& sim : boards.sims) EXPECT_FALSE(sim->Faults().empty()) << "the delay still holds every reply";
    ASSERT_TRUE(Job().WaitIdle(5000)) << "the stop cuts the waits short";
    for (std::size_t i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LE(boards.sims[i]->ReceivedTotal(), before[i] + 1);
        EXPECT_EQ(boards.sims[i]->ReceivedCount(cmd::kProgramEnd), endsBefore[i]);
        const int slot = static_cast<int>(i);
        EXPECT_EQ(sink.LogColour(slot), SlotColour::Red);
        EXPECT_EQ(sink.BarColour(slot), SlotColour::Red);
        const std::string text = sink.Text(slot);
        // The log must end with row 110; the 2 in the subtraction covers the line's CR and LF.
        EXPECT_EQ(text.substr(text.size() - Row(110).size() - 2), Row(110) + "\r\n") << text;
        EXPECT_EQ(text.find(Row(163)), std::string::npos) << "no closing steps after a stop";
    }
    const auto all = sink.All();
    // The end of the job is the last report of all, so nothing about a slot may follow it. After a
    // stop it carries the value 1.
    EXPECT_EQ(all.back().kind, DownloadReport::kJobEnded);
    EXPECT_EQ(all.back().value, 1);
    EXPECT_TRUE(sink.Boxes().empty()) << "no 109 once the job has ended";

    // Replies still held from the stopped job would otherwise reach the next one and be taken for
    // answers to its frames.
    for (auto& sim : boards.sims) {
        sim->ClearFaults();
        sim->PurgeOutput();
    }
    sink.Clear();
    ASSERT_TRUE(Job().StartParallelDownload(snapshot));
    ASSERT_TRUE(Job().WaitIdle(kWaitMs));
    for (int i = 0; i < 16; ++i) EXPECT_EQ(sink.Result(i), 1) << i << sink.Text(i);
}

TEST_F(DownloadTest, InterruptCutsAnEraseWaitShort) {
    boards.Add(1);
    Fault spare{FaultKind::Silence};
    spare.spare = 1;   // the test-time records pass, the bulk erase stays unanswered
    boards.sims[0]->SetFault(cmd::kEraseFlash, spare);
    ASSERT_TRUE(Job().StartParallelDownload(Snapshot()));
    while (boards.sims[0]->ReceivedCount(cmd::kEraseFlash) < 2) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Job().InterruptDownload();
    // Left alone, three waits of 5000 ms would take 15 seconds, so ending within 3 shows that the
    // stop reaches the wait itself.
    EXPECT_TRUE(Job().WaitIdle(3000)) << "three 5000 ms erase waits were not cut short";
    // Frame one is the erase that passed and frame two the one without a reply. A third would mean
    // a retry after the stop.
    EXPECT_EQ(boards.sims[0]->ReceivedCount(cmd::kEraseFlash), 2u);
}

TEST_F(DownloadTest, SinglePortRoad) {
    boards.Add(3);
    auto snapshot = Snapshot(false);
    snapshot.slotChecked.assign(18, false);   // slot 0 unchecked: the chosen port still counts as checked
    snapshot.portName = PortName(1);
    ASSERT_TRUE(Job().OnBnClickedDownload(snapshot));
    EXPECT_FALSE(Job().OnBnClickedDownload(snapshot)) << "a second start while busy";
    // Both ways of starting share one job, so the parallel one is refused as well while this
    // download runs.
    EXPECT_FALSE(Job().StartParallelDownload(snapshot));
    ASSERT_TRUE(Job().WaitIdle(kWaitMs));
    // A single-port download reports to the index slot and not to the slot of the port.
    EXPECT_EQ(sink.Result(config::kIndexSlot), 1) << sink.Text(config::kIndexSlot);
    EXPECT_TRUE(boards.sims[0]->Received().empty());
    EXPECT_TRUE(boards.sims[2]->Received().empty());
    EXPECT_EQ(boards.Unit(1).stored.size(), 1u);
    for (const auto& r : sink.All()) EXPECT_NE(r.kind, DownloadReport::kCaption) << "the slots are untouched";
    // Numbered slots may be reset at the start but receive no other report on this road.
    for (const auto& r : sink.All())
        if (r.slot >= 0) EXPECT_EQ(r.kind, DownloadReport::kReset);

    // An unmatched name sends nothing.
    sink.Clear();
    snapshot.portName = "ttyUSB9";
    ASSERT_TRUE(Job().OnBnClickedDownload(snapshot));
    ASSERT_TRUE(Job().WaitIdle(kWaitMs));
    // Board 1 is not in this sum, because its total still includes the frames of the first
    // download.
    EXPECT_EQ(boards.sims[0]->ReceivedTotal() + boards.sims[2]->ReceivedTotal(), 0u);
    EXPECT_EQ(sink.BarColour(config::kIndexSlot), SlotColour::Red);

    // "Download Cfg Only": the block, the fixed command and the log sectors.
    sink.Clear();
    boards.sims[1]->ClearReceived();
    snapshot = Snapshot();
    snapshot.portName = PortName(1);
    // The test firmware and other items of the snapshot are skipped with this set, though it is a
    // full one.
    snapshot.cfgOnly = true;
    ASSERT_TRUE(Job().OnBnClickedDownload(snapshot));
    ASSERT_TRUE(Job().WaitIdle(kWaitMs));
    EXPECT_EQ(sink.Result(config::kIndexSlot), 1) << sink.Text(config::kIndexSlot);
    auto received = boards.sims[1]->Received();
    std::vector<std::uint16_t> tail;
    AddItem(tail, 1024);
    tail.push_back(cmd::kExtFlashCfg);
    for (int i = 0; i < 8; ++i) tail.push_back(cmd::kEraseFlash);
    const auto commands = Commands(received);
    ASSERT_GE(commands.size(), tail.size());
    // Only the end of the list is compared, since preparation frames come before it. The size
    // check above keeps the start iterator inside the list.
    EXPECT_EQ(std::vector<std::uint16_t>(commands.end() - static_cast<std::ptrdiff_t>(tail.size()), commands.end()), tail);
    const auto erases = boards.Frames(1, cmd::kEraseFlash);
    // Bytes two and three form a little-endian number that runs from 0x0FF8 to 0x0FFF, one erase
    // for each value.
    for (std::size_t i = 0; i < 8; ++i)
        EXPECT_EQ(erases[erases.size() - 8 + i].payload, (Bytes{0x01, std::uint8_t(0xF8 + i), 0x0F}));
    EXPECT_NE(sink.Text(config::kIndexSlot).find(Line(135)), std::string::npos);
}

TEST_F(DownloadTest, NoPortEntry) {
    auto snapshot = Snapshot(false);
    // No board exists here, so the number of slots that get a message comes from the snapshot and
    // not from the ports.
    snapshot.slotCount = 10;
    ASSERT_TRUE(Job().OnBnClickedDownload(snapshot));
    ASSERT_TRUE(Job().WaitIdle(kWaitMs));
    // The two roads answer differently without a port: the single one writes row 126 to the index
    // slot, while the parallel one writes row 127 to each slot and ends with its usual box.
    EXPECT_EQ(sink.Text(config::kIndexSlot), Row(126) + "\r\n");
    sink.Clear();
    ASSERT_TRUE(Job().StartParallelDownload(snapshot));
    ASSERT_TRUE(Job().WaitIdle(kWaitMs));
    for (int i = 0; i < 10; ++i) EXPECT_EQ(sink.Text(i), Row(127) + "\r\n") << i;
    EXPECT_EQ(sink.Boxes(), std::vector<std::string>{Row(128)});
}

TEST_F(DownloadTest, UncheckedSlotsAndFailedChecksSendNothing) {
    boards.Add(2);
    auto snapshot = Snapshot(false);
    // In a parallel run an unchecked slot is skipped and says so in its log; the single-port road
    // ignores this setting for the port it was given.
    snapshot.slotChecked = {false, true};
    ASSERT_TRUE(Job().StartParallelDownload(snapshot));
    ASSERT_TRUE(Job().WaitIdle(kWaitMs));
    EXPECT_EQ(sink.Text(0), PortName(0) + "\r\n" + Row(129) + "\r\n");
    EXPECT_TRUE(boards.sims[0]->Received().empty());
    EXPECT_EQ(sink.Result(1), 1);

    sink.Clear();
    boards.sims[1]->ClearReceived();
    // The checks run once for the job before any port starts, so a refusal here keeps even the
    // checked slot from sending a frame.
    Job().SetChecks([](config::DownloadSnapshot&, std::stop_token) { return false; });
    ASSERT_TRUE(Job().StartParallelDownload(snapshot));
    ASSERT_TRUE(Job().WaitIdle(kWaitMs));
    EXPECT_TRUE(boards.sims[1]->Received().empty());
    EXPECT_EQ(sink.BarColour(config::kIndexSlot), SlotColour::Red);
    EXPECT_EQ(sink.Boxes(), std::vector<std::string>{Row(128)});
}

TEST_F(DownloadTest, PortInARunIsSkipped) {
    boards.Add(2);
    boards.entries[0]->nState = 0;   // the reference unit is busy
    ASSERT_TRUE(Job().StartParallelDownload(Snapshot(false)));
    ASSERT_TRUE(Job().WaitIdle(kWaitMs));
    EXPECT_NE(sink.Text(0).find(Row(199)), std::string::npos) << sink.Text(0);
    // The skipped port counts as failed, while the other one still runs and passes.
    EXPECT_EQ(sink.Result(0), 0);
    EXPECT_TRUE(boards.sims[0]->Received().empty());
    EXPECT_EQ(sink.Result(1), 1);
}

// A bad HX file starts no port.
TEST_F(DownloadTest, HxFileChecks) {
    boards.Add(1);
    struct Case {
        const char* name;
        std::string file;
        Bytes bytes;
        // The message row expected in the box, which is also what CheckHxFirmwareFile returns; 0
        // stands for an accepted file.
        int row;
    } cases[] = {
        {"missing", "none.bin", {}, 179},
        {"903 bytes", "short.bin", HxFile(903), 178},
        {"bad marker", "marker.bin", HxFile(2000, false), 178},
        {"outside the folder", "../hx.bin", {}, 179},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases without bytes write no file. A name leading out of the folder gets row 179, the
        // same answer as a missing file.
        if (!c.bytes.empty()) WriteHx(c.bytes, c.file);
        sink.Clear();
        auto snapshot = Snapshot(false);
        snapshot.hxFileName = c.file;
        ASSERT_TRUE(Job().StartParallelDownload(snapshot));
        ASSERT_TRUE(Job().WaitIdle(kWaitMs));
        // The reason comes first and the box that ends the job second.
        EXPECT_EQ(sink.Boxes(), (std::vector<std::string>{Row(c.row), Row(128)}));
        EXPECT_TRUE(boards.sims[0]->Received().empty());
        config::HxImage image;
        EXPECT_EQ(config::CheckHxFirmwareFile(folder, c.file, image), c.row);
    }
    config::HxImage image;
    // 904 bytes is the smallest size taken; one byte less is refused above.
    WriteHx(HxFile(904), "min.bin");
    EXPECT_EQ(config::CheckHxFirmwareFile(folder, "min.bin", image), 0);
    EXPECT_EQ(image.bytes.size(), 904u);
    EXPECT_EQ(image.loadAddress, kHxLoadAddress);
}

TEST_F(DownloadTest, HxUpdateFrames) {
    boards.Add(1);
    for (std::size_t size : {904u, 2048u, 3072u}) {
        SCOPED_TRACE(size);
        config::HxImage image;
        image.bytes = HxFile(size);
        image.loadAddress = kHxLoadAddress;
        boards.sims[0]->ClearReceived();
        std::string error;
        // This calls the update on one port directly, without a job, so the frames can be read as
        // soon as it returns.
        ASSERT_TRUE(config::ProgramHxFirmwareOnPort(*boards.entries[0], image, error, {}));
        EXPECT_TRUE(error.empty());
        const auto frames = boards.Frames(0, cmd::kProgramFlash);
        ASSERT_EQ(frames.size(), (size + 1023) / 1024);
        // Neighbouring frames are compared, so the loop starts at 1; the 904-byte image has a
        // single frame and no gap to check.
        for (std::size_t i = 1; i < frames.size(); ++i)
            EXPECT_GE(frames[i].time - frames[i - 1].time, std::chrono::milliseconds(config::kHxFrameGapMs));
        const auto start = boards.Frames(0, cmd::kProgramStart);
        ASSERT_EQ(start.size(), 1u);
        EXPECT_EQ(start[0].payload.size(), 41u);
        // The start frame carries one byte and then 40 bytes taken from 904 before the image's
        // end. For the 904-byte image those are its very first bytes.
        EXPECT_EQ(Bytes(start[0].payload.begin() + 1, start[0].payload.end()),
                  Bytes(image.bytes.end() - 904, image.bytes.end() - 904 + 40));
        // The firmware's end frame begins with 1, unlike the 2 or 18 that ends an item.
        EXPECT_EQ(boards.Frames(0, cmd::kProgramEnd).at(0).payload.at(0), 1);
        EXPECT_EQ(boards.Unit(0).firmware, image.bytes);
    }
}

TEST_F(DownloadTest, ProgramButton) {
    boards.Add(2);
    auto snapshot = Snapshot(false);
    snapshot.portName = PortName(1);
    // This road sends the programmer unit's firmware alone and reports with boxes of its own: 159
    // for success, 160 for failure.
    ASSERT_TRUE(Job().ProgramHxFirmware(snapshot));
    ASSERT_TRUE(Job().WaitIdle(kWaitMs));
    EXPECT_EQ(sink.Boxes(), std::vector<std::string>{Row(159)});
    EXPECT_EQ(boards.Unit(1).firmware, HxBytes());
    EXPECT_TRUE(boards.sims[0]->Received().empty());

    // No matching port is a failure.
    sink.Clear();
    snapshot.portName = "ttyUSB7";
    ASSERT_TRUE(Job().ProgramHxFirmware(snapshot));
    ASSERT_TRUE(Job().WaitIdle(kWaitMs));
    EXPECT_EQ(sink.Boxes(), std::vector<std::string>{Row(160)});
    EXPECT_NE(sink.Text(config::kIndexSlot).find(Row(39)), std::string::npos);
    EXPECT_EQ(sink.BarColour(config::kIndexSlot), SlotColour::Red);

    // Interrupt stops it.
    sink.Clear();
    snapshot.portName = PortName(0);
    // The reply to the first data frame is held back, so the update is surely under way when the
    // interrupt comes.
    boards.sims[0]->SetFault(cmd::kProgramFlash, Fault{FaultKind::Delay, 600000});
    ASSERT_TRUE(Job().ProgramHxFirmware(snapshot));
    while (boards.sims[0]->ReceivedCount(cmd::kProgramFlash) < 1) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    Job().InterruptDownload();
    ASSERT_TRUE(Job().WaitIdle(5000));
    // A stopped update shows the failure box, whereas a stopped configuration download shows none.
    EXPECT_EQ(sink.Boxes(), std::vector<std::string>{Row(160)});
    EXPECT_EQ(boards.Frames(0, cmd::kProgramEnd).size(), 0u);
}

std::size_t OpenDescriptors() {
    std::size_t n = 0;
    // Each entry under /proc/self/fd is one open descriptor. The one used for reading the folder
    // is counted as well, but equally in each call, so comparing two counts is sound. This works
    // on Linux only.
    for ([[maybe_unused]] const auto& e : fs::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// Boards on pseudo-terminals behind the device root: a failed port is
// opened again through its link, and no descriptor is left behind.
TEST_F(DownloadTest, ReopeningAFailedPortKeepsTheDescriptorCount) {
    const fs::path root = folder / "devroot";
    dmwsim::PtyBoards ptys{root};
    std::string error;
    ASSERT_TRUE(ptys.Start(2, &error)) << error;
    ::setenv("ZENTA_DEVICE_ROOT", root.c_str(), 1);
    // The device root is set just above, before the ports are listed, so the list holds the two
    // simulated boards and not the machine's own devices.
    std::vector<stPortInfo> ports;
    VirtualSerialPort::EnumPorts(ports);
    ASSERT_EQ(ports.size(), 2u);
    for (std::size_t i = 0; i < ports.size(); ++i) {
        auto entry = std::make_unique<stApp>();
        entry->info = ports[i];
        entry->pApp = std::make_unique<CApp>(nullptr);
        entry->pApp->m_strComName = ports[i].strComName;
        // The entries are built by hand because these ports are real serial links over
        // pseudo-terminals. Each link is attached first, then opened, and only then monitored.
        LinkOwner owner;
        owner.portName = ports[i].strComName;
        entry->pApp->AttachLink(std::make_unique<Communicate>(std::move(owner), std::make_unique<VirtualSerialPort>()));
        ASSERT_TRUE(entry->pApp->m_pCom->Open(115200));
        ASSERT_TRUE(entry->pApp->m_pCom->StartMonitoring());
        boards.entries.push_back(std::move(entry));
    }
    // The encryption word has to be set on both units, since a unit with 0 there is refused before
    // its update.
    for (int k = 0; k < 2; ++k)
        ptys.Board(k)->WithChip([](dmwsim::ChipState& chip) { chip.hx.efuse[config::kHxEncryptionWord] = 1; });
    // This fault stays in place, so board 0 fails in both runs and its port is opened again each
    // time.
    ptys.Board(0)->SetFault(cmd::kEfuse, Fault{FaultKind::WrongStatus, 0});

    auto snapshot = Snapshot(false);
    Log::Inf("download over pty\n");   // the system log is opened on first use
    // The base count is taken with both ports and the log open, so a later difference can only
    // come from the downloads.
    const std::size_t before = OpenDescriptors();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        sink.Clear();
        ASSERT_TRUE(Job().StartParallelDownload(snapshot));
        ASSERT_TRUE(Job().WaitIdle(kWaitMs));
        EXPECT_EQ(sink.Result(0), 0);
        EXPECT_EQ(sink.Result(1), 1) << sink.Text(1);
        EXPECT_EQ(sink.Text(0).find(Row(164)), std::string::npos) << "the port was opened again";
        // A reopened port must give back its old descriptor; one left open per run would raise the
        // count by one each time.
        EXPECT_EQ(OpenDescriptors(), before);
    }
    EXPECT_EQ(job->FailedPorts(), std::set<std::string>{ports[0].strComName});
    // The job goes before the port entries it worked on, and both go while the simulated terminals
    // still exist.
    job.reset();
    boards.entries.clear();
    ::unsetenv("ZENTA_DEVICE_ROOT");
}

} // namespace download_test

namespace download_test {

// The block collection's checks run on the snapshot's copy of the model: a
// configuration they refuse starts no port.
TEST_F(DownloadTest, RefusedCollectionStartsNoPort) {
    boards.Add(1);
    config::ConfigModel model;
    auto snapshot = config::SnapshotOf(model);
    ASSERT_TRUE(snapshot.model);
    // The snapshot points at the test's own folder, so the files the configuration asks for are
    // looked up there.
    snapshot.programDir = folder;
    snapshot.slotChecked.assign(1, true);
    // These are the real collection checks, reporting into the sink, in place of a function that
    // just returns false.
    Job().SetChecks(config::BlockCollectionChecks(sink));
    ASSERT_TRUE(Job().StartParallelDownload(snapshot));
    ASSERT_TRUE(Job().WaitIdle(kWaitMs));
    EXPECT_TRUE(boards.sims[0]->Received().empty());
    const auto boxes = sink.Boxes();
    // At least one box from the refusal comes before the closing one. Which rule refuses is left
    // open, and the check also keeps back() valid.
    ASSERT_GE(boxes.size(), 2u);
    EXPECT_EQ(boxes.back(), Row(128));
    EXPECT_EQ(sink.BarColour(config::kIndexSlot), SlotColour::Red);
}

} // namespace download_test
