/*
 * Cuts one typed line into words and turns it into a call on the boards. The first word and the
 * number of words pick the action, and the second word is parsed as the port number before any
 * verb is compared. SetFault and SeedLog look up the board and check their arguments first, so a
 * rejected command changes nothing. Results and errors leave through the print callback, while a
 * successful plug or unplug prints nothing here because PtyBoards announces it through its own
 * sink.
 */
#include "tools/dmwsim/Console.h"

#include <charconv>
#include <sstream>
#include <vector>

#include <fmt/format.h>

#include "tools/dmwsim/StoreDecoder.h"

namespace dmwsim {

namespace {

// The returned views point into line, so they are usable only while the caller's text lives. Runs
// of blanks produce no empty words: "plug  3" gives "plug" and "3", and a blank line gives an
// empty list.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t\r\n", at);
        if (start == std::string_view::npos) break;
        // The last word has no separator after it, so the search yields npos, which min turns into
        // the line's length.
        const std::size_t end = std::min(line.find_first_of(" \t\r\n", start), line.size());
        words.push_back(line.substr(start, end - start));
        at = end;
    }
    return words;
}

// A negative arg means the kind's default and is left out, while 0 is shown: delay with 50 reads
// "delay 50", silence with -1 just "silence".
std::string FaultText(const Fault& fault) {
    std::string text(FaultKindName(fault.kind));
    if (fault.arg >= 0) text += fmt::format(" {}", fault.arg);
    return text;
}

} // namespace

// Accepts text only when the number uses up all of it, so "12a" fails, and so do overflow and
// negative values. "0x1F" gives 31. A bare "0x" is too short for the prefix test, is read as
// decimal, stops at the x and is refused. A leading zero does not mean octal: "010" is 10.
std::optional<long> ParseNumber(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
        base = 16;
    }
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

bool Console::Execute(std::string_view line) {
    const auto words = Words(line);
    if (words.empty()) return true;
    const std::string_view verb = words[0];
    // Stays empty when the word is missing or no number. The branches that need a port then fail
    // to match, and the line ends in the general error below.
    const auto port = words.size() > 1 ? ParseNumber(words[1]) : std::nullopt;
    if (verb == "quit" && words.size() == 1) return false;
    if (verb == "status" && words.size() == 1) {
        Status();
    } else if ((verb == "plug" || verb == "unplug") && words.size() == 2 && port) {
        verb == "plug" ? Plug(static_cast<int>(*port)) : Unplug(static_cast<int>(*port));
    } else if (verb == "store" && words.size() == 2 && port) {
        Store(static_cast<int>(*port));
    } else if (verb == "log" && words.size() == 3 && port) {
        SeedLog(static_cast<int>(*port), words[2]);
    } else if (verb == "fault" && words.size() >= 4 && words.size() <= 7 && port) {
        // fault K CMD KIND [ARG] [after N]
        std::vector<std::string_view> rest(words.begin() + 4, words.end());
        std::string_view spare;
        // "after" counts only as the second to last word. For "fault 0 0x10 delay 50 after 3" rest
        // starts as 50, after, 3; spare becomes "3" and rest shrinks to 50. A lone "after" without
        // a count stays in rest as the argument, which SetFault then refuses as no number.
        if (rest.size() >= 2 && rest[rest.size() - 2] == "after") {
            spare = rest.back();
            rest.resize(rest.size() - 2);
        }
        // At most one word, the argument, may remain once the "after" pair is gone.
        if (rest.size() > 1) {
            print_(fmt::format("error: unknown command \"{}\" (fault K CMD KIND [ARG] [after N])", line));
            return true;
        }
        SetFault(static_cast<int>(*port), words[2], words[3], rest.empty() ? std::string_view{} : rest[0], spare);
    } else {
        print_(fmt::format("error: unknown command \"{}\" (unplug K, plug K, fault K CMD KIND [ARG] [after N], log K N, store K, status, quit)",
                           line));
    }
    return true;
}

void Console::Plug(int k) {
    // PtyBoards::Plug reports success for a port that is already up, so a repeated plug has to be
    // caught here to become an error.
    if (boards_.IsPlugged(k)) {
        print_(fmt::format("error: port {} is already plugged", k));
        return;
    }
    std::string error;
    if (!boards_.Plug(k, &error)) print_(fmt::format("error: plug {}: {}", k, error));
}

void Console::Unplug(int k) {
    // Only a port that exists but is unplugged gets this message. An unknown number falls through
    // to boards_.Unplug, which returns false for it.
    if (!boards_.IsPlugged(k) && boards_.Board(k)) {
        print_(fmt::format("error: port {} is not plugged", k));
        return;
    }
    if (!boards_.Unplug(k)) print_(fmt::format("error: no port {}", k));
}

