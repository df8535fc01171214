// Simulated boards on pseudo-terminals under a fake device root, reached the
// way the engine reaches a board: through <root>/dev/ttyUSB<k>.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "SimTestSupport.h"
#include "platform/SerialPort.h"
#include "tools/dmwsim/PtyBoards.h"

namespace dmwsim::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Each test gets its own device root with two plugged boards. The callback given to PtyBoards
// collects event lines, which the tests read through Events().
class PtyBoardsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Process id and test name make the root unique among running tests; whatever an earlier
        // run left at the same path is removed before Start.
        root = fs::temp_directory_path() / ("dmwsim-pty-" + std::to_string(getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root);
        boards = std::make_unique<PtyBoards>(root, [this](const std::string& line) {
            // The lock lets lines be added from another thread while a test reads them.
            std::lock_guard lock(eventsMutex);
            events.push_back(line);
        });
        std::string error;
        ASSERT_TRUE(boards->Start(2, &error)) << error;
    }

    void TearDown() override {
        // The boards go first, while events and eventsMutex still exist. Left to the destructor,
        // those two would be destroyed before boards, as members go in reverse order, and a late
        // event line would use dead objects.
        boards.reset();
        fs::remove_all(root);
    }

    // One request over the published node; the reply bytes that came back.
    std::optional<DecodedFrame> Ask(platform::SerialPort& port, std::uint16_t command, const Bytes& payload) {
        const Bytes frame = EncodeRequest(command, payload);
        std::size_t written = 0;
        if (!port.Write(frame.data(), frame.size(), &written, 1000)) return std::nullopt;
        Bytes all;
        std::uint8_t buf[2058];
        // The whole exchange has 500 ms. Reads wait at most 50 ms each, so the deadline is checked
        // often; a read that times out returns 0 and adds nothing to the bytes collected.
        const auto deadline = Clock::now() + 500ms;
        while (Clock::now() < deadline) {
            if (auto reply = FirstReply(all)) return reply;
            const int n = port.Read(buf, sizeof buf, 50);
            // A read error means the port is gone, so there is no point in waiting for the
            // deadline.
            if (n < 0) return std::nullopt;
            all.insert(all.end(), buf, buf + n);
        }
        // The last read may have completed the frame just as the deadline passed.
        return FirstReply(all);
    }

    std::vector<std::string> Events() {
        // Returns a copy made under the lock, so the caller can look through it while new lines
        // arrive.
        std::lock_guard lock(eventsMutex);
        return events;
    }

    fs::path root;
    std::unique_ptr<PtyBoards> boards;
    std::mutex eventsMutex;
    std::vector<std::string> events;
};

TEST_F(PtyBoardsTest, PublishesEachPortInTheLayoutTheEnumerationWalks) {
    std::vector<platform::UsbSerialPortInfo> found;
    ASSERT_EQ(platform::EnumerateUsbSerialPorts(0x10C4, 0xEA60, found, root), 2);
    EXPECT_EQ(found[0].name, "ttyUSB0");
    EXPECT_EQ(found[0].usbPath, "1-1.0:1.0");
    EXPECT_EQ(found[1].name, "ttyUSB1");
    EXPECT_EQ(fs::read_symlink(root / "dev/ttyUSB1"), fs::path(boards->SlavePath(1)));
    // Both paths are resolved through their links, so this checks that the class entry leads to
    // the very device folder in the USB tree.
    EXPECT_EQ(fs::canonical(root / "sys/class/tty/ttyUSB0/device"),
              fs::canonical(root / "sys/devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.0/1-1.0:1.0/ttyUSB0"));
}

TEST_F(PtyBoardsTest, ClientGetsTheAnswerThroughThePublishedNode) {
    platform::SerialPort port;
    ASSERT_TRUE(port.Open((root / "dev/ttyUSB0").string(), platform::SerialSettings{115200}));
    // Reads 16 bytes from eFuse offset 0x013C; offset and length are sent low byte first. The
    // reply payload is 6 header bytes plus 16 data bytes = 22, so payload[6] is the first data
    // byte.
    const auto reply = Ask(port, 0x0029, {1, 0x3C, 0x01, 16, 0});
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->command, 0x0029);
    EXPECT_TRUE(reply->checksumOk);
    ASSERT_EQ(reply->payload.size(), 22u);
    const auto uid = boards->Board(0)->WithChip([](ChipState& chip) { return chip.efuse[kEfuseUidOffset]; });
    EXPECT_EQ(reply->payload[6], uid);
}

TEST_F(PtyBoardsTest, BoardHearsOnlyAtItsRatesAsTheClientSetsThem) {
    boards->Board(1)->SetListenRates({28800});
    platform::SerialPort port;
    ASSERT_TRUE(port.Open((root / "dev/ttyUSB1").string(), platform::SerialSettings{115200}));
    // The board does not listen at 115200, so Ask uses up its 500 ms and returns nothing. The
    // frame is still recorded, with heard false.
    EXPECT_FALSE(Ask(port, 0x0001, {}));
    // Changes the rate on the open port; the board has to notice it without a reopen.
    ASSERT_TRUE(port.Apply(platform::SerialSettings{28800}));
    EXPECT_TRUE(Ask(port, 0x0001, {}));
    const auto frames = boards->Board(1)->Received();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].lineRate, 115200u);
    EXPECT_FALSE(frames[0].heard);
    EXPECT_EQ(frames[1].lineRate, 28800u);
}

