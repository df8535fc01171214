#pragma once
// The device manager's scan logic without a port, a lock or a thread: the
// set differences of a rescan, the numbering of ports by their physical
// position, and the once-per-arrival report of the DUT limit. The engine's
// loop enumerates, locks and makes or tears down the entries; everything it
// decides on is computed here from the lists it passes in.
//
// Port positions, numbers and the reference unit
// ----------------------------------------------
// Position. A port's position is its USB path (stPortInfo::strLocation,
//   e.g. "1-1.2:1.0"), or its port name when the path is empty. Positions
//   are ordered part by part: runs of digits compare as numbers, any other
//   character by its code, so "1-1.9" < "1-1.10" and "2-1" < "10-1".
// Station. The ordered list of positions the station is set up with; a
//   port's index is the place of its position in that list (0 = the first).
//   The list is kept in <program folder>/station.ini ([Station] Count and
//   Position0, Position1, ...), which the engine writes whenever the list
//   grows, with an atomic replace.
//   - No file (or Count=0): the station is being set up. The positions seen
//     are kept in position order, so a position that sorts before known ones
//     moves the ports behind it up by one; their entries are renewed (torn
//     down and entered again under the new number), so no two entries ever
//     share a key. The first start of a run ends the set-up.
//   - A station that is set up (read from the file, or after the first
//     start) never moves a known position: an unknown one is added after the
//     known ones. So no entry is renewed while a run is on, and a restart
//     gives every board the key it had.
//   - Deleting the file (or writing Count=0) while the engine is stopped sets
//     the station up anew at the next start.
// Reference unit. [DeviceNum] RefPort in cfg.ini (default -1: none) is the
//   index of the reference unit. It takes role 0 and state 4, jig 0 and port
//   PortMax (one past the DUT ports, so it shares no key with a DUT), its
//   cell is hidden and its entry goes to the front of the list. It is not
//   admitted to the group steps. With its board unplugged no other board
//   takes its place: the start is refused.
// DUTs. Every other index, in order and with the reference index left out,
//   is DUT number i: jig i / PortMax, port i % PortMax, role 1, state 0
//   ([DeviceNum] JigMax and PortMax, defaults 1 and 16). A DUT is admitted
//   to the group steps (skip flag cleared) once its port is open and
//   i < JigMax * PortMax; a DUT beyond that is entered but never admitted.
// What follows from the rule:
//   - A port unplugged and plugged in again keeps its cell and device key:
//     its position stays in the station, so no index moves.
//   - Two ports that report the same position (or the same name) in one
//     scan: the first by port name keeps it, the others are left out and
//     reported as clashes.
//
// A port renewed without leaving the scan
// ---------------------------------------
// A board unplugged and plugged in again between two scans comes back under
// the same name, but the old entry's descriptor is dead. The link notices the
// failed port at once (Communicate::IsPortLost); the scan is asked about it
// through the linkDead predicate. A kept port whose link is dead, whose
// position changed (the name now belongs to another USB path) or whose
// number changed is in both `gone` and `added`. The engine therefore tears
// down every gone port before it makes any new entry: a renewed port must
// lose its old entry (same name, same cell) before its new one is made.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Common/PortInfo.h"

// cfg.ini [DeviceNum].
struct StationLayout {
    static constexpr int kMaxPortsPerJig = 18;   // the start mask has a bit for each of 18 ports
    static constexpr int kMaxJigs = 255;         // the engine's jig count is a byte
    int jigMax = 1;
    int portMax = 16;
    int refPort = -1;                            // index of the reference unit; -1 none
};

// Reads [DeviceNum] JigMax, PortMax and RefPort. A value out of range
// (JigMax outside 1..255, PortMax outside 1..18, RefPort below -1) takes its
// default.
StationLayout ReadStationLayout(const std::filesystem::path& cfgIni);

// True when position a comes before position b (see the rule above); a
// total order: positions equal part by part fall back to their bytes.
bool PositionLess(std::string_view a, std::string_view b);
std::string PositionOf(const stPortInfo& port);

// What the station makes of a port at a known position.
struct PortAssignment {
    std::uint16_t jig = 0;
    std::uint16_t port = 0;
    int role = 1;             // 0 reference unit, 1 DUT
    int state = 0;            // 4 for the reference unit
    bool reference = false;   // hidden cell, entered at the front of the list
    bool admit = false;       // clear the skip flag once the port is open
};

// The station file's section and keys.
inline constexpr const char* kStationFileName = "station.ini";
inline constexpr const char* kStationSection = "Station";

class StationMap {
public:
    // A station stops growing here: a board moved through many places
    // without the station being set up again must not grow the file without
    // end. The DUT limit is far below it.
    static constexpr std::size_t kMaxPositions = 256;

    // file: where the station is kept; empty: nowhere (set up anew each
    // time). A file that holds positions makes the station set up.
    explicit StationMap(StationLayout layout = {}, std::filesystem::path file = {});

    const StationLayout& Layout() const { return layout_; }
    // Adds the scan's unknown positions; true when the station grew.
    bool Learn(const std::vector<stPortInfo>& ports);
    // Ends the set-up: from now on no known position moves.
    void Fix() { fixed_ = true; }
    bool Fixed() const { return fixed_; }
    // None for a position the station does not hold.
    std::optional<PortAssignment> Assign(const stPortInfo& port) const;
    // Writes the jig and port numbers of every port the station holds.
    void Number(std::vector<stPortInfo>& ports) const;
    std::size_t Size() const { return positions_.size(); }
    const std::vector<std::string>& Positions() const { return positions_; }
    // The position at index RefPort; none when RefPort is -1 or beyond the
    // station.
    std::optional<std::string> ReferencePosition() const;

private:
    std::optional<std::size_t> IndexOf(const std::string& position) const;
    void Load();
    void Save() const;

