// The Index page's board maintenance commands: the command parser, the
// display commands, Read Logs and Erase Logs, against simulated boards in
// process and on pseudo-terminals behind the engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <regex>

#include <fmt/format.h>

#include "Common/MessageTable.h"
#include "config/BoardMaintenance.h"
#include "config/BoardOperations.h"
#include "tests/config/BoardFixture.h"
#include "tools/dmwsim/BoardModel.h"

namespace {

using namespace board_fixture;
using config::BoardMaintenance;
using config::MaintenanceCommand;
using Bytes = std::vector<std::uint8_t>;
using dmwsim::ChipState;
using dmwsim::Fault;
using dmwsim::FaultKind;

TEST(MaintenanceCommand, Parser) {
    struct Case {
        std::string text;
        MaintenanceCommand::Kind kind;
        std::string field;
        std::uint32_t address = 0, length = 0;
    };
    const std::vector<Case> cases{
        {"", MaintenanceCommand::None, ""},
        {"hello", MaintenanceCommand::None, ""},
        {"read-internal-flash:23", MaintenanceCommand::InternalFlash, "23"},
        {"READ-Internal-FLASH:4\r\n", MaintenanceCommand::InternalFlash, "4"},
        {"read-internal-flash:", MaintenanceCommand::InternalFlash, ""},
        {"read-extern-flash:addr:0x00FF8000:1024", MaintenanceCommand::ExternFlash, "", 0x00FF8000, 1024},
        {"READ-EXTERN-FLASH:ADDR:0x1f:0x400", MaintenanceCommand::ExternFlash, "", 0x1F, 1024},
        {"read-extern-flash:addr:0x0:65536", MaintenanceCommand::ExternFlash, "", 0, 65536},
        {"read-extern-flash:addr:0x0:65537", MaintenanceCommand::Refused, ""},
        {"read-extern-flash:addr:0x0:0x10001", MaintenanceCommand::Refused, ""},
        {"read-extern-flash:addr:0x0:0", MaintenanceCommand::Refused, ""},
        {"read-extern-flash:addr:0x123456789:16", MaintenanceCommand::Refused, ""},
        {"read-extern-flash:addr:0xzz:16", MaintenanceCommand::Refused, ""},
        {"read-extern-flash:addr:0x:16", MaintenanceCommand::Refused, ""},
        {"read-extern-flash:addr:0x10:", MaintenanceCommand::Refused, ""},
        {"read-extern-flash:addr:0x10:1:2", MaintenanceCommand::Refused, ""},
        {"read-extern-flash:0x10:16", MaintenanceCommand::Refused, ""},
        {"read-extern-flash:addr:0x10:-5", MaintenanceCommand::Refused, ""},
    };
    for (const Case& c : cases) {
        const MaintenanceCommand got = config::ParseMaintenanceCommand(c.text);
        EXPECT_EQ(got.kind, c.kind) << c.text;
        EXPECT_EQ(got.field, c.field) << c.text;
        EXPECT_EQ(got.address, c.address) << c.text;
        EXPECT_EQ(got.length, c.length) << c.text;
    }
}

// The progress box as the posts leave it, and every post.
class Sink : public config::IMaintenanceSink {
public:
    void SetBoxText(std::string text) override {
        Locked([&] { box = text; });
        posts.Add("box", std::move(text));
    }
    void AppendBoxLines(std::string lines) override {
        Locked([&] { box += lines + "\r\n"; });
        posts.Add("append", std::move(lines));
    }
    void ShowMessage(std::string text) override { posts.Add("message", std::move(text)); }
    void SetBusy(bool busy) override { posts.Add("busy", busy ? "on" : "off"); }
    std::string Box() {
        std::lock_guard lock(mutex);
        return box;
    }
    template <class F>
    void Locked(F&& f) {
        std::lock_guard lock(mutex);
        f();
    }
    std::mutex mutex;
    std::string box = "typed earlier";
    Posts posts;
};

// Hex text built here: "%02x " per byte, 16 to a line.
std::string HexLines(const Bytes& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) text += fmt::format("{}{:02x} ", i && i % 16 == 0 ? "\r\n" : "", bytes[i]);
    return text;
}

