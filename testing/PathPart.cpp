#include "testing/PathPart.h"

#include <algorithm>

std::string CleanPathPart(std::string_view text) {
    std::string part(text);
    for (char& c : part) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F)
            c = '_';
    }
    if (!part.empty() && std::all_of(part.begin(), part.end(), [](char c) { return c == '.'; }))
        std::fill(part.begin(), part.end(), '_');
    return part;
}
