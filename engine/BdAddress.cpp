#include "engine/BdAddress.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "Common/GlobalFun.h"
#include "Common/Log.h"
#include "platform/Profile.h"

namespace {

namespace fs = std::filesystem;
namespace profile = platform::profile;

constexpr const char* kSection = "BdAddress";
constexpr const char* kKeyAddr = "FinalAddr";
constexpr const char* kKeyOffset = "FinalOffset";
// A value read from an INI line can never hold a line end, so this default
// tells a missing key from any stored value.
constexpr const char* kMissing = "\n";

// The six parts of a valid address text, most significant first.
std::optional<std::vector<std::string>> AddressParts(std::string_view text) {
    std::vector<std::string> parts;
    if (!IsValidMacText(text) || SplitString(text, ":", parts) != 6)
        return std::nullopt;
    return parts;
}

// All 48 bits as one number, so that the end test sees every part.
std::optional<std::uint64_t> AddressValue(std::string_view text) {
    const auto parts = AddressParts(text);
    if (!parts)
        return std::nullopt;
    std::uint64_t value = 0;
    for (const std::string& part : *parts)
        value = (value << 8) | (HexStrToUInt(part) & 0xFF);
    return value;
}

// Parts that the carry reaches are written "%02X"; the others keep the text
// they had. The caller has made sure the address is below the range end, so
// the carry never runs out of part 0.
std::string NextAddressText(std::string_view last) {
    std::vector<std::string> parts;
    SplitString(last, ":", parts);
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
        const std::uint32_t value = HexStrToUInt(*part) & 0xFF;
        if (value != 0xFF) {
            *part = fmt::format("{:02X}", value + 1);
            break;
        }
        *part = "00";
    }
    std::string text = parts.front();
    for (std::size_t i = 1; i < parts.size(); ++i)
        text += ":" + parts[i];
    return text;
}

std::optional<std::uint32_t> ParseOffset(std::string_view text) {
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// A regular file that can be read to its end; a missing file is not asked for.
bool IsReadableFile(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return false;
    std::ifstream in(file, std::ios::binary);
    char buffer[4096];
    while (in.read(buffer, sizeof buffer)) {
    }
    return !in.bad() && in.eof();
}

} // namespace

BdAddressAllocator::BdAddressAllocator(std::filesystem::path rscFile,
                                       std::filesystem::path addressFile)
    : m_rscFile(std::move(rscFile)), m_addressFile(std::move(addressFile)) {}

void BdAddressAllocator::SetSource(std::uint16_t source) {
    std::lock_guard lock(m_lock);
    m_source = source;
}

void BdAddressAllocator::SetSkipRepeated(std::uint16_t skip) {
    std::lock_guard lock(m_lock);
    m_skipRepeated = skip;
}

void BdAddressAllocator::SetRange(std::string start, std::string end) {
    std::lock_guard lock(m_lock);
    m_rangeStart = std::move(start);
    m_rangeEnd = std::move(end);
}

BdAddressAllocator::State BdAddressAllocator::CurrentState() const {
    std::lock_guard lock(m_lock);
    return m_state;
}

bool BdAddressAllocator::Load() {
    std::lock_guard lock(m_lock);
    return LoadLocked();
}

bool BdAddressAllocator::LoadLocked() {
    std::string reason;
    const auto stored = ReadStoredState(reason);
    m_loaded = true;
    m_stateUnreadable = !stored;
    if (!stored) {
        Log::Err("[BdAddressAllocator::Load] \"{}\" [{}]: {}; allocation refused until reset\n",
                 m_rscFile.string(), kSection, reason);
        return false;
    }
    m_state = *stored;
    return true;
}

std::optional<BdAddressAllocator::State>
BdAddressAllocator::ReadStoredState(std::string& reason) const {
    // Held across the checks and reads so that they all see one version.
    std::lock_guard fileLock(profile::FileLock(m_rscFile));
    std::error_code ec;
    const auto status = fs::status(m_rscFile, ec);
    if (status.type() == fs::file_type::not_found)
        return State{};
    if (!IsReadableFile(m_rscFile)) {
        reason = "the file cannot be read";
        return std::nullopt;
    }
    State state;
    const std::string addr = profile::GetString(m_rscFile, kSection, kKeyAddr, kMissing);
    if (addr != kMissing && !addr.empty() && !IsValidMacText(addr)) {
        reason = fmt::format("{} \"{}\" is not an address", kKeyAddr, addr);
        return std::nullopt;
    }
    if (addr != kMissing)
        state.finalAddr = addr;
    const std::string offset = profile::GetString(m_rscFile, kSection, kKeyOffset, kMissing);
    if (offset != kMissing) {
        const auto value = ParseOffset(offset);
        if (!value) {
            reason = fmt::format("{} \"{}\" is not a number", kKeyOffset, offset);
            return std::nullopt;
        }
        state.finalOffset = *value;
    }
    return state;
}