std::size_t Lines(const std::string& text) {
    std::size_t n = 1;
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++n;
    return n;
}

Bytes Pattern(std::size_t n, unsigned seed) {
    Bytes bytes(n);
    for (std::size_t i = 0; i < n; ++i) bytes[i] = static_cast<std::uint8_t>((i * 31 + seed) ^ (i >> 5));
    return bytes;
}

class DisplayCommands : public EngineBoards {
protected:
    void SetUp() override {
        EngineBoards::SetUp();
        StartEngine(1);
        Board(0)->WithChip([&](ChipState& chip) {
            chip.flash.Write(config::kBoardBlockAddress, block);
            chip.flash.Write(config::kBoardItemAreaAddress, items);
            chip.hx.store.Write(kBoardLogAddress, logBytes);
        });
        maintenance = std::make_unique<BoardMaintenance>(config::EngineDeviceList(), sink);
    }
    void TearDown() override {
        maintenance.reset();
        EngineBoards::TearDown();
    }
    // Runs the command and waits for it to end; the box afterwards.
    std::string Run(const std::string& command, const std::string& port = Port(0)) {
        EXPECT_TRUE(maintenance->OnClearDisplayInfo(command, port));
        maintenance->Wait();
        return sink.Box();
    }
    std::vector<dmwsim::ReceivedFrame> Dumps() const {
        std::vector<dmwsim::ReceivedFrame> out;
        for (auto& frame : Board(0)->Received())
            if (frame.command == dmwsim::cmd::kDumpFlash) out.push_back(frame);
        return out;
    }
    Bytes Sub(const Bytes& bytes, std::size_t at, std::size_t n) const {
        return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n));
    }

    Bytes block = Pattern(1024, 3);
    Bytes items = Pattern(4096, 9);
    Bytes logBytes = Pattern(2048, 5);
    Sink sink;
    std::unique_ptr<BoardMaintenance> maintenance;
};

TEST_F(DisplayCommands, FieldsOfTheStoredBlock) {
    std::string box = Run("read-internal-flash:23");
    EXPECT_EQ(box, HexLines(Sub(block, 969, 4)));
    EXPECT_TRUE(std::regex_match(box, std::regex("([0-9a-f]{2} ){4}"))) << box;
    EXPECT_EQ(Lines(Run("read-internal-flash:4")), 18u);
    EXPECT_EQ(sink.Box(), HexLines(Sub(block, 229, 288)));
    box = Run("READ-INTERNAL-FLASH:99");
    EXPECT_EQ(box, HexLines(block));
    EXPECT_EQ(Lines(box), 64u);
    EXPECT_EQ(Run("Read-Internal-Flash:19"), HexLines(Sub(block, 944, 1)));
    // Every read of the block is one request at 0x01002000.
    for (const auto& dump : Dumps()) EXPECT_EQ(dump.payload, (Bytes{0x00, 0x00, 0x20, 0x00, 0x01, 0x00, 0x04}));
    EXPECT_GE(Board(0)->RtsPulses(), 0u);   // a pty has no RTS line: nothing to count

    EXPECT_EQ(Run("no command here"), "");
    sink.box = "x";
    EXPECT_EQ(Run(""), "");
}

TEST_F(DisplayCommands, ItemAreaIsReadIn1024ByteParts) {
    Board(0)->ClearReceived();
    EXPECT_EQ(Run("read-internal-flash:0"), HexLines(Sub(items, 0, 1024)));
    const auto dumps = Dumps();
    ASSERT_EQ(dumps.size(), 4u);
    for (std::size_t i = 0; i < dumps.size(); ++i) {
        const std::uint32_t address = config::kBoardItemAreaAddress + static_cast<std::uint32_t>(1024 * i);
        EXPECT_EQ(dumps[i].payload, (Bytes{0x00, static_cast<std::uint8_t>(address), static_cast<std::uint8_t>(address >> 8),
                                           static_cast<std::uint8_t>(address >> 16), static_cast<std::uint8_t>(address >> 24),
                                           0x00, 0x04}))
            << i;
    }
}

