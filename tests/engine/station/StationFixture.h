#pragma once
// A whole station as the host program drives it: a program folder with a
// project (firmware images, flash data, an NVDS item file, eFuse files),
// cfg.ini and rsc.ini; one reference unit and some DUT boards simulated on
// pseudo-terminals under a private device root; the engine reached through
// its C interface (a test names where the exports come from), with callbacks
// that record what it shows for every port.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "Common/EbinContainer.h"
#include "Common/GlobalFun.h"
#include "tests/testing/ProjectImages.h"
#include "engine/api/ZentaExports.h"
#include "engine/api/ZentaLibrary.h"
#include "tools/dmwsim/PtyBoards.h"

namespace station {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

inline constexpr std::uint32_t Key(int jig, int port) {
    return static_cast<std::uint32_t>(jig) << 16 | static_cast<std::uint32_t>(port);
}

// What the library showed on the host's port grid, with a wake-up for every
// change so that a test waits on the callbacks themselves.
class Panel {
public:
    static Panel& Get() {
        static Panel panel;
        return panel;
    }
    void Clear() {
        std::lock_guard lock(mutex_);
        calls_.clear();
    }
    void Add(const char* callback, int key, const char* text) {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back({callback, static_cast<std::uint32_t>(key), text ? text : "", std::chrono::steady_clock::now()});
        }
        changed_.notify_all();
    }
    // The texts one callback showed for one key, oldest first.
    std::vector<std::string> Texts(const std::string& callback, std::uint32_t key) {
        std::lock_guard lock(mutex_);
        return TextsLocked(callback, key);
    }
    // Waits until every key's last brief text ends a run ("PASS" or "FAIL ...")
    // after it showed "TESTING", and the run's "TESTING End" line has come.
    bool WaitRunsEnded(const std::vector<std::uint32_t>& keys, std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] {
            return std::all_of(keys.begin(), keys.end(), [&](std::uint32_t key) { return RunEndedLocked(key); });
        });
    }
    // How long the key's last run took on its panel: from its last "TESTING"
    // to the brief text after it (zero when it has not ended).
    std::chrono::steady_clock::duration LastRunTime(std::uint32_t key) {
        std::lock_guard lock(mutex_);
        std::optional<std::chrono::steady_clock::time_point> begin, end;
        for (const Call& call : calls_) {
            if (call.callback != "SetBriefText" || call.key != key) continue;
            if (call.text == "TESTING") {
                begin = call.at;
                end.reset();
            } else if (begin) {
                end = call.at;
            }
        }
        return begin && end ? *end - *begin : std::chrono::steady_clock::duration{};
    }

private:
    struct Call {
        std::string callback;
        std::uint32_t key;
        std::string text;
        std::chrono::steady_clock::time_point at;
    };
    std::vector<std::string> TextsLocked(const std::string& callback, std::uint32_t key) const {
        std::vector<std::string> out;
        for (const Call& call : calls_)
            if (call.callback == callback && call.key == key) out.push_back(call.text);
        return out;
    }
    bool RunEndedLocked(std::uint32_t key) const {
        const auto texts = TextsLocked("SetBriefText", key);
        const auto testing = std::find(texts.rbegin(), texts.rend(), "TESTING");
        if (testing == texts.rend() || testing == texts.rbegin()) return false;
        const std::string& last = texts.back();
        if (last != "PASS" && last.rfind("FAIL", 0) != 0) return false;
        // The brief text comes before the run's last detail lines: the run
        // has ended once as many "TESTING End" lines as runs were shown.
        const auto runs = std::count(texts.begin(), texts.end(), "TESTING");
        const auto details = TextsLocked("AppendDetails", key);
        const auto ends = std::count_if(details.begin(), details.end(), [](const std::string& line) {
            return line.find("TESTING End") != std::string::npos;
        });
        return ends >= runs;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
};

template <int N>
int OnPanel(int key, const char* text, int);
inline constexpr const char* kPanelCallbacks[] = {"SetBriefText", "SetExtraInfo",   "SetDetailText",    "AppendDetails",
                                                  "TestDetailInfor", "SetOrderText", "SetPortBottomInfo"};
