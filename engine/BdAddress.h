#pragma once
// Hands out Bluetooth device addresses, either by counting through a range or
// by taking the lines of an address file in order, and keeps the allocation
// state in rsc.ini [BdAddress].
//
// A production line must never burn one address into two chips, so the state
// that decides the next address is written durably before an address is
// handed out, read back when the allocator starts, and allocation is refused
// (until Reset) when the stored state cannot be trusted.
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class BdAddressAllocator {
public:
    // Result texts other than "Address invalid", for the test sequence to show.
    static constexpr const char* kTextInvalid = "Address invalid";
    static constexpr const char* kTextStartAboveEnd = "Address range start above end";
    static constexpr const char* kTextStateUnreadable =
        "BD address state unreadable, reset BD address";
    static constexpr const char* kTextSaveFailed = "BD address state could not be saved";

    struct State {
        std::string finalAddr;         // range source: the last address given
        std::uint32_t finalOffset = 0; // file source: the next line to consider
    };

    // rscFile: <program folder>/rsc.ini; addressFile: <program folder>/BDAddr/bd_address.ini.
    BdAddressAllocator(std::filesystem::path rscFile, std::filesystem::path addressFile);

    // 0 counts through the range; any other value takes lines of the file.
    void SetSource(std::uint16_t source);
    // File source only: not 0 skips a line equal to an earlier line.
    void SetSkipRepeated(std::uint16_t skip);
    void SetRange(std::string start, std::string end);

    // Reads the state from rsc.ini (a missing file or section is a fresh
    // state). False, and allocation refused until Reset, when it is unreadable.
    // Alloc loads by itself when nothing was loaded yet.
    bool Load();
    // True with the next address. False with an empty text when the range or
    // file is used up, else false with the reason.
    bool Alloc(std::string& out);
    // Clears the state and saves it; also lifts a refusal after an unreadable
    // state. False when the save failed (nothing changed then).
    bool Reset();
    // Writes the current state; refused while the stored one is unreadable,
    // so that a save cannot quietly replace it with a fresh state.
    bool Save();

    State CurrentState() const;

private:
    struct Outcome {
        bool ok = false;
        std::string text;              // the address, or the reason of a failure
        std::optional<State> next;     // the state to commit before returning
    };

    bool LoadLocked();
    std::optional<State> ReadStoredState(std::string& reason) const;
    bool SaveLocked(const State& state);
    bool Commit(const State& state);
    Outcome AllocFromRange() const;
    Outcome AllocFromFile();
    void ReadAddressLines();

    const std::filesystem::path m_rscFile;
    const std::filesystem::path m_addressFile;

    mutable std::mutex m_lock;
    std::uint16_t m_source = 0;
    std::uint16_t m_skipRepeated = 0;
    std::string m_rangeStart;
    std::string m_rangeEnd;
    State m_state;
    bool m_loaded = false;
    bool m_stateUnreadable = false;
    // Read on the first file allocation that finds the list empty, then kept
    // (also across Reset): later changes of the file are not seen.
    std::vector<std::string> m_lines;
};
