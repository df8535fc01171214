#pragma once
// The main window's keyboard commands as a pure dispatcher: a key press (key
// code and whether Ctrl is held) gives the actions to run and whether the key
// is consumed. The five hidden chord sequences keep their own state words.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace host {

enum class KeyAction {
    Start,          // as the Start button
    StartPort,      // "StartTest" with one port (port field)
    PopRubber,
    RepeatTest,     // "RepeatTest" with the checked boxes, then PopRubber
    ShowConfigTab,  // load the settings, then show the "Config" tab
    HideConfigTab,
    ResetCount,
    ResetBdAddress,
    OpenConfig,     // the configuration dialog once more
};

struct KeyCommand {
    KeyAction action;
    int port = -1;
};

struct KeyResult {
    std::vector<KeyCommand> commands;
    bool consumed = false;
};

// Letters of the chord sequences (upper case A-Z). The hide sequence shares
// its first three letters with the show sequence, the address reset its
// first two with the counter reset, and the letter that ends the show
// sequence is the second of both resets.
struct ChordLetters {
    std::string show;          // 4 letters
    std::string hide;          // 4 letters
    std::string resetCount;    // 3 letters
    std::string resetAddress;  // 3 letters
    std::string openConfig;    // 2 letters

    static ChordLetters Defaults();
    // True when the letters keep the lengths and the sharing above and
    // avoid the keys with their own commands.
    bool Valid() const;
    // From the program folder's cfg.ini, section [HostKeys]; the defaults
    // for anything missing or not valid.
    static ChordLetters Load(const std::filesystem::path& cfgIni);
};

// Key codes: letters and digits as their upper-case ASCII codes, and these.
inline constexpr int kKeySpace = ' ';
inline constexpr int kKeyEnter = '\r';

class KeyDispatcher {
public:
    explicit KeyDispatcher(ChordLetters letters = ChordLetters::Defaults());
    KeyResult OnKeyDown(int key, bool ctrl);

private:
    bool IsChordKey(int key) const;
    // A chord key for one sequence; true when it completed the sequence.
    static bool Step(const std::string& letters, int& state, int key, bool ctrl, bool keepWhenDone);

    ChordLetters letters_;
    int showHide_ = 0;   // completed chords of the shared show/hide start
    int resetCount_ = 0;
    int resetAddress_ = 0;
    int openConfig_ = 0;
};

// Port boxes under the grid: ALL and UART1..UART16.
class PortBoxes {
public:
    PortBoxes() { checked_.fill(true); }
    // ALL pressed: clears or sets every UART box by the all-checked flag.
    void PressAll();
    void Set(int uart, bool checked) { checked_.at(static_cast<std::size_t>(uart - 1)) = checked; }
    bool Checked(int uart) const { return checked_.at(static_cast<std::size_t>(uart - 1)); }
    bool AllFlag() const { return all_; }
    // Bit i for UART(i + 1).
    unsigned Mask() const;

private:
    std::array<bool, 16> checked_{};
    bool all_ = true;
};

} // namespace host
