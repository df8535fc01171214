#pragma once
// Helpers shared by the collection's translation units (not installed).
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/ConfigBlock.h"
#include "config/ConfigModel.h"

namespace config::detail {

// The chip family the Test FW Type text stands for (the model's family for
// another text).
inline int Family(const ConfigModel& model) {
    return ChipFamilyOfText(model.Text("TestFWICType"), model.Shared().m_nChipFamily);
}

inline int Selected(const ConfigModel& model, std::string_view key) {
    const ComboValue* combo = model.Combo(key);
    return combo ? combo->selected : -1;
}

// The whole file below the program folder; false when the name may not
// stand for a project file or the file cannot be read.
bool ReadNamedFile(const std::filesystem::path& folder, std::string_view name, std::vector<std::uint8_t>& data);

inline void CopyBytes(std::span<std::uint8_t> block, std::size_t at, std::span<const std::uint8_t> bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        block[at + i] = bytes[i];
}

} // namespace config::detail