// Lower bound only: the pty and the scheduler may add time, never take it.
// The short reply's end is the moment the simulator waits out awake; the
// long one arrives in slices.
TEST_F(PtyBoardsTest, PacedBoardTakesTheWireTimeOverThePty) {
    boards->Board(0)->SetPacing(true);
    platform::SerialPort port;
    ASSERT_TRUE(port.Open((root / "dev/ttyUSB0").string(), platform::SerialSettings{115200}));
    struct Case {
        std::uint16_t command;
        Bytes payload;
    };
    const Case cases[] = {{0x0029, {1, 0, 0, 0, 2}}, {0x0001, {}}};   // whole eFuse image; online query
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const Bytes request = EncodeRequest(c.command, c.payload);
        // Taken before the request is written, so the measured time covers both directions.
        const auto sent = Clock::now();
        const auto reply = Ask(port, c.command, c.payload);
        const auto took = Clock::now() - sent;
        ASSERT_TRUE(reply);
        EXPECT_TRUE(reply->checksumOk);
        // Ask returns only the decoded reply, so its payload is encoded again to get the number of
        // bytes that crossed the line.
        const std::size_t replySize = EncodeReply(c.command, reply->payload).size();
        EXPECT_GE(took, LineTime(request.size() + replySize, 115200));
    }
}

TEST_F(PtyBoardsTest, UnplugHangsUpTheClientAndPlugComesBackAtTheSamePlace) {
    platform::SerialPort port;
    ASSERT_TRUE(port.Open((root / "dev/ttyUSB0").string(), platform::SerialSettings{115200}));
    ASSERT_TRUE(boards->Unplug(0));

    std::uint8_t buf[16];
    // The client must see an error, not the 0 of a timeout; otherwise it could not tell a lost
    // board from a silent one.
    EXPECT_EQ(port.Read(buf, sizeof buf, 1000), platform::SerialPort::kReadError);
    // symlink_status would also find a link whose target is gone, so this proves that the link
    // itself was removed.
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "dev/ttyUSB0")));
    EXPECT_FALSE(fs::exists(root / "sys/class/tty/ttyUSB0"));
    EXPECT_TRUE(fs::exists(root / "dev/ttyUSB1"));
    std::vector<platform::UsbSerialPortInfo> found;
    EXPECT_EQ(platform::EnumerateUsbSerialPorts(0x10C4, 0xEA60, found, root), 1);
    // The old descriptor belongs to the terminal that was hung up; the port has to be opened again
    // to reach the board after Plug.
    port.Close();

    std::string error;
    ASSERT_TRUE(boards->Plug(0, &error)) << error;
    // Emptied so that the entries checked below come from this enumeration alone.
    found.clear();
    ASSERT_EQ(platform::EnumerateUsbSerialPorts(0x10C4, 0xEA60, found, root), 2);
    EXPECT_EQ(found[0].usbPath, "1-1.0:1.0");
    // The slave path is asked for again, as the new terminal need not have the old one's name.
    EXPECT_EQ(fs::read_symlink(root / "dev/ttyUSB0"), fs::path(boards->SlavePath(0)));
    ASSERT_TRUE(port.Open((root / "dev/ttyUSB0").string(), platform::SerialSettings{115200}));
    EXPECT_TRUE(Ask(port, 0x0001, {}));
    const auto lines = Events();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "unplugged 0");
    // rfind with position 0 tests for a prefix; the rest of the line is left open.
    EXPECT_EQ(lines[3].rfind("plugged 0 ", 0), 0u);
}

TEST_F(PtyBoardsTest, UnplugFaultTakesThePortAwayMidRequest) {
    // The fault is tied to command 0x0029, so the port stays usable until that request arrives and
    // can be opened normally first.
    boards->Board(0)->SetFault(0x0029, Fault{FaultKind::Unplug});
    platform::SerialPort port;
    ASSERT_TRUE(port.Open((root / "dev/ttyUSB0").string(), platform::SerialSettings{115200}));
    EXPECT_FALSE(Ask(port, 0x0029, {1, 0, 0, 4, 0}));
    std::uint8_t buf[16];
    EXPECT_EQ(port.Read(buf, sizeof buf, 1000), platform::SerialPort::kReadError);
    EXPECT_FALSE(fs::exists(fs::symlink_status(root / "dev/ttyUSB0")));
    EXPECT_FALSE(boards->IsPlugged(0));
}

TEST_F(PtyBoardsTest, DestructionRemovesTheTree) {
    // TearDown resets the pointer again, which does nothing on an empty unique_ptr.
    boards.reset();
    EXPECT_FALSE(fs::exists(root));
}

TEST(DeviceRootSafety, RefusesARootThatAlreadyHoldsADevFolder) {
    const fs::path root = fs::temp_directory_path() / ("dmwsim-taken-" + std::to_string(getpid()));
    fs::create_directories(root / "dev");
    {
        // The inner block destroys tree before the last check: a DeviceRoot whose Create was
        // refused must leave the folder it found in place.
        DeviceRoot tree(root);
        std::string error;
        EXPECT_FALSE(tree.Create(&error));
        EXPECT_NE(error.find("already"), std::string::npos);
    }
    EXPECT_TRUE(fs::exists(root / "dev"));
    fs::remove_all(root);
}

} // namespace
} // namespace dmwsim::test
