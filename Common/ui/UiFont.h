#pragma once
// Fonts and colours of the skinned controls. The controls ask for the faces
// the screens were designed with ("Times New Roman", "Arial"); a Linux box
// usually has only their metric twins, and Chinese text needs a CJK face.
#include <QColor>
#include <QFont>
#include <QString>

namespace UiFont {

// The face, or its installed stand-in, with a CJK fallback; size in pixels.
QFont Make(const QString& family, qreal pixelSize, bool bold = false, bool italic = false);

// The installed family used for the face (the face itself when installed).
QString Resolve(const QString& family);

} // namespace UiFont

// ARGB as written 0xAARRGGBB.
inline QColor ArgbColor(quint32 argb) { return QColor::fromRgba(argb); }

// A Windows-style colour value, 0x00BBGGRR, as an opaque colour.
inline QColor ColorRef(quint32 bgr) {
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}
