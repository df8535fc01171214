#include "Common/JigModel.h"

#include <fmt/format.h>

namespace {

// The host's buffer for "%d|%s" holds 200 bytes with its terminator.
constexpr std::size_t kExtraInfoMax = 199;

}  // namespace

JigModel::JigModel(IHostTextSink* sink) : sink_(sink) {}

std::uint32_t JigModel::Key(int jig, int port) {
    return (static_cast<std::uint32_t>(jig & 0xFFFF) << 16) | static_cast<std::uint32_t>(port & 0xFFFF);
}

// The grid shows jig 0; the updates of the other jigs' ports reach only the
// host, which knows every DUT by its key. False: nothing to forward either.
template <class Update>
bool JigModel::UpdateCell(int jig, int port, Update&& update) {
    if (locked_.load() || jig < 0 || jig > 0xFFFF || port < 0 || port >= Jig::kCellCount) return false;
    if (jig != 0) return true;
    std::lock_guard lock(mutex_);
    update(cells_[static_cast<std::size_t>(port)]);
    dirty_ = true;
    return true;
}

// Called after the model's lock is released: a host callback may read the
// grid back or take its own locks.
void JigModel::Forward(const char* name, std::uint32_t key, const std::string& text) const {
    IHostTextSink* sink = sink_.load();
    if (sink != nullptr) sink->Forward(name, key, text);
}

void JigModel::SetBriefText(int jig, int port, const std::string& text) {
    if (!UpdateCell(jig, port, [&](PortCell& c) { c.brief = text; c.dirty = true; })) return;
    Forward("SetBriefText", Key(jig, port), text);
}

void JigModel::SetDetailText(int jig, int port, const std::string& text) {
    if (!UpdateCell(jig, port, [&](PortCell& c) { c.SetDetailText(text); })) return;
    Forward("SetDetailText", Key(jig, port), text);
}

void JigModel::SetPortBottomInfo(int jig, int port, const std::string& text) {
    if (!UpdateCell(jig, port, [&](PortCell& c) { c.SetBottomInfo(text); })) return;
    Forward("SetPortBottomInfo", Key(jig, port), text);
}

void JigModel::AppendDetails(int jig, int port, const std::string& text) {
    if (!UpdateCell(jig, port, [&](PortCell& c) { c.AppendDetail(text); })) return;
    Forward("AppendDetails", Key(jig, port), text);
}

void JigModel::SetExtraInfo(int jig, int port, int field, const std::string& text) {
    if (!UpdateCell(jig, port, [&](PortCell& c) { c.SetText(field, text); })) return;
    const std::string full = fmt::format("{}|{}", static_cast<std::int16_t>(field), text);
    Forward("SetExtraInfo", Key(jig, port), std::string(Jig::Utf8Prefix(full, kExtraInfoMax)));
}

void JigModel::SetPortVisual(int jig, int port, bool visible) {
    const bool accepted = UpdateCell(jig, port, [&](PortCell& c) {
        if (c.visible == visible) return;
        c.visible = visible;
        c.dirty = true;
        laidOut_ = false;   // the next GUI tick lays the grid out again
    });
    if (!accepted) return;
    Forward("SetPortVisual", Key(jig, port), visible ? "true" : "false");
}

void JigModel::SetBottomInfo(const std::string& text) {
    if (locked_.load()) return;
    {
        std::lock_guard lock(mutex_);
        bottomInfo_.assign(1, text);
        dirty_ = true;
    }
    Forward("SetBottomInfo", 0, text);
}

void JigModel::SetProgress(int jig, int port, float progress) {
    if (!UpdateCell(jig, port, [&](PortCell& c) { c.progress = progress; c.dirty = true; })) return;
    Forward("SetProgress", Key(jig, port), fmt::format("{:.3f}", progress));
}

void JigModel::SetOrderText(int jig, int port, const std::string& text) {
    if (!UpdateCell(jig, port, [&](PortCell& c) { c.order = text; c.dirty = true; })) return;
    Forward("SetOrderText", Key(jig, port), text);
}

void JigModel::SetPoint(int x, int y) {
    std::lock_guard lock(mutex_);
    pointX_ = x;
    pointY_ = y;
}

std::pair<int, int> JigModel::Point() const {
    std::lock_guard lock(mutex_);
    return {pointX_, pointY_};
}

PortCell JigModel::Cell(int port) const {
    std::lock_guard lock(mutex_);
    if (port < 0 || port >= Jig::kCellCount) return PortCell{};
    return cells_[static_cast<std::size_t>(port)];
}

std::vector<std::string> JigModel::BottomInfo() const {
    std::lock_guard lock(mutex_);
    return bottomInfo_;
}

bool JigModel::LaidOut() const {
    std::lock_guard lock(mutex_);
    return laidOut_;
}

int JigModel::LayoutCount() const {
    std::lock_guard lock(mutex_);
    return layoutCount_;
}

bool JigModel::Dirty() const {
    std::lock_guard lock(mutex_);
    return dirty_;
}

void JigModel::MarkDirty() {
    std::lock_guard lock(mutex_);
    dirty_ = true;
}
