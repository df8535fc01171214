/*
 * Runs a download against simulated boards in this process and lets a test compare what was
 * reported and stored with what should have been. A test adds boards, takes a snapshot from the
 * fixture and hands it to the lazily built job, which works on the boards' port list and posts its
 * reports to the sink. The sink only stores reports; its readers replay them to work out a slot's
 * state. The expected items are derived from the same snapshot, so the contents of a download are
 * described in one place.
 */
#pragma once
// Simulated boards behind port entries, a sink that records what the
// download reports, and a configuration with one item of every kind.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "Common/MessageTable.h"
#include "config/Download.h"
#include "engine/PortEntry.h"
#include "engine/protocol/Communicate.h"
#include "tools/dmwsim/BoardModel.h"
#include "tools/dmwsim/BoardSim.h"
#include "tools/dmwsim/InProcessPort.h"

namespace download_test {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using config::DownloadReport;
using config::SlotColour;

// Keeps the reports in arrival order. The mutex is not recursive and All() takes it, so the
// readers below loop over the copy from All() and must not hold the lock themselves.
class RecordingSink : public config::IDownloadSink {
public:
    void Post(DownloadReport report) override {
        std::lock_guard lock(mutex_);
        reports_.push_back(std::move(report));
    }
    std::vector<DownloadReport> All() const {
        std::lock_guard lock(mutex_);
        return reports_;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        reports_.clear();
    }
    // The slot's log as the posts leave it.
    std::string Text(int slot) const {
        // Set-text and reset replace the text, append extends it: set "a", append "b", reset ""
        // leaves an empty log, not "ab".
        std::string text;
        for (const auto& r : All()) {
            if (r.slot != slot) continue;
            if (r.kind == DownloadReport::kSetText || r.kind == DownloadReport::kReset) text = r.text;
            if (r.kind == DownloadReport::kAppend) text += r.text;
        }
        return text;
    }
    // Value of the newest report of this kind for the slot, or none if there is none. Unlike Text
    // and Result, a reset does not clear it, so a value from an earlier run stays until a newer
    // one arrives or Clear() is called.
    template <class Pick>
    int Last(int slot, DownloadReport::Kind kind, Pick pick, int none = -1) const {
        int value = none;
        for (const auto& r : All())
            if (r.slot == slot && r.kind == kind) value = pick(r);
        return value;
    }
    // A reset puts the result back to 0, so a result from before the latest reset is not taken for
    // the current one. 0 also stands for no result yet.
    int Result(int slot) const {
        int value = 0;
        for (const auto& r : All()) {
            if (r.slot != slot) continue;
            if (r.kind == DownloadReport::kReset) value = 0;
            if (r.kind == DownloadReport::kResult) value = r.value;
        }
        return value;
    }
    SlotColour LogColour(int slot) const {
        return static_cast<SlotColour>(
            Last(slot, DownloadReport::kLogColour, [](const DownloadReport& r) { return int(r.colour); }, 0));
    }
    SlotColour BarColour(int slot) const {
        return static_cast<SlotColour>(
            Last(slot, DownloadReport::kBarColour, [](const DownloadReport& r) { return int(r.colour); }, 0));
    }
    // -1 means that no progress was posted, which keeps it apart from a posted position of 0.
    int Position(int slot) const {
        return Last(slot, DownloadReport::kProgress, [](const DownloadReport& r) { return r.value; });
    }
    std::vector<std::string> Boxes() const {
        std::vector<std::string> boxes;
        for (const auto& r : All())
            if (r.kind == DownloadReport::kMessageBox) boxes.push_back(r.text);
        return boxes;
    }

private:
    mutable std::mutex mutex_;
    std::vector<DownloadReport> reports_;
};

inline std::string PortName(std::size_t i) { return fmt::format("ttyUSB{}", i); }

// Boards with an encrypted, calibrated programmer unit.
class Boards {
public:
    // Numbering goes on from the boards already there: Add(2) and then Add(1) give ttyUSB0 to
    // ttyUSB2. Takes no lock, so call it while no job is running.
    void Add(std::size_t count) {
        for (std::size_t n = 0; n < count; ++n) {
            const std::size_t i = sims.size();
            auto sim = std::make_shared<dmwsim::BoardSim>(dmwsim::DefaultChip(static_cast<unsigned>(i + 1)));
            sim->WithChip([](dmwsim::ChipState& chip) { chip.hx.efuse[config::kHxEncryptionWord] = 0x01; });
            sim->SetRecordLimit(0);
            auto entry = std::make_unique<stApp>();
            entry->info.strComName = PortName(i);
            entry->pApp = std::make_unique<CApp>(nullptr);
            entry->pApp->m_strComName = PortName(i);
            LinkOwner owner;
            owner.portName = PortName(i);
            owner.port = static_cast<int>(i);
            // The port shares the simulator with sims, so a test can inspect a board while the
            // engine side talks to it.
            entry->pApp->AttachLink(std::make_unique<Communicate>(std::move(owner),
                                                                  std::make_unique<dmwsim::InProcessPort>(sim)));
            EXPECT_TRUE(entry->pApp->m_pCom->Open(115200));
            EXPECT_TRUE(entry->pApp->m_pCom->StartMonitoring());
            sims.push_back(sim);
            entries.push_back(std::move(entry));
        }
    }
    // Hands out the addresses of this object's lock and entries, so Boards must outlive every user
    // of the list.
    config::DownloadPortList List() { return {&lock, &entries}; }
    std::vector<dmwsim::ReceivedFrame> Frames(std::size_t board, std::uint16_t command) const {
        std::vector<dmwsim::ReceivedFrame> out;
        for (auto& frame : sims[board]->Received())
            if (frame.command == command) out.push_back(frame);
        return out;
    }
    dmwsim::HxUnit Unit(std::size_t board) {
        return sims[board]->WithChip([](dmwsim::ChipState& chip) { return chip.hx; });
    }

