#pragma once
// The file side of the daily result table: its name and the append of one
// row. The table is plain text, cells each followed by ",", lines ended by
// LF; a table that a spreadsheet saved with CR LF keeps its CR LF.
#include <filesystem>
#include <string>
#include <string_view>

// [stationId "_"] stem ["_" adapter] "_" date ".csv"; every part is cleaned
// into a single path level first.
std::string DailyTableFileName(std::string_view stationId, std::string_view stem,
                               std::string_view adapter, std::string_view date);

enum class TableAppend { Written, CannotOpen, WriteFailed };

// Appends `row` (LF-ended lines) to the table. A file that is new or empty
// receives `header` first. Everything goes out in one write on an append
// descriptor; when the file's last line was cut short it is ended first, so
// the row always starts a line of its own.
TableAppend AppendTableRow(const std::filesystem::path& file, std::string_view header,
                           std::string_view row);

// True when the table can be appended to: the file opens for appending, or,
// when it does not exist yet, its folder exists (it is created) and is
// writable.
bool TableIsWritable(const std::filesystem::path& file);
