// The custom firmware grid and the placement check of its entries.
#include "config/CustomFwList.h"

#include <fmt/format.h>

#include "testing/ImageTrailer.h"

namespace config {

std::optional<CustomFwPlacement> ParseCustomFwTrailer(const CustomFwEntry& entry, int chipFamily) {
    const ImageTrailer trailer = DecodeImageTrailer(entry.trailer);
    if (trailer.imageSize == 0 || trailer.loadAddress <= FamilyAddresses(chipFamily).flashBase)
        return std::nullopt;
    return CustomFwPlacement{trailer.loadAddress, trailer.imageSize};
}

CustomFwGrid::CustomFwGrid() { SetLanguage(UiLanguage::English); }

void CustomFwGrid::SetLanguage(UiLanguage language) {
    if (language == UiLanguage::Chinese)
        text_[0] = {"启动选项", "加载地址", "大小"};
    else
        text_[0] = {"Boot Option", "Load Address", "Size"};
    ++revision_;
}

std::string CustomFwGrid::Text(int row, int column) const {
    return HasCell(row, column) ? text_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]
                                : std::string();
}

void CustomFwGrid::SetText(int row, int column, std::string_view text) {
    if (!HasCell(row, column) || row == 0)
        return;
    text_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)] = text;
    ++revision_;
}

bool CustomFwGrid::IsChecked(int row) const { return IsCheckCell(row, 0) && checked_[static_cast<std::size_t>(row)]; }

void CustomFwGrid::SetChecked(int row, bool checked) {
    if (!IsCheckCell(row, 0))
        return;
    checked_[static_cast<std::size_t>(row)] = checked;
    ++revision_;
}

int CustomFwGrid::GetBootIndex() const {
    for (int row = 1; row < kRows; ++row)
        if (checked_[static_cast<std::size_t>(row)])
            return row - 1;
    return 0;
}

void CustomFwGrid::ClearBootChecks() {
    checked_.fill(false);
    ++revision_;
}

void CustomFwGrid::Clear() {
    for (int row = 1; row < kRows; ++row)
        text_[static_cast<std::size_t>(row)] = {};
    ClearBootChecks();
}

bool CustomFwGrid::Click(int row, int column) {
    if (!IsCheckCell(row, column) || IsChecked(row) || Text(row, 0).empty())
        return false;
    ClearBootChecks();
    SetChecked(row, true);
    return true;
}

std::array<int, CustomFwGrid::kColumns> CustomFwGrid::ColumnWidths(int clientWidth) {
    const int first = clientWidth * 3 / 5;
    const int rest = (clientWidth - first) / 2;
    return {first, rest, rest};
}

void ShowCustomFirmware(CustomFwGrid& grid, const std::vector<CustomFwEntry>& entries, int bootIndex,
                        int chipFamily) {
    grid.Clear();
    const int shown = std::min<int>(static_cast<int>(entries.size()), CustomFwGrid::kRows - 1);
    for (int i = 0; i < shown; ++i) {
        const CustomFwEntry& entry = entries[static_cast<std::size_t>(i)];
        if (const auto placement = ParseCustomFwTrailer(entry, chipFamily)) {
            grid.SetText(i + 1, 0, entry.name);
            grid.SetText(i + 1, 1, fmt::format("0x{:08X}", placement->loadAddress));
            grid.SetText(i + 1, 2, fmt::format("0x{:08X}", placement->size));
        }
    }
    if (shown > 0)
        grid.SetChecked(bootIndex >= 0 && bootIndex < shown ? bootIndex + 1 : 1, true);
}

} // namespace config
