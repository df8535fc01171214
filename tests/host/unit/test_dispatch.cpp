// The main window's keys, port boxes and host commands as pure dispatchers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/HostCommands.h"
#include "host/HostKeys.h"

namespace host {
namespace {

// Drops the ports and keeps the order of the actions, so tests can compare plain lists.
std::vector<KeyAction> Actions(const KeyResult& r) {
    std::vector<KeyAction> out;
    for (const auto& c : r.commands) out.push_back(c.action);
    return out;
}

// Presses the letters with Ctrl held; returns every action they gave.
std::vector<KeyAction> Chords(KeyDispatcher& keys, const std::string& letters, bool ctrl = true) {
    std::vector<KeyAction> all;
    // Each key goes to the dispatcher passed in, so progress in a sequence carries over from one
    // Chords call to the next.
    for (char c : letters) {
        const auto a = Actions(keys.OnKeyDown(c, ctrl));
        all.insert(all.end(), a.begin(), a.end());
    }
    return all;
}

TEST(PortBoxes, Uart3AndUart16GiveMask32772) {
    PortBoxes boxes;
    // Box k is bit k-1, so boxes 3 and 16 give 4 + 32768.
    for (int k = 1; k <= 16; ++k) boxes.Set(k, k == 3 || k == 16);
    EXPECT_EQ(boxes.Mask(), 32772u);
}

TEST(PortBoxes, AllTogglesEveryBoxWhateverSingleBoxesDid) {
    PortBoxes boxes;
    // All 16 boxes start checked.
    EXPECT_EQ(boxes.Mask(), 0xFFFFu);
    boxes.PressAll();
    EXPECT_EQ(boxes.Mask(), 0u);
    boxes.Set(5, true);
    boxes.PressAll();
    EXPECT_EQ(boxes.Mask(), 0xFFFFu);
    // With box 2 cleared, a rule that looked at the boxes would check them all on the next press.
    // The button keeps its own state, which was "all checked", so it clears them.
    boxes.Set(2, false);
    boxes.PressAll();
    EXPECT_EQ(boxes.Mask(), 0u);
}

TEST(KeyDispatcher, PlainKeys) {
    KeyDispatcher keys;
    // A port of -1 means the row has no port to check. For the digits it is counted from 0, so '1'
    // is port 0 and '8' is port 7.
    struct Case {
        int key;
        bool ctrl;
        std::vector<KeyAction> actions;
        int port;
        bool consumed;
    };
    // P releases the rubber with or without Ctrl; with Ctrl the repeat command comes first, and
    // the order matters to the comparison. '9' and '0' start no port and are left for others to
    // handle.
    const std::vector<Case> cases = {
        {kKeySpace, false, {KeyAction::Start}, -1, true},
        {'1', false, {KeyAction::StartPort}, 0, true},
        {'8', false, {KeyAction::StartPort}, 7, true},
        {kKeyEnter, false, {KeyAction::PopRubber}, -1, true},
        {'P', false, {KeyAction::PopRubber}, -1, true},
        {'P', true, {KeyAction::RepeatTest, KeyAction::PopRubber}, -1, true},
        {'9', false, {}, -1, false},
        {'0', false, {}, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const KeyResult r = keys.OnKeyDown(c.key, c.ctrl);
        EXPECT_EQ(Actions(r), c.actions);
        EXPECT_EQ(r.consumed, c.consumed);
        // Only rows with a port look into the commands, as the list is empty for '9' and '0'.
        if (c.port >= 0) EXPECT_EQ(r.commands.at(0).port, c.port);
    }
}

TEST(ChordLetters, DefaultsAreValidAndBrokenSettingsFallBack) {
    EXPECT_TRUE(ChordLetters::Defaults().Valid());
    // One field is broken at a time on a fresh copy of the defaults, so each check fails for its
    // own reason.
    ChordLetters bad = ChordLetters::Defaults();
    bad.hide = "AAAA";   // no longer shares the start of the show sequence
    EXPECT_FALSE(bad.Valid());
    bad = ChordLetters::Defaults();
    bad.openConfig = "PQ";   // P has its own command
    EXPECT_FALSE(bad.Valid());
}

// The tests take their letters from the defaults and don't spell them out, so they hold if the
// letters change within the rules. The letters are declared first because the dispatcher is built
// from them.
class ChordTest : public ::testing::Test {
protected:
    ChordLetters l = ChordLetters::Defaults();
    KeyDispatcher keys{l};
};

TEST_F(ChordTest, ShowAndHideShareTheirStart) {
    // A finished sequence leaves no progress behind: hide can be typed right after show and gives
    // its own action only.
    EXPECT_EQ(Chords(keys, l.show), std::vector<KeyAction>{KeyAction::ShowConfigTab});
    EXPECT_EQ(Chords(keys, l.hide), std::vector<KeyAction>{KeyAction::HideConfigTab});
    // Three correct chords of the shared start, then the hide chord.
    EXPECT_EQ(Chords(keys, l.show.substr(0, 3) + l.hide[3]), std::vector<KeyAction>{KeyAction::HideConfigTab});
}

// The parts bring the sequence close to its end and then disturb it. If progress survived the
// disturbance, the fourth chord would give ShowConfigTab.
TEST_F(ChordTest, WrongChordOrMissingCtrlResetsTheSequence) {
    // A chord out of turn in the middle.
    EXPECT_TRUE(Chords(keys, l.show.substr(0, 2) + l.show[3] + l.show.substr(2)).empty());
    // A key outside the handled set.
    Chords(keys, l.show.substr(0, 3));
    // Three of the four chords are in at this point, and a plain '9' is enough to lose them.
    keys.OnKeyDown('9', false);
    EXPECT_TRUE(Chords(keys, std::string(1, l.show[3])).empty());
    // The last chord without Ctrl.
    Chords(keys, l.show.substr(0, 3));
    EXPECT_TRUE(Chords(keys, std::string(1, l.show[3]), false).empty());
    // Starting over after a reset works.
    EXPECT_EQ(Chords(keys, l.show), std::vector<KeyAction>{KeyAction::ShowConfigTab});
}

TEST_F(ChordTest, ResetSequencesShareTwoChordsAndAdvanceIndependently) {
    // Both sequences advance on the two chords they share, yet only the one whose ending is typed
    // gives an action.
    EXPECT_EQ(Chords(keys, l.resetCount), std::vector<KeyAction>{KeyAction::ResetCount});
    EXPECT_EQ(Chords(keys, l.resetAddress), std::vector<KeyAction>{KeyAction::ResetBdAddress});
    // After the shared start, a letter that ends neither sequence gives nothing.
    EXPECT_TRUE(Chords(keys, l.resetCount.substr(0, 2) + "Q").empty());
}

TEST_F(ChordTest, OnlyTheEndOfTheShowSequenceIsConsumed) {
    // Keys on the way through the sequence are passed on, so other handlers still see them.
    for (char c : l.show.substr(0, 3)) EXPECT_FALSE(keys.OnKeyDown(c, true).consumed);
    EXPECT_TRUE(keys.OnKeyDown(l.show[3], true).consumed);
    // Consumed again although the three chords before it weren't repeated: a chord may be taken
    // without completing the show sequence.
    EXPECT_TRUE(keys.OnKeyDown(l.resetCount[1], true).consumed);   // the same letter
    EXPECT_FALSE(keys.OnKeyDown(l.openConfig[0], true).consumed);
}

TEST_F(ChordTest, OpenConfigurationRepeatsWithItsSecondChord) {
    // The first chord stays remembered after the action, so the second alone opens the
    // configuration again until some other key resets it.
    EXPECT_EQ(Chords(keys, l.openConfig), std::vector<KeyAction>{KeyAction::OpenConfig});
    EXPECT_EQ(Chords(keys, l.openConfig.substr(1)), std::vector<KeyAction>{KeyAction::OpenConfig});
    // Without Ctrl the second chord changes nothing: the next one with Ctrl opens again.
    EXPECT_TRUE(Chords(keys, l.openConfig.substr(1), false).empty());
    EXPECT_EQ(Chords(keys, l.openConfig.substr(1)), std::vector<KeyAction>{KeyAction::OpenConfig});
    // Without its first chord after a reset it does nothing.
    keys.OnKeyDown('9', false);
    EXPECT_TRUE(Chords(keys, l.openConfig.substr(1)).empty());
}

TEST(HostCommands, EveryCode) {
    // The number in the record refines the code: with 5 it selects what to close, with 9 which
    // warning to show.
    struct Case {
        int code;
        std::intptr_t param;
        CommandAction action;
        std::string text;
    };
    // Every row gets a record with this text, so the empty results also prove that the text is
    // passed on by codes 0 and 17 alone.
    stHostMessage textRecord;
    textRecord.text = "Device Error: Dut is out of range(Max 18)";
    // Code 5 closes the first text box for 0, the second for 17 and the module filter for 7; other
    // numbers such as 3 do nothing. Code 9 knows 0 to 2. Unknown codes like 42 give no action.
    const std::vector<Case> cases = {
        {0, 0, CommandAction::ShowText1, textRecord.text},
        {17, 0, CommandAction::ShowText2, textRecord.text},
        {5, 0, CommandAction::CloseText1, ""},
        {5, 17, CommandAction::CloseText2, ""},
        {5, 7, CommandAction::DeleteModuleFilter, ""},
        {5, 3, CommandAction::None, ""},
        {6, 1, CommandAction::None, ""},
        {9, 0, CommandAction::ShowWarning, "Test result can't be saved while log file opening!"},
        {9, 1, CommandAction::ShowWarning, "Disk free space isn't enough!"},
        {9, 2, CommandAction::ShowWarning, "No DeParams.xml!"},
        {9, 3, CommandAction::None, ""},
        {12, 0, CommandAction::Start, ""},
        {14, 0, CommandAction::PopRubber, ""},
        {16, 0, CommandAction::None, ""},
        {18, 0, CommandAction::Close, ""},
        {19, 0, CommandAction::Restart, ""},
        {42, 0, CommandAction::None, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // A copy for each row, so the number set for one doesn't reach the next.
        stHostMessage record = textRecord;
        record.param = c.param;
        const Command command = DispatchHostCommand(c.code, record, 0);
        EXPECT_EQ(command.action, c.action);
        EXPECT_EQ(command.text, c.text);
    }
}

TEST(HostCommands, WarningsInThreeLanguages) {
    EXPECT_EQ(WarnLanguageIndex("English"), 0);
    EXPECT_EQ(WarnLanguageIndex("Simplified Chinese"), 1);
    EXPECT_EQ(WarnLanguageIndex("Traditional Chinese"), 2);
    // Names are compared with case, and a name that isn't known falls back to 0, English.
    EXPECT_EQ(WarnLanguageIndex("simplified chinese"), 0);
    stHostMessage record;
    record.param = 1;
    // The third argument is the index from WarnLanguageIndex; param picks the warning within that
    // language.
    EXPECT_EQ(DispatchHostCommand(9, record, 1).text, "磁盘剩余空间不足!");
    EXPECT_EQ(DispatchHostCommand(9, record, 2).text, "磁盤剩餘空間不足");
    record.param = 0;
    EXPECT_EQ(DispatchHostCommand(9, record, 1).text, "当日志文件被打开后测试结果将不会被保存!");
    record.param = 2;
    EXPECT_EQ(DispatchHostCommand(9, record, 2).text, "缺失文件DeParams.xml");
}

} // namespace
} // namespace host
