#pragma once
// The custom firmware grid of the Basic page without a widget: 3 columns by
// 6 rows, row 0 the titles, rows 1-5 one image each; the cells of column 0
// in rows 1-5 carry the check that marks the boot image. The view draws it
// and forwards clicks; the page fills it from the model's list.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/ConfigModel.h"

namespace config {

// Load address and size of an entry's trailer, when the programmer can take
// it: size not 0 and the address above the family's flash base (0x00200000
// for TQ704x, else 0x01000000).
struct CustomFwPlacement {
    std::uint32_t loadAddress = 0;
    std::uint32_t size = 0;
};
std::optional<CustomFwPlacement> ParseCustomFwTrailer(const CustomFwEntry& entry, int chipFamily);

class CustomFwGrid {
public:
    static constexpr int kRows = 6;
    static constexpr int kColumns = 3;
    static constexpr int kTitleRowHeight = 32;
    static constexpr int kFontHeight = 14;
    static constexpr std::string_view kFontName = "Consolas";

    CustomFwGrid();
    // The titles of row 0 in a language.
    void SetLanguage(UiLanguage language);

    bool HasCell(int row, int column) const { return row >= 0 && row < kRows && column >= 0 && column < kColumns; }
    bool IsCheckCell(int row, int column) const { return column == 0 && row >= 1 && row < kRows; }
    std::string Text(int row, int column) const;
    void SetText(int row, int column, std::string_view text);
    bool IsChecked(int row) const;
    void SetChecked(int row, bool checked);

    // The 0-based index of the first data row whose check is set; 0 when none.
    int GetBootIndex() const;
    void ClearBootChecks();
    // Empties rows 1-5 and their checks.
    void Clear();
    // The operator's click: in column 0 of a data row that shows an image and
    // is not marked, the mark moves there. True when the mark moved.
    bool Click(int row, int column);

    // Column widths for a client width: three fifths, then half the rest each.
    static std::array<int, kColumns> ColumnWidths(int clientWidth);

    // Changes since construction, so a view knows when to redraw.
    unsigned Revision() const { return revision_; }

private:
    std::array<std::array<std::string, kColumns>, kRows> text_{};
    std::array<bool, kRows> checked_{};
    unsigned revision_ = 0;
};

// Rows 1.. of the grid from the list: the name, "0x%08X" of the load address
// and of the size of every entry that ParseCustomFwTrailer accepts (a refused
// entry keeps an empty row); then the mark on row bootIndex + 1, or row 1
// when bootIndex names no entry. An empty list leaves the grid empty.
void ShowCustomFirmware(CustomFwGrid& grid, const std::vector<CustomFwEntry>& entries, int bootIndex,
                        int chipFamily);

} // namespace config