    StationLayout layout_;
    std::filesystem::path file_;
    std::vector<std::string> positions_;   // in index order
    bool fixed_ = false;
};

// "The entry of this kept record has lost its port."
using LinkDeadFn = std::function<bool(const stPortInfo& kept)>;
// "An entry with this port name exists."
using HasEntryFn = std::function<bool(const std::string& comName)>;

struct ScanResult {
    std::vector<stPortInfo> working;   // sorted by ComparePortName; becomes the kept list
    std::vector<stPortInfo> added;     // to enter, in ComparePortName order
    std::vector<stPortInfo> gone;      // kept records to tear down, in ComparePortName order
    std::vector<stPortInfo> clashes;   // left out: name or position already taken in this scan
    bool Changed() const { return !added.empty() || !gone.empty(); }
};

// Compares a scan with the kept list by port name. count is the scan's
// result: 0, or -1 for a list of terminals that could not be read, leaves
// the working list empty, so every kept port is gone. The scan records are
// taken as numbered. linkDead may be empty (no link is dead).
ScanResult ScanDiff(const std::vector<stPortInfo>& kept, int count, std::vector<stPortInfo> scan,
                    const LinkDeadFn& linkDead);

// Erases every record without an entry: a port whose open failed or that
// the DUT limit refused is found again as new by the next scan.
void DropUnentered(std::vector<stPortInfo>& kept, const HasEntryFn& hasEntry);

// The DUT limit and its host message, sent once per arrival of a refused
// port rather than in every cycle in which the port is still refused.
class DutLimit {
public:
    static constexpr int kDefaultLimit = 18;
    explicit DutLimit(int limit = kDefaultLimit) : limit_(limit) {}

    int Limit() const { return limit_; }
    // The test of CheckDutLimit: room for one more entry.
    bool Allows(std::size_t entries) const;
    // A port refused by the limit: the message for the host when this
    // arrival has not been reported yet, else none.
    std::optional<std::string> Refuse(const std::string& comName);
    // Keeps in mind only refused ports that are still present and still
    // without an entry; any other's next refusal is a new arrival.
    void Settle(const std::vector<stPortInfo>& present, const HasEntryFn& hasEntry);

private:
    int limit_;
    std::set<std::string> reported_;
};

// "Device Error: Dut is out of range(Max %d)".
std::string DutLimitMessage(int limit);

// When a round walks the ports again. The walk reads several files of the
// device tree for every port; the list of terminal names is one directory
// read. A round reuses the last walk while that list is unchanged, no entry
// has lost its port (a port renewed under the same name needs its fresh
// position) and the last walk is fewer than kRefreshRounds rounds old. After
// a change of the list the next kSettleRounds rounds walk as well: a name
// may appear a moment before the device chain behind it is complete.
class EnumerationGate {
public:
    static constexpr int kRefreshRounds = 20;
    static constexpr int kSettleRounds = 2;
    // Fills scan for this round and returns its count (as EnumPorts does),
    // calling walk only when the last walk cannot stand. listing: the
    // terminal names, none when they could not be read.
    using WalkFn = std::function<int(std::vector<stPortInfo>&)>;
    int Round(const std::optional<std::vector<std::string>>& listing, bool linkLost, const WalkFn& walk,
              std::vector<stPortInfo>& scan);
    // True while the rounds after a change of the list still walk, or the
    // last walk or listing failed (the next round tries again).
    bool Settling() const { return settle_ > 0 || !valid_; }

private:
    bool valid_ = false;
    std::vector<std::string> listing_;
    int count_ = 0;
    std::vector<stPortInfo> scan_;
    int age_ = 0;
    int settle_ = 0;
};

// What the device manager keeps from cycle to cycle. A cycle, outside the
// device-list lock:
//   count = scanner.Gate().Round(terminal names, any link lost, EnumPorts, scan);
// then under it:
//   result = scanner.Next(kept, count, scan, linkDead);
//   delApp for each of result.gone, then addApp for each of result.added
//     (addApp: Assign for role, state and admission; DutLimit for the limit);
//   result.Changed(): set the device-list-changed flag;
//   kept = result.working; scanner.Settle(kept, hasEntry).
class DeviceScanner {
public:
    explicit DeviceScanner(StationLayout layout = {}, int dutLimit = DutLimit::kDefaultLimit,
                           std::filesystem::path stationFile = {})
        : map_(layout, std::move(stationFile)), limit_(dutLimit) {}

    // Learns the scan's positions, numbers it and compares it with kept.
    ScanResult Next(const std::vector<stPortInfo>& kept, int count, std::vector<stPortInfo> scan,
                    const LinkDeadFn& linkDead);
    // After the working list has become the kept list: drops the records
    // without an entry and settles the DUT-limit reports.
    void Settle(std::vector<stPortInfo>& kept, const HasEntryFn& hasEntry);

    std::optional<PortAssignment> Assign(const stPortInfo& port) const { return map_.Assign(port); }
    const StationMap& Map() const { return map_; }
    // A run has started: the station is set up.
    void FixStation() { map_.Fix(); }
    DutLimit& Limit() { return limit_; }
    // Used by the device manager's thread only, outside the device-list lock.
    EnumerationGate& Gate() { return gate_; }

private:
    StationMap map_;
    DutLimit limit_;
    EnumerationGate gate_;
};
