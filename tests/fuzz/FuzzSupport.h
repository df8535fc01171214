#pragma once
// Shared by the fuzz targets: a quiet system log and a fixed-key container.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <vector>

#include "Common/EbinContainer.h"
#include "Common/Log.h"

namespace fuzz {

// The loaders log every refusal; during fuzzing that would only fill a disk.
inline void QuietLog() {
    std::error_code ec;
    Log::SetLogFolder(std::filesystem::temp_directory_path(ec) / "zenta-fuzz-log");
    Log::GetLogger()->SetLevel(5);   // nothing passes
}

inline std::vector<std::uint8_t> FixedKeyContainer(std::span<const std::uint8_t> plain) {
    std::array<std::uint8_t, 32> key{};
    for (std::size_t i = 0; i < key.size(); ++i)
        key[i] = static_cast<std::uint8_t>(0x5A ^ i);
    return EncryptEbinWithKey(plain, key);
}

// A broken property is a finding: stop the way a sanitizer does.
inline void Require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz property broken: %s\n", what);
        std::abort();
    }
}

} // namespace fuzz
