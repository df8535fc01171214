#include "Common/ui/UiFont.h"

#include <QFontDatabase>
#include <QStringList>

namespace {

const char* const kCjkFamily = "WenQuanYi Micro Hei";

QString StandIn(const QString& family) {
    if (family.compare(QLatin1String("Times New Roman"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Serif");
    if (family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Liberation Sans");
    return family;
}

} // namespace

namespace UiFont {

QString Resolve(const QString& family) {
    if (QFontDatabase::hasFamily(family))
        return family;
    const QString standIn = StandIn(family);
    return QFontDatabase::hasFamily(standIn) ? standIn : family;
}

QFont Make(const QString& family, qreal pixelSize, bool bold, bool italic) {
    QFont font;
    font.setFamilies(QStringList{Resolve(family), QString::fromLatin1(kCjkFamily)});
    font.setPixelSize(qMax(1, qRound(pixelSize)));
    font.setBold(bold);
    font.setItalic(italic);
    return font;
}

} // namespace UiFont
