#include "platform/ProfileDocument.h"

namespace platform::profile::detail {
namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

char LowerAscii(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::vector<std::string_view> SplitLines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace

std::string_view TrimBlanks(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

bool EqualNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerAscii(a[i]) != LowerAscii(b[i]))
            return false;
    return true;
}

Document Document::Parse(std::string_view text)
{
    Document doc;
    if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
        doc.byteOrderMark_ = true;
        text.remove_prefix(kByteOrderMark.size());
    }
    for (std::string_view line : SplitLines(text))
        doc.lines_.push_back(ParseLine(line));
    return doc;
}

Document::Line Document::ParseLine(std::string_view text)
{
    Line line;
    line.text = std::string(text);
    const std::string_view trimmed = TrimBlanks(text);
    if (trimmed.empty() || trimmed.front() == ';')
        return line;
    if (trimmed.front() == '[') {
        const auto close = trimmed.rfind(']');
        if (close != std::string_view::npos) {
            line.kind = Kind::Section;
            line.name = std::string(TrimBlanks(trimmed.substr(1, close - 1)));
            return line;
        }
    }
    const auto equals = trimmed.find('=');
    if (equals == std::string_view::npos)
        return line;
    const std::string_view name = TrimBlanks(trimmed.substr(0, equals));
    if (name.empty())
        return line;
    line.kind = Kind::Key;
    line.name = std::string(name);
    line.value = std::string(TrimBlanks(trimmed.substr(equals + 1)));
    return line;
}

Document::Line Document::KeyLine(std::string_view key, std::string_view value)
{
    Line line;
    line.kind = Kind::Key;
    line.name = std::string(key);
    line.value = std::string(TrimBlanks(value));
    line.text = line.name + "=" + std::string(value);
    return line;
}

std::string Document::Serialize() const
{
    std::string text;
    if (byteOrderMark_)
        text += kByteOrderMark;
    for (const Line& line : lines_) {
        text += line.text;
        text += "\r\n";
    }
    return text;
}

std::optional<Document::Range> Document::FindSection(std::string_view section) const
{
    for (std::size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].kind != Kind::Section || !EqualNoCase(lines_[i].name, section))
            continue;
        std::size_t end = i + 1;
        while (end < lines_.size() && lines_[end].kind != Kind::Section)
            ++end;
        return Range{i + 1, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> Document::FindKey(const Range& range, std::string_view key) const
{
    for (std::size_t i = range.begin; i < range.end; ++i)
        if (lines_[i].kind == Kind::Key && EqualNoCase(lines_[i].name, key))
            return i;
    return std::nullopt;
}

std::size_t Document::InsertPosition(const Range& range) const
{
    std::size_t position = range.begin;
    for (std::size_t i = range.begin; i < range.end; ++i)
        if (!TrimBlanks(lines_[i].text).empty())
            position = i + 1;
    return position;
}

std::optional<std::string> Document::Find(std::string_view section, std::string_view key) const
{
    const auto range = FindSection(section);
    if (!range)
        return std::nullopt;
    const auto index = FindKey(*range, key);
    if (!index)
        return std::nullopt;
    return lines_[*index].value;
}

std::vector<std::string> Document::Keys(std::string_view section) const
{
    std::vector<std::string> keys;
    const auto range = FindSection(section);
    if (!range)
        return keys;
    for (std::size_t i = range->begin; i < range->end; ++i)
        if (lines_[i].kind == Kind::Key)
            keys.push_back(lines_[i].name);
    return keys;
}

void Document::Set(std::string_view section, std::string_view key, std::string_view value)
{
    const auto range = FindSection(section);
    if (!range) {
        Line header;
        header.kind = Kind::Section;
        header.name = std::string(section);
        header.text = "[" + header.name + "]";
        lines_.push_back(std::move(header));
        lines_.push_back(KeyLine(key, value));
        return;
    }
    if (const auto index = FindKey(*range, key)) {
        // The key keeps the spelling it has in the file.
        lines_[*index] = KeyLine(lines_[*index].name, value);
        return;
    }
    const auto position = static_cast<std::ptrdiff_t>(InsertPosition(*range));
    lines_.insert(lines_.begin() + position, KeyLine(key, value));
}

bool Document::Erase(std::string_view section, std::string_view key)
{
    const auto range = FindSection(section);
    if (!range)
        return false;
    const auto index = FindKey(*range, key);
    if (!index)
        return false;
    lines_.erase(lines_.begin() + static_cast<std::ptrdiff_t>(*index));
    return true;
}

} // namespace platform::profile::detail