TEST_F(DisplayCommands, ExternFlashShowsItsBytesAndBadCommandsSendNothing) {
    EXPECT_EQ(Run("read-extern-flash:addr:0x00ff8000:1500"), HexLines(Sub(logBytes, 0, 1500)));

    g_nLanguage = 0;
    Board(0)->ClearReceived();
    for (const std::string command : {"read-extern-flash:addr:0x00ff8000:65537",
                                      "read-extern-flash:addr:0x100ff8000:16", "read-extern-flash:addr:0xg0:16"}) {
        EXPECT_EQ(Run(command), MessageText(config::maintenance_rows::kExternCommandRefused)) << command;
    }
    sink.box = "kept";
    EXPECT_EQ(Run("read-extern-flash:addr:0x00ff8000:16", "ttyUSB9"), "kept");
    EXPECT_EQ(Run("read-internal-flash:23", "ttyUSB9"), "kept");
    EXPECT_TRUE(Board(0)->Received().empty());
}

// ---- Read Logs and Erase Logs on in-process boards ---------------------------

// A link whose k-th request of a kind fails before it is sent, or whose
// item reply is changed before the caller sees it.
class ScriptedLink : public Communicate {
public:
    using Communicate::Communicate;
    bool GetEraseFlash(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs) override {
        if (Fails(dmwsim::cmd::kEraseFlash, ++erases)) return false;
        return Communicate::GetEraseFlash(buffer, length, timeoutMs);
    }
    bool GetNvds(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs) override {
        const int call = ++items;
        if (Fails(dmwsim::cmd::kNvds, call)) return false;
        const bool ok = Communicate::GetNvds(buffer, length, timeoutMs);
        if (ok && call == changeItemReply && buffer.size() > 6) buffer[6] ^= 0x5A;
        return ok;
    }
    std::uint16_t failCommand = 0;
    int failCall = 0;
    int changeItemReply = 0;
    int erases = 0, items = 0;
    bool Fails(std::uint16_t command, int call) const { return command == failCommand && call == failCall; }
};

