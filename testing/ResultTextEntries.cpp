#include "testing/ResultTextEntries.h"

#include "Common/TextUtil.h"
#include "testing/ResultValue.h"

std::string ResultEntry(std::string_view entry) {
    entry = entry.substr(0, Utf8CutLength(entry, kMaxResultEntry));
    const std::size_t equals = entry.find('=');
    if (equals != std::string_view::npos && IsSecretKey(TrimWhite(entry.substr(0, equals))))
        return std::string(entry.substr(0, equals + 1)) + MaskKeyText(entry.substr(equals + 1));
    return std::string(entry);
}

std::string FinishResultText(std::string_view entries) {
    constexpr std::string_view kPassed = "Error=0x00";
    std::string text(entries.empty() ? entries : entries.substr(1));
    const std::size_t first = text.find(kPassed);
    if (first == std::string::npos || text.find(kPassed, first + kPassed.size()) == std::string::npos)
        return text;
    if (first > 0)
        text.erase(first - 1, kPassed.size() + 1);
    else
        text.erase(0, kPassed.size() + (text.size() > kPassed.size() && text[kPassed.size()] == '|'));
    return text;
}
