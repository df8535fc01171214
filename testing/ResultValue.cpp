#include "testing/ResultValue.h"

#include <fmt/format.h>

#include "Common/TextUtil.h"

ResultValue ResultValue::Pass(bool passed) {
    ResultValue v;
    v.type = ResultType::PassFail;
    v.number = passed ? 1 : 0;
    return v;
}

ResultValue ResultValue::Decimal(std::int32_t value) {
    ResultValue v;
    v.type = ResultType::Decimal;
    v.number = value;
    return v;
}

ResultValue ResultValue::Hex(std::uint32_t value) {
    ResultValue v;
    v.type = ResultType::Hex;
    v.number = static_cast<std::int32_t>(value);
    return v;
}

ResultValue ResultValue::Float(float value) {
    ResultValue v;
    v.type = ResultType::Float;
    v.real = value;
    return v;
}

ResultValue ResultValue::Text(std::string value) {
    ResultValue v;
    v.type = ResultType::Text;
    v.text = std::move(value);
    return v;
}

namespace {

std::string TextUpToNul(const std::string& text, std::size_t limit) {
    std::string_view view(text);
    view = view.substr(0, view.find('\0'));
    return std::string(view.substr(0, Utf8CutLength(view, limit)));
}

} // namespace

std::string FormatResultValue(const ResultValue& value, std::size_t maxText) {
    switch (value.type) {
    case ResultType::PassFail: return value.number != 0 ? "Pass" : "Fail";
    case ResultType::Decimal: return fmt::format("{}", value.number);
    case ResultType::Hex: return fmt::format("0X{:04X}", static_cast<std::uint32_t>(value.number));
    case ResultType::Float: return fmt::format("{:.3f}", value.real);
    case ResultType::Text: return TextUpToNul(value.text, maxText);
    }
    return {};
}

std::string CsvCellText(std::string_view text) {
    std::string cell(text);
    for (char& c : cell) {
        if (c == ',')
            c = ';';
        else if (c == '\r' || c == '\n')
            c = ' ';
    }
    return cell;
}

std::string MaskKeyText(std::string_view key) {
    constexpr std::size_t kShown = 2;
    constexpr std::size_t kMinLengthToShow = 8;
    if (key.size() < kMinLengthToShow)
        return std::string(key.size(), '*');
    std::string masked(key.size(), '*');
    masked.replace(0, kShown, key.substr(0, kShown));
    masked.replace(key.size() - kShown, kShown, key.substr(key.size() - kShown));
    return masked;
}

bool IsSecretKey(std::string_view key) { return key == "UserKey"; }
