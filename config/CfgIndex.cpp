#include "config/CfgIndex.h"

#include <algorithm>

#include "Common/MessageTable.h"
#include "config/Controls.h"

namespace config {

int ConfigureButtonTab(int id) {
    switch (id) {
    case index_ids::kBasicConfigure: return 1;
    case index_ids::kOptionalConfigure: return 2;
    case index_ids::kFlashConfigure: return 3;
    case index_ids::kEfuseConfigure: return 4;
    case index_ids::kOthersConfigure:
    case index_ids::kHxConfigure: return 5;
    case index_ids::kCascadingConfigure: return 6;
    default: return -1;
    }
}

int DeviceStatusRow(std::optional<ComStatus> status) {
    if (!status) return index_rows::kNoDevice;
    switch (*status) {
    case ComStatus::Connected: return index_rows::kConnect;
    case ComStatus::EfuseReadFailed:
    case ComStatus::HxNotCalibrated: return index_rows::kHxError;
    case ComStatus::Disconnected: break;
    }
    return index_rows::kDisconnect;
}

std::optional<UiLanguage> LanguageButtonChoice(int id, UiLanguage current) {
    if (id == index_ids::kChinese && current != UiLanguage::Chinese) return UiLanguage::Chinese;
    if (id == index_ids::kEnglish && current != UiLanguage::English) return UiLanguage::English;
    return std::nullopt;
}

CCfgIndex::CCfgIndex(IControls& controls, IProgressBox& box, std::function<void(const std::string&)> messageBox)
    : controls_(controls), box_(box), messageBox_(std::move(messageBox)) {}

void CCfgIndex::EnableConfigGroups(bool enable) {
    for (int id : kConfigGroupIds) controls_.Enable(id, enable);
}

bool CCfgIndex::OnBnClickedLockConfigurations() {
    const bool unlocked = controls_.GetCheck(index_ids::kLock) == 0;
    EnableConfigGroups(unlocked);
    return unlocked;
}

bool CCfgIndex::AppendProgressText(std::string_view text) {
    if (stop_) return false;
    box_.AppendLine(text);
    return true;
}

void CCfgIndex::AppendProgressBlock(std::string_view text, bool blankFirst) {
    if (blankFirst) AppendProgressText("");
    AppendProgressText(text);
    if (!blankFirst) AppendProgressText("");
}

void CCfgIndex::Progress(int row, std::string_view extra) {
    std::string line = row == rows::kNoRow ? std::string() : MessageText(row);
    line += extra;
    AppendProgressText(line);
}

void CCfgIndex::Message(int row, std::string_view extra) {
    std::string text = row == rows::kNoRow ? std::string() : MessageText(row);
    text += extra;
    if (messageBox_) messageBox_(text);
}

void CCfgIndex::ShowDeviceStatus(std::optional<ComStatus> status) {
    const std::string text = MessageText(DeviceStatusRow(status));
    if (controls_.GetText(index_ids::kStatusText) != text) controls_.SetText(index_ids::kStatusText, text);
}

// ---- re-layout ---------------------------------------------------------------

namespace {
constexpr double kSmallLow = 0.99;
constexpr double kSmallHigh = 1.09;
} // namespace

LayoutTier RelayoutTier(double ratioX, double ratioY, bool skipSmall) {
    const auto small = [](double r) { return r > kSmallLow && r < kSmallHigh; };
    if (skipSmall && small(ratioX) && small(ratioY)) return LayoutTier::Unchanged;
    return ratioX > kSmallHigh && ratioY > kSmallHigh ? LayoutTier::Large : LayoutTier::Normal;
}

LayoutTier Relayout::Resize(int width, int height) {
    if (width <= 0 || height <= 0) return LayoutTier::Unchanged;
    if (width_ == 0 || height_ == 0) {
        width_ = width;
        height_ = height;
        current_ = LayoutTier::Normal;
        return current_;
    }
    if (width == width_ && height == height_) return LayoutTier::Unchanged;
    const LayoutTier tier = RelayoutTier(double(width) / width_, double(height) / height_);
    if (tier == LayoutTier::Unchanged) return tier;
    width_ = width;
    height_ = height;
    current_ = tier;
    return tier;
}

IndexFonts IndexFontsFor(LayoutTier tier, UiLanguage language) {
    const bool chinese = language == UiLanguage::Chinese;
    if (tier == LayoutTier::Large) return {chinese ? 25 : 20, chinese ? 22 : 21, 20};
    return {chinese ? 18 : 15, chinese ? 17 : 16, 15};
}

AboutFonts AboutFontsFor(LayoutTier tier, UiLanguage language) {
    const int k = language == UiLanguage::Chinese ? 2 : 1;
    if (tier == LayoutTier::Large) return {25, 25 + k, 96};
    return {20, 20 + k, 48};
}

int StatusButtonFont(LayoutTier tier) { return tier == LayoutTier::Large ? 20 : 15; }

void CopyBoundControls(Page page, const IControls& from, IControls& to) {
    for (const ControlBinding& binding : ControlBindings()) {
        if (binding.page != page) continue;
        const MirrorKey* key = FindMirrorKey(binding.key);
        if (!key) continue;
        const int id = binding.id;
        switch (key->form) {
        case ValueForm::Text: to.SetText(id, from.GetText(id)); break;
        case ValueForm::Number:
        case ValueForm::Bool:
            if (!binding.radioValue) to.SetCheck(id, from.GetCheck(id));
            else if (from.GetCheck(id)) to.SetCheck(id, 1);
            break;
        case ValueForm::Combo:
            to.SetItems(id, from.GetItems(id));
            to.SetSelection(id, from.GetSelection(id));
            if (from.GetSelection(id) < 0) to.SetText(id, from.GetText(id));
            break;
        }
    }
}

} // namespace config
