#pragma once
// How a port cell looks for its state: colours (ARGB), text sizes, the words
// that turn a detail line red, and the paging of texts that do not fit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Jig {

using Argb = std::uint32_t;

inline constexpr Argb kBackground = 0xFF1E1E1E;
inline constexpr Argb kNoDeviceFill = 0xFF0000FF;
inline constexpr Argb kDetailFill = 0xFF2A3134;
inline constexpr Argb kFramePen = 0xFF272C2E;
inline constexpr Argb kSplitPen = 0xFF343B3E;
inline constexpr Argb kBottomPen = 0xFF343B3E;
inline constexpr Argb kWhite = 0xFFFFFFFF;
inline constexpr Argb kRed = 0xFFFF0000;
inline constexpr Argb kPassGreen = 0xFF189722;
inline constexpr Argb kNoSignalBlue = 0xFF007ACC;
inline constexpr Argb kYellow = 0xFFFAFA00;
inline constexpr Argb kRingTrack = 0xFF0F0F0F;
inline constexpr Argb kRingProgress = 0xFFCA5100;
inline constexpr Argb kRingChase = 0xFFFC8332;

inline constexpr const char* kNoDevice = "NO DEVICE";
inline constexpr const char* kTesting = "TESTING";

inline constexpr int kBackgroundTextPx = 80;
inline constexpr int kOrderTextPx = 16;
inline constexpr int kStripTextPx = 12;
inline constexpr int kCellBottomTextPx = 12;
inline constexpr int kManyCells = 12;   // above this count cells use the small fonts

enum class BriefKind { Plain, Pass, Fail, NoSignal, Testing };
BriefKind ClassifyBrief(std::string_view brief);
Argb BriefColour(BriefKind kind);

bool IsNoDevice(std::string_view status);
Argb StatusColour(std::string_view status);
Argb MainFill(std::string_view status);

// True when the line, upper-cased, holds one of the alarm words.
bool IsRedDetailLine(std::string_view line);

// Pixel size of a brief text of `length` characters in an area.
int BriefPixelSize(std::size_t length, double areaWidth, double areaHeight, int layoutCount);
int DetailFontPx(int layoutCount);      // 18, or 14 with many cells
int DetailLinePx(int layoutCount);      // what the lines are drawn with

// Page limits for a text of `length` characters of which `fitting` fit at once.
// Nothing fitting gives one empty page rather than a division by zero.
int LastPage(std::size_t length, std::size_t fitting);
int ClampPage(int page, std::size_t length, std::size_t fitting);

// Code-point arithmetic on UTF-8 text, so a page never splits a character.
std::size_t Utf8Length(std::string_view text);
std::string Utf8Slice(std::string_view text, std::size_t first, std::size_t count);
// The longest prefix of at most maxBytes that ends on a character boundary.
std::string_view Utf8Prefix(std::string_view text, std::size_t maxBytes);

}  // namespace Jig
