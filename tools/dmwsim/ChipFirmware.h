#pragma once
// The chip's flash downloads and run states in the simulator: every download
// between a program-start and a program-end request becomes a flash region
// whose frames must follow one another without gap and whose byte sum the end
// request must state; a firmware image is entered in the image info table;
// and, when run states are modelled, a firmware started by its end request
// moves the chip from the ROM loader to the UART firmware and from there to
// the test firmware, each answering at its own line rates.
#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace dmwsim {

struct ChipState;
enum class OnlineStatus : std::uint8_t;

enum class RunState {
    RomLoader,      // after a reset into download mode
    UartFirmware,   // the first firmware started from the ROM loader
    TestFirmware,   // the next firmware started from the UART firmware
    Image,          // restarted into an image by a boot info
};

// One finished download.
struct FlashRegion {
    bool external = false;
    bool firmware = false;
    bool started = false;                 // a firmware with the run flag
    std::uint32_t address = 0;            // first frame's address
    std::uint32_t length = 0;             // bytes written
    std::uint32_t sum = 0;                // byte sum of the frames
    std::array<std::uint8_t, 40> descriptor{};   // of a firmware image
};

struct ChipFirmwareModel {
    // Off: the chip's online answers and line rates are the board's own
    // (status 4 once any firmware runs).
    bool runStates = false;
    RunState state = RunState::RomLoader;
    // Line rates of a run state; a state without an entry uses the board's.
    std::map<RunState, std::set<std::uint32_t>> stateRates;
    // The test firmware starts but never answers the online query.
    bool testFirmwareSilent = false;

    std::vector<FlashRegion> regions;     // finished downloads, in order
    std::vector<std::string> refusals;    // why requests were refused
    std::vector<RunState> history;        // every state entered, in order
};

// Program start (0x0023), frame (0x0024), end (0x0025), online (0x0001)
// with run states, and the reset into an image (0x0002); status byte first,
// nothing when the chip keeps silent.
std::optional<std::vector<std::uint8_t>> AnswerProgramStart(ChipState& chip, std::span<const std::uint8_t> request);
std::optional<std::vector<std::uint8_t>> AnswerProgramFlash(ChipState& chip, std::span<const std::uint8_t> request);
std::optional<std::vector<std::uint8_t>> AnswerProgramEnd(ChipState& chip, std::span<const std::uint8_t> request);
std::optional<std::vector<std::uint8_t>> AnswerRunStateOnline(ChipState& chip);
// The online reply: the status, then the running firmware's identity when a
// firmware runs, else the board's own version.
std::vector<std::uint8_t> OnlineReply(const ChipState& chip, OnlineStatus status);
std::optional<std::vector<std::uint8_t>> AnswerResetIntoImage(ChipState& chip, std::span<const std::uint8_t> request);
// The HX unit reset the chip into download mode.
void EnterRomLoader(ChipState& chip);
// The rates the chip listens at in its run state; null: the board's.
const std::set<std::uint32_t>* RunStateRates(const ChipState& chip);

} // namespace dmwsim