bool BdAddressAllocator::Alloc(std::string& out) {
    std::lock_guard lock(m_lock);
    out.clear();
    if (!m_loaded)
        LoadLocked();
    if (m_stateUnreadable) {
        Log::Err("[BdAddressAllocator::Alloc] {}: \"{}\"\n", kTextStateUnreadable, m_rscFile.string());
        out = kTextStateUnreadable;
        return false;
    }
    Outcome outcome = m_source == 0 ? AllocFromRange() : AllocFromFile();
    // The state goes to disk before anyone sees the address: after a crash
    // the next start continues behind it instead of giving it out again.
    if (outcome.next && !Commit(*outcome.next)) {
        out = kTextSaveFailed;
        return false;
    }
    out = std::move(outcome.text);
    return outcome.ok;
}

BdAddressAllocator::Outcome BdAddressAllocator::AllocFromRange() const {
    const auto start = AddressValue(m_rangeStart);
    const auto end = AddressValue(m_rangeEnd);
    if (!start || !end)
        return {false, kTextInvalid, std::nullopt};
    if (*start > *end)
        return {false, kTextStartAboveEnd, std::nullopt};
    const State fromStart{m_rangeStart, m_state.finalOffset};
    if (m_state.finalAddr.empty())
        return {true, m_rangeStart, fromStart};
    const auto last = AddressValue(m_state.finalAddr);
    if (!last)
        return {false, kTextInvalid, std::nullopt};
    if (*last >= *end)
        return {false, {}, std::nullopt};
    // The range was moved above the last address given: nothing of it was
    // handed out yet, and nothing below it may be.
    if (*last < *start)
        return {true, m_rangeStart, fromStart};
    const std::string next = NextAddressText(m_state.finalAddr);
    return {true, next, State{next, m_state.finalOffset}};
}

BdAddressAllocator::Outcome BdAddressAllocator::AllocFromFile() {
    if (m_lines.empty())
        ReadAddressLines();
    const std::size_t count = m_lines.size();
    std::size_t j = m_state.finalOffset;
    if (j >= count)
        return {false, {}, std::nullopt};
    if (m_skipRepeated != 0) {
        const auto seenBefore = [this](std::size_t index) {
            const auto first = m_lines.begin();
            return std::find(first, first + static_cast<std::ptrdiff_t>(index), m_lines[index]) !=
                   first + static_cast<std::ptrdiff_t>(index);
        };
        while (j < count && seenBefore(j))
            ++j;
        if (j == count)
            return {false, {}, State{m_state.finalAddr, static_cast<std::uint32_t>(j)}};
    }
    return {true, m_lines[j], State{m_state.finalAddr, static_cast<std::uint32_t>(j + 1)}};
}

void BdAddressAllocator::ReadAddressLines() {
    std::ifstream in(m_addressFile, std::ios::binary);
    if (!in) {
        Log::Err("[BdAddressAllocator::Alloc] address file \"{}\" cannot be opened\n",
                 m_addressFile.string());
        return;
    }
    // Files written on Windows end their lines with CR LF; the CR is not part
    // of the address.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        m_lines.push_back(std::move(line));
    }
}

bool BdAddressAllocator::Reset() {
    std::lock_guard lock(m_lock);
    const State fresh{};
    if (!Commit(fresh))
        return false;
    m_loaded = true;
    m_stateUnreadable = false;
    return true;
}

bool BdAddressAllocator::Save() {
    std::lock_guard lock(m_lock);
    if (!m_loaded)
        LoadLocked();
    if (m_stateUnreadable) {
        Log::Err("[BdAddressAllocator::Save] stored state unreadable, not replaced: \"{}\"\n",
                 m_rscFile.string());
        return false;
    }
    return SaveLocked(m_state);
}

bool BdAddressAllocator::Commit(const State& state) {
    if (!SaveLocked(state))
        return false;
    m_state = state;
    return true;
}

bool BdAddressAllocator::SaveLocked(const State& state) {
    // One replace for both keys: a crash leaves the old pair or the new one.
    const bool written = profile::WriteStrings(
        m_rscFile, kSection,
        {{kKeyAddr, state.finalAddr}, {kKeyOffset, fmt::format("{}", state.finalOffset)}});
    if (!written)
        Log::Err("[BdAddressAllocator::Save] {}: \"{}\"\n", kTextSaveFailed, m_rscFile.string());
    return written;
}
