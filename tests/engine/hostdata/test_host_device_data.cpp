// The host's per-device tables: which parts of a host text reach which slot,
// and what the testers and the host read back.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/HostDeviceData.h"
#include "engine/PortEntry.h"

namespace {

const std::string kQr17 = "ABCDEFGHIJKLMNOPQ";    // 17 characters of QR code
const std::string kQr17b = "QPONMLKJIHGFEDCBA";
const std::string kMacHex = "AABBCCDDEEFF";
const std::string kMacText = "AA:BB:CC:DD:EE:FF";
const std::string kKeyHex = "00112233445566778899aabbccddeeff";
const std::string kKeyText = "00-11-22-33-44-55-66-77-88-99-aa-bb-cc-dd-ee-ff";

struct Slot {
    int jig, dut;
    std::string expected;
};

struct QrCase {
    const char* name;
    bool receive;
    std::string text;
    std::vector<Slot> slots;
};

TEST(QrCodeTable, PartsReachTheirSlotsOnlyWhenWellFormed) {
    const QrCase cases[] = {
        {"two parts", true, "101" + kQr17 + "|102" + kQr17b, {{0, 0, kQr17}, {0, 1, kQr17b}}},
        {"receive flag off", false, "101" + kQr17, {{0, 0, ""}}},
        {"letter for the jig ends the text", true, "A01" + kQr17 + "|102" + kQr17b, {{0, 0, ""}, {0, 1, ""}}},
        {"wrong length skipped", true, "101" + kQr17 + "X|102" + kQr17b, {{0, 0, ""}, {0, 1, kQr17b}}},
        {"ports 17 and 18", true, "117" + kQr17 + "|118" + kQr17b, {{0, 16, kQr17}, {0, 17, kQr17b}}},
        {"no slot: skipped, not ending", true, "100" + kQr17 + "|119" + kQr17 + "|201" + kQr17 + "|103" + kQr17b,
         {{0, 2, kQr17b}, {1, 0, ""}, {0, 18, ""}, {0, -1, ""}}},
        {"empty text", true, "", {{0, 0, ""}}},
    };
    for (const auto& c : cases) {
        HostDeviceData data;
        data.SetQRCode(c.text, c.receive);
        for (const auto& slot : c.slots)
            EXPECT_EQ(data.GetDutQRCode(slot.jig, slot.dut), slot.expected)
                << c.name << " jig " << slot.jig << " dut " << slot.dut;
    }
}

struct SlotCase {
    const char* name;
    std::string text;
    std::vector<Slot> slots;   // jig unused
};

// Every case starts from DUT 1 and DUT 2 already holding a value, so that a
// refused part is seen to empty its slot rather than keep an older device's.
TEST(MacTable, GoodPartsStoredBadOnesRefusedAndTheirSlotEmptied) {
    const std::string old = "X02" + std::string("112233445566");
    const SlotCase cases[] = {
        {"one part, first character not checked", "A01" + kMacHex, {{0, 0, kMacText}, {0, 1, "11:22:33:44:55:66"}}},
        {"port 18", "x18" + kMacHex, {{0, 17, kMacText}}},
        {"wrong length skipped", "A01" + kMacHex + "0,A03" + kMacHex, {{0, 0, "66:55:44:33:22:11"}, {0, 2, kMacText}}},
        {"not hexadecimal: refused, slot emptied, rest not kept", "A01" + kMacHex + ",A02GGBBCCDDEEFF,A03" + kMacHex,
         {{0, 0, kMacText}, {0, 1, ""}, {0, 2, ""}}},
        {"no DUT digits ends the text", "AB1" + kMacHex + ",A03" + kMacHex, {{0, 2, ""}, {0, 1, "11:22:33:44:55:66"}}},
        {"DUT 00 and 19 have no slot", "A00" + kMacHex + ",A19" + kMacHex + ",A04" + kMacHex,
         {{0, 3, kMacText}, {0, 18, ""}}},
    };
    for (const auto& c : cases) {
        HostDeviceData data;
        data.SetMac("A01" + std::string("665544332211") + "," + old);
        data.SetMac(c.text);
        for (const auto& slot : c.slots)
            EXPECT_EQ(data.GetDutMac(slot.dut), slot.expected) << c.name << " dut " << slot.dut;
    }
}

TEST(KeyTable, OnlyThirtyTwoHexadecimalDigitsAreAKey) {
    const std::string oldKey = std::string(32, 'f');
    const SlotCase cases[] = {
        {"good key", "K01" + kKeyHex, {{0, 0, kKeyText}}},
        {"port 17", "K17" + kKeyHex, {{0, 16, kKeyText}}},
        {"not hexadecimal: refused and emptied", "K01" + kKeyHex.substr(0, 31) + "z", {{0, 0, ""}}},
        {"31 digits is another length: skipped, old key kept", "K01" + kKeyHex.substr(0, 31),
         {{0, 0, "ff-ff-ff-ff-ff-ff-ff-ff-ff-ff-ff-ff-ff-ff-ff-ff"}}},
    };
    for (const auto& c : cases) {
        HostDeviceData data;
        data.SetKey("K01" + oldKey);
        data.SetKey(c.text);
        for (const auto& slot : c.slots)
            EXPECT_EQ(data.GetDutKey(slot.dut), slot.expected) << c.name;
    }
}

TEST(InformationTables, HostTextHasOneRecordPerPortWithItsPosition) {
    HostDeviceData data;
    data.PublishMacInfo(0, 17, {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6});
    data.PublishKeyInfo(0, 9, std::nullopt);
    data.PublishMacInfo(0, 18, {1, 2, 3, 4, 5, 6});   // no such port: ignored

    const std::string mac = data.GetMac();
    ASSERT_EQ(mac.size(), 18u * 19u);
    EXPECT_EQ(mac.substr(17 * 19, 19), "010108A1B2C3D4E5F6,");
    EXPECT_EQ(mac.substr(0, 19), "000000000000000000,");

    const std::string key = data.GetKey();
    ASSERT_EQ(key.size(), 18u * 39u);
    EXPECT_EQ(key.substr(9 * 39, 39), "010100" + std::string(32, '0') + ",");

    data.PublishKeyInfo(0, 9, HostDeviceData::KeyBytes{0xFF, 0x01});
    EXPECT_EQ(data.GetKey().substr(9 * 39, 10), "010100FF01");
}

// A board that answers (or not) at its speed and holds a given calibration
// word in its HX eFuse.
class StatusBoard final : public IBoardStatusLink {
public:
    StatusBoard(bool answers, bool efuseRead, unsigned word) : answers_(answers), efuseRead_(efuseRead), word_(word) {}
    void PulseRts() override { ++pulses; }
    bool IspBaudCheck() override { return answers_; }
    bool ReadEfuse(std::span<std::uint8_t> buffer, std::size_t length, int timeoutMs) override {
        request.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(length));
        waitMs = timeoutMs;
        if (!efuseRead_) return false;
        buffer[12] = static_cast<std::uint8_t>(word_);
        buffer[13] = static_cast<std::uint8_t>(word_ >> 8);
        return true;
    }
    int pulses = 0;
    std::vector<std::uint8_t> request;
    int waitMs = 0;

private:
    bool answers_, efuseRead_;
    unsigned word_;
};

