#pragma once
// The text of one INI profile file held in memory: lookups and edits with the
// Windows rules, keeping every line it does not change. Used by Profile.cpp.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::profile::detail {

class Document {
public:
    // Accepts CR LF and LF line ends and a leading UTF-8 byte order mark.
    static Document Parse(std::string_view text);
    // Every line ends with CR LF; the byte order mark is kept.
    std::string Serialize() const;

    // The trimmed value of the first such key in the first such section.
    std::optional<std::string> Find(std::string_view section, std::string_view key) const;
    std::vector<std::string> Keys(std::string_view section) const;

    // Changes the key in place, or adds it after the last line of its section
    // that is not blank, or adds the section at the end of the text.
    void Set(std::string_view section, std::string_view key, std::string_view value);
    // True when a key line was removed.
    bool Erase(std::string_view section, std::string_view key);

private:
    enum class Kind { Other, Section, Key };
    struct Line {
        Kind kind = Kind::Other;
        std::string text;   // as read, without the line end
        std::string name;   // section or key name, trimmed
        std::string value;  // key value, trimmed
    };
    struct Range {
        std::size_t begin;  // the line after the section header
        std::size_t end;    // the next section header or the end
    };

    static Line ParseLine(std::string_view text);
    static Line KeyLine(std::string_view key, std::string_view value);
    std::optional<Range> FindSection(std::string_view section) const;
    std::optional<std::size_t> FindKey(const Range& range, std::string_view key) const;
    std::size_t InsertPosition(const Range& range) const;

    std::vector<Line> lines_;
    bool byteOrderMark_ = false;
};

// Blanks (spaces and tabs) removed at both ends.
std::string_view TrimBlanks(std::string_view text);
// ASCII comparison without regard to case: names are compared the same way
// whatever the process locale.
bool EqualNoCase(std::string_view a, std::string_view b);

} // namespace platform::profile::detail
