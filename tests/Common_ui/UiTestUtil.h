#pragma once
// Helpers of the skinned-control tests: pixel samples of a grabbed widget and
// screenshots in the build folder for a person to look at.
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

namespace UiTest {

inline QImage Grab(QWidget& widget) { return widget.grab().toImage(); }

inline QRgb PixelAt(QWidget& widget, const QPoint& point) { return Grab(widget).pixelColor(point).rgb(); }

// Saved as <build folder>/screenshots/<name>.png; false when it could not be written.
inline bool SaveScreenshot(QWidget& widget, const QString& name) {
    const QString folder = QStringLiteral(ZENTA_TEST_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    QString file = name;
    file.replace(QLatin1Char(' '), QLatin1Char('_'));
    return widget.grab().save(folder + QLatin1Char('/') + file + QStringLiteral(".png"));
}

} // namespace UiTest
