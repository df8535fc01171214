// Every grid update is passed on to the host by callback name, key and text,
// after the grid's own cell has changed; guarded updates change nothing.
#include <gtest/gtest.h>

#include <functional>
#include <locale>
#include <string>

#include "Common/JigModel.h"
#include "RecordingSink.h"

namespace {

using Call = std::function<void(JigModel&)>;
using Check = std::function<bool(const JigModel&)>;

// One row of the forwarding table: the update to make, the one call the host must receive and a
// look at the grid's cell afterwards.
struct ForwardCase {
    const char* label;
    Call call;
    Forwarded expected;
    Check applied;   // the grid's own cell shows the update
};

// The expected text shows how values are turned into strings: extra info as "field|text", flags as
// "true" or "false", progress with three decimals, so 0.9996 becomes "1.000". Field 1 changes the
// status and field 2 the address; field 7 reaches the host but leaves both at their defaults.
// Checks that return true leave the cell unjudged.
std::vector<ForwardCase> ForwardCases() {
    return {
        {"brief", [](JigModel& m) { m.SetBriefText(0, 3, "PASS"); }, {"SetBriefText", 3, "PASS"},
         [](const JigModel& m) { return m.Cell(3).brief == "PASS"; }},
        {"detail", [](JigModel& m) { m.SetDetailText(0, 0, "Start"); }, {"SetDetailText", 0, "Start"},
         [](const JigModel& m) { return m.Cell(0).details == std::vector<std::string>{"Start"}; }},
        {"port bottom", [](JigModel& m) { m.SetPortBottomInfo(0, 17, "MAC 1"); }, {"SetPortBottomInfo", 17, "MAC 1"},
         [](const JigModel& m) { return m.Cell(17).bottomLines == std::vector<std::string>{"MAC 1"}; }},
        {"append", [](JigModel& m) { m.AppendDetails(0, 5, "Erase OK"); }, {"AppendDetails", 5, "Erase OK"},
         [](const JigModel& m) { return m.Cell(5).details.back() == "Erase OK"; }},
        {"extra status", [](JigModel& m) { m.SetExtraInfo(0, 3, 1, "PASS"); }, {"SetExtraInfo", 3, "1|PASS"},
         [](const JigModel& m) { return m.Cell(3).status == "PASS"; }},
        {"extra address", [](JigModel& m) { m.SetExtraInfo(0, 9, 2, "11:22"); }, {"SetExtraInfo", 9, "2|11:22"},
         [](const JigModel& m) { return m.Cell(9).address == "11:22"; }},
        {"extra other field", [](JigModel& m) { m.SetExtraInfo(0, 1, 7, "x"); }, {"SetExtraInfo", 1, "7|x"},
         [](const JigModel& m) { return m.Cell(1).status == "NO DEVICE" && m.Cell(1).address == "NO ADDRESS"; }},
        {"extra negative field", [](JigModel& m) { m.SetExtraInfo(0, 1, -1, "x"); }, {"SetExtraInfo", 1, "-1|x"},
         [](const JigModel&) { return true; }},
        {"visible", [](JigModel& m) { m.SetPortVisual(0, 2, true); }, {"SetPortVisual", 2, "true"},
         [](const JigModel& m) { return m.Cell(2).visible && !m.LaidOut(); }},
        {"hidden unchanged", [](JigModel& m) { m.SetPortVisual(0, 2, false); }, {"SetPortVisual", 2, "false"},
         [](const JigModel& m) { return !m.Cell(2).visible && m.LaidOut(); }},
        {"bottom", [](JigModel& m) { m.SetBottomInfo("Total 5"); }, {"SetBottomInfo", 0, "Total 5"},
         [](const JigModel& m) { return m.BottomInfo() == std::vector<std::string>{"Total 5"}; }},
        {"progress half", [](JigModel& m) { m.SetProgress(0, 4, 0.5f); }, {"SetProgress", 4, "0.500"},
         [](const JigModel& m) { return m.Cell(4).progress == 0.5f; }},
        {"progress rounded", [](JigModel& m) { m.SetProgress(0, 4, 0.9996f); }, {"SetProgress", 4, "1.000"},
         [](const JigModel&) { return true; }},
        {"progress zero", [](JigModel& m) { m.SetProgress(0, 4, 0.0f); }, {"SetProgress", 4, "0.000"},
         [](const JigModel&) { return true; }},
        {"order", [](JigModel& m) { m.SetOrderText(0, 6, "|SN=1"); }, {"SetOrderText", 6, "|SN=1"},
         [](const JigModel& m) { return m.Cell(6).order == "|SN=1"; }},
    };
}

// Setters with a jig and a port, called with the given address.
std::vector<std::pair<const char*, std::function<void(JigModel&, int, int)>>> PortSetters() {
    // The values must differ from a fresh cell's defaults, or CellsUntouched couldn't notice a
    // wrongly applied update. That is why the port is made visible and the progress isn't 0. The
    // names must equal the forwarded callback names, since tests compare them.
    return {
        {"SetBriefText", [](JigModel& m, int j, int p) { m.SetBriefText(j, p, "FAIL"); }},
        {"SetDetailText", [](JigModel& m, int j, int p) { m.SetDetailText(j, p, "d"); }},
        {"SetPortBottomInfo", [](JigModel& m, int j, int p) { m.SetPortBottomInfo(j, p, "b"); }},
        {"AppendDetails", [](JigModel& m, int j, int p) { m.AppendDetails(j, p, "a"); }},
        {"SetExtraInfo", [](JigModel& m, int j, int p) { m.SetExtraInfo(j, p, 1, "PASS"); }},
        {"SetPortVisual", [](JigModel& m, int j, int p) { m.SetPortVisual(j, p, true); }},
        {"SetProgress", [](JigModel& m, int j, int p) { m.SetProgress(j, p, 0.25f); }},
        {"SetOrderText", [](JigModel& m, int j, int p) { m.SetOrderText(j, p, "o"); }},
    };
}

// Compares all 18 cells with the state of a new model. The address isn't looked at, as PortSetters
// writes only field 1 of the extra info; a setter for another field would need a check here.
bool CellsUntouched(const JigModel& m) {
    for (int p = 0; p < 18; ++p) {
        const PortCell c = m.Cell(p);
        if (!c.brief.empty() || !c.details.empty() || !c.bottomLines.empty() || c.status != "NO DEVICE" ||
            c.visible || c.progress != 0.0f || !c.order.empty())
            return false;
    }
    return true;
}

}  // namespace