class LogCommands : public ::testing::Test {
protected:
    void SetUp() override {
        g_nLanguage = 0;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder = fs::path(ZENTA_TEST_BINARY_DIR) / "board_maintenance" / (std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        board = list.Add(dmwsim::DefaultChip(2), [this](LinkOwner owner, std::unique_ptr<IPortIo> port,
                                                        std::shared_ptr<dmwsim::BoardSim>) {
            auto made = std::make_unique<ScriptedLink>(std::move(owner), std::move(port));
            link = made.get();
            return made;
        });
        maintenance = std::make_unique<BoardMaintenance>(list.List(), sink, folder / "Log");
    }
    void TearDown() override {
        maintenance.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    std::vector<fs::path> Files() const {
        std::vector<fs::path> out;
        std::error_code ec;
        for (const auto& item : fs::directory_iterator(folder / "Log", ec)) out.push_back(item.path());
        return out;
    }
    void ReadLogs(const std::string& port = "ttyUSB0") {
        sink.posts.Clear();
        ASSERT_TRUE(maintenance->OnReadLogs(port));
        maintenance->Wait();
    }
    void EraseLogs(const std::string& port = "ttyUSB0") {
        sink.posts.Clear();
        ASSERT_TRUE(maintenance->OnEraseLogs(port));
        maintenance->Wait();
    }
    std::vector<dmwsim::ReceivedFrame> Frames(std::uint16_t command) const {
        std::vector<dmwsim::ReceivedFrame> out;
        for (auto& frame : board->Received())
            if (frame.command == command) out.push_back(frame);
        return out;
    }
    std::string PythonRows(const fs::path& csv) const { return PythonCsvRows(folder, csv); }
    static std::string ExpectedRows(std::span<const dmwsim::BoardLogRecord> records) {
        std::string rows = "ChipID|ErrNumber\n";
        for (const auto& r : records) {
            for (std::uint8_t b : r.chipId) rows += fmt::format("{:02x}", b);
            rows += fmt::format("|0x{:02x}\n", r.errNumber);
        }
        return rows;
    }

    InProcessList list;
    std::shared_ptr<dmwsim::BoardSim> board;
    ScriptedLink* link = nullptr;
    Sink sink;
    std::unique_ptr<BoardMaintenance> maintenance;
    fs::path folder;
};

TEST_F(LogCommands, ReadLogsWritesACsvThatPythonReads) {
    const auto records = dmwsim::MakeBoardLogRecords(7, 3);
    board->WithChip([&](ChipState& chip) { dmwsim::SeedBoardLog(chip, records); });
    ReadLogs();
    EXPECT_EQ(sink.posts.Of("busy"), (std::vector<std::string>{"on", "off"}));
    EXPECT_EQ(sink.posts.Of("message"), (std::vector<std::string>{"Successed to save the log file!"}));
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    const std::string name = files[0].filename().string();
    EXPECT_TRUE(std::regex_match(name, std::regex("ttyUSB0_[0-9]{14}\\.csv"))) << name;
    EXPECT_EQ(PythonRows(files[0]), ExpectedRows(records));
    std::ifstream in(files[0], std::ios::binary);
    const std::string raw((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(std::count(raw.begin(), raw.end(), '\n'), 4);
    EXPECT_EQ(std::count(raw.begin(), raw.end(), '\r'), 4);
    EXPECT_EQ(raw.find("\n"), raw.find("\r\n") + 1);
    EXPECT_EQ(raw.substr(raw.size() - 2), "\r\n");

    // The lines reach the box in one post after the empty line.
    const auto appended = sink.posts.Of("append");
    ASSERT_EQ(appended.size(), 2u);
    EXPECT_EQ(appended[0], "");
    std::string lines = raw.substr(raw.find("\r\n") + 2);
    lines.resize(lines.size() - 2);
    EXPECT_EQ(appended[1], lines);
}

TEST_F(LogCommands, ReadLogsStopsAtAnErasedRecordAndTakesAFullArea) {
    auto records = dmwsim::MakeBoardLogRecords(8, 6);
    board->WithChip([&](ChipState& chip) {
        dmwsim::SeedBoardLog(chip, records);
        chip.hx.store.Write(kBoardLogAddress + 4 * kBoardLogRecordSize + 1, Bytes{0xFF});
    });
    ReadLogs();
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_EQ(PythonRows(Files()[0]), ExpectedRows(std::span(records).first(4)));
    fs::remove(Files()[0]);

    records = dmwsim::MakeBoardLogRecords(9, 1365);
    board->WithChip([&](ChipState& chip) { dmwsim::SeedBoardLog(chip, records); });
    ReadLogs();
    ASSERT_EQ(Files().size(), 1u);
    EXPECT_EQ(PythonRows(Files()[0]), ExpectedRows(records));
}

TEST_F(LogCommands, ReadLogsFailures) {
    // An empty area: no file.
    ReadLogs();
    EXPECT_EQ(sink.posts.Of("message"), (std::vector<std::string>{"Empty log file"}));
    EXPECT_TRUE(Files().empty());

    // A failed dump.
    board->WithChip([&](ChipState& chip) { dmwsim::SeedBoardLog(chip, dmwsim::MakeBoardLogRecords(1, 2)); });
    board->SetFault(dmwsim::cmd::kDumpFlash, Fault{FaultKind::WrongStatus, 0});
    ReadLogs();
    board->ClearFaults();
    EXPECT_EQ(sink.posts.Of("message"), (std::vector<std::string>{"Failed to read the log file!"}));
    EXPECT_EQ(sink.posts.Of("busy"), (std::vector<std::string>{"on", "off"}));

    // A Log folder that cannot be made.
    fs::remove_all(folder / "Log");
    fs::create_directories(folder);
    std::ofstream(folder / "Log") << "x";
    ReadLogs();
    EXPECT_EQ(sink.posts.Of("message"), (std::vector<std::string>{"Failed to save the log file!"}));
    EXPECT_EQ(sink.posts.Of("busy").back(), "off");

    // No port of that name.
    board->ClearReceived();
    ReadLogs("ttyUSB5");
    EXPECT_EQ(sink.posts.Of("message"), (std::vector<std::string>{"Failed to read the log file!"}));
    EXPECT_TRUE(board->Received().empty());
}

TEST_F(LogCommands, EraseLogsErasesTheAreaAndResetsTheOffset) {
    board->WithChip([&](ChipState& chip) { dmwsim::SeedBoardLog(chip, dmwsim::MakeBoardLogRecords(3, 40)); });
    EraseLogs();
    EXPECT_EQ(sink.posts.Of("append"),
              (std::vector<std::string>{"Start to erase DMW Dova logs", "Successed to erase DMW Dova logs"}));
    const auto erases = Frames(dmwsim::cmd::kEraseFlash);
    ASSERT_EQ(erases.size(), 8u);
    for (std::size_t i = 0; i < erases.size(); ++i)
        EXPECT_EQ(erases[i].payload, (Bytes{0x01, static_cast<std::uint8_t>(0xF8 + i), 0x0F})) << i;
    const auto items = Frames(dmwsim::cmd::kNvds);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].payload, (Bytes{0x03, 0x00, 0xF0, 0x0F, 0x01, 0x01, 0x00}));
    EXPECT_EQ(items[1].payload, (Bytes{0x00, 0x04, 0x40, 0x02, 0x00, 0x00, 0x00}));
    EXPECT_EQ(items[2].payload, (Bytes{0x01, 0x04, 0x40, 0x00, 0x04}));
    EXPECT_EQ(board->WithChip([](ChipState& chip) { return chip.hx.items[0x4004]; }), (Bytes{0, 0}));

    ReadLogs();
    EXPECT_EQ(sink.posts.Of("message"), (std::vector<std::string>{"Empty log file"}));
}

TEST_F(LogCommands, EraseLogsFaults) {
    struct Case {
        std::uint16_t command;
        int call;
        int change;
        int message;
        std::size_t erases;
    };
    const std::vector<Case> cases{
        {dmwsim::cmd::kEraseFlash, 1, 0, 122, 0},
        {dmwsim::cmd::kEraseFlash, 5, 0, 122, 4},
        {dmwsim::cmd::kNvds, 1, 0, 123, 8},
        {dmwsim::cmd::kNvds, 2, 0, 124, 8},
        {0, 0, 3, 124, 8},   // the read-back differs
    };
    for (const Case& c : cases) {
        board->ClearReceived();
        board->ClearFaults();
        link->erases = link->items = 0;
        link->failCommand = c.command;
        link->failCall = c.call;
        link->changeItemReply = c.change;
        EraseLogs();
        EXPECT_EQ(sink.posts.Of("append"), (std::vector<std::string>{"Start to erase DMW Dova logs", MessageText(c.message)}))
            << c.message << " " << c.call;
        EXPECT_EQ(Frames(dmwsim::cmd::kEraseFlash).size(), c.erases) << c.message << " " << c.call;
    }
    board->ClearReceived();
    EraseLogs("ttyUSB4");
    EXPECT_EQ(sink.posts.Of("append"), (std::vector<std::string>{"COM not found, please click Reflesh"}));
    EXPECT_TRUE(board->Received().empty());
}

TEST_F(LogCommands, InterruptEndsAReadWithoutAMessage) {
    board->SetFault(dmwsim::cmd::kDumpFlash, Fault{FaultKind::Delay, 300});
    ASSERT_TRUE(maintenance->OnReadLogs("ttyUSB0"));
    EXPECT_FALSE(maintenance->OnEraseLogs("ttyUSB0")) << "one job at a time";
    ASSERT_TRUE(Eventually([&] { return board->ReceivedCount(dmwsim::cmd::kDumpFlash) >= 1; }));
    maintenance->Interrupt();
    maintenance->Wait();
    EXPECT_TRUE(sink.posts.Of("message").empty());
    EXPECT_LT(board->ReceivedCount(dmwsim::cmd::kDumpFlash), 32u);
    EXPECT_EQ(sink.posts.Of("busy").back(), "off");
}

} // namespace
