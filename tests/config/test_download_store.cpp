// A whole configuration from a program folder through the block collection
// and the download to many boards, then each board's store read back through
// its link and decoded: every item must equal its source file byte for byte
// and the block's sums.
#include <gtest/gtest.h>

#include <future>
#include <map>
#include <set>

#include "BlockFixture.h"
#include "DownloadFixture.h"
#include "config/BoardOperations.h"
#include "config/FolderPicks.h"
#include "tools/dmwsim/StoreDecoder.h"

namespace download_test {
namespace {

using config_test::MakeImage;
using config_test::WriteBytes;

// One limit in milliseconds for the whole parallel run, since WaitIdle is called once for all
// boards and not once per board.
constexpr int kWaitMs = 120000;

std::uint32_t Sum(const Bytes& bytes) { return config_test::Sum(bytes); }

Bytes FileBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), {});
}

// The store through the board link, as a board operation reads it: the
// board context first, then 0x0021 with selector 0x00 (flash) or 0x01
// (store).
dmwsim::BoardReader LinkReader(stApp& entry) {
    // The reader holds entry by reference, so the entry must outlive it. A failed read gives
    // nullopt and drops whatever had already reached the buffer.
    return [&entry](bool store, std::uint32_t address, std::uint32_t length) -> std::optional<Bytes> {
        Bytes out(length);
        if (!::BoardReadChunks(entry, address, out, nullptr, store ? 0x01 : 0x00)) return std::nullopt;
        return out;
    };
}

// 50-byte names: plain, two-byte and three-byte characters.
std::string CustomName(std::size_t i) {
    // The leading index keeps the five names distinct, which the map keyed by name relies on.
    std::string name = std::to_string(i);
    if (i == 1 || i == 4) {
        // "1_" is 2 bytes and 22 two-byte characters bring it to exactly 46. Index 3 takes no
        // underscore, because 1 + 15 * 3 is also 46, while a 2-byte start would overshoot to 47.
        name += "_";
        while (name.size() < 46) name += "\xC3\xA9";   // é
    } else if (i == 3) {
        while (name.size() < 46) name += "\xE6\x97\xA5";   // 日
    } else {
        name += "_custom";
        // resize counts bytes, which is harmless here as these names are plain ASCII: "0_custom"
        // is filled up with 'a', "2_custom" with 'c'.
        name.resize(46, static_cast<char>('a' + i));
    }
    name += ".bin";
    // Counts bytes, not characters. 50 is no multiple of four, so each name also needs padding in
    // the name table.
    EXPECT_EQ(name.size(), 50u);
    return name;
}

// The program folder of a configuration with every item the download sends,
// and the pages' values that name its files.
class FolderDownloadTest : public DownloadTest, public ::testing::WithParamInterface<std::size_t> {
protected:
    // Each source is written to the folder, named in the model and kept in a member, so that
    // ExpectSources can compare the decoded store with bytes that never went through the download.
    void SetUp() override {
        DownloadTest::SetUp();
        testFw = MakeImage(6001, 0x01004000, 48, 5, "TQ7031_test");
        Put("OtherOptions/FW_DUT/TQ7031/dut_ext.bin", testFw);
        model.SetText("DeFWFileName", "dut_ext.bin");

        Put("NVDS/items.json", R"({
          "ROM_Parameters": [
            {"id": "0002", "length": 5, "type": "t", "value": "0102030405", "format": "stream"}],
          "USER_Parameters": [
            {"id": "0020", "length": 2, "type": "t", "value": "1A2B", "format": "hex"}],
          "SDK_Parameters": [
            {"id": "0030", "length": 6, "type": "t", "value": "11:22:33:44:55:66", "format": "address"}]})");
        // The expected bytes are written by hand: the stream value keeps its order, while the hex
        // and address values are stored last byte first, so 1A2B becomes 2B 1A.
        nvds = {{"nvds 0x0002", {1, 2, 3, 4, 5}}, {"nvds 0x0020", {0x2B, 0x1A}},
                {"nvds 0x0030", {0x66, 0x55, 0x44, 0x33, 0x22, 0x11}}};
        model.SetNumber("NvdsEnable", 1);
        model.SetText("JsonFileName", "items.json");

        model.SetNumber("WriteFlashEnable", 1);
        model.SetNumber("WriteFlashType", 0);
        for (std::size_t r = 0; r < 5; ++r) {
            // Sizes run 1500, 2611, 3722, 4833, 5944, so every remainder modulo four occurs among
            // the rows.
            rows.push_back(MakeImage(1500 + 1111 * r, 0, 0, static_cast<std::uint8_t>(40 + r)));
            const std::string n = std::to_string(r + 1);
            Put("FlashData/row" + n + ".bin", rows.back());
            model.SetText("FlashDataBin" + n, "row" + n + ".bin");
            // Eight hex digits without a prefix, from 01080000 to 010C0000. The 0x10000 step is
            // larger than the longest row, so rows cannot overlap.
            model.SetText("FlashDataAddr" + n, fmt::format("{:08X}", 0x01080000 + 0x10000 * r));
        }

