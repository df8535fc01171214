#pragma once
// The Index page's logic without widgets: the lock, the language buttons,
// the progress box and the wording of the device status. The page's widgets
// implement IControls and IProgressBox; the dialog keeps this object for as
// long as it is open.
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "config/ConfigModel.h"
#include "config/Controls.h"
#include "config/MirrorFile.h"
#include "engine/HostDeviceData.h"

namespace config {

// Control ids of the Index page.
namespace index_ids {
inline constexpr int kComCombo = 1286;
inline constexpr int kRefresh = 1287;
inline constexpr int kStatusLabel = 1254;
inline constexpr int kStatusText = 1323;
inline constexpr int kHxConfigure = 1203;
inline constexpr int kImport = 1292;
inline constexpr int kExport = 1293;
inline constexpr int kAutoSave = 1543;
inline constexpr int kDownload = 1295;
inline constexpr int kDownloadCfgOnly = 1297;
inline constexpr int kLock = 1552;
inline constexpr int kBasicConfigure = 1261;
inline constexpr int kTotalTestCount = 1528;
inline constexpr int kUartEncryption = 1308;
inline constexpr int kOptionalConfigure = 1260;
inline constexpr int kFlashConfigure = 1282;
inline constexpr int kCascadingConfigure = 1283;
inline constexpr int kEfuseConfigure = 1279;
inline constexpr int kOthersConfigure = 1280;
inline constexpr int kProgressBox = 1234;
inline constexpr int kClearDisplay = 1322;
inline constexpr int kReadLogs = 1281;
inline constexpr int kEraseLogs = 1565;
inline constexpr int kChinese = 1046;
inline constexpr int kEnglish = 1047;
} // namespace index_ids

// What "Lock Configurations" disables (and unlocking enables again).
inline constexpr std::array<int, 15> kConfigGroupIds = {1203, 1292, 1293, 1543, 1297, 1261, 1528, 1308,
                                                        1260, 1282, 1279, 1280, 1322, 1281, 1565};

// The tab each "Configure" button opens; -1 for another id.
int ConfigureButtonTab(int id);

// Message rows of the page.
namespace index_rows {
inline constexpr int kNoDevice = 93;
inline constexpr int kConnect = 94;
inline constexpr int kHxError = 95;
inline constexpr int kDisconnect = 96;
} // namespace index_rows

// The status text's row for a probe's result; nullopt: no board port has
// the selected name.
int DeviceStatusRow(std::optional<ComStatus> status);

// The restart notice after a language change, in both languages at once.
inline constexpr std::string_view kRestartNotice = "Application will restart soon, please wait.\n程序即将重启，请稍候。";
inline constexpr int kRestartNoticeMs = 2000;

// The language a click on radio 1046 (简体中文) or 1047 (English) asks for,
// or nothing when it is the interface language already (or another id).
std::optional<UiLanguage> LanguageButtonChoice(int id, UiLanguage current);

// Where the progress box's lines go.
class IProgressBox {
public:
    virtual ~IProgressBox() = default;
    // Appends one line and shows the end of the box.
    virtual void AppendLine(std::string_view line) = 0;
};

class CCfgIndex final : public IProgressReporter {
public:
    // messageBox shows a text in the library's message box (no time-out).
    CCfgIndex(IControls& controls, IProgressBox& box, std::function<void(const std::string&)> messageBox = {});

    // Enables or disables the ids of kConfigGroupIds.
    void EnableConfigGroups(bool enable);
    // The lock check box's state applied: the groups follow it. Returns the
    // tab control's unlock flag (false while locked).
    bool OnBnClickedLockConfigurations();

    // A line in the progress box; false (and nothing shown) while the stop
    // flag is set.
    bool AppendProgressText(std::string_view text);
    // The text with an empty line before it (blankFirst) or after it.
    void AppendProgressBlock(std::string_view text, bool blankFirst);
    void SetStopFlag(bool stop) { stop_ = stop; }
    bool StopFlag() const { return stop_; }

    // IProgressReporter: rows in the interface language.
    void Progress(int row, std::string_view extra = {}) override;
    void Message(int row, std::string_view extra = {}) override;

    // The status text for the probe's result, set only when it differs.
    void ShowDeviceStatus(std::optional<ComStatus> status);

private:
    IControls& controls_;
    IProgressBox& box_;
    std::function<void(const std::string&)> messageBox_;
    bool stop_ = false;
};

// ---- proportional re-layout --------------------------------------------------

// Which fonts a page takes after a resize. The size is compared with the
// recorded one: Unchanged while both ratios lie strictly between 0.99 and
// 1.09 (the recorded size stays, so small steps add up), Large when both
// exceed 1.09, else Normal.
enum class LayoutTier { Unchanged, Normal, Large };
LayoutTier RelayoutTier(double ratioX, double ratioY, bool skipSmall = true);

// The recorded size and the tier it last gave.
class Relayout {
public:
    // The first size is the base; it gives Normal.
    LayoutTier Resize(int width, int height);
    LayoutTier Current() const { return current_; }

private:
    int width_ = 0, height_ = 0;
    LayoutTier current_ = LayoutTier::Normal;
};

// Font pixel heights of a tier (Large or Normal) in a language.
struct IndexFonts {
    int download;   // DOWNLOAD
    int group;      // group boxes
    int other;      // every other control
};
IndexFonts IndexFontsFor(LayoutTier tier, UiLanguage language);
struct AboutFonts {
    int text;
    int group;
    int icon;       // icon size in pixels
};
AboutFonts AboutFontsFor(LayoutTier tier, UiLanguage language);
// The status bar's two buttons.
int StatusButtonFont(LayoutTier tier);

// Copies the states of a page's bound controls (the mirror values) from one
// control set to another: widgets to the model before a save, the model to
// the widgets after a load. A radio is copied only where it is checked, so
// its group ends with exactly one.
void CopyBoundControls(Page page, const IControls& from, IControls& to);

} // namespace config
