// Number and text conversions of the general helpers.
#include "Common/GlobalFun.h"

#include <algorithm>
#include <cstring>

#include <fmt/format.h>

#include "Common/TextUtil.h"
#include "platform/Paths.h"

std::uint32_t HexStrToUInt(std::string_view text) {
    std::uint32_t value = 0;
    for (char c : text) {
        int digit = HexDigitValue(c);
        if (digit >= 0)
            value = (value << 4) + static_cast<std::uint32_t>(digit);
    }
    return value;
}

std::int32_t DecStrToInt(std::string_view text) {
    // Unsigned arithmetic so that overflow wraps instead of being undefined.
    std::uint32_t value = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9')
            value = value * 10u + static_cast<std::uint32_t>(c - '0');
    }
    return static_cast<std::int32_t>(value);
}

std::string GetExeDirW() { return platform::ProgramDir().string(); }
std::string GetExeDirA() { return platform::ProgramDir().string(); }

void ParseByteList48(std::string_view text, std::span<std::uint8_t, 48> out) {
    std::size_t pos = 0;
    for (auto& byte : out) {
        while (pos < text.size() && !(text[pos] >= '0' && text[pos] <= '9'))
            ++pos;
        std::uint8_t value = 0;
        for (; pos < text.size() && text[pos] >= '0' && text[pos] <= '9'; ++pos)
            value = static_cast<std::uint8_t>(value * 10 + (text[pos] - '0'));
        byte = value;
    }
}

std::string FormatByteList48(std::span<const std::uint8_t, 48> bytes) {
    std::string text;
    text.reserve(48 * 4);
    for (auto byte : bytes) {
        if (!text.empty())
            text += ',';
        fmt::format_to(std::back_inserter(text), "{}", byte);
    }
    return text;
}

int SplitString(std::string_view text, std::string_view separator, std::vector<std::string>& parts) {
    parts.clear();
    std::string_view rest = TrimWhite(text);
    if (rest.empty())
        return 0;
    if (separator.empty()) {
        parts.emplace_back(rest);
        return 1;
    }
    for (auto found = rest.find(separator); found != std::string_view::npos; found = rest.find(separator)) {
        parts.emplace_back(rest.substr(0, found));
        rest = TrimWhiteLeft(rest.substr(found + separator.size()));
    }
    parts.emplace_back(rest);
    return static_cast<int>(parts.size());
}

int CStringToAnsiBuf(int n, std::string_view text, char* buf) {
    if (n < 1 || buf == nullptr)
        return 0;
    const auto capacity = static_cast<std::size_t>(n);
    if (text.size() + 1 <= capacity) {
        std::memcpy(buf, text.data(), text.size());
        buf[text.size()] = '\0';
        return static_cast<int>(text.size() + 1);
    }
    std::size_t keep = Utf8CutLength(text, capacity - 1);
    std::memcpy(buf, text.data(), keep);
    buf[keep] = '\0';
    return n;
}

void CStringToStdString(std::string_view text, std::string& out) { out.assign(text); }
std::string CStringToStdString(std::string_view text) { return std::string(text); }

bool IsValidMacText(std::string_view text) {
    std::vector<std::string> parts;
    if (SplitString(text, ":", parts) != 6)
        return false;
    return std::all_of(parts.begin(), parts.end(), [](const std::string& part) {
        return !part.empty() && part.size() <= 2 &&
               std::all_of(part.begin(), part.end(), [](char c) { return HexDigitValue(c) >= 0; });
    });
}

bool IsValidNumberText(int maxLen, bool hex, std::string_view text, bool required) {
    std::string_view trimmed = TrimWhite(text);
    if (maxLen < 0 || trimmed.size() > static_cast<std::size_t>(maxLen))
        return false;
    if (trimmed.empty())
        return !required;
    return std::all_of(trimmed.begin(), trimmed.end(), [hex](char c) {
        return hex ? HexDigitValue(c) >= 0 : (c >= '0' && c <= '9');
    });
}
