#pragma once
// The detail lines of a port: what the panel shows, the host receives and
// the result text keeps for each step's report.
#include <string>
#include <string_view>

// How a host asks for detailed reports (the setting TestResultFormat).
inline constexpr int kDetailedReportFormat = 3;

// In detailed reports, a measurement "name=value" of the current item gets
// its limits: ",<Threshold><Spec>...</Spec><Unit>*</Unit></Threshold>".
// The limits come from the item's line ("Item: limits") of the threshold
// text; an item whose line is missing, or whose name starts the threshold
// text, gets no suffix. An "RSSI" line lists entries separated by ";", each
// a measurement name with "Min" and "Max" values ("RSSIValue Min -80 Max
// -20"); every other item, or an RSSI line without entries, gives "*,*".
std::string FormatSpecSuffix(std::string_view detail, std::string_view thresholdText,
                             std::string_view currentItem);

struct DetailFormat {
    bool hosted = false;        // a host program drives the engine
    int resultFormat = 0;       // TestResultFormat
    std::string_view thresholdText;
    std::string_view currentItem;
};

// The line shown for a step's text: unchanged when hosted or for a text
// without "="; in detailed reports a measurement loses its blanks when it
// holds a "," and carries its limits.
std::string DetailLine(std::string_view text, const DetailFormat& format);
