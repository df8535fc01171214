// The Flash page's enable rules, pin lists and their coupling, and the
// flash-data rows.
#include "config/CfgFlashOP.h"

#include <string>

#include "Common/GlobalFun.h"
#include "Common/Log.h"
#include "config/Controls.h"
#include "config/FolderPicks.h"
#include "config/MirrorFile.h"
#include "config/FolderImport.h"

namespace config {

namespace fs = std::filesystem;
using namespace flash_ids;

int CCfgFlashOP::s_nLastPinMode = 0;

namespace {

constexpr std::array<int, 4> kPinModeRadios = {kSpi, kQspi0, kQspi1, kQspi2};
constexpr std::array<int, 3> kTypeRadios = {kInternalFlash, kDirectExternal, kDutTransit};

// The control id of the model key order of kFlashPinKeys (pin, type, mux).
int PinKeyControl(std::size_t keyIndex) {
    const int signal = static_cast<int>(keyIndex / 3);
    switch (keyIndex % 3) {
    case 0: return PinList(signal);
    case 1: return TypeList(signal);
    default: return MuxList(signal);
    }
}

// The signal whose pin list an id is, or -1.
int SignalOfPinList(int id) {
    for (int s = 0; s < kFlashSignals; ++s)
        if (PinList(s) == id)
            return s;
    return -1;
}

// The first record of the group whose pin is the text, or -1.
int FirstRecordOfPin(const std::vector<PinOption>& group, std::string_view pin) {
    for (std::size_t i = 0; i < group.size(); ++i)
        if (group[i].pin == pin)
            return static_cast<int>(i);
    return -1;
}

int CheckedRadio(const IControls& controls, std::span<const int> radios) {
    for (std::size_t i = 0; i < radios.size(); ++i)
        if (controls.GetCheck(radios[i]))
            return static_cast<int>(i);
    return 0;
}

} // namespace

CCfgFlashOP::CCfgFlashOP(ConfigModel& model, IControls& controls, fs::path programDir, IProgressReporter& reporter,
                         IFileChooser& chooser, IReplaceConfirm& confirm)
    : model_(model), controls_(controls), programDir_(std::move(programDir)), reporter_(reporter), chooser_(chooser),
      confirm_(confirm) {}

int CCfgFlashOP::PinMode() const { return CheckedRadio(controls_, kPinModeRadios); }
int CCfgFlashOP::ProgrammingType() const { return CheckedRadio(controls_, kTypeRadios); }
int CCfgFlashOP::Family() const { return !initialising_ && model_.Shared().m_nChipFamily == 1 ? 1 : 0; }

void CCfgFlashOP::EnableRange(int first, int last, bool enable) {
    for (int id = first; id <= last; ++id)
        controls_.Enable(id, enable);
}

void CCfgFlashOP::OnInitDialog() {
    initialising_ = true;
    UpdateFlashControls();
    UpdateEraseInternalControls();
    UpdateEraseExternalControls();
    initialising_ = false;
    OnMirrorLoaded();
}

void CCfgFlashOP::OnMirrorLoaded() {
    UpdateFlashControls();
    UpdateEraseInternalControls();
    UpdateEraseExternalControls();
    std::array<std::string, kFlashPinKeys.size()> loaded;
    for (std::size_t i = 0; i < loaded.size(); ++i)
        loaded[i] = controls_.GetText(PinKeyControl(i));
    RefreshPinMode(true);
    for (std::size_t i = 0; i < loaded.size(); ++i) {
        const int id = PinKeyControl(i);
        const auto items = controls_.GetItems(id);
        const auto it = std::find(items.begin(), items.end(), loaded[i]);
        if (!loaded[i].empty() && it != items.end())
            controls_.SetSelection(id, static_cast<int>(it - items.begin()));
    }
}

bool CCfgFlashOP::OnBnClicked(int id) {
    switch (id) {
    case kFlashProgramming:
    case kInternalFlash:
    case kDirectExternal:
    case kDutTransit: UpdateFlashControls(); return true;
    case kEraseInternal:
    case kEraseInternalAll: UpdateEraseInternalControls(); return true;
    case kEraseExternal:
    case kEraseExternalAll: UpdateEraseExternalControls(); return true;
    case kSpi:
    case kQspi0:
    case kQspi1:
    case kQspi2: RefreshPinMode(false); return true;
    case kClearBinFiles: OnBnClickedClearBinFiles(); return true;
    default:
        if (id >= kImportFirst && id < kImportFirst + kFlashDataRows) {
            OnBnClickedImportBin(id - kImportFirst + 1);
            return true;
        }
        return false;
    }
}

bool CCfgFlashOP::OnCbnSelchange(int id) {
    const int signal = SignalOfPinList(id);
    if (signal < 0)
        return false;
    if (Family() == 1)
        SyncPinChoiceFamily2(signal);
    else
        SyncPinChoice(signal);
    return true;
}

// ---- enable rules ----------------------------------------------------------------

void CCfgFlashOP::UpdateFlashControls() {
    const bool on = controls_.GetCheck(kFlashProgramming) != 0;
    const int type = ProgrammingType();
    for (const int id : kTypeRadios)
        controls_.Enable(id, on);
    EnableRange(kStartAddressFirst, kClearBinFiles, on);
    EnableRange(kPinAreaFirst, kPinAreaLast, on && type == 2);
    controls_.Enable(kQspi2, on && type == 2);
    controls_.Enable(kSpeed, on && type == 1);
    controls_.Enable(kSpeedLabel, on && type == 1);
    if (!initialising_ && model_.Shared().m_nChipFamily != 1)
        controls_.Enable(kQspi2, false);
}

void CCfgFlashOP::UpdateEraseInternalControls() {
    const bool erase = controls_.GetCheck(kEraseInternal) != 0;
    controls_.Enable(kEraseInternalAll, erase);
    for (const int id : kEraseInternalEdits)
        controls_.Enable(id, erase && !controls_.GetCheck(kEraseInternalAll));
}

void CCfgFlashOP::UpdateEraseExternalControls() {
    const bool erase = controls_.GetCheck(kEraseExternal) != 0;
    controls_.Enable(kEraseExternalAll, erase);
    for (const int id : kEraseExternalEdits)
        controls_.Enable(id, erase && !controls_.GetCheck(kEraseExternalAll));
}

// ---- pin lists -------------------------------------------------------------------

void CCfgFlashOP::RefreshPinMode(bool force) {
    const int mode = PinMode();
    if (mode != s_nLastPinMode || force)
        FillPinLists();
    s_nLastPinMode = mode;
    const bool qspi = mode != 0;
    ShowQspiRows(qspi);
    controls_.SetText(kMosiLabel, qspi ? "IO0:" : "MOSI:");
    controls_.SetText(kMisoLabel, qspi ? "IO1:" : "MISO:");
    if (!initialising_)
        controls_.Enable(kQspi2, controls_.GetCheck(kFlashProgramming) && ProgrammingType() == 2 &&
                                     model_.Shared().m_nChipFamily == 1);
}

void CCfgFlashOP::FillPinLists() {
    switch (PinMode()) {
    case 1: FillQspi0PinLists(); break;
    case 2: FillQspi1PinLists(); break;
    case 3: FillQspi2PinLists(); break;
    default: FillSpiPinLists(); break;
    }
}

void CCfgFlashOP::FillPinListsFor(int pinMode) {
    const auto lists = FlashPinLists(pinMode, Family());
    for (std::size_t i = 0; i < lists.size(); ++i) {
        const int id = PinKeyControl(i);
        controls_.SetItems(id, lists[i].items);
        controls_.SetSelection(id, lists[i].selected);
    }
}

void CCfgFlashOP::ShowQspiRows(bool show) {
    controls_.Show(kIo2Label, show);
    controls_.Show(kIo3Label, show);
    for (int id = TypeList(kSignalIo2); id <= MuxList(kSignalIo3); ++id)
        controls_.Show(id, show);
}

void CCfgFlashOP::SyncPinChoice(int signal) {
    const int mode = PinMode();
    const int chosen = controls_.GetSelection(PinList(signal));
    const std::string text = controls_.GetText(PinList(signal));
    const auto groups = PinOptionGroups(0, mode);
    const auto& group = groups[static_cast<std::size_t>(signal)];
    int type = -1, mux = -1;
    switch (mode) {
    case 0:
        if (signal == kSignalClk || signal == kSignalSi || signal == kSignalSo) {
            const int at = FirstRecordOfPin(group, text);
            if (at >= 0) {
                type = 0;
                mux = at;
            }
            // "GPIO_5" twice: the second entry is the one with "MUX_4".
            if (signal == kSignalSo && text == "GPIO_5" && chosen == 1) {
                type = 0;
                mux = 1;
            }
        }
        break;
    case 1:
        if (!group.empty() && group.front().pin == text)
            type = mux = 0;
        break;
    case 2: {
        const int at = FirstRecordOfPin(group, text);
        if (at >= 0)
            type = mux = at;
        break;
    }
    default: break;   // the first family has no QSPI 2 wiring
    }
    if (type < 0)
        return;
    controls_.SetSelection(TypeList(signal), type);
    controls_.SetSelection(MuxList(signal), mux);
}

void CCfgFlashOP::SyncPinChoiceFamily2(int signal) {
    const int mode = PinMode();
    const std::string text = controls_.GetText(PinList(signal));
    const auto groups = PinOptionGroups(1, mode);
    const auto& group = groups[static_cast<std::size_t>(signal)];
    int mux = -1;
    if (mode == 0) {
        if (signal == kSignalClk || signal == kSignalSi || signal == kSignalSo)
            mux = FirstRecordOfPin(group, text);
    } else if (!group.empty() && group.front().pin == text) {
        mux = 0;
    }
    if (mux < 0)
        return;
    controls_.SetSelection(TypeList(signal), 0);
    controls_.SetSelection(MuxList(signal), mux);
}

// ---- flash-data rows ------------------------------------------------------------------

void CCfgFlashOP::OnBnClickedImportBin(int row) {
    if (row < 1 || row > kFlashDataRows)
        return;
    const fs::path folder = programDir_ / folders::kFlashData;
    std::string name;
    const ImportResult result = ImportIntoFolder(chooser_, confirm_, folder, ".bin", name);
    if (result != ImportResult::Taken && result != ImportResult::Copied)
        return;
    controls_.SetText(kFileNameFirst + row - 1, name);
    LoadFlashDataFile(folder / name, row - 1);
}

void CCfgFlashOP::LoadFlashDataFile(const fs::path& path, int row) {
    config::LoadFlashDataFile(model_, path, row, ProgrammingType(), reporter_);
}

void CCfgFlashOP::OnBnClickedClearBinFiles() {
    for (int row = 0; row < kFlashDataRows; ++row)
        controls_.SetText(kFileNameFirst + row, "");
    for (std::size_t i = 0; i < 10; ++i) {
        FlashDataItem& item = model_.Shared().items[kSlotFlashData + i];
        item.data.clear();
        item.data.shrink_to_fit();
        item.size = 0;
    }
}

void CCfgFlashOP::ReloadFlashDataFiles() {
    const fs::path folder = programDir_ / folders::kFlashData;
    for (int row = 0; row < kFlashDataRows; ++row) {
        const std::string name = controls_.GetText(kFileNameFirst + row);
        if (IsPlainFileName(name))
            LoadFlashDataFile(folder / name, row);
    }
}

void CCfgFlashOP::BuildFlashDataTable(std::uint32_t targetAddress,
                                      std::span<FlashDataDescriptor, kFlashDataRows> descriptors,
                                      std::uint32_t& downloadAddress, std::uint32_t& previousSize, std::uint8_t row) {
    if (row >= kFlashDataRows) {
        Log::Err("[CCfgFlashOP::BuildFlashDataTable] no flash-data row {}\n", row);
        return;
    }
    // The row's type is the page's programming type; the rest as the block
    // collection completes its rows.
    model_.Shared().items[kSlotFlashData + row].flashType = static_cast<std::uint8_t>(ProgrammingType());
    descriptors[row] = CompleteFlashDataItem(targetAddress, model_.Shared(), downloadAddress, previousSize, row);
}

// ---- chip family ------------------------------------------------------------------------

void CCfgFlashOP::OnChipFamilyChanged(int family) {
    DialogShared& shared = model_.Shared();
    if (shared.m_nChipFamily != family) {
        shared.m_nChipFamily = family;
        shared.familyAddresses = FamilyAddresses(family);
    }
    RefreshPinMode(true);
    UpdateFlashControls();
}

} // namespace config