template <int N>
int OnPanel(int key, const char* text, int) {
    Panel::Get().Add(kPanelCallbacks[N], key, text);
    return 0;
}

using project_images::FirmwareImage;
using project_images::KeyInfoFile;
using project_images::PutLe32;

using project_images::Project;
using project_images::WriteProjectFolder;

// The records of the daily CSV tables below a folder. A table holds, per
// device and station, a header line and a value line for each column group
// (blank lines between); one record joins the groups of one device.
inline std::vector<std::map<std::string, std::string>> CsvRows(const fs::path& folder) {
    const auto split = [](std::string text) {
        if (!text.empty() && text.back() == '\r') text.pop_back();
        std::vector<std::string> cells;
        std::string cell;
        std::stringstream s(text);
        while (std::getline(s, cell, ',')) cells.push_back(cell);
        return cells;
    };
    std::vector<std::map<std::string, std::string>> rows;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->path().extension() != ".csv") continue;
        std::ifstream in(it->path());
        std::string line;
        std::vector<std::string> header;
        std::map<std::string, std::string> record;
        while (std::getline(in, line)) {
            if (line.empty() || line == "\r") continue;
            const auto cells = split(line);
            if (header.empty()) {
                header = cells;
                continue;
            }
            for (std::size_t i = 0; i < cells.size() && i < header.size(); ++i) record[header[i]] = cells[i];
            // The device's own group (it starts with the chip UID) ends a record.
            if (header.front() == "ChipUID") rows.push_back(std::exchange(record, {}));
            header.clear();
        }
    }
    return rows;
}

template <class Buffer>
Bytes Slice(const Buffer& buffer, std::size_t at, std::size_t n) {
    return Bytes(buffer.begin() + static_cast<std::ptrdiff_t>(at), buffer.begin() + static_cast<std::ptrdiff_t>(at + n));
}

// The value of "key=value" among the "|"-separated entries of a result text.
inline std::string ResultEntry(const std::string& results, const std::string& key) {
    const std::string needle = key + "=";
    for (std::size_t at = results.find(needle); at != std::string::npos; at = results.find(needle, at + 1)) {
        if (at == 0 || results[at - 1] == '|') {
            const std::size_t begin = at + needle.size();
            return results.substr(begin, results.find('|', begin) - begin);
        }
    }
    return "<none>";
}

// Six bytes as the eFuse stores them (least significant first) as address
// text, most significant part first.
inline std::string AddressText(const Bytes& efuseOrder) {
    std::string text;
    for (auto it = efuseOrder.rbegin(); it != efuseOrder.rend(); ++it) {
        static constexpr char kHex[] = "0123456789ABCDEF";
        if (!text.empty()) text += ':';
        text += kHex[*it >> 4];
        text += kHex[*it & 15];
    }
    return text;
}

// The DUTs' chips (boards 1 and up) were never trimmed; the reference unit's
// crystal value lets a run start.
inline void UntrimDuts(dmwsim::PtyBoards& boards) {
    for (int k = 1; k < boards.Count(); ++k)
        boards.Board(k)->WithChip([](dmwsim::ChipState& chip) {
            chip.efuse[dmwsim::kEfuseXtalOffset] = chip.efuse[dmwsim::kEfuseXtalOffset + 1] = 0;
        });
}

// The exported functions a station test calls: Init, UnInit,
// SetCallbackFunction, SetValue, GetDeviceList and GetTestResults.
using Exports = Lib::ZentaExports;

// The exports of the engine linked into the test.
inline Exports LinkedExports() {
    Exports e;
    e.Init = &KVX_Init;
    e.UnInit = &KVX_UnInit;
    e.SetCallbackFunction = &KVX_SetCallbackFunction;
    e.SetMsgCallbackFunction = &KVX_SetMsgCallbackFunction;
    e.SetSendMsgCallbackFunction = &KVX_SetSendMsgCallbackFunction;
    e.SetValue = &KVX_SetValue;
    e.GetValue = &KVX_GetValue;
    e.GetDeviceList = &KVX_GetDeviceList;
    e.GetTestStatus = &KVX_GetTestStatus;
    e.GetTestResults = &KVX_GetTestResults;
    e.PreTranslate = &GetWindowPreTranslateMessage;
    return e;
}

