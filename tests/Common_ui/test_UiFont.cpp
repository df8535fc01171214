// The faces the screens ask for resolve to installed fonts.
#include <QFontInfo>
#include <QtTest>

#include "Common/ui/UiFont.h"

// Builds fonts and colours through the helpers and compares them with what Qt resolves.
class TestUiFont : public QObject {
    Q_OBJECT
private slots:
    void facesResolveToInstalledFamilies_data() {
        QTest::addColumn<QString>("face");
        QTest::addColumn<QString>("expected");
        QTest::newRow("Times New Roman") << "Times New Roman" << "Liberation Serif";
        QTest::newRow("Arial") << "Arial" << "Liberation Sans";
    }
    void facesResolveToInstalledFamilies() {
        QFETCH(QString, face);
        QFETCH(QString, expected);
        const QFont font = UiFont::Make(face, 20, true, true);
        QCOMPARE(font.pixelSize(), 20);
        QVERIFY(font.bold() && font.italic());
        const QString family = QFontInfo(font).family();
        // Either the face itself or its substitute will do, depending on what is installed; a
        // failure prints the family found.
        QVERIFY2(family == face || family == expected, qPrintable(family));
    }

    void chineseFallbackIsListed() {
        const QFont font = UiFont::Make(QStringLiteral("Times New Roman"), 12);
        QVERIFY(font.families().contains(QStringLiteral("WenQuanYi Micro Hei")));
    }

    // The first form has red in the lowest byte: 0x24221D gives red 0x1D = 29, green 0x22 = 34,
    // blue 0x24 = 36. The second has alpha on top, then red, green, blue.
    void colourRefIsBlueGreenRed() {
        QCOMPARE(ColorRef(0x24221D), QColor(29, 34, 36));
        QCOMPARE(ArgbColor(0xFF189EDE), QColor(0x18, 0x9E, 0xDE));
    }
};

QTEST_MAIN(TestUiFont)
#include "test_UiFont.moc"
