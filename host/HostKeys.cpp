#include "host/HostKeys.h"

#include <algorithm>

#include "platform/Profile.h"

namespace host {

ChordLetters ChordLetters::Defaults() {
    return ChordLetters{"JKLM", "JKLN", "UMT", "UMW", "GH"};
}

bool ChordLetters::Valid() const {
    const auto letters = [](const std::string& s, std::size_t n) {
        return s.size() == n && std::all_of(s.begin(), s.end(), [](char c) { return c >= 'A' && c <= 'Z' && c != 'P'; });
    };
    return letters(show, 4) && letters(hide, 4) && letters(resetCount, 3) && letters(resetAddress, 3) &&
           letters(openConfig, 2) && show.compare(0, 3, hide, 0, 3) == 0 && show.find(hide[3]) == std::string::npos &&
           resetCount.compare(0, 2, resetAddress, 0, 2) == 0 && resetCount[2] != resetAddress[2] &&
           resetCount[1] == show[3];
}

ChordLetters ChordLetters::Load(const std::filesystem::path& cfgIni) {
    ChordLetters letters = Defaults();
    const auto read = [&](const char* key, std::string& into) {
        std::string value = platform::profile::GetString(cfgIni, "HostKeys", key, into);
        std::transform(value.begin(), value.end(), value.begin(), [](unsigned char c) { return char(std::toupper(c)); });
        into = value;
    };
    read("ShowTab", letters.show);
    read("HideTab", letters.hide);
    read("ResetCount", letters.resetCount);
    read("ResetAddress", letters.resetAddress);
    read("OpenConfig", letters.openConfig);
    return letters.Valid() ? letters : Defaults();
}

KeyDispatcher::KeyDispatcher(ChordLetters letters) : letters_(letters.Valid() ? std::move(letters) : ChordLetters::Defaults()) {}

bool KeyDispatcher::IsChordKey(int key) const {
    for (const std::string* s : {&letters_.show, &letters_.hide, &letters_.resetCount, &letters_.resetAddress,
                                 &letters_.openConfig})
        if (s->find(static_cast<char>(key)) != std::string::npos) return true;
    return false;
}

bool KeyDispatcher::Step(const std::string& letters, int& state, int key, bool ctrl, bool keepWhenDone) {
    const int count = static_cast<int>(letters.size());
    if (letters.find(static_cast<char>(key)) == std::string::npos) return false;
    // A later chord: taken when every chord before it is done.
    for (int i = 1; i < count; ++i) {
        if (letters[static_cast<std::size_t>(i)] != key) continue;
        if (ctrl && state >= i && (state == i || (keepWhenDone && state == count))) {
            state = i + 1;
            if (state == count) {
                if (!keepWhenDone) state = 0;
                return true;
            }
            return false;
        }
    }
    if (letters.front() == key) {
        state = ctrl ? 1 : 0;
        return false;
    }
    // The repeated last chord of a kept sequence without Ctrl or out of turn
    // leaves it as it is.
    if (keepWhenDone && key == letters.back() && (state == count || state == 0)) return false;
    state = 0;
    return false;
}

KeyResult KeyDispatcher::OnKeyDown(int key, bool ctrl) {
    KeyResult result;
    if (key == kKeySpace) {
        result.commands.push_back({KeyAction::Start});
        result.consumed = true;
        return result;
    }
    if (key >= '1' && key <= '8') {
        result.commands.push_back({KeyAction::StartPort, key - '1'});
        result.consumed = true;
        return result;
    }
    if (key == kKeyEnter || (key == 'P' && !ctrl)) {
        result.commands.push_back({KeyAction::PopRubber});
        result.consumed = true;
        return result;
    }
    if (key == 'P') {
        result.commands.push_back({KeyAction::RepeatTest});
        result.commands.push_back({KeyAction::PopRubber});
        result.consumed = true;
        return result;
    }
    if (!IsChordKey(key)) {
        showHide_ = resetCount_ = resetAddress_ = openConfig_ = 0;
        return result;
    }
    // The show and hide sequences share one state word; their last letters
    // decide which of them ends.
    if (letters_.show.find(static_cast<char>(key)) != std::string::npos ||
        letters_.hide.find(static_cast<char>(key)) != std::string::npos) {
        if (showHide_ == 3 && ctrl && (key == letters_.show[3] || key == letters_.hide[3])) {
            result.commands.push_back({key == letters_.show[3] ? KeyAction::ShowConfigTab : KeyAction::HideConfigTab});
            showHide_ = 0;
        } else {
            Step(letters_.show, showHide_, key == letters_.hide[3] ? letters_.show[3] : key, ctrl, false);
        }
    }
    if (Step(letters_.resetCount, resetCount_, key, ctrl, false)) result.commands.push_back({KeyAction::ResetCount});
    if (Step(letters_.resetAddress, resetAddress_, key, ctrl, false))
        result.commands.push_back({KeyAction::ResetBdAddress});
    if (Step(letters_.openConfig, openConfig_, key, ctrl, true)) result.commands.push_back({KeyAction::OpenConfig});
    result.consumed = key == letters_.show[3];
    return result;
}

void PortBoxes::PressAll() {
    all_ = !all_;
    checked_.fill(all_);
}

unsigned PortBoxes::Mask() const {
    unsigned mask = 0;
    for (std::size_t i = 0; i < checked_.size(); ++i)
        if (checked_[i]) mask |= 1u << i;
    return mask;
}

} // namespace host
