#include "Common/ui/QtTextMeasurer.h"

#include <QFontMetricsF>
#include <QStringView>
#include <QTextLayout>
#include <limits>

#include "Common/ui/UiFont.h"

namespace {

struct Laid {
    double height = 0.0;
    int fittedEnd = 0;   // UTF-16 index after the last line that fits
};

// Lays the text out line by line until `maxHeight` is used up.
Laid LayOut(const QString& text, const QFont& font, double width, double maxHeight) {
    QTextLayout layout(text, font);
    layout.setTextOption(QtTextMeasurer::Wrapping(Qt::AlignHCenter));
    layout.beginLayout();
    Laid laid;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (laid.height + line.height() > maxHeight) break;
        laid.height += line.height();
        laid.fittedEnd = line.textStart() + line.textLength();
    }
    layout.endLayout();
    return laid;
}

}  // namespace

QString QtTextMeasurer::ToQt(std::string_view text) {
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    s.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return s;
}

QTextOption QtTextMeasurer::Wrapping(Qt::Alignment alignment) {
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

const QFont& QtTextMeasurer::Font(int pixelSize) const {
    auto it = fonts_.find(pixelSize);
    if (it == fonts_.end()) it = fonts_.emplace(pixelSize, UiFont::Make(QStringLiteral("Times New Roman"), pixelSize)).first;
    return it->second;
}

double QtTextMeasurer::LineHeight(std::string_view line, double width, int pixelSize) const {
    if (width <= 0 || pixelSize <= 0) return std::numeric_limits<double>::infinity();
    const QFont& font = Font(pixelSize);
    if (line.empty()) return QFontMetricsF(font).height();
    return LayOut(ToQt(line), font, width, std::numeric_limits<double>::max()).height;
}

std::size_t QtTextMeasurer::FittingChars(std::string_view text, double width, double height, int pixelSize) const {
    if (width <= 0 || height <= 0 || pixelSize <= 0 || text.empty()) return 0;
    const QString s = ToQt(text);
    const Laid laid = LayOut(s, Font(pixelSize), width, height);
    return static_cast<std::size_t>(QStringView(s).first(laid.fittedEnd).toUcs4().size());
}
