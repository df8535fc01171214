#pragma once
// Helpers of the port-grid view tests: a shown grid, pixel counts by colour
// inside a rectangle, screenshots in the build folder.
#include <QDir>
#include <QImage>
#include <QtTest>

#include "Common/ui/JigCtrl.h"

namespace JigTest {

inline QRect ToRect(const Jig::RectF& r) { return QRect(int(r.x), int(r.y), int(r.w), int(r.h)); }
inline QRect ToRect(const Jig::RectI& r) { return QRect(r.x, r.y, r.w, r.h); }

inline QRgb At(const QImage& image, int x, int y) { return image.pixel(x, y); }

// How many pixels inside the rectangle have exactly this colour.
inline int Count(const QImage& image, const QRect& area, Jig::Argb colour) {
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += image.pixel(x, y) == colour ? 1 : 0;
    return n;
}

// Distance of a pixel from a colour, for antialiased lines.
inline int Distance(QRgb a, Jig::Argb b) {
    return std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
}

// Pixels close to a colour: small text is antialiased, so few of its pixels
// carry the exact colour.
inline int CountNear(const QImage& image, const QRect& area, Jig::Argb colour, int tolerance = 150) {
    int n = 0;
    const QRect r = area.intersected(image.rect());
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) n += Distance(image.pixel(x, y), colour) < tolerance ? 1 : 0;
    return n;
}

inline void ShowPorts(JigCtrl& ctrl, int ports, int width, int height) {
    ctrl.resize(width, height);
    ctrl.show();
    QVERIFY(QTest::qWaitForWindowExposed(&ctrl));
    for (int p = 0; p < ports; ++p) ctrl.Model().SetPortVisual(0, p, true);
    ctrl.OnTimer();
}

inline QImage Frame(JigCtrl& ctrl) {
    ctrl.OnTimer();
    return ctrl.grab().toImage().convertToFormat(QImage::Format_ARGB32);
}

inline bool SaveScreenshot(JigCtrl& ctrl, const QString& name) {
    const QString folder = QStringLiteral(ZENTA_TEST_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    return Frame(ctrl).save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

}  // namespace JigTest
