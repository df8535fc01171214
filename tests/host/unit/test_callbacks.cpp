// The host's callbacks on the grid model and the window, called as the engine
// calls them: from its threads, with texts that live only during the call.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "Common/JigModel.h"
#include "tests/Common/FakeMeasurer.h"
#include "host/HostCallbacks.h"

namespace host {
namespace {

// Keeps what the callbacks hand to the window. The eight-thread test calls it from all its threads
// at once, so the list is guarded by a mutex and the counters are atomic.
class RecordingWindow : public IHostWindow {
public:
    struct Delivered {
        unsigned message;
        stHostMessage record;
        std::intptr_t code;
    };
    // The record comes by value and is moved into the list, so its text belongs to the list and
    // not to the caller.
    void Deliver(unsigned message, stHostMessage record, std::intptr_t code) override {
        std::lock_guard lock(mutex);
        delivered.push_back({message, std::move(record), code});
    }
    void RelayoutGrid() override { ++relayouts; }
    void FocusGrid() override { ++focus; }
    // A fixed position that HostSetWindowPosition must report back as "120" and "45".
    std::pair<int, int> FirstVisibleCellPos() override { return {120, 45}; }

    std::mutex mutex;
    // Tests read it without the lock, which holds only because they do so after the calling
    // threads have been joined.
    std::vector<Delivered> delivered;
    std::atomic<int> relayouts{0};
    std::atomic<int> focus{0};
};

// Global because RecordValue is passed as a plain function pointer and has no object to write to.
// It has no lock, so callbacks that send values belong in single-threaded tests here.
std::vector<std::pair<std::string, std::string>> g_values;
int RecordValue(const char* name, const char* value) {
    g_values.emplace_back(name, value);
    return 0;
}

// Each test gets its own model and window. The callbacks find them through the installed targets,
// which are global to the host, so SetUp and TearDown have to stay a pair.
class Callbacks : public ::testing::Test {
protected:
    void SetUp() override {
        g_values.clear();
        InstallHostTargets({&model, &window, &RecordValue});
        // After this tick, Dirty() can be true only because of a callback.
        model.Tick(measurer, snapshot);   // starts clean
    }
    // The targets point at members of this fixture, so they are taken out before the members are
    // destroyed.
    void TearDown() override { InstallHostTargets({}); }

    // Calls with a heap copy that is gone after the call.
    static int Call(KVX_TextCallback callback, int key, const char* text) {
        // The length is passed without the final zero. A callback that kept the pointer would read
        // freed memory later, which memory checkers report.
        char* copy = strdup(text);
        const int result = callback(key, copy, static_cast<int>(std::strlen(copy)));
        std::free(copy);
        return result;
    }

