#pragma once
// The program's commands on standard input, one per line:
//   unplug K | plug K | fault K CMD KIND [ARG] [after N] | log K N | store K | status | quit
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tools/dmwsim/PtyBoards.h"

namespace dmwsim {

class Console {
public:
    using Print = std::function<void(const std::string&)>;

    Console(PtyBoards& boards, Print print) : boards_(boards), print_(std::move(print)) {}

    // Runs one command line; false when it asks to quit. Every command
    // prints its result or an error line (plug and unplug print through the
    // boards' event lines).
    bool Execute(std::string_view line);

private:
    void Plug(int k);
    void Unplug(int k);
    void SetFault(int k, std::string_view command, std::string_view kind, std::string_view arg,
                  std::string_view spare);
    // Fills board k's log area with n records.
    void SeedLog(int k, std::string_view count);
    void Status();
    void Store(int k);

    PtyBoards& boards_;
    Print print_;
};

// A number in decimal or, with 0x, hexadecimal; nothing when it is not one.
std::optional<long> ParseNumber(std::string_view text);

} // namespace dmwsim
