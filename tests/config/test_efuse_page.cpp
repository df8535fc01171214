// The eFuse page: the decode box for both chip families, the dump, and the
// read job against simulated boards (in process for the reset pulse and its
// timing, on pseudo-terminals behind the engine for the rest).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <string>

#include <fmt/format.h>

#include "Common/MessageTable.h"
#include "config/EfusePage.h"
#include "tests/config/BoardFixture.h"
#include "tools/dmwsim/BoardModel.h"

namespace {

using namespace board_fixture;
using board::EfuseImage;
using config::CCfgEfuseOP;

// The dump as the page must show it, built here from the image.
std::string GoldenDump(const EfuseImage& image) {
    // Sixteen bytes go on a line, so a line is 14 characters of offset plus 16 times 4, which is
    // 78. The line break stands in front of a line, not behind it, so the text ends with the comma
    // and space of the last byte.
    std::string text;
    for (std::size_t i = 0; i < image.size(); ++i) {
        if (i % 16 == 0) text += fmt::format("{}Offset 0x{:03X}: ", i ? "\r\n" : "", i);
        text += fmt::format("{:02X}, ", image[i]);
    }
    return text;
}

void PutLe16(EfuseImage& image, std::size_t at, std::uint16_t value) {
    image[at] = static_cast<std::uint8_t>(value);
    image[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Writes the trim check word over the given word ranges (or a wrong one).
void SealTrim(EfuseImage& image, std::initializer_list<std::pair<std::size_t, std::size_t>> ranges, bool valid = true) {
    // A range is a byte offset and a count of 16-bit words, read low byte first. The sum is cut
    // back to 16 bits after every addition, so 0xFFFF plus 2 gives 1.
    std::uint16_t sum = 0;
    for (auto [at, words] : ranges)
        for (std::size_t i = 0; i < words; ++i)
            sum = static_cast<std::uint16_t>(sum + (image[at + 2 * i] | (image[at + 2 * i + 1] << 8)));
    if (!valid) sum = static_cast<std::uint16_t>(sum + 1);
    // The marker at 300 and the sum at 302 lie outside both sets of ranges below, so storing them
    // does not change the sum. A field inside the ranges that is changed after this call leaves
    // the sum stale, hence the image builders seal last.
    PutLe16(image, 300, 0x564C);
    PutLe16(image, 302, sum);
}
// Short: bytes 274 to 291 and 304 to 315, 15 words. Long, on the next line: bytes 32 to 91 and 304
// to 331, 44 words. A change at byte 40 therefore counts in the long sum and not in the short one.
constexpr std::initializer_list<std::pair<std::size_t, std::size_t>> kShortSum{{274, 9}, {304, 6}};
constexpr std::initializer_list<std::pair<std::size_t, std::size_t>> kLongSum{{32, 30}, {304, 14}};

// The fields get distinct patterns, so a parser that reads the wrong offset shows wrong digits.
// Bytes 306 and 307 stay zero, which keeps DecodeEfuse on the first family when the page asks for
// family 0. Byte 274 holds the one nonzero value inside the short ranges, so the sealed sum is 3.
EfuseImage Family1Image() {
    EfuseImage image{};
    for (std::size_t i = 0; i < 32; ++i) image[i] = static_cast<std::uint8_t>(0xA0 + i);
    for (std::size_t i = 0; i < 16; ++i) image[316 + i] = static_cast<std::uint8_t>(0x10 + i);
    image[273] = 0x0A;   // bypass and power source
    image[274] = 3;
    for (std::size_t i = 0; i < 6; ++i) image[292 + i] = static_cast<std::uint8_t>(0x11 * (i + 1));
    PutLe16(image, 298, 0x1234);
    SealTrim(image, kShortSum);
    return image;
}

// The UID starts at 272 here, so byte 273 belongs to it and is not the option byte of the first
// family. The options come from byte 291 and the package code from the word at 308. The words at
// 306 and 308 lie inside the long ranges and have to be written before the seal.
EfuseImage Family2Image() {
    EfuseImage image{};
    for (std::size_t i = 0; i < 32; ++i) image[i] = static_cast<std::uint8_t>(i);
    for (std::size_t i = 0; i < 16; ++i) image[272 + i] = static_cast<std::uint8_t>(0xF0 + i);
    for (std::size_t i = 32; i < 92; ++i) image[i] = static_cast<std::uint8_t>(i * 7);
    image[291] = 0x01;
    for (std::size_t i = 0; i < 6; ++i) image[292 + i] = static_cast<std::uint8_t>(0xC0 + i);
    PutLe16(image, 298, 0x00AB);
    PutLe16(image, 306, 0x7046);
    PutLe16(image, 308, 0x0201);
    SealTrim(image, kLongSum);
    return image;
}

// Compares the entire text, so line order, line ends and the indent of the second UserRegion line
// are fixed too. The address is printed in reverse: 0x11, stored first at 292, comes out as the
// last pair.
TEST(EfuseDecode, WholeTextOfBothFamilies) {
    EXPECT_EQ(config::ParseEfuseFamily1(Family1Image()),
              "ChipUID: 101112131415161718191A1B1C1D1E1F\r\n"
              "UserRegion: A0A1A2A3A4A5A6A7A8A9AAABACADAEAF\r\n"
              "                     B0B1B2B3B4B5B6B7B8B9BABBBCBDBEBF\r\n"
              "ChipType: TQ7035KG\r\n"
              "BDAddr: 66:55:44:33:22:11\r\n"
              "XTAL: 0x1234\r\n"
              "IO_LDO_Selector: 0\r\n"
              "IO_LDO_Bypass: 1\r\n"
              "Inductance selector: 0\r\n"
              "IO_PWR_SRC: 1\r\n"
              "eFuse trim check sum ok\r\n");
    EXPECT_EQ(config::ParseEfuseFamily2(Family2Image()),
              "ChipUID: F0F1F2F3F4F5F6F7F8F9FAFBFCFDFEFF\r\n"
              "UserRegion: 000102030405060708090A0B0C0D0E0F\r\n"
              "                     101112131415161718191A1B1C1D1E1F\r\n"
              "ChipType: TQ7046MA\r\n"
              "BDAddr: C5:C4:C3:C2:C1:C0\r\n"
              "XTAL: 0x00AB\r\n"
              "IO_LDO_Selector: 1\r\n"
              "IO_LDO_Bypass: 0\r\n"
              "eFuse trim check sum ok\r\n");
}

// One line of the decode box ("" when the text has no line with the label).
std::string LineOf(const std::string& text, const std::string& label) {
    const std::size_t at = text.find("\r\n" + label);
    const std::size_t begin = text.rfind(label, 0) == 0 ? 0 : (at == std::string::npos ? at : at + 2);
    if (begin == std::string::npos) return "<none>";
    // On a last line without a break find returns npos; npos - begin is still larger than the rest
    // of the text, so substr stops at its end.
    return text.substr(begin, text.find("\r\n", begin) - begin);
}

TEST(EfuseDecode, FieldTable) {
    struct Case {
        int family;
        std::function<void(EfuseImage&)> set;
        std::string label;
        std::string line;
    };
    // The code is captured by value because the returned lambda runs after this call has ended; a
    // reference would dangle.
    const auto code1 = [](std::uint8_t code) { return [code](EfuseImage& i) { i[274] = code; }; };
    const auto code2 = [](std::uint16_t code) { return [code](EfuseImage& i) { PutLe16(i, 308, code); }; };
    // Codes without a package name, 10 in the first family and 0x0300 in the second, leave the
    // value empty, while 0 prints "no package". An image without the marker at 300 counts as
    // having an empty trim. With byte 40 set to 9, the short seal stores 0 while the long sum is
    // 9, hence the error; the long seal stores 9 and passes.
    const std::vector<Case> cases{
        {1, code1(0), "ChipType: ", "ChipType: no package"},
        {1, code1(1), "ChipType: ", "ChipType: TQ7035KH"},
        {1, code1(5), "ChipType: ", "ChipType: TQ7031KA"},
        {1, code1(9), "ChipType: ", "ChipType: TQ7035KF"},
        {1, code1(10), "ChipType: ", "ChipType: "},
        {2, code2(0x0000), "ChipType: ", "ChipType: no package"},
        {2, code2(0x0100), "ChipType: ", "ChipType: TQ7046MF"},
        {2, code2(0x0104), "ChipType: ", "ChipType: TQ7046MH"},
        {2, code2(0x0202), "ChipType: ", "ChipType: TQ7046MC"},
        {2, code2(0x0300), "ChipType: ", "ChipType: "},
        {1, [](EfuseImage&) {}, "eFuse trim", "eFuse trim is empty"},
        {2, [](EfuseImage&) {}, "eFuse trim", "eFuse trim is empty"},
        {1, [](EfuseImage& i) { i[280] = 9; SealTrim(i, kShortSum); }, "eFuse trim", "eFuse trim check sum ok"},
        {1, [](EfuseImage& i) { SealTrim(i, kShortSum, false); }, "eFuse trim", "eFuse trim check sum error"},
        // The first family's sum does not hold for the second.
        {2, [](EfuseImage& i) { i[40] = 9; SealTrim(i, kShortSum); }, "eFuse trim", "eFuse trim check sum error"},
        {2, [](EfuseImage& i) { i[40] = 9; SealTrim(i, kLongSum); }, "eFuse trim", "eFuse trim check sum ok"},
        {1, [](EfuseImage& i) { i[273] = 0x04; }, "Inductance selector: ", "Inductance selector: 1"},
        {1, [](EfuseImage& i) { i[273] = 0x01; }, "IO_LDO_Selector: ", "IO_LDO_Selector: 1"},
        {2, [](EfuseImage& i) { i[291] = 0x02; }, "IO_LDO_Bypass: ", "IO_LDO_Bypass: 1"},
        {2, [](EfuseImage& i) { i[273] = 0xFF; }, "Inductance selector: ", "<none>"},
        {2, [](EfuseImage& i) { i[273] = 0xFF; }, "IO_PWR_SRC: ", "<none>"},
        {1, [](EfuseImage& i) { for (int k = 0; k < 6; ++k) i[292 + k] = static_cast<std::uint8_t>(k + 1); },
         "BDAddr: ", "BDAddr: 06:05:04:03:02:01"},
        {2, [](EfuseImage& i) { for (int k = 0; k < 6; ++k) i[292 + k] = static_cast<std::uint8_t>(k + 1); },
         "BDAddr: ", "BDAddr: 06:05:04:03:02:01"},
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        EfuseImage image{};
        cases[n].set(image);
        const std::string text =
            cases[n].family == 1 ? config::ParseEfuseFamily1(image) : config::ParseEfuseFamily2(image);
        EXPECT_EQ(LineOf(text, cases[n].label), cases[n].line) << "case " << n << "\n" << text;
    }
}

// The two bytes form the little-endian word 0x7046 and switch a family 0 request to the second
// parser. With 0x71 as high byte the word is 0x7146 and the first parser stays, while family 1
// gets the second parser even then. Both sides decode the same bytes, so the image need not be
// sealed again.
TEST(EfuseDecode, ModelValueSelectsTheSecondFamily) {
    EfuseImage image = Family1Image();
    image[306] = 0x46;
    image[307] = 0x70;
    EXPECT_EQ(config::DecodeEfuse(image, 0), config::ParseEfuseFamily2(image));
    image[307] = 0x71;
    EXPECT_EQ(config::DecodeEfuse(image, 0), config::ParseEfuseFamily1(image));
    EXPECT_EQ(config::DecodeEfuse(image, 1), config::ParseEfuseFamily2(image));
}

// The page's boxes and buttons as the posts leave them.
class EfuseView : public config::IEfuseView {
public:
    void ShowDump(std::string text) override { posts.Add("dump", std::move(text)); }
    void ShowKeyFields(std::string text) override { posts.Add("keys", std::move(text)); }
    void EnableButtons(bool enable) override { posts.Add("buttons", enable ? "on" : "off"); }
    std::string Last(const std::string& kind) const {
        const auto all = posts.Of(kind);
        return all.empty() ? "<none>" : all.back();
    }
    Posts posts;
};

TEST(EfusePage, InitializeShowsTheDumpOfZeros) {
    EfuseView view;
    InProcessList list;
    CCfgEfuseOP page(list.List(), view);
    page.OnBnClickedInitialize();
    const std::string dump = view.Last("dump");
    EXPECT_EQ(dump, GoldenDump(EfuseImage{}));
    EXPECT_EQ(dump.size(), 32u * 78 + 31 * 2);   // 32 lines of 78 characters
    EXPECT_EQ(dump.rfind("Offset 0x000: 00, ", 0), 0u);
    EXPECT_NE(dump.find("\r\nOffset 0x1F0: 00, "), std::string::npos);
    EXPECT_NE(dump.substr(dump.size() - 2), "\r\n");
    EXPECT_TRUE(view.posts.Of("keys").empty());
}

// In process: the pulse, the full reset wait, then the read at the fast rate.
TEST(EfusePage, ReadPulsesWaitsThenAsksAtTheFastRate) {
    g_nLanguage = 0;
    InProcessList list;
    dmwsim::ChipState chip = dmwsim::DefaultChip(3);
    const EfuseImage image = Family1Image();
    std::copy(image.begin(), image.end(), chip.efuse.begin());
    auto board = list.Add(chip);
    board->SetListenRates({config::kEfuseLineRate});
    EfuseView view;
    // Declared before the page, which is given its address, so the flag outlives the page.
    std::atomic<bool> busy{false};
    CCfgEfuseOP page(list.List(), view, &busy);
    ASSERT_TRUE(page.OnBnClickedRead("ttyUSB0", 0));
    EXPECT_FALSE(page.OnBnClickedRead("ttyUSB0", 0)) << "one read at a time";
    ASSERT_TRUE(view.posts.WaitFor("buttons", "on"));
    page.Wait();
    EXPECT_FALSE(busy);

    const auto edges = board->RtsEdges();
    // The last two edges are the pulse: RTS goes low and then back high. Earlier edges are
    // allowed, which is why the check counts from the end.
    ASSERT_GE(edges.size(), 2u);
    EXPECT_FALSE(edges[edges.size() - 2].level);
    EXPECT_TRUE(edges.back().level);
    const auto frames = board->Received();
    const auto read = std::find_if(frames.begin(), frames.end(),
                                   [](const auto& f) { return f.command == dmwsim::cmd::kOfflineEfuse; });
    ASSERT_NE(read, frames.end());
    EXPECT_EQ(read->lineRate, config::kEfuseLineRate);
    // Measured from the rising edge, not from the click, so that time spent on the pulse cannot
    // hide a wait that is too short.
    EXPECT_GE(read->time - edges.back().time, std::chrono::milliseconds(config::kEfuseResetWaitMs));

    const auto posts = view.posts.All();
    ASSERT_GE(posts.size(), 3u);
    EXPECT_EQ(posts[0].text, "In reading, please be waiting......");
    EXPECT_EQ(posts[1].kind, "keys");
    EXPECT_EQ(posts[1].text, "");
    EXPECT_EQ(posts[2].text, "off");
    EXPECT_EQ(view.Last("dump"), GoldenDump(image));
    EXPECT_EQ(view.Last("keys"), config::ParseEfuseFamily1(image));
}

TEST(EfusePage, ClosingCutsTheResetWaitShort) {
    InProcessList list;
    auto board = list.Add();
    EfuseView view;
    const auto begin = std::chrono::steady_clock::now();
    {
        CCfgEfuseOP page(list.List(), view);
        ASSERT_TRUE(page.OnBnClickedRead("ttyUSB0", 0));
        // Waits until the pulse has been seen, so that Close lands in the reset wait and not
        // before the job has begun.
        ASSERT_TRUE(Eventually([&] { return board->RtsPulses() >= 1; }));
        page.Close();
    }
    // The page is destroyed at the end of the inner block, so the time covers its destructor too.
    // The whole run has to be shorter than the reset wait alone.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(config::kEfuseResetWaitMs));
    EXPECT_EQ(board->ReceivedCount(dmwsim::cmd::kOfflineEfuse), 0u);
}

// Boards on pseudo-terminals behind the engine, answering only at 921600.
class EfuseOnPty : public EngineBoards {
protected:
    void Start(const EfuseImage& image) {
        StartEngine(1);
        Board(0)->SetListenRates({config::kEfuseLineRate});
        Board(0)->WithChip([&](dmwsim::ChipState& chip) { std::copy(image.begin(), image.end(), chip.efuse.begin()); });
        page = std::make_unique<CCfgEfuseOP>(config::EngineDeviceList(), view, nullptr, 10);
    }
    // Runs one read and waits for its end; the dump, the decode.
    std::pair<std::string, std::string> Read(const std::string& port, int family) {
        // Without the clear, the "on" left by an earlier read would satisfy WaitFor at once and
        // the old result would be returned. The check is EXPECT because ASSERT cannot be used in a
        // function that returns a value.
        view.posts.Clear();
        EXPECT_TRUE(page->OnBnClickedRead(port, family));
        EXPECT_TRUE(view.posts.WaitFor("buttons", "on"));
        page->Wait();
        return {view.Last("dump"), view.Last("keys")};
    }
    void TearDown() override {
        // The page works on the engine's device list, so it goes before the engine is taken down.
        page.reset();
        EngineBoards::TearDown();
    }
    EfuseView view;
    std::unique_ptr<CCfgEfuseOP> page;
};

TEST_F(EfuseOnPty, BothFamiliesReadAndDecode) {
    g_nLanguage = 0;
    Start(Family1Image());
    auto [dump, keys] = Read(Port(0), 0);
    EXPECT_EQ(dump, GoldenDump(Family1Image()));
    EXPECT_EQ(dump.size(), 32u * 78 + 31 * 2);   // 32 lines of 78 characters
    EXPECT_EQ(keys, config::ParseEfuseFamily1(Family1Image()));

    // The model value selects the second family under a TQ703x page.
    Board(0)->WithChip([&](dmwsim::ChipState& chip) {
        const EfuseImage image = Family2Image();
        std::copy(image.begin(), image.end(), chip.efuse.begin());
    });
    // Same page and same family argument as the first read; the word 0x7046 in the new image alone
    // changes the decode.
    std::tie(dump, keys) = Read(Port(0), 0);
    EXPECT_EQ(dump, GoldenDump(Family2Image()));
    EXPECT_EQ(keys, config::ParseEfuseFamily2(Family2Image()));
}

TEST_F(EfuseOnPty, FailuresAndNoMatch) {
    g_nLanguage = 0;
    Start(Family1Image());
    // A reply that carries less than the image is a failed read.
    Board(0)->SetFault(dmwsim::cmd::kOfflineEfuse, dmwsim::Fault{dmwsim::FaultKind::Short, 100});
    auto [dump, keys] = Read(Port(0), 0);
    EXPECT_EQ(dump, "Failed to read the DUT eFuse info!");
    EXPECT_EQ(keys, "");

    Board(0)->SetFault(dmwsim::cmd::kOfflineEfuse, dmwsim::Fault{dmwsim::FaultKind::Silence});
    const auto begin = std::chrono::steady_clock::now();
    std::tie(dump, keys) = Read(Port(0), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(config::kEfuseReplyWaitMs));
    EXPECT_EQ(dump, "Failed to read the DUT eFuse info!");
    EXPECT_EQ(keys, "");

    Board(0)->ClearFaults();
    // Empties the request log, so the zero count at the end speaks of the unknown port alone.
    Board(0)->ClearReceived();
    // The click itself is accepted, as Read checks; the job then finds no board on that port,
    // reports it, sends no read request and gives the buttons back.
    std::tie(dump, keys) = Read("ttyUSB7", 0);
    EXPECT_EQ(dump, "HX not online");
    EXPECT_EQ(keys, "");
    EXPECT_EQ(view.Last("buttons"), "on");
    EXPECT_EQ(Board(0)->ReceivedCount(dmwsim::cmd::kOfflineEfuse), 0u);
}

} // namespace
