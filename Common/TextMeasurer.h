#pragma once
// Text measuring for the port-status grid. The model decides scrolling and
// paging from measured sizes but must not depend on a font engine: the view
// implements this with its fonts, the tests with fixed character boxes.
#include <cstddef>
#include <string_view>

class ITextMeasurer {
public:
    virtual ~ITextMeasurer() = default;
    // Height of one line of text wrapped into `width` at a pixel size.
    virtual double LineHeight(std::string_view line, double width, int pixelSize) const = 0;
    // Number of leading characters (code points) of text that fit, wrapped,
    // into a box of width x height at a pixel size.
    virtual std::size_t FittingChars(std::string_view text, double width, double height, int pixelSize) const = 0;
};
