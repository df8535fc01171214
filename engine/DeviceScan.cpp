#include "engine/DeviceScan.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>

#include "Common/Log.h"
#include "platform/Profile.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t DigitRunEnd(std::string_view text, std::size_t at) {
    while (at < text.size() && IsDigit(text[at])) ++at;
    return at;
}

// Compares two runs of digits by value without converting them, so a run
// of any length is safe.
int CompareNumbers(std::string_view a, std::string_view b) {
    const auto significant = [](std::string_view digits) {
        const std::size_t first = digits.find_first_not_of('0');
        return first == std::string_view::npos ? std::string_view{} : digits.substr(first);
    };
    const std::string_view x = significant(a);
    const std::string_view y = significant(b);
    if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
    const int c = x.compare(y);
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

int ComparePositions(std::string_view a, std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            const std::size_t ie = DigitRunEnd(a, i);
            const std::size_t je = DigitRunEnd(b, j);
            if (const int c = CompareNumbers(a.substr(i, ie - i), b.substr(j, je - j)); c != 0) return c;
            i = ie;
            j = je;
            continue;
        }
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[j]);
        if (x != y) return x < y ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

int InRangeOr(int value, int low, int high, int fallback) {
    return value < low || value > high ? fallback : value;
}

// Sorts by name and leaves out every record whose name or position an
// earlier record already holds: two entries must never share a key.
std::vector<stPortInfo> SortedWithoutClashes(std::vector<stPortInfo> scan, std::vector<stPortInfo>& clashes) {
    std::stable_sort(scan.begin(), scan.end(), ComparePortName);
    std::vector<stPortInfo> kept;
    std::set<std::string> positions;
    for (auto& port : scan) {
        const bool sameName = !kept.empty() && kept.back().strComName == port.strComName;
        if (sameName || !positions.insert(PositionOf(port)).second) {
            clashes.push_back(std::move(port));
            continue;
        }
        kept.push_back(std::move(port));
    }
    return kept;
}

// A kept port still in the scan that must be torn down and entered again.
bool NeedsRenewal(const stPortInfo& kept, const stPortInfo& fresh, const LinkDeadFn& linkDead) {
    if (kept.strLocation != fresh.strLocation) return true;
    if (kept.nJig != fresh.nJig || kept.nPort != fresh.nPort) return true;
    return linkDead && linkDead(kept);
}

} // namespace

StationLayout ReadStationLayout(const std::filesystem::path& cfgIni) {
    namespace profile = platform::profile;
    const StationLayout defaults;
    StationLayout layout;
    layout.jigMax = InRangeOr(profile::GetInt(cfgIni, "DeviceNum", "JigMax", defaults.jigMax), 1,
                              StationLayout::kMaxJigs, defaults.jigMax);
    layout.portMax = InRangeOr(profile::GetInt(cfgIni, "DeviceNum", "PortMax", defaults.portMax), 1,
                               StationLayout::kMaxPortsPerJig, defaults.portMax);
    const int refPort = profile::GetInt(cfgIni, "DeviceNum", "RefPort", defaults.refPort);
    layout.refPort = refPort < -1 ? defaults.refPort : refPort;
    return layout;
}

bool PositionLess(std::string_view a, std::string_view b) {
    const int c = ComparePositions(a, b);
    return c != 0 ? c < 0 : a < b;
}

std::string PositionOf(const stPortInfo& port) {
    return port.strLocation.empty() ? port.strComName : port.strLocation;
}

// --- station map ---------------------------------------------------------------

StationMap::StationMap(StationLayout layout, std::filesystem::path file)
    : layout_(layout), file_(std::move(file)) {
    Load();
}

// A station file that holds positions is a station set up earlier. Empty,
// repeated and surplus entries are passed over.
void StationMap::Load() {
    if (file_.empty()) return;
    namespace profile = platform::profile;
    const int count = profile::GetInt(file_, kStationSection, "Count", 0);
    for (int i = 0; i < count && positions_.size() < kMaxPositions; ++i) {
        std::string position = profile::GetString(file_, kStationSection, fmt::format("Position{}", i), "");
        if (position.empty() || IndexOf(position)) continue;
        positions_.push_back(std::move(position));
    }
    fixed_ = !positions_.empty();
}

void StationMap::Save() const {
    if (file_.empty()) return;
    std::vector<std::pair<std::string, std::string>> values;
    values.emplace_back("Count", std::to_string(positions_.size()));
    for (std::size_t i = 0; i < positions_.size(); ++i)
        values.emplace_back(fmt::format("Position{}", i), positions_[i]);
    if (!platform::profile::WriteStrings(file_, kStationSection, values))
        Log::Err("[StationMap] {} could not be written; the station is kept until the engine stops\n",
                 file_.string());
}

std::optional<std::size_t> StationMap::IndexOf(const std::string& position) const {
    const auto it = std::find(positions_.begin(), positions_.end(), position);
    if (it == positions_.end()) return std::nullopt;
    return static_cast<std::size_t>(std::distance(positions_.begin(), it));
}

bool StationMap::Learn(const std::vector<stPortInfo>& ports) {
    std::vector<std::string> fresh;
    for (const auto& port : ports) {
        std::string position = PositionOf(port);
        if (!IndexOf(position) && std::find(fresh.begin(), fresh.end(), position) == fresh.end())
            fresh.push_back(std::move(position));
    }
    if (fresh.empty()) return false;
    std::sort(fresh.begin(), fresh.end(), PositionLess);
    bool grew = false;
    for (auto& position : fresh) {
        if (positions_.size() >= kMaxPositions) {
            Log::Err("[StationMap] the station holds {} positions; {} gets no place\n", kMaxPositions, position);
            continue;
        }
        // While being set up the station stays in position order; once set
        // up, a known position never moves.
        const auto at = fixed_ ? positions_.end()
                               : std::upper_bound(positions_.begin(), positions_.end(), position, PositionLess);
        positions_.insert(at, std::move(position));
        grew = true;
    }
    if (grew) Save();
    return grew;
}

