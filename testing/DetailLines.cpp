#include "testing/DetailLines.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include <fmt/format.h>

#include "Common/TextUtil.h"

namespace {

constexpr std::size_t kMaxItemName = 32;

std::vector<std::string_view> Split(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    std::size_t begin = 0;
    while (begin <= text.size()) {
        const std::size_t end = std::min(text.find_first_of(separators, begin), text.size());
        if (end > begin)
            parts.push_back(text.substr(begin, end - begin));
        begin = end + 1;
    }
    return parts;
}

// A limit as shown: "*" when missing or zero.
std::string LimitText(std::string_view value) {
    double number = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), number);
    if (value.empty() || error != std::errc() || number == 0)
        return "*";
    return std::string(value);
}

// "<name>min,max</name>" of one RSSI entry; empty without a name.
std::string RssiEntrySpec(std::string_view entry) {
    const std::vector<std::string_view> words = Split(entry, " \t,=:");
    if (words.empty())
        return {};
    std::string_view minimum, maximum;
    for (std::size_t i = 1; i + 1 < words.size(); ++i) {
        if (AsciiLower(words[i]) == "min")
            minimum = words[i + 1];
        else if (AsciiLower(words[i]) == "max")
            maximum = words[i + 1];
    }
    return fmt::format("<{0}>{1},{2}</{0}>", words[0], LimitText(minimum), LimitText(maximum));
}

std::string SpecContent(std::string_view name, std::string_view limits) {
    std::string content;
    if (TrimWhite(name) == "RSSI") {
        for (const std::string_view entry : Split(limits, ";"))
            content += RssiEntrySpec(entry);
    }
    return content.empty() ? std::string("*,*") : content;
}

} // namespace

std::string FormatSpecSuffix(std::string_view detail, std::string_view thresholdText,
                             std::string_view currentItem) {
    const std::string_view item = currentItem.substr(0, Utf8CutLength(currentItem, kMaxItemName));
    const std::size_t at = item.empty() ? std::string_view::npos : thresholdText.find(item);
    if (at == std::string_view::npos || at == 0)
        return {};
    std::string_view line = thresholdText.substr(at);
    line = line.substr(0, line.find('\n'));
    const std::size_t colon = line.find(':');
    const std::string_view name = line.substr(0, colon);
    const std::string_view limits =
        colon == std::string_view::npos ? std::string_view() : TrimWhiteLeft(line.substr(colon + 1));
    const std::string spec = "<Spec>" + SpecContent(name, limits) + "</Spec>";
    return ",<Threshold>" + spec + "<Unit>*</Unit></Threshold>";
}

std::string DetailLine(std::string_view text, const DetailFormat& format) {
    if (format.hosted || text.find('=') == std::string_view::npos ||
        format.resultFormat != kDetailedReportFormat)
        return std::string(text);
    std::string line(text);
    if (line.find(',') != std::string::npos)
        std::erase(line, ' ');
    return line + FormatSpecSuffix(text, format.thresholdText, format.currentItem);
}