void Console::SetFault(int k, std::string_view command, std::string_view kind, std::string_view arg,
                       std::string_view spare) {
    const auto board = boards_.Board(k);
    const auto code = ParseNumber(command);
    const auto faultKind = ParseFaultKind(kind);
    // A missing argument becomes -1, the mark for the kind's default. ParseNumber refuses negative
    // numbers, so the two cases cannot be mixed up.
    const auto value = arg.empty() ? std::optional<long>(-1) : ParseNumber(arg);
    if (!board) return print_(fmt::format("error: no port {}", k));
    // The code is narrowed to 16 bits further down, so a larger one is refused rather than cut to
    // a different command.
    if (!code || *code > 0xFFFF) return print_(fmt::format("error: bad command code \"{}\"", command));
    if (!faultKind)
        return print_(fmt::format("error: unknown fault \"{}\" (silence, status, checksum, delay, kth, split, "
                                  "noise, unplug, command, short, none)", kind));
    if (!value) return print_(fmt::format("error: bad argument \"{}\"", arg));
    const auto spared = spare.empty() ? std::optional<long>(0) : ParseNumber(spare);
    if (!spared || *spared > 1000000) return print_(fmt::format("error: bad request count \"{}\"", spare));
    // pauseMs and times keep the defaults from Fault, 20 ms and until cleared, because the command
    // has no words for them.
    Fault fault{*faultKind, static_cast<int>(*value)};
    fault.spare = static_cast<int>(*spared);
    board->SetFault(static_cast<std::uint16_t>(*code), fault);
    print_(fmt::format("fault {} 0x{:04X} {}{}", k, *code, FaultText(fault),
                       fault.spare > 0 ? fmt::format(" after {}", fault.spare) : std::string()));
}

void Console::SeedLog(int k, std::string_view count) {
    const auto board = boards_.Board(k);
    const auto n = ParseNumber(count);
    // Whole records that fit in the log area; the division drops a partial one at the end. Both 0
    // and this number are accepted as counts.
    constexpr long kRecords = static_cast<long>(kBoardLogSize / kBoardLogRecordSize);
    if (!board) return print_(fmt::format("error: no port {}", k));
    if (!n || *n > kRecords) return print_(fmt::format("error: bad record count \"{}\" (0 to {})", count, kRecords));
    const auto records = MakeBoardLogRecords(static_cast<unsigned>(k), static_cast<std::size_t>(*n));
    board->WithChip([&](ChipState& chip) { SeedBoardLog(chip, records); });
    print_(fmt::format("log {} {} records", k, *n));
}

// What the board kept of the configuration download: every finished item in
// arrival order, the programmer unit's last firmware update, then the
// decoded configuration.
void Console::Store(int k) {
    const auto board = boards_.Board(k);
    if (!board) return print_(fmt::format("error: no port {}", k));
    // The lambda returns the unit by value, so the printing below works on a copy outside the
    // callback. The decoded configuration comes from a second WithChip call and may therefore
    // reflect a later state of the board.
    const HxUnit unit = board->WithChip([](ChipState& chip) { return chip.hx; });
    print_(fmt::format("store {} {} items{}", k, unit.stored.size(), unit.boardContext ? " (board context)" : ""));
    for (const StoredItem& item : unit.stored) {
        // Plain sum of the bytes, modulo 2^32: the bytes FF and 02 give 0x00000101.
        std::uint32_t sum = 0;
        for (std::uint8_t b : item.bytes) sum += b;
        print_(fmt::format("  {} 0x{:08X} {} bytes sum 0x{:08X}", item.store ? "store" : "flash", item.address,
                           item.bytes.size(), sum));
    }
    if (unit.firmwareUpdates > 0)
        print_(fmt::format("  hx firmware 0x{:08X} {} bytes, {} updates", unit.firmwareAddress, unit.firmware.size(),
                           unit.firmwareUpdates));
    for (const std::string& why : unit.refusals) print_(fmt::format("  refused: {}", why));
    // The configuration as the board would run it: its block and items
    // read back from its memories.
    for (const std::string& line : board->WithChip([](ChipState& chip) { return DescribeStore(DecodeStore(chip)); }))
        print_(line);
}

// Prints one line per port. Board(k) cannot be null here, since k stays below Count() and
// PtyBoards never removes a port from its list while it lives.
void Console::Status() {
    for (int k = 0; k < boards_.Count(); ++k) {
        const auto board = boards_.Board(k);
        std::string rates;
        for (std::uint32_t rate : board->ListenRates()) rates += fmt::format("{}{}", rates.empty() ? "" : ",", rate);
        std::string faults;
        // Each entry brings its own leading space, so the text follows "faults" directly, as in
        // "faults 0x0010:delay 50"; an empty list prints " none".
        for (const auto& [code, fault] : board->Faults())
            faults += fmt::format(" 0x{:04X}:{}", code, FaultText(fault));
        print_(fmt::format("port {} {} {} {} rates {}{} frames {} faults{}", k,
                           boards_.IsPlugged(k) ? "plugged" : "unplugged", boards_.Root().DevicePath(k).string(),
                           boards_.IsPlugged(k) ? boards_.SlavePath(k) : "-", rates,
                           board->Pacing() ? " paced" : "", board->ReceivedTotal(), faults.empty() ? " none" : faults));
    }
}

} // namespace dmwsim
