// Whole runs with the engine linked into the test and driven through its C
// interface, the station's configuration put into the engine the way the
// configuration dialog leaves it, the project folder beside it: a reference
// unit and DUT boards on the simulator.
#include <fmt/format.h>

#include "tests/engine/station/ConfiguredEngine.h"

namespace station {
namespace {

TEST_F(ConfiguredStation, FourDutsPassAndTheirChipsHoldTheProject) { FourDutsPassAndHoldTheProject(); }

TEST_F(ConfiguredStation, TwoDutsEndWithPassPanelAndResultText) { TwoDutsEndWithPassPanelAndResultText(); }

// The host's side of the MAC and key request: every DUT gets an address and
// a user key of its own.
constexpr int kKeyDuts = 2;
std::array<Bytes, kKeyDuts> g_userKeys;

std::string HexOf(const Bytes& bytes) {
    std::string text;
    for (const std::uint8_t b : bytes) text += fmt::format("{:02X}", b);
    return text;
}

int AnswerMacKey(int, const char*, int) {
    std::string macs, keys;
    for (int p = 0; p < kKeyDuts; ++p) {
        const std::string index = fmt::format("1{:02d}", p + 1);
        macs += (p ? "," : "") + index + fmt::format("C0FFEE0000{:02X}", 0x40 + p);
        keys += (p ? "," : "") + index + HexOf(g_userKeys[static_cast<std::size_t>(p)]);
    }
    KVX_SetValue("SetMac", macs.c_str());
    KVX_SetValue("SetKey", keys.c_str());
    return 0;
}

// Where any 4 consecutive bytes of a key show in a text: raw, or as hex of
// either case, with or without separators or "0x" prefixes. Empty: nowhere.
std::string KeyTrace(const std::string& text, const Bytes& key) {
    std::string lower = text;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (std::size_t at = 0; at + 4 <= key.size(); ++at) {
        const Bytes window(key.begin() + static_cast<std::ptrdiff_t>(at), key.begin() + static_cast<std::ptrdiff_t>(at + 4));
        if (text.find(std::string(window.begin(), window.end())) != std::string::npos) return "raw bytes at " + std::to_string(at);
        for (const char* separator : {"", " ", "-", ":", ",", ", ", "\t"}) {
            for (const char* prefix : {"", "0x"}) {
                std::string form;
                for (std::size_t i = 0; i < window.size(); ++i)
                    form += (i ? separator : "") + fmt::format("{}{:02x}", prefix, window[i]);
                const std::size_t found = lower.find(form);
                if (found != std::string::npos) return "\"" + form + "\" in \"" + text.substr(found > 80 ? found - 80 : 0, 200) + "\"";
            }
        }
    }
    return {};
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A run at the most verbose log level with a fresh data key, the chip's
// NVDS key read and a user key from the host written to every DUT: no
// 4-byte run of any of those keys reaches the system log, the CSV tables,
// any other file the run leaves, the panels or the result texts.
TEST_F(ConfiguredStation, NoDeviceKeyReachesALogOrResultInTheClear) {
    std::mt19937 random(std::random_device{}());
    const auto randomKey = [&] {
        Bytes key(16);
        for (auto& b : key) b = static_cast<std::uint8_t>(random());
        return key;
    };
    WriteProject();
    std::ofstream(Program() / "cfg.ini", std::ios::app) << "[RunLogInfo]\nLogLevel=1\n";
    StartBoards(kKeyDuts + 1);
    std::array<Bytes, kKeyDuts> chipKeys;
    for (int p = 0; p < kKeyDuts; ++p) {
        g_userKeys[static_cast<std::size_t>(p)] = randomKey();
        chipKeys[static_cast<std::size_t>(p)] = randomKey();
        boards_->Board(p + 1)->WithChip([&](dmwsim::ChipState& chip) { chip.nvds[0x4000] = chipKeys[static_cast<std::size_t>(p)]; });
    }
    StartEngine(kKeyDuts + 1);
    ASSERT_EQ(api_.SetValue("MTTestLog", "1"), KVX_OK);
    ASSERT_EQ(api_.SetValue("SetMacKeyEnable", "1"), KVX_OK);
    ASSERT_EQ(KVX_SetCallbackFunction("GetBLEMacKey", &AnswerMacKey), KVX_OK);
    RunDuts(kKeyDuts);
    ASSERT_FALSE(HasFatalFailure());

    std::vector<std::pair<std::string, Bytes>> keys;
    std::string shown;   // what the panels and the result texts hold
    for (int p = 0; p < kKeyDuts; ++p) {
        SCOPED_TRACE("DUT port " + std::to_string(p));
        EXPECT_EQ(Brief(p), "PASS") << Details(p);
        const dmwsim::ChipState chip = boards_->Board(p + 1)->WithChip([](dmwsim::ChipState& c) { return c; });
        const Bytes dataKey = Slice(chip.efuse, 344, 16);
        EXPECT_NE(dataKey, Bytes(16, 0)) << "no data key burnt";
        EXPECT_EQ(chip.nvds.count(0x4000) ? chip.nvds.at(0x4000) : Bytes{}, g_userKeys[static_cast<std::size_t>(p)])
            << "the user key was not written";
        keys.push_back({"data key of DUT " + std::to_string(p), dataKey});
        keys.push_back({"user key of DUT " + std::to_string(p), g_userKeys[static_cast<std::size_t>(p)]});
        keys.push_back({"NVDS key of DUT " + std::to_string(p), chipKeys[static_cast<std::size_t>(p)]});
        shown += Results(p) + Details(p);
        for (const char* callback : kPanelCallbacks)
            for (const std::string& text : Panel::Get().Texts(callback, Key(0, p))) shown += text + "\n";
    }
    ASSERT_EQ(api_.UnInit(), KVX_OK);   // the logs are complete
    started_ = false;

    std::map<std::string, std::string> files{{"panels and result texts", shown}};
    const std::set<std::string> projectInputs{"TestFile", "FlashData", "NVDS", "Efuse"};
    for (auto it = fs::recursive_directory_iterator(Program()); it != fs::recursive_directory_iterator(); ++it) {
        if (it.depth() == 0 && it->is_directory() && projectInputs.count(it->path().filename().string())) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) files[fs::relative(it->path(), Program()).string()] = ReadAll(it->path());
    }
    // The scan means something only when the key-carrying frames were logged.
    std::string logs;
    for (const auto& [name, text] : files)
        if (name.rfind("Log", 0) == 0) logs += text;
    EXPECT_NE(logs.find("[Communicate::GetEfuse]"), std::string::npos) << "no eFuse frame dumped";
    EXPECT_NE(logs.find("[Communicate::GetNvds]"), std::string::npos) << "no NVDS frame dumped";
    EXPECT_NE(logs.find("** **"), std::string::npos) << "no masked dump";
    for (const auto& [name, text] : files)
        for (const auto& [what, key] : keys) EXPECT_EQ(KeyTrace(text, key), "") << what << " in " << name;
}

} // namespace
} // namespace station
