#include "testing/ELoger.h"

#include <algorithm>
#include <ctime>
#include <vector>

#include <fmt/format.h>

#include "Common/GlobalFun.h"
#include "Common/LibGlobals.h"
#include "Common/TextUtil.h"
#include "platform/Paths.h"
#include "testing/PathPart.h"

namespace {

constexpr std::size_t kMaxOrderNameChars = 128;
constexpr std::size_t kMaxResultEntryChars = 2047;
constexpr std::size_t kMaxResultTextChars = 10240;

ELogerEnvironment WithDefaults(ELogerEnvironment env) {
    if (!env.settings)
        env.settings = [] { return ELogerSettingsFrom(LibGlobals::Instance().Settings()); };
    if (!env.adapterAddress)
        env.adapterAddress = [] {
            std::vector<std::string> list;
            GetEthernetMacList(list);
            return list.empty() ? std::string() : list.front();
        };
    if (!env.now)
        env.now = [] { return std::chrono::system_clock::now(); };
    if (!env.zipWriter)
        env.zipWriter = [] { return MakeMinizipWriter(); };
    return env;
}

// The keys a result text holds already: the part of each "|" entry before
// its "=", trimmed.
std::vector<std::string> KeysInText(std::string_view text) {
    std::vector<std::string> keys;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        const std::size_t end = std::min(text.find('|', begin), text.size());
        const std::string_view part = text.substr(begin, end - begin);
        keys.emplace_back(TrimWhite(part.substr(0, part.find('='))));
        begin = end + 1;
    }
    return keys;
}

std::string Cut(std::string text, std::size_t limit) {
    text.resize(Utf8CutLength(text, limit));
    return text;
}

} // namespace

ELoger::ELoger(std::optional<Port> port, ELogerEnvironment environment)
    : port_(port), env_(WithDefaults(std::move(environment))) {}

void ELoger::LoadConfig(std::string_view orderName) {
    const std::string programDir = platform::ProgramDir().string();
    LoadLoggerSettings(platform::ProgramDir() / "cfg.ini", programDir);
    Reset(orderName);
}

void ELoger::Reset(std::string_view orderName) {
    std::lock_guard lock(mutex_);
    groups_.clear();
    values_.clear();
    if (!port_)
        return;
    std::string_view order = orderName.substr(0, Utf8CutLength(orderName, kMaxOrderNameChars));
    order = order.substr(0, order.find('.'));
    stem_ = fmt::format("{}_Jig{:02d}_Port{:02d}", CleanPathPart(order), port_->jig + 1, port_->port + 1);
}

std::string ELoger::Stem() const {
    std::lock_guard lock(mutex_);
    return stem_;
}

void ELoger::AddGroup(const std::string& name, const std::vector<std::string>& keys) {
    if (name.empty())
        return;
    std::lock_guard lock(mutex_);
    if (groups_.erase(name) > 0)
        values_.clear();
    groups_[name] = keys;
}

void ELoger::SetValue(const std::string& key, ResultValue value) {
    std::lock_guard lock(mutex_);
    values_[key] = std::move(value);
}

void ELoger::ClearValues() {
    std::lock_guard lock(mutex_);
    values_.clear();
}

std::optional<ResultValue> ELoger::GetValue(const std::string& key) const {
    std::lock_guard lock(mutex_);
    const auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

ELoger::Snapshot ELoger::TakeSnapshot(const std::string& group) const {
    std::lock_guard lock(mutex_);
    Snapshot snap;
    snap.stem = stem_;
    if (const auto it = groups_.find("ORDER"); it != groups_.end())
        snap.orderKeys = it->second;
    if (const auto it = groups_.find(group); it != groups_.end())
        snap.groupKeys = it->second;
    snap.values = values_;
    return snap;
}

void ELoger::GetResultText(const std::string& group, std::string& text) const {
    std::lock_guard lock(mutex_);
    const auto it = groups_.find(group);
    if (it == groups_.end())
        return;
    const std::vector<std::string> present = KeysInText(text);
    std::string added;
    for (const std::string& key : it->second) {
        const auto value = values_.find(key);
        if (value == values_.end() || key == "Result" ||
            std::find(present.begin(), present.end(), key) != present.end())
            continue;
        std::string shown = FormatResultValue(value->second, kMaxResultEntryChars);
        if (IsSecretKey(key))
            shown = MaskKeyText(shown);
        added += Cut("|" + key + "=" + shown, kMaxResultEntryChars);
    }
    added += "\n";
    text += Cut(std::move(added), kMaxResultTextChars);
}

std::string ELoger::Date() const {
    const std::time_t t = std::chrono::system_clock::to_time_t(env_.now());
    std::tm local {};
    localtime_r(&t, &local);
    return fmt::format("{:04d}{:02d}{:02d}", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

std::string ELoger::LogPrefix() const {
    if (!port_)
        return "[ELoger]";
    return fmt::format("[J{}P{}]", port_->jig, port_->port);
}

void ELoger::WarnHost(int data) const {
    if (env_.sendMessage)
        env_.sendMessage(0, 0, kLogerHostMessage, data, kLogerWarningCode);
}
