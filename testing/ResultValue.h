#pragma once
// One named result of the device under test, and the texts made from it for
// the daily table and the result text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

enum class ResultType : std::int32_t { PassFail = 0, Decimal = 1, Hex = 2, Float = 3, Text = 4 };

struct ResultValue {
    ResultType type = ResultType::Text;
    std::int32_t number = 0;   // pass/fail (0 or 1), decimal, hexadecimal
    float real = 0.0f;         // float
    std::string text;          // text; may hold raw bytes (NVDS images)

    static ResultValue Pass(bool passed);
    static ResultValue Decimal(std::int32_t value);
    static ResultValue Hex(std::uint32_t value);
    static ResultValue Float(float value);
    static ResultValue Text(std::string value);

    bool Passed() const { return type == ResultType::PassFail && number != 0; }
};

// Longest table cell, in bytes.
inline constexpr std::size_t kMaxCellChars = 1023;

// "Pass"/"Fail", "%d", "0X%04X", "%.3f" or the text up to its first NUL,
// cut to maxText bytes. Never depends on the locale.
std::string FormatResultValue(const ResultValue& value, std::size_t maxText = kMaxCellChars);

// A cell of the daily table: the value's text with every "," turned into ";"
// and every line break into a blank, so a cell can never shift the columns
// or split the row.
std::string CsvCellText(std::string_view text);

// A key as it may be shown: at most the first and the last two characters
// stay, the rest become "*". Keys shorter than eight characters are hidden
// completely.
std::string MaskKeyText(std::string_view key);

// Column keys whose values are secrets and are only ever shown masked.
bool IsSecretKey(std::string_view key);
