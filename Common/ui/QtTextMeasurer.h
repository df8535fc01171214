#pragma once
// Text measuring of the port-status grid with the grid's fonts, so that the
// model's scrolling and paging agree with what the painter draws.
#include <QFont>
#include <QString>
#include <QTextOption>
#include <map>

#include "Common/TextMeasurer.h"

class QtTextMeasurer : public ITextMeasurer {
public:
    double LineHeight(std::string_view line, double width, int pixelSize) const override;
    std::size_t FittingChars(std::string_view text, double width, double height, int pixelSize) const override;

    // The grid's face at a pixel size (cached; GUI thread only).
    const QFont& Font(int pixelSize) const;
    // Wrapping as the painter uses it: at words, inside a word when it must.
    static QTextOption Wrapping(Qt::Alignment alignment);
    static QString ToQt(std::string_view text);

private:
    mutable std::map<int, QFont> fonts_;
};