class Station : public ::testing::Test {
protected:
    // Where the exports come from; called once, before the engine starts.
    virtual Exports LoadExports() = 0;
    // What the configuration of the station sets beyond the project folder,
    // once every port is open and before a run starts. Empty here.
    virtual void Configure() {}

    void SetUp() override {
        std::random_device rd;
        base_ = fs::temp_directory_path() / ("zenta-station-" + std::to_string(getpid()) + "-" + std::to_string(rd()));
        fs::create_directories(Program());
        boards_ = std::make_unique<dmwsim::PtyBoards>(base_ / "root");
        Panel::Get().Clear();
    }

    void TearDown() override {
        if (started_) {
            EXPECT_EQ(api_.UnInit(), KVX_OK);
        }
        started_ = false;
        boards_.reset();
        unsetenv("ZENTA_DEVICE_ROOT");
        unsetenv("ZENTA_PROGRAM_DIR");
        std::error_code ec;
        fs::remove_all(base_, ec);
    }

    fs::path Program() const { return base_ / "program"; }

    // The project folder, cfg.ini and rsc.ini of a station whose first port
    // is the reference unit (a station configured by files adds its own).
    virtual void WriteProject() { ASSERT_TRUE(WriteProjectFolder(Program(), project_)); }

    // count boards, board 0 the reference unit.
    void StartBoards(int count) {
        std::string error;
        ASSERT_TRUE(boards_->Start(count, &error)) << error;
        UntrimDuts(*boards_);
    }

