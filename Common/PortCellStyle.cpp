#include "Common/PortCellStyle.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace Jig {

namespace {

constexpr std::array<std::string_view, 15> kRedWords = {
    "FAIL", "ABNORMAL", "STOP", "ERROR", "OVERTIME", "TIMEOUT", "EXCEPTION", "EXECUTED", "ILLEAGLE",
    "NO ADDRESS", "NOT PLAT RUBBER", "NOT ROUND RUBBER", "NOT STRIPE RUBBER", "NOT IN VALID", "CONFLICT"};

std::string UpperAscii(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Byte offset of the code point with the given index (or the end).
std::size_t Utf8Offset(std::string_view text, std::size_t index) {
    std::size_t cp = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (IsContinuation(static_cast<unsigned char>(text[i]))) continue;
        if (cp++ == index) return i;
    }
    return text.size();
}

}  // namespace

BriefKind ClassifyBrief(std::string_view brief) {
    if (brief == "PASS") return BriefKind::Pass;
    if (brief.find("FAIL") != std::string_view::npos) return BriefKind::Fail;
    if (brief == "NO SIGNAL") return BriefKind::NoSignal;
    if (brief == kTesting) return BriefKind::Testing;
    return BriefKind::Plain;
}

Argb BriefColour(BriefKind kind) {
    switch (kind) {
    case BriefKind::Pass: return kPassGreen;
    case BriefKind::Fail: return kRed;
    case BriefKind::NoSignal: return kNoSignalBlue;
    case BriefKind::Testing:
    case BriefKind::Plain: break;
    }
    return kWhite;
}

bool IsNoDevice(std::string_view status) { return status == kNoDevice; }
Argb StatusColour(std::string_view status) { return IsNoDevice(status) ? kRed : kWhite; }
Argb MainFill(std::string_view status) { return IsNoDevice(status) ? kNoDeviceFill : kBackground; }

bool IsRedDetailLine(std::string_view line) {
    const std::string upper = UpperAscii(line);
    return std::any_of(kRedWords.begin(), kRedWords.end(),
                       [&](std::string_view w) { return upper.find(w) != std::string::npos; });
}

int BriefPixelSize(std::size_t length, double areaWidth, double areaHeight, int layoutCount) {
    if (length == 0) return 0;
    const bool many = layoutCount > kManyCells;
    const double side = many ? areaHeight : areaWidth;
    const int minimum = many ? 12 : 18;
    const int size = static_cast<int>(side / static_cast<double>(length));
    return std::max(size, minimum);
}

int DetailFontPx(int layoutCount) { return layoutCount > kManyCells ? 14 : 18; }
int DetailLinePx(int layoutCount) { return DetailFontPx(layoutCount) - 3; }

int LastPage(std::size_t length, std::size_t fitting) {
    if (fitting == 0 || length == 0) return 0;
    const std::size_t pages = length / fitting;
    const std::size_t last = (length % fitting == 0) ? pages - 1 : pages;
    return static_cast<int>(last);
}

int ClampPage(int page, std::size_t length, std::size_t fitting) {
    return std::clamp(page, 0, LastPage(length, fitting));
}

std::size_t Utf8Length(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return !IsContinuation(static_cast<unsigned char>(c)); }));
}

std::string Utf8Slice(std::string_view text, std::size_t first, std::size_t count) {
    const std::size_t begin = Utf8Offset(text, first);
    const std::string_view rest = text.substr(begin);
    return std::string(rest.substr(0, Utf8Offset(rest, count)));
}

std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes) return text;
    std::size_t end = maxBytes;
    while (end > 0 && IsContinuation(static_cast<unsigned char>(text[end]))) --end;
    return text.substr(0, end);
}

}  // namespace Jig