TEST(ComStatus, BoardAnswerAndHxCalibrationGiveTheStatus) {
    struct Case {
        bool answers, efuseRead;
        unsigned word;
        const char* status;
    };
    const Case cases[] = {
        {false, true, 1, kComDisconnected},
        {true, false, 1, kComEfuseFailed},
        {true, true, 0, kComHxNotCalibrated},
        {true, true, 0x0100, kComConnected},   // the high byte counts too
    };
    for (const auto& c : cases) {
        StatusBoard board(c.answers, c.efuseRead, c.word);
        EXPECT_EQ(QueryComStatus(board), c.status);
        EXPECT_EQ(board.pulses, 2);   // the board is reset before and after
        if (c.answers) {
            EXPECT_EQ(board.request, (std::vector<std::uint8_t>{1, 0x24, 0x01, 8, 0}));
            EXPECT_EQ(board.waitMs, 500);
        }
    }
}

// A board that answers only from the k-th baud check on.
class LateBoard final : public IBoardStatusLink {
public:
    explicit LateBoard(int answersFrom) : answersFrom_(answersFrom) {}
    void PulseRts() override { ++pulses; }
    bool IspBaudCheck() override { return ++checks >= answersFrom_; }
    bool ReadEfuse(std::span<std::uint8_t> buffer, std::size_t, int) override {
        buffer[12] = 1;
        return true;
    }
    int pulses = 0;
    int checks = 0;

private:
    int answersFrom_;
};

TEST(ComStatus, TheProbeAsksASecondTimeOnlyWhenTheFirstFindsNoAnswer) {
    struct Case {
        int answersFrom;
        ComStatus status;
        int checks, pulses;
    };
    const Case cases[] = {
        {1, ComStatus::Connected, 1, 2},
        {2, ComStatus::Connected, 2, 3},      // pulse, check, pulse, check, pulse
        {3, ComStatus::Disconnected, 2, 3},   // two attempts, then one more pulse
    };
    for (const auto& c : cases) {
        LateBoard board(c.answersFrom);
        EXPECT_EQ(ProbeComStatus(board), c.status) << c.answersFrom;
        EXPECT_EQ(board.checks, c.checks) << c.answersFrom;
        EXPECT_EQ(board.pulses, c.pulses) << c.answersFrom;
    }
    // The value's text stays one attempt.
    LateBoard late(2);
    EXPECT_EQ(QueryComStatus(late), kComDisconnected);
    stApp noLink;
    EXPECT_EQ(EntryComProbe(noLink), ComStatus::Disconnected);
}

TEST(DeviceList, NamesStatusAndBoardTestWalkTheEntriesInOrder) {
    PortEntries entries;
    for (const char* name : {"ttyUSB3", "ttyUSB4", "ttyUSB3"}) {
        entries.push_back(std::make_unique<stApp>());
        entries.back()->info.strComName = name;
    }
    EXPECT_EQ(ComNameList(entries), "ttyUSB3,ttyUSB4,ttyUSB3,");
    EXPECT_EQ(ComNameList({}), "");

    // The status query asks the last entry of the name.
    for (auto& entry : entries) entry->pApp = std::make_unique<CApp>(nullptr);
    EXPECT_EQ(LastNamedApp(entries, "ttyUSB3"), entries[2]->pApp.get());
    EXPECT_EQ(LastNamedApp(entries, "ttyUSB9"), nullptr);

    std::vector<std::string> details;
    const auto record = [&](int key, const char* text, int length) {
        EXPECT_EQ(length, kBoardTestTextLength);
        details.push_back(std::to_string(key) + ":" + text);
    };
    EXPECT_EQ(StartBoardTest(entries, "ttyUSB3", record), "PASS");
    EXPECT_EQ(details, (std::vector<std::string>{"0:Test Start", "0:Test Start", "0:Test Finish"}));
}

} // namespace
