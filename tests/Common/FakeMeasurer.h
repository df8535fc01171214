#pragma once
// Fixed character boxes: every character is half the pixel size wide, every
// line one pixel size tall, lines wrap at whole characters.
#include <cmath>
#include <cstddef>
#include <limits>
#include <string_view>

#include "Common/PortCellStyle.h"
#include "Common/TextMeasurer.h"

class FakeMeasurer : public ITextMeasurer {
public:
    static std::size_t PerLine(double width, int px) {
        if (px <= 0 || width <= 0) return 0;
        return static_cast<std::size_t>(std::floor(width / (px * 0.5)));
    }
    double LineHeight(std::string_view line, double width, int px) const override {
        const std::size_t perLine = PerLine(width, px);
        if (perLine == 0) return std::numeric_limits<double>::infinity();
        const std::size_t length = Jig::Utf8Length(line);
        const std::size_t rows = length == 0 ? 1 : (length + perLine - 1) / perLine;
        return static_cast<double>(rows) * px;
    }
    std::size_t FittingChars(std::string_view text, double width, double height, int px) const override {
        if (px <= 0 || height <= 0) return 0;
        const std::size_t rows = static_cast<std::size_t>(std::floor(height / px));
        const std::size_t fit = PerLine(width, px) * rows;
        const std::size_t length = Jig::Utf8Length(text);
        return fit < length ? fit : length;
    }
};

// Nothing ever fits: the guard against dividing by a measured size.
class NothingFitsMeasurer : public ITextMeasurer {
public:
    double LineHeight(std::string_view, double, int) const override { return 1e9; }
    std::size_t FittingChars(std::string_view, double, double, int) const override { return 0; }
};