    std::recursive_mutex lock;
    // entries[i] and sims[i] belong to the same board; Add appends to both together.
    std::vector<std::unique_ptr<stApp>> entries;
    std::vector<std::shared_ptr<dmwsim::BoardSim>> sims;
};

inline Bytes Pattern(std::size_t size, unsigned seed) {
    Bytes bytes(size);
    // i * 7 alone repeats every 256 bytes; i >> 8 shifts each such page, so exchanged chunks show
    // up. With seed 1, byte 0 is 13 and byte 256 is 14.
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((i * 7 + seed * 13 + (i >> 8)) & 0xFF);
    return bytes;
}

// An HX firmware file: the trailer 904 bytes before the end, marked 'L' 'V',
// with its load address.
inline constexpr std::uint32_t kHxLoadAddress = 0x00430000;
inline Bytes HxFile(std::size_t size, bool marker = true) {
    Bytes bytes = Pattern(size, 99);
    // A shorter file stays plain pattern without a trailer. With marker false only the first mark
    // byte is wrong; the load address is still written.
    if (size >= config::kHxTrailerFromEnd) {
        std::uint8_t* trailer = bytes.data() + size - config::kHxTrailerFromEnd;
        trailer[0] = marker ? 'L' : 'X';
        trailer[1] = 'V';
        // Low byte first: 0x00430000 becomes 00 00 43 00 at trailer bytes 12 to 15.
        for (int i = 0; i < 4; ++i) trailer[12 + i] = static_cast<std::uint8_t>(kHxLoadAddress >> (8 * i));
    }
    return bytes;
}

inline void Item(config::DialogShared& shared, std::size_t slot, std::uint32_t store, const Bytes& data,
                 std::string name = {}, std::uint32_t nameStore = 0) {
    config::FlashDataItem& item = shared.items[slot];
    item.storeAddress = store;
    item.targetAddress = store;
    item.size = static_cast<std::uint32_t>(data.size());
    item.data = data;
    item.fileName = std::move(name);
    item.nameStoreAddress = nameStore;
}

// A program folder with the HX firmware and a snapshot of a whole
// configuration: test firmware, NVDS parts, five flash rows, five custom
// images with 50-byte names (some multibyte), custom-encryption firmware, BD
// list and memory check.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Test name and process id keep test processes running side by side out of each other's
        // folder.
        folder = fs::path(ZENTA_TEST_BINARY_DIR) / "download" / (std::string(info->name()) + "_" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder / "OtherOptions" / "FW_HX");
        // A global, so a language set by an earlier test would otherwise carry over.
        g_nLanguage = 0;
        // 2952 bytes, which puts the trailer at offset 2048.
        WriteHx(HxFile(2 * 1024 + 904));
    }
    void TearDown() override {
        // The job goes first, before the folder it was given is deleted.
        job.reset();
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    void WriteHx(const Bytes& bytes, const std::string& name = "hx.bin") {
        std::ofstream(folder / "OtherOptions" / "FW_HX" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    Bytes HxBytes() const {
        std::ifstream in(folder / "OtherOptions" / "FW_HX" / "hx.bin", std::ios::binary);
        return Bytes((std::istreambuf_iterator<char>(in)), {});
    }
    config::ConfigDownload& Job() {
        if (!job) job = std::make_unique<config::ConfigDownload>(boards.List(), sink);
        return *job;
    }

    // With full false the snapshot has the settings and the configuration block but no items and
    // no flags.
    config::DownloadSnapshot Snapshot(bool full = true) const {
        config::DownloadSnapshot s;
        s.programDir = folder;
        s.logFolder = folder / "Log";
        s.hxFileName = "hx.bin";
        s.progressMaximum = 40;
        s.slotCount = 18;
        s.slotChecked.assign(18, true);
        const Bytes block = Pattern(config::kConfigBlockSize, 1);
        std::copy(block.begin(), block.end(), s.shared.blockArea.begin());
        if (!full) return s;
        using namespace config;
        auto& sh = s.shared;
        Item(sh, kSlotTestFirmware, 0x2000, Pattern(3001, 2));
        Item(sh, kSlotNvdsItems, 0, Pattern(22, 3));
        Item(sh, kSlotNvdsItems + 1, 0, Pattern(9, 4));
        // Sizes run from 700 to 2032 bytes, well inside the 0x4000 spacing, so rows cannot
        // overlap.
        for (std::size_t i = 0; i < 5; ++i) Item(sh, kSlotFlashData + i, 0x10000 + 0x4000 * i, Pattern(700 + 333 * i, 10 + i));
        for (std::size_t i = 0; i < 5; ++i) {
            // Fifty bytes each; odd rows in two-byte characters.
            std::string name;
            if (i % 2) {
                for (int c = 0; c < 25; ++c) name += "\xC3\xA9";
            } else {
                name = fmt::format("custom{}_", i);
                name.resize(50, 'a' + static_cast<char>(i));
            }
            // All five rows name the same store address, because Expected packs the names into one
            // item there.
            Item(sh, kSlotCustomFirmware + i, 0x40000 + 0x8000 * i, Pattern(1500 + 1024 * i, 20 + i), name, 0x3F000);
        }
        Item(sh, kSlotCustomEncryption, 0x90000, Pattern(2500, 30));
        Item(sh, kSlotBdAddressList, 0xA0000, Pattern(13, 31));
        Item(sh, kSlotMemoryCheck, 0xB0000, Pattern(1030, 32));
        for (std::size_t f : {kFlagNvds, kFlagFlashData, kFlagLocalCustom, kFlagUserEnc, kFlagBdList,
                              kFlagMemoryCheck})
            sh.DownloadFlags[f] = 1;
        return s;
    }

    // What each board must keep of the snapshot: {store, address, bytes}.
    static std::vector<dmwsim::StoredItem> Expected(config::DownloadSnapshot s) {
        using namespace config;
        auto& sh = s.shared;
        auto& block = sh.blockArea;
        // Cleared first so that old checksum bytes do not count in the sum. s is a copy, so the
        // caller's snapshot keeps its block.
        std::fill_n(block.begin() + blk::kChecksum, 4, std::uint8_t{0});
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < kConfigBlockSize; ++i) sum += block[i];
        for (int i = 0; i < 4; ++i) block[blk::kChecksum + i] = static_cast<std::uint8_t>(sum >> (8 * i));
        std::vector<dmwsim::StoredItem> out;
        out.push_back({false, kConfigBlockAddress, Bytes(block.begin(), block.begin() + kConfigBlockSize)});
        Bytes nvds = sh.items[kSlotNvdsItems].data;
        // The two parts, 22 and 9 bytes, are joined to 31 before the word swap and stored as one
        // item.
        nvds.insert(nvds.end(), sh.items[kSlotNvdsItems + 1].data.begin(), sh.items[kSlotNvdsItems + 1].data.end());
        out.push_back({true, 0, WordSwappedCopy(nvds)});
        auto add = [&](std::size_t slot) { out.push_back({true, sh.items[slot].storeAddress, WordSwappedCopy(sh.items[slot].data)}); };
        add(kSlotTestFirmware);
        for (std::size_t i = 0; i < 5; ++i) add(kSlotFlashData + i);
        Bytes names;
        for (std::size_t i = 0; i < 5; ++i) {
            add(kSlotCustomFirmware + i);
            const std::string& name = sh.items[kSlotCustomFirmware + i].fileName;
            names.insert(names.end(), name.begin(), name.end());
            // Each name is padded with zeros to a multiple of four before the next one starts: 50
            // bytes become 52, the second name ends at 102 and is padded to 104, and five take
            // 260.
            names.resize((names.size() + 3) & ~std::size_t{3}, 0);
        }
        out.push_back({true, 0x3F000, WordSwappedCopy(names)});
        add(kSlotCustomEncryption);
        Bytes bd = sh.items[kSlotBdAddressList].data;
        // The 13 bytes are padded to 16 and, unlike the other flash items, expected without a word
        // swap.
        bd.resize(16, 0);
        out.push_back({true, sh.items[kSlotBdAddressList].storeAddress, bd});
        add(kSlotMemoryCheck);
        return out;
    }

    fs::path folder;
    Boards boards;
    RecordingSink sink;
    // Declared last so that it is destroyed before the sink and boards it refers to.
    std::unique_ptr<config::ConfigDownload> job;
};

} // namespace download_test