    // Loads the library, registers the recording callbacks and starts the
    // engine as the host program does; waits until every board has its
    // device key.
    void StartEngine(int boards) {
        setenv("ZENTA_PROGRAM_DIR", Program().c_str(), 1);
        setenv("ZENTA_DEVICE_ROOT", (base_ / "root").c_str(), 1);
        api_ = LoadExports();
        ASSERT_TRUE(api_.Init && api_.UnInit && api_.SetCallbackFunction && api_.SetValue && api_.GetDeviceList &&
                    api_.GetTestResults);
        api_.SetCallbackFunction("SetBriefText", &OnPanel<0>);
        api_.SetCallbackFunction("SetExtraInfo", &OnPanel<1>);
        api_.SetCallbackFunction("SetDetailText", &OnPanel<2>);
        api_.SetCallbackFunction("AppendDetails", &OnPanel<3>);
        api_.SetCallbackFunction("TestDetailInfor", &OnPanel<4>);
        api_.SetCallbackFunction("SetOrderText", &OnPanel<5>);
        api_.SetCallbackFunction("SetPortBottomInfo", &OnPanel<6>);
        // The host program's order: hosted first, then the start with its
        // order prefix and work order.
        ASSERT_EQ(api_.SetValue("VexlorDll", "1"), KVX_OK);
        ASSERT_EQ(api_.Init("", "PREFIX|ORDER"), KVX_OK);
        started_ = true;
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (DeviceKeys().size() < static_cast<std::size_t>(boards)) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the ports did not all open";
            std::this_thread::sleep_for(5ms);
        }
        Configure();
    }

    std::vector<std::uint32_t> DeviceKeys() {
        int keys[64] = {};
        int count = 64;
        if (api_.GetDeviceList(keys, &count) != KVX_OK) return {};
        return std::vector<std::uint32_t>(keys, keys + count);
    }

    // Starts a run on DUT ports 0 .. duts-1 and waits for every one to end.
    void RunDuts(int duts) {
        std::vector<std::uint32_t> keys;
        for (int p = 0; p < duts; ++p) keys.push_back(Key(0, p));
        ASSERT_EQ(api_.SetValue("StartTest", std::to_string((1u << duts) - 1).c_str()), KVX_OK);
        ASSERT_TRUE(Panel::Get().WaitRunsEnded(keys, 180s)) << "not every DUT ended its run";
        WaitDetailsEnded(keys);
    }

    // The panel shows a run's result a moment before the tester's last
    // detail lines ("PASS", "TESTING End"): waits for those as well.
    void WaitDetailsEnded(const std::vector<std::uint32_t>& keys) {
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        for (const std::uint32_t key : keys) {
            const auto ended = [&] {
                const auto lines = Panel::Get().Texts("AppendDetails", key);
                return !lines.empty() && lines.back().find("TESTING End") != std::string::npos;
            };
            while (!ended()) {
                ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "a DUT's details did not end";
                std::this_thread::sleep_for(2ms);
            }
        }
    }

    std::string Brief(int port) {
        const auto texts = Panel::Get().Texts("SetBriefText", Key(0, port));
        return texts.empty() ? std::string() : texts.back();
    }
    std::string Details(int port) {
        std::string all;
        for (const auto& line : Panel::Get().Texts("AppendDetails", Key(0, port))) all += line + "\n";
        return all;
    }
    std::string Results(int port) {
        std::vector<char> buffer(64 * 1024);
        int length = static_cast<int>(buffer.size());
        if (api_.GetTestResults(static_cast<int>(Key(0, port)), buffer.data(), &length) != KVX_OK) return "";
        return std::string(buffer.data());
    }

    // What a DUT that passed holds and shows: the UART firmware and the flash
    // data at their addresses; the test firmware downloaded whole (the test
    // record erases its area at the end); the composed eFuse (BD address,
    // the trimmed crystal value, mode control, key information) in both
    // copies; the project's NVDS item and the crystal word. The result text
    // (with the recorded values, host value "MTTestLog") and the device's CSV
    // record show the same address and crystal value.
    // Returns the BD address text.
    std::string ExpectProgrammed(int port, const std::vector<std::map<std::string, std::string>>& rows) {
        SCOPED_TRACE("DUT port " + std::to_string(port));
        EXPECT_EQ(Brief(port), "PASS") << Details(port);
        const dmwsim::ChipState chip = boards_->Board(port + 1)->WithChip([](dmwsim::ChipState& c) { return c; });

        EXPECT_EQ(chip.flash.Read(Project::kUartLoad, project_.uart.size()), project_.uart);
        EXPECT_EQ(chip.flash.Read(Project::kFlashDataAddress, project_.flashData.size()), project_.flashData);
        const auto test = std::find_if(chip.fw.regions.begin(), chip.fw.regions.end(),
                                       [](const auto& r) { return r.address == Project::kTestLoad; });
        EXPECT_NE(test, chip.fw.regions.end()) << "the test firmware was not downloaded";
        if (test != chip.fw.regions.end()) {
            EXPECT_EQ(test->length, project_.test.size());
            EXPECT_EQ(test->sum, std::accumulate(project_.test.begin(), project_.test.end(), 0u));
            EXPECT_TRUE(test->started);
        }

        const Bytes production = Slice(chip.efuse, 292, 8);
        EXPECT_EQ(Slice(chip.efuse, 52, 8), production) << "the two copies of the production block differ";
        const Bytes bd = Slice(production, 0, 6);
        EXPECT_NE(bd, Bytes(6, 0)) << "no BD address burnt";
        EXPECT_EQ(Slice(production, 6, 2), (Bytes{0x00, 0x01})) << "crystal value (XO 0x100) not burnt";
        EXPECT_EQ(Slice(chip.efuse, 336, 4), Project::kModeControl);
        EXPECT_EQ(Slice(chip.efuse, 96, 4), Project::kModeControl);
        // Bytes 4-19 of the key information may carry a fresh data key.
        EXPECT_EQ(Slice(chip.efuse, 360, 152), Slice(project_.keyInfo, 20, 152));
        EXPECT_EQ(Slice(chip.efuse, 120, 152), Slice(project_.keyInfo, 20, 152));
        EXPECT_EQ(Slice(chip.efuse, 344, 16), Slice(chip.efuse, 104, 16));

        const auto item = chip.nvds.find(Project::kNvdsTag);
        EXPECT_TRUE(item != chip.nvds.end() && item->second == Project::kNvdsValue) << "NVDS item missing";
        const auto xtal = chip.nvds.find(0xC001);
        EXPECT_TRUE(xtal != chip.nvds.end() && xtal->second == (Bytes{0x00, 0x00, 0x04, 0x00}))
            << "crystal word 0x100 << 10 missing in NVDS";

        const std::string text = AddressText(bd);
        const std::string results = Results(port);
        EXPECT_EQ(ResultEntry(results, "BdAddress"), text) << results;
        EXPECT_EQ(ResultEntry(results, "Error"), "0x00") << results;
        EXPECT_EQ(ResultEntry(results, "TestRecord"), "Pass") << results;
        EXPECT_EQ(ResultEntry(results, "XO_Offset"), "0x100") << results;
        const auto row = std::find_if(rows.begin(), rows.end(), [&](const auto& r) {
            const auto at = r.find("COM Port");
            return at != r.end() && at->second == ComName(port);
        });
        EXPECT_NE(row, rows.end()) << "no CSV record for " << ComName(port);
        if (row != rows.end()) {
            for (const auto& [key, value] : std::map<std::string, std::string>{
                     {"BdAddress", text}, {"Result", "Pass"}, {"Error", "0x00"}, {"XO_Offset", "0x100"}, {"TestRecord", "Pass"}})
                EXPECT_EQ(row->count(key) ? row->at(key) : "<none>", value) << key;
        }
        return text;
    }

    // A reference unit and four DUTs: every DUT passes and holds the
    // project, each with its own address from the range, one CSV record each.
    void FourDutsPassAndHoldTheProject() {
        constexpr int kDuts = 4;
        WriteProject();
        StartBoards(kDuts + 1);
        StartEngine(kDuts + 1);
        // The result texts carry the device's recorded values as well.
        ASSERT_EQ(api_.SetValue("MTTestLog", "1"), KVX_OK);
        RunDuts(kDuts);
        if (HasFatalFailure()) return;

        const auto rows = CsvRows(Program());
        std::set<std::string> addresses;
        for (int p = 0; p < kDuts; ++p) {
            const std::string address = ExpectProgrammed(p, rows);
            EXPECT_EQ(address.substr(0, 9), "C0:FF:EE:") << "not from the configured range";
            addresses.insert(address);
        }
        EXPECT_EQ(addresses.size(), static_cast<std::size_t>(kDuts)) << "every DUT takes its own address";
        EXPECT_EQ(rows.size(), static_cast<std::size_t>(kDuts));
    }

    // A reference unit and two DUTs: the panels end with "PASS" and the
    // result texts list the sequence's steps in order.
    void TwoDutsEndWithPassPanelAndResultText() {
        WriteProject();
        StartBoards(3);
        StartEngine(3);
        RunDuts(2);
        if (HasFatalFailure()) return;
        for (int p = 0; p < 2; ++p) {
            SCOPED_TRACE("DUT port " + std::to_string(p));
            const auto briefs = Panel::Get().Texts("SetBriefText", Key(0, p));
            EXPECT_EQ(briefs.back(), "PASS") << Details(p);
            const std::string results = Results(p);
            const std::vector<std::string> order{"Write UART Firmware Begin", "Write Test Firmware End",
                                                 "|BdAddress=C0:FF:EE:", "|MT|", "|XtalTrim=Pass", "|RSSI=Pass",
                                                 "|TestRecord=Pass", "|Error=0x00|", "|PASS|", "TESTING End"};
            std::size_t at = 0;
            for (const std::string& entry : order) {
                const std::size_t found = results.find(entry, at);
                EXPECT_NE(found, std::string::npos) << "\"" << entry << "\" missing or out of order in " << results;
                if (found != std::string::npos) at = found;
            }
        }
        // The reference unit's hidden cell never shows a run.
        const auto reference = Panel::Get().Texts("SetBriefText", Key(0, 16));
        EXPECT_EQ(std::find(reference.begin(), reference.end(), "TESTING"), reference.end());
    }

    // The port name the engine records for DUT port p (board p + 1).
    std::string ComName(int port) { return boards_->Root().DevicePath(port + 1).filename().string(); }


    fs::path base_;
    Project project_;
    std::unique_ptr<dmwsim::PtyBoards> boards_;
    Exports api_;
    bool started_ = false;
};

} // namespace station
