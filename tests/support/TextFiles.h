#pragma once
// Test support: a whole file as text, and a text written as a file (its
// folders made on the way).
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zenta_test {

inline std::string ReadText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

} // namespace zenta_test