std::optional<std::string> StationMap::ReferencePosition() const {
    if (layout_.refPort < 0 || static_cast<std::size_t>(layout_.refPort) >= positions_.size()) return std::nullopt;
    return positions_[static_cast<std::size_t>(layout_.refPort)];
}

std::optional<PortAssignment> StationMap::Assign(const stPortInfo& port) const {
    const auto found = IndexOf(PositionOf(port));
    if (!found) return std::nullopt;
    const std::size_t index = *found;
    const int portMax = std::max(layout_.portMax, 1);
    PortAssignment out;
    if (layout_.refPort >= 0 && index == static_cast<std::size_t>(layout_.refPort)) {
        out.port = static_cast<std::uint16_t>(portMax);
        out.role = 0;
        out.state = 4;
        out.reference = true;
        return out;
    }
    const bool afterReference = layout_.refPort >= 0 && index > static_cast<std::size_t>(layout_.refPort);
    const std::size_t dut = afterReference ? index - 1 : index;
    out.jig = static_cast<std::uint16_t>(dut / static_cast<std::size_t>(portMax));
    out.port = static_cast<std::uint16_t>(dut % static_cast<std::size_t>(portMax));
    out.admit = dut < static_cast<std::size_t>(layout_.jigMax) * static_cast<std::size_t>(portMax);
    return out;
}

void StationMap::Number(std::vector<stPortInfo>& ports) const {
    for (auto& port : ports) {
        if (const auto assigned = Assign(port)) {
            port.nJig = assigned->jig;
            port.nPort = assigned->port;
        }
    }
}

// --- scan differences ------------------------------------------------------------

ScanResult ScanDiff(const std::vector<stPortInfo>& kept, int count, std::vector<stPortInfo> scan,
                    const LinkDeadFn& linkDead) {
    ScanResult result;
    if (count > 0) result.working = SortedWithoutClashes(std::move(scan), result.clashes);
    std::vector<stPortInfo> old = kept;
    std::stable_sort(old.begin(), old.end(), ComparePortName);

    auto k = old.begin();
    auto w = result.working.begin();
    while (k != old.end() || w != result.working.end()) {
        if (w == result.working.end() || (k != old.end() && ComparePortName(*k, *w))) {
            result.gone.push_back(*k++);
        } else if (k == old.end() || ComparePortName(*w, *k)) {
            result.added.push_back(*w++);
        } else {
            if (NeedsRenewal(*k, *w, linkDead)) {
                result.gone.push_back(*k);
                result.added.push_back(*w);
            }
            ++k;
            ++w;
        }
    }
    return result;
}

void DropUnentered(std::vector<stPortInfo>& kept, const HasEntryFn& hasEntry) {
    std::erase_if(kept, [&](const stPortInfo& port) { return !hasEntry || !hasEntry(port.strComName); });
}

// --- DUT limit ---------------------------------------------------------------------

bool DutLimit::Allows(std::size_t entries) const {
    return limit_ > 0 && entries < static_cast<std::size_t>(limit_);
}

std::optional<std::string> DutLimit::Refuse(const std::string& comName) {
    if (!reported_.insert(comName).second) return std::nullopt;
    return DutLimitMessage(limit_);
}

void DutLimit::Settle(const std::vector<stPortInfo>& present, const HasEntryFn& hasEntry) {
    std::erase_if(reported_, [&](const std::string& name) {
        const bool isPresent = std::any_of(present.begin(), present.end(),
                                           [&](const stPortInfo& port) { return port.strComName == name; });
        return !isPresent || (hasEntry && hasEntry(name));
    });
}

std::string DutLimitMessage(int limit) {
    return fmt::format("Device Error: Dut is out of range(Max {})", limit);
}

// --- enumeration gate ------------------------------------------------------------

int EnumerationGate::Round(const std::optional<std::vector<std::string>>& listing, bool linkLost,
                           const WalkFn& walk, std::vector<stPortInfo>& scan) {
    const bool sameListing = valid_ && listing && *listing == listing_;
    if (sameListing && !linkLost && settle_ == 0 && age_ < kRefreshRounds) {
        ++age_;
        scan = scan_;
        return count_;
    }
    if (!sameListing)
        settle_ = kSettleRounds;
    else if (settle_ > 0)
        --settle_;
    scan.clear();
    const int count = walk ? walk(scan) : -1;
    // A failed walk or listing is never reused: the next round tries again.
    valid_ = listing.has_value() && count >= 0;
    if (valid_) {
        listing_ = *listing;
        count_ = count;
        scan_ = scan;
    }
    age_ = 0;
    return count;
}

// --- scanner -------------------------------------------------------------------------

ScanResult DeviceScanner::Next(const std::vector<stPortInfo>& kept, int count, std::vector<stPortInfo> scan,
                               const LinkDeadFn& linkDead) {
    if (count > 0) {
        map_.Learn(scan);
        map_.Number(scan);
    }
    return ScanDiff(kept, count, std::move(scan), linkDead);
}

void DeviceScanner::Settle(std::vector<stPortInfo>& kept, const HasEntryFn& hasEntry) {
    limit_.Settle(kept, hasEntry);
    DropUnentered(kept, hasEntry);
}