TEST(PortGridForwarding, EverySetterUpdatesTheCellAndForwardsNameKeyAndText) {
    for (const ForwardCase& c : ForwardCases()) {
        SCOPED_TRACE(c.label);
        RecordingSink sink;
        JigModel model(&sink);
        // Lays the grid out first. The two visibility cases depend on it: showing a hidden port
        // must discard the layout, while setting the value it already has must keep it.
        model.Resize(400, 300);
        c.call(model);
        // Comparing the whole list also catches a second, unwanted call.
        EXPECT_EQ(sink.Calls(), std::vector<Forwarded>{c.expected});
        EXPECT_TRUE(c.applied(model));
    }
}

TEST(PortGridForwarding, GuardedSettersChangeNothingAndForwardNothing) {
    struct Address { int jig; int port; };
    // Port 18 is one past the last and is refused for jig 1 as well. 0x10000 cut to 16 bits would
    // be 0 and pass for a valid jig or port, so the range has to be checked on the full value.
    const Address outside[] = {{0, 18}, {0, -1}, {1, 18}, {-1, 0}, {0x10000, 0}, {0, 0x10000}};
    for (const auto& [name, set] : PortSetters()) {
        for (const Address& a : outside) {
            SCOPED_TRACE(std::string(name) + " jig " + std::to_string(a.jig) + " port " + std::to_string(a.port));
            RecordingSink sink;
            JigModel model(&sink);
            set(model, a.jig, a.port);
            EXPECT_TRUE(sink.Calls().empty());
            EXPECT_TRUE(CellsUntouched(model));
        }
        SCOPED_TRACE(std::string(name) + " locked");
        RecordingSink sink;
        JigModel model(&sink);
        model.SetLocked(true);
        set(model, 0, 3);
        EXPECT_TRUE(sink.Calls().empty());
        EXPECT_TRUE(CellsUntouched(model));
        // Repeating the same call after unlocking shows that the lock alone held it back, and that
        // the refused update wasn't queued: exactly one call arrives.
        model.SetLocked(false);
        set(model, 0, 3);
        EXPECT_EQ(sink.Calls().size(), 1u);
        EXPECT_EQ(sink.Calls().front().name, name);
    }
}

// The grid shows jig 0 only; the DUTs of the other jigs still reach the
// host's per-port callbacks under their own keys.
TEST(PortGridForwarding, OtherJigsReachTheHostButNotTheGrid) {
    struct Address { int jig; int port; };
    // Other jigs with valid ports, up to jig 254 here. Their cells don't exist in this grid, so
    // only the host hears of them.
    const Address others[] = {{1, 0}, {2, 17}, {254, 5}};
    for (const auto& [name, set] : PortSetters()) {
        for (const Address& a : others) {
            SCOPED_TRACE(std::string(name) + " jig " + std::to_string(a.jig) + " port " + std::to_string(a.port));
            RecordingSink sink;
            JigModel model(&sink);
            model.Resize(400, 300);
            // Has to be true beforehand, or the same check after the call would say nothing about
            // whether the layout was kept.
            ASSERT_TRUE(model.LaidOut());
            set(model, a.jig, a.port);
            ASSERT_EQ(sink.Calls().size(), 1u);
            EXPECT_EQ(sink.Calls().front().name, name);
            // The key carries jig and port together, so the host can tell port 0 of jig 1 from
            // port 0 of jig 0.
            EXPECT_EQ(sink.Calls().front().key, JigModel::Key(a.jig, a.port));
            EXPECT_TRUE(CellsUntouched(model));
            EXPECT_TRUE(model.LaidOut());   // no cell of the grid changed
        }
    }
}