    FakeMeasurer measurer;
    JigSnapshot snapshot;
    JigModel model;
    RecordingWindow window;
};

TEST_F(Callbacks, GridCases) {
    // A row names the callback with its key and text; expect then looks at port 3 of the first
    // jig, also for rows aimed elsewhere, and dirty tells whether the grid must be redrawn.
    struct Case {
        const char* name;
        KVX_TextCallback callback;
        int key;
        const char* text;
        std::function<bool(const PortCell&)> expect;
        bool dirty;
    };
    // In extra info the number before the bar picks the field: 0 the name, 1 the status, 2 the
    // address, and in "a2b" only the digit counts. The key holds the jig above bit 16, so (1 <<
    // 16) | 3 is port 3 of jig 1, which this grid ignores. Port 18 is one past the last port, 17.
    const std::vector<Case> cases = {
        {"brief", &HostSetBriefText, 3, "TESTING", [](const PortCell& c) { return c.brief == "TESTING"; }, true},
        {"order", &HostSetOrderText, 3, "A-1", [](const PortCell& c) { return c.order == "A-1"; }, true},
        {"status", &HostSetExtraInfo, 3, "1|READY", [](const PortCell& c) { return c.status == "READY"; }, true},
        {"no bar", &HostSetExtraInfo, 3, "READY", [](const PortCell& c) { return c.status != "READY"; }, false},
        {"address by digits", &HostSetExtraInfo, 3, "a2b|C0:FF", [](const PortCell& c) { return c.address == "C0:FF"; }, true},
        {"name", &HostSetExtraInfo, 3, "0|JIG-0", [](const PortCell& c) { return c.name == "JIG-0"; }, true},
        {"details", &HostSetDetailText, 3, "one", [](const PortCell& c) { return c.details.size() == 1; }, true},
        {"append", &HostAppendDetails, 3, "two", [](const PortCell& c) { return c.details.size() == 1 && c.details[0] == "two"; }, true},
        {"cell bottom", &HostSetPortBottomInfo, 3, "bottom", [](const PortCell& c) { return !c.bottomLines.empty(); }, true},
        {"progress", &HostSetProgress, 3, "42.500", [](const PortCell& c) { return c.progress == 42.5f; }, true},
        {"progress no number", &HostSetProgress, 3, "fast", [](const PortCell& c) { return c.progress == 0.0f; }, false},
        {"progress half a number", &HostSetProgress, 3, "12abc", [](const PortCell& c) { return c.progress == 0.0f; }, false},
        {"jig 1", &HostSetBriefText, (1 << 16) | 3, "X", [](const PortCell& c) { return c.brief.empty(); }, false},
        {"port 18", &HostSetBriefText, 18, "X", [](const PortCell&) { return true; }, false},
        {"image", &HostSetImage, 3, "img", [](const PortCell&) { return true; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each row, so no text from an earlier row can satisfy a check. The
        // targets are installed again because they must point at this model.
        JigModel fresh;
        InstallHostTargets({&fresh, &window, &RecordValue});
        fresh.Tick(measurer, snapshot);
        // Refused rows return 0 as well; a refusal shows only in the unchanged, clean model.
        EXPECT_EQ(Call(c.callback, c.key, c.text), 0);
        EXPECT_TRUE(c.expect(fresh.Cell(3)));
        EXPECT_EQ(fresh.Dirty(), c.dirty);
    }
}

TEST_F(Callbacks, PortVisualOnlyForExactTrueAndRelayoutOnAChange) {
    // These texts all count as not true. The port is hidden already, so nothing changes and no
    // relayout follows.
    for (const char* text : {"True", "TRUE", "1"}) {
        Call(&HostSetPortVisual, 2, text);
        EXPECT_FALSE(model.Cell(2).visible) << text;
    }
    EXPECT_EQ(window.relayouts, 0);
    Call(&HostSetPortVisual, 2, "true");
    // The repeated call changes nothing, which is why the relayout count stays at 1.
    Call(&HostSetPortVisual, 2, "true");
    EXPECT_TRUE(model.Cell(2).visible);
    EXPECT_EQ(window.relayouts, 1);
}

TEST_F(Callbacks, BottomInfoAnyKeyFocusAndWindowPosition) {
    // Jig 5, port 30 lies outside the grid, but the bottom line belongs to no port and its key
    // isn't checked.
    Call(&HostSetBottomInfo, (5 << 16) | 30, "line");
    EXPECT_EQ(model.BottomInfo(), std::vector<std::string>{"line"});
    // The spelling differs from the port callback: here "True" sets the flag and "true" clears it.
    Call(&HostSetForcus, 0, "True");
    EXPECT_TRUE(model.FocusFlag());
    EXPECT_EQ(window.focus, 1);
    Call(&HostSetForcus, 0, "true");
    EXPECT_FALSE(model.FocusFlag());
    // The text isn't used. The callback asks the window for its first visible cell and sends the
    // engine X, then Y.
    Call(&HostSetWindowPosition, 0, "ignored");
    EXPECT_EQ(g_values, (std::vector<std::pair<std::string, std::string>>{{"SetWindowPointX", "120"},
                                                                         {"SetWindowPointY", "45"}}));
}

TEST_F(Callbacks, LockedGridIgnoresUpdates) {
    // While locked, the model drops updates without marking itself dirty, and a visibility change
    // asks for no relayout.
    model.SetLocked(true);
    Call(&HostSetBriefText, 1, "X");
    Call(&HostSetBottomInfo, 0, "X");
    Call(&HostSetPortVisual, 1, "true");
    EXPECT_FALSE(model.Dirty());
    EXPECT_EQ(window.relayouts, 0);
}

TEST_F(Callbacks, MessageRecordsCopyTheTextAndSplitTheKey) {
    char* text = strdup("Device Error: Dut is out of range(Max 18)");
    // The key (2 << 16) | 7 splits into jig 2 and port 7. For this callback the fourth argument is
    // a text pointer passed as a number.
    EXPECT_EQ(HostPostMessage((2 << 16) | 7, 9, 1026, reinterpret_cast<intptr_t>(text), 0), 0);
    // Overwritten before it is freed, so a record that kept the pointer would show X's and not
    // happen to pass on intact memory.
    std::memset(text, 'X', std::strlen(text));
    std::free(text);
    // Both halves of -1 are signed, so jig and port are each -1 and not 65535. HostSendMessageW
    // takes its fourth argument as a number, 17 here, and not as a text.
    EXPECT_EQ(HostSendMessageW(-1, 4, 1026, 17, 5), 0);
    EXPECT_EQ(HostSendMessage(0, 0, 1026, 0, 0), 0);   // no text: an empty one
    // An assertion, as the lines below index the list.
    ASSERT_EQ(window.delivered.size(), 3u);
    const auto& first = window.delivered[0];
    EXPECT_EQ(first.message, 1026u);
    EXPECT_EQ(first.code, 0);
    EXPECT_EQ(first.record.jig, 2);
    EXPECT_EQ(first.record.port, 7);
    EXPECT_EQ(first.record.value, 9);
    EXPECT_EQ(first.record.text, "Device Error: Dut is out of range(Max 18)");
    EXPECT_EQ(window.delivered[1].record.jig, -1);
    EXPECT_EQ(window.delivered[1].record.port, -1);
    EXPECT_EQ(window.delivered[1].record.param, 17);
    EXPECT_EQ(window.delivered[2].record.text, "");
}

TEST_F(Callbacks, EightThreadsAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 300; ++i) {
                // Starting two ports apart, the threads go round all 18 ports within their 300
                // steps and so write to the same cells at the same time.
                const int port = (t * 2 + i) % 18;
                const std::string n = std::to_string(i);
                Call(&HostSetBriefText, port, ("B" + n).c_str());
                Call(&HostAppendDetails, port, ("D" + n).c_str());
                Call(&HostSetExtraInfo, port, ("1|S" + n).c_str());
                Call(&HostSetProgress, port, (n + ".000").c_str());
                Call(&HostSetPortVisual, port, i % 2 ? "true" : "false");
                Call(&HostSetBottomInfo, 0, n.c_str());
                HostSendMessageW(port, i, 1026, i, 5);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    // 8 threads with 300 messages each make 2400, and none may be lost.
    EXPECT_EQ(window.delivered.size(), 8u * 300u);
    // A bottom line replaces the one before, so one remains after 2400 calls.
    EXPECT_EQ(model.BottomInfo().size(), 1u);
    // Which thread wrote last is open, but each brief written begins with B.
    for (int port = 0; port < 18; ++port) EXPECT_EQ(model.Cell(port).brief.front(), 'B');
}

TEST(CallbackParsers, ExtraInfoAndProgress) {
    EXPECT_EQ(ParseExtraInfo("1|READY"), std::make_pair(1, std::string("READY")));
    // Only the first bar splits: digits are picked out from before it, and later bars stay in the
    // text.
    EXPECT_EQ(ParseExtraInfo("x2y|A|B"), std::make_pair(2, std::string("A|B")));
    // No digits before the bar count as 0.
    EXPECT_EQ(ParseExtraInfo("|T"), std::make_pair(0, std::string("T")));
    EXPECT_FALSE(ParseExtraInfo("READY"));
    EXPECT_EQ(ParseProgress("12.345"), 12.345f);
    // Spaces around the number are accepted, other leftovers are not.
    EXPECT_EQ(ParseProgress(" 7 "), 7.0f);
    // Refused are empty text, a decimal comma, trailing letters, values that aren't finite, and
    // 1e999, which is too large for a float.
    for (const char* bad : {"", "abc", "1,5", "nan", "inf", "1e999", "3.0x"}) EXPECT_FALSE(ParseProgress(bad)) << bad;
}

// The engine may call before the targets are set or after they are cleared. The callbacks then do
// nothing and return 0, also for a null text.
TEST(CallbackTargets, NothingInstalledNothingHappens) {
    InstallHostTargets({});
    EXPECT_EQ(HostSetBriefText(0, "x", 1), 0);
    EXPECT_EQ(HostPostMessage(0, 0, 1026, 0, 0), 0);
    EXPECT_EQ(HostSetBriefText(0, nullptr, 0), 0);
}

} // namespace
} // namespace host