        for (std::size_t i = 0; i < 5; ++i) {
            // One signed image: its trailer 904 bytes before its end.
            const bool sign = i == 2;
            // Sizes run from 2000 to 7204 and addresses from 0x01010000 to 0x01050000, which keeps
            // the images apart from each other and below the first flash row.
            Bytes image = MakeImage(2000 + 1301 * i, 0x01010000 + 0x10000 * static_cast<std::uint32_t>(i),
                                    sign ? 904 : 48, static_cast<std::uint8_t>(20 + i));
            // 784 bytes before the end is 120 bytes into the 904-byte trailer.
            if (sign) std::copy_n("SIGN", 4, image.end() - 784);
            custom[CustomName(i)] = image;
            Put("CustomApp/" + CustomName(i), image);
        }
        model.SetNumber("LocalCustomEnable", 1);

        userEnc = MakeImage(2501, 0x20001000, 48, 30);
        Put("OtherOptions/Enc_Custom/user.bin", userEnc);
        model.SetNumber("UserEncEnable", 1);
        model.SetText("UserEncBin", "user.bin");

        Put("OtherOptions/BDAddr/list.ini", "11:22:33:44:55:66\r\nAA:BB:CC:DD:EE:FF\r\n01:02:03:04:05:06\r\n");
        // Each address of the list is reversed on its own while the order of the lines stays,
        // giving three times six bytes.
        bdList = {0x66, 0x55, 0x44, 0x33, 0x22, 0x11, 0xFF, 0xEE, 0xDD, 0xCC, 0xBB, 0xAA, 6, 5, 4, 3, 2, 1};
        model.SetNumber("BDAddrEnable", 1);
        model.SetNumber("BDAddrType", 1);
        model.SetText("IniFileName", "list.ini");

        memCheck = MakeImage(1030, 0x20002000, 48, 32);
        Put("OtherOptions/CK_Memory/mem.bin", memCheck);
        model.SetNumber("MemoryCheckEnable", 1);
        model.SetText("MemoryCheckBin", "mem.bin");

        model.SetText("HXFileName", "hx.bin");
        config_test::RecordingReporter reporter;
        // Comes after the row files and their model values are in place, as it works from both the
        // model and the folder.
        config::ReloadFlashData(model, folder, reporter);
    }
    void Put(const std::string& relative, const Bytes& bytes) { WriteBytes(folder / relative, bytes); }
    void Put(const std::string& relative, const std::string& text) { Put(relative, Bytes(text.begin(), text.end())); }

    // Besides building the snapshot this installs the collection checks on the job. As the
    // argument of StartParallelDownload it is evaluated before that call runs, so the checks are
    // set by then.
    config::DownloadSnapshot FolderSnapshot() {
        config::DownloadSnapshot snapshot = config::SnapshotOf(model);
        snapshot.programDir = folder;
        snapshot.logFolder = folder / "Log";
        snapshot.slotCount = config::kMaxDownloadPorts;
        // Every slot is ticked whatever the board count, so the boards added by the test decide
        // how many take part.
        snapshot.slotChecked.assign(config::kMaxDownloadPorts, true);
        Job().SetChecks(config::BlockCollectionChecks(sink));
        return snapshot;
    }

    // Every decoded item against its source; the decoder has checked each
    // against the block's sums.
    void ExpectSources(const dmwsim::DecodedStore& store) {
        // A failed ASSERT leaves only this function, so the caller still goes on to its next
        // check.
        ASSERT_TRUE(store.magicOk);
        ASSERT_TRUE(store.checksumOk) << std::hex << store.checksum << " " << store.computed;
        for (const auto& item : store.items) EXPECT_EQ(item.error, "") << item.name;
        // An ASSERT in here returns from the lambda alone, so one missing item does not hide the
        // others. Pass summed as false for items whose sum is not to be compared.
        auto expect = [&](const std::string& name, const Bytes& source, bool summed = true) {
            const dmwsim::DecodedItem* item = store.Find(name);
            ASSERT_NE(item, nullptr) << name;
            EXPECT_EQ(item->bytes, source) << name;
            if (summed) {
                ASSERT_TRUE(item->sum.has_value()) << name;
                EXPECT_EQ(*item->sum, Sum(source)) << name;
            }
        };
        Bytes area;
        for (const auto& [name, value] : nvds) {
            expect(name, value);
            area.insert(area.end(), value.begin(), value.end());
            // Rounds up to a multiple of four with zeros after each value: 5 bytes become 8, then
            // 10 become 12, then 18 become 20.
            area.resize((area.size() + 3) & ~std::size_t{3}, 0);
        }
        expect("nvds area", area);
        expect("test firmware", testFw);
        for (std::size_t r = 0; r < rows.size(); ++r) expect(fmt::format("flash row {}", r + 1), rows[r]);
        Bytes names;
        std::set<std::string> seen;
        for (std::size_t k = 1; k <= custom.size(); ++k) {
            // The stored name selects the source image, so the test does not depend on the order
            // in which the images were collected.
            const dmwsim::DecodedItem* name = store.Find(fmt::format("custom name {}", k));
            ASSERT_NE(name, nullptr) << k;
            const std::string text(name->bytes.begin(), name->bytes.end());
            // Must precede custom.at, which would throw for an unknown name.
            ASSERT_TRUE(custom.contains(text)) << text;
            seen.insert(text);
            expect(fmt::format("custom image {}", k), custom.at(text));
            names.insert(names.end(), text.begin(), text.end());
            // Each 50-byte name takes 52 bytes, so five names make a table of 260.
            names.resize((names.size() + 3) & ~std::size_t{3}, 0);
        }
        // Catches a name stored twice: each copy would match its source, but the set would hold
        // fewer than five.
        EXPECT_EQ(seen.size(), custom.size());
        expect("name table", names, false);
        expect("custom encryption firmware", userEnc);
        expect("bd list", bdList, false);
        expect("memory check", memCheck);
    }

    config::ConfigModel model;
    Bytes testFw, userEnc, bdList, memCheck;
    std::vector<Bytes> rows;
    std::map<std::string, Bytes> custom;
    std::vector<std::pair<std::string, Bytes>> nvds;
};