// The bottom text belongs to no port, so there is no address to refuse and it goes out under key
// 0. A new text replaces the old one instead of adding a line.
TEST(PortGridForwarding, BottomInfoChecksOnlyTheLock) {
    RecordingSink sink;
    JigModel model(&sink);
    model.SetLocked(true);
    model.SetBottomInfo("hidden");
    EXPECT_TRUE(sink.Calls().empty());
    EXPECT_TRUE(model.BottomInfo().empty());
    model.SetLocked(false);
    model.SetBottomInfo("first");
    model.SetBottomInfo("second");
    EXPECT_EQ(model.BottomInfo(), std::vector<std::string>{"second"});
    EXPECT_EQ(sink.Calls().back(), (Forwarded{"SetBottomInfo", 0, "second"}));
}

TEST(PortGridForwarding, ExtraInfoReachesTheHostCutTo199Bytes) {
    // The expected length counts bytes and includes the two of "1|" in front of the text.
    struct Case { std::string text; std::size_t expectedLength; };
    const std::string e = "\xC3\xA9";   // two bytes per character
    std::string longAccents;
    for (int i = 0; i < 150; ++i) longAccents += e;
    // The prefix leaves 197 bytes, so 197 characters just fit and 300 are cut to that. Two-byte
    // characters fit 98 times, which is 196 bytes, and with the prefix 198: the odd byte stays
    // unused rather than splitting a character.
    const Case cases[] = {
        {std::string(300, 'x'), 199},   // "1|" and 197 characters
        {std::string(197, 'x'), 199},
        {std::string(196, 'x'), 198},
        {longAccents, 198},             // never half a character
    };
    for (const Case& c : cases) {
        RecordingSink sink;
        JigModel model(&sink);
        model.SetExtraInfo(0, 3, 1, c.text);
        ASSERT_EQ(sink.Calls().size(), 1u);
        const std::string sent = sink.Calls().front().text;
        EXPECT_EQ(sent.size(), c.expectedLength);
        EXPECT_EQ(sent.substr(0, 2), "1|");
        // The cut applies to the forwarded copy alone.
        EXPECT_EQ(model.Cell(3).status, c.text) << "the grid keeps the whole text";
    }
}

TEST(PortGridForwarding, ProgressTextIgnoresTheLocale) {
    // A number format with a decimal comma. Text made under the global locale would read "0,125".
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The locale takes ownership of the facet and deletes it with its last copy, so there is no
    // delete here. The call returns the former global locale for restoring.
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
    RecordingSink sink;
    JigModel model(&sink);
    model.SetProgress(0, 1, 0.125f);
    // Restored before the check, so the rest of the process is back on its own locale whatever the
    // result.
    std::locale::global(previous);
    EXPECT_EQ(sink.Calls().front().text, "0.125");
}

TEST(PortGridForwarding, HostReadingBackSeesTheNewTextAndNoLockIsHeld) {
    RecordingSink sink;
    JigModel model(&sink);
    std::string seen;
    // Runs inside the setter, after the cell has changed and with the model's lock released, so
    // the host may read from the model and update it again.
    sink.onForward = [&](const char* name, std::uint32_t key, const std::string&) {
        // SetBottomInfo below is forwarded to this same callback. Without the early return it
        // would call itself endlessly.
        if (std::string(name) != "SetBriefText") return;
        // The key serves as the cell index here because for jig 0 it equals the port number.
        seen = model.Cell(static_cast<int>(key)).brief;   // would deadlock if the lock were held
        model.SetBottomInfo("from host");                 // re-entry from the callback
    };
    model.SetBriefText(0, 7, "TESTING");
    EXPECT_EQ(seen, "TESTING");
    EXPECT_EQ(model.BottomInfo(), std::vector<std::string>{"from host"});
}

// Without a sink the updates still change the cells and simply go nowhere else. A sink can be
// attached and detached at any point between calls and sees only what happens in between, here
// "READY" but not "PASS".
TEST(PortGridForwarding, GridWithoutSinkIsTheHostsOwnCopy) {
    JigModel model;
    for (const ForwardCase& c : ForwardCases()) c.call(model);
    EXPECT_EQ(model.Cell(3).brief, "PASS");
    EXPECT_EQ(model.Cell(6).order, "|SN=1");
    RecordingSink sink;
    model.SetSink(&sink);
    model.SetBriefText(0, 0, "READY");
    // The sink is declared after the model and so is destroyed before it; detaching leaves the
    // model no pointer to a dead object.
    model.SetSink(nullptr);
    model.SetBriefText(0, 0, "PASS");
    EXPECT_EQ(sink.Calls().size(), 1u);
}
