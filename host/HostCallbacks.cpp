#include "host/HostCallbacks.h"

#include <charconv>
#include <cmath>
#include <shared_mutex>
#include <string>

#include <fmt/format.h>

#include "Common/GlobalFun.h"
#include "Common/JigModel.h"

namespace host {
namespace {

std::shared_mutex g_targetsLock;
HostTargets g_targets;

// Runs `action` with the installed targets under the shared lock; a failure
// inside stays here, the engine gets 0 as always.
template <class Action>
int WithTargets(Action&& action) noexcept {
    try {
        std::shared_lock lock(g_targetsLock);
        if (g_targets.model != nullptr) action(g_targets);
    } catch (...) {
    }
    return 0;
}

std::string TextOf(const char* text) { return text ? std::string(text) : std::string(); }
int JigOf(int key) { return key >> 16; }
int PortOf(int key) { return static_cast<int>(static_cast<std::uint32_t>(key) & 0xFFFF); }

// Commands whose data points to a text of the engine.
bool CarriesText(unsigned message, int code) { return message == kMsgHostCommand && (code == 0 || code == 17); }

int Hand(int key, int value, unsigned message, intptr_t data, int code, bool sendW) noexcept {
    try {
        stHostMessage record = MakeHostMessage(key, value);
        if (!sendW && CarriesText(message, code)) {
            if (data != 0) record.text = reinterpret_cast<const char*>(data);
        } else {
            record.param = data;
        }
        std::shared_lock lock(g_targetsLock);
        if (g_targets.window != nullptr) g_targets.window->Deliver(message, std::move(record), code);
    } catch (...) {
    }
    return 0;
}

} // namespace

void InstallHostTargets(const HostTargets& targets) {
    std::unique_lock lock(g_targetsLock);
    g_targets = targets;
}

std::optional<std::pair<int, std::string>> ParseExtraInfo(std::string_view text) {
    const std::size_t bar = text.find('|');
    if (bar == std::string_view::npos) return std::nullopt;
    return std::make_pair(static_cast<int>(DecStrToInt(text.substr(0, bar))), std::string(text.substr(bar + 1)));
}

std::optional<float> ParseProgress(std::string_view text) {
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    float value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

int HostSetBriefText(int key, const char* text, int) {
    return WithTargets([&](HostTargets& t) { t.model->SetBriefText(JigOf(key), PortOf(key), TextOf(text)); });
}

int HostSetOrderText(int key, const char* text, int) {
    return WithTargets([&](HostTargets& t) { t.model->SetOrderText(JigOf(key), PortOf(key), TextOf(text)); });
}

int HostSetDetailText(int key, const char* text, int) {
    return WithTargets([&](HostTargets& t) { t.model->SetDetailText(JigOf(key), PortOf(key), TextOf(text)); });
}

int HostAppendDetails(int key, const char* text, int) {
    return WithTargets([&](HostTargets& t) { t.model->AppendDetails(JigOf(key), PortOf(key), TextOf(text)); });
}

int HostSetPortBottomInfo(int key, const char* text, int) {
    return WithTargets([&](HostTargets& t) { t.model->SetPortBottomInfo(JigOf(key), PortOf(key), TextOf(text)); });
}

int HostSetExtraInfo(int key, const char* text, int) {
    return WithTargets([&](HostTargets& t) {
        const auto parsed = ParseExtraInfo(TextOf(text));
        if (parsed) t.model->SetExtraInfo(JigOf(key), PortOf(key), parsed->first, parsed->second);
    });
}

int HostSetPortVisual(int key, const char* text, int) {
    return WithTargets([&](HostTargets& t) {
        const int jig = JigOf(key), port = PortOf(key);
        if (t.model->Locked() || jig != 0 || port >= 18) return;
        const bool visible = TextOf(text) == "true";
        if (t.model->Cell(port).visible == visible) return;
        t.model->SetPortVisual(jig, port, visible);
        if (t.window) t.window->RelayoutGrid();
    });
}

int HostSetProgress(int key, const char* text, int) {
    return WithTargets([&](HostTargets& t) {
        const auto value = ParseProgress(TextOf(text));
        if (value) t.model->SetProgress(JigOf(key), PortOf(key), *value);
    });
}

int HostSetBottomInfo(int, const char* text, int) {
    return WithTargets([&](HostTargets& t) { t.model->SetBottomInfo(TextOf(text)); });
}

int HostSetForcus(int, const char* text, int) {
    return WithTargets([&](HostTargets& t) {
        const bool focus = TextOf(text) == "True";
        t.model->SetFocusFlag(focus);
        if (focus && t.window) t.window->FocusGrid();
    });
}

int HostSetWindowPosition(int, const char*, int) {
    return WithTargets([&](HostTargets& t) {
        if (!t.window || !t.setValue) return;
        const auto [x, y] = t.window->FirstVisibleCellPos();
        t.setValue("SetWindowPointX", fmt::format("{}", x).c_str());
        t.setValue("SetWindowPointY", fmt::format("{}", y).c_str());
    });
}

int HostSetImage(int, const char*, int) { return 0; }

int HostPostMessage(int key, int value, unsigned message, intptr_t data, int code) {
    return Hand(key, value, message, data, code, false);
}

int HostSendMessage(int key, int value, unsigned message, intptr_t data, int code) {
    return Hand(key, value, message, data, code, false);
}

int HostSendMessageW(int key, int value, unsigned message, intptr_t data, int code) {
    return Hand(key, value, message, data, code, true);
}

} // namespace host