TEST_P(FolderDownloadTest, EveryBoardKeepsEverySourceFile) {
    const std::size_t count = GetParam();
    boards.Add(count);
    ASSERT_TRUE(Job().StartParallelDownload(FolderSnapshot()));
    ASSERT_TRUE(Job().WaitIdle(kWaitMs));
    // No refusal of the collection: the closing message alone.
    ASSERT_EQ(sink.Boxes(), std::vector<std::string>{MessageText(128)}) << sink.Text(config::kIndexSlot);

    const Bytes hx = HxBytes();
    // Futures from std::async wait in their destructor, so no reading thread outlives the fixture
    // even if the test leaves early.
    std::vector<std::future<dmwsim::DecodedStore>> reads;
    for (std::size_t i = 0; i < count; ++i) {
        const int slot = static_cast<int>(i);
        EXPECT_EQ(sink.Result(slot), 1) << sink.Text(slot);
        EXPECT_NE(sink.Text(slot).find(MessageText(162)), std::string::npos) << sink.Text(slot);
        EXPECT_EQ(sink.LogColour(slot), SlotColour::Green);
        const auto unit = boards.Unit(i);
        // The streamed message is evaluated only on failure, when the list has at least one entry,
        // so front() is valid.
        EXPECT_TRUE(unit.refusals.empty()) << unit.refusals.front();
        EXPECT_EQ(unit.firmware, hx) << i;
        EXPECT_EQ(unit.firmwareUpdates, 1u);
        // The index is captured by value because the loop changes it while the threads run. Each
        // thread uses its own board's entry.
        reads.push_back(std::async(std::launch::async, [this, i] {
            stApp& entry = *boards.entries[i];
            EXPECT_TRUE(::BoardRegisterSetBits(entry));
            return dmwsim::DecodeStore(LinkReader(entry));
        }));
    }
    // The bar of slot 0 must end at the maximum it last reported, that is, completely filled.
    EXPECT_EQ(sink.Position(0), sink.Last(0, DownloadReport::kProgress, [](const DownloadReport& r) { return r.maximum; }));
    for (std::size_t i = 0; i < count; ++i) {
        SCOPED_TRACE(i);
        // get() waits for that board's thread and rethrows anything it threw.
        const dmwsim::DecodedStore store = reads[i].get();
        ExpectSources(store);
        // The simulator's own memories decode alike.
        EXPECT_EQ(boards.sims[i]->WithChip([](dmwsim::ChipState& chip) { return dmwsim::DecodeStore(chip).block; }),
                  store.block);
    }
}

// The generator makes the board count the suffix of the test name, so a failure shows whether the
// run with 16 or with 18 boards broke.
INSTANTIATE_TEST_SUITE_P(Boards, FolderDownloadTest, ::testing::Values(16, 18),
                         [](const auto& info) { return std::to_string(info.param); });

} // namespace
} // namespace download_test
