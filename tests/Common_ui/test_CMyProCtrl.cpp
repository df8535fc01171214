// The painted progress bar: its percentage and its fill.
#include <QtTest>

#include "Common/ui/CMyProCtrl.h"
#include "Common/ui/UiFont.h"
#include "UiTestUtil.h"

namespace {
// Checks the progress bar twice over: data tables feed a range, a position and an expected result
// into the control's static calculations and then into a live widget, so the two must agree. The
// fill test goes one step further and compares pixels of a grabbed image with the two colours
// below. A data function's column names and types must match the QFETCH calls of the test it
// serves, because Qt Test looks them up by name at run time.
const QRgb kBar = qRgb(0xFF, 0xFF, 0x00);
const QRgb kBack = qRgb(0xC0, 0xC0, 0xC0);
} // namespace

class TestCMyProCtrl : public QObject {
    Q_OBJECT
private slots:
    void percent_data() {
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("upper");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("expected");
        QTest::newRow("at the lower bound") << 0 << 100 << 0 << 0;
        QTest::newRow("half way") << 0 << 100 << 50 << 50;
        QTest::newRow("at the upper bound") << 0 << 100 << 100 << 100;
        // 2 of 3 is 66.67 percent, so a calculation that rounds would give 67 and fail here.
        QTest::newRow("truncated") << 0 << 3 << 2 << 66;
        QTest::newRow("lower bound above 0, half way") << 50 << 150 << 100 << 50;
        QTest::newRow("lower bound above 0, at the lower bound") << 50 << 150 << 50 << 0;
        QTest::newRow("lower bound above 0, at the upper bound") << 50 << 150 << 150 << 100;
        QTest::newRow("negative lower bound") << -100 << 100 << 0 << 50;
        // The span is 0, so the percentage cannot come from a plain division by it; 0 is the
        // agreed answer.
        QTest::newRow("empty range") << 10 << 10 << 10 << 0;
        QTest::newRow("empty range at 0") << 0 << 0 << 0 << 0;
        // 1000000000 * 100 does not fit a 32-bit int, so the percentage has to be worked out in a
        // wider type.
        QTest::newRow("wide range") << 0 << 2000000000 << 1000000000 << 50;
    }
    void percent() {
        QFETCH(int, lower);
        QFETCH(int, upper);
        QFETCH(int, pos);
        QFETCH(int, expected);
        QCOMPARE(CMyProCtrl::Percent(lower, upper, pos), expected);
        CMyProCtrl bar;
        bar.SetRange32(lower, upper);
        bar.SetPos(pos);
        QCOMPARE(bar.PercentText(), QString::number(expected) + QLatin1Char('%'));
    }

    void positionStaysInsideTheRange() {
        CMyProCtrl bar;
        bar.SetRange32(0, 100);
        // SetPos returns the position before the call, 0 on a new bar, while the new one is
        // limited to 100.
        QCOMPARE(bar.SetPos(150), 0);
        QCOMPARE(bar.GetPos(), 100);
        bar.SetPos(-5);
        QCOMPARE(bar.GetPos(), 0);
        bar.SetPos(80);
        // Shrinking the range pulls the stored position along, from 80 to 50.
        bar.SetRange32(0, 50);
        QCOMPARE(bar.GetPos(), 50);
    }

    void fill_data() {
        QTest::addColumn<int>("lower");
        QTest::addColumn<int>("upper");
        QTest::addColumn<int>("pos");
        QTest::addColumn<int>("filled");   // pixels of the 200 wide bar
        QTest::newRow("0") << 0 << 100 << 0 << 0;
        QTest::newRow("50") << 0 << 100 << 50 << 100;
        QTest::newRow("100") << 0 << 100 << 100 << 200;
        QTest::newRow("50 from a lower bound of 50") << 50 << 150 << 100 << 100;
        QTest::newRow("empty") << 0 << 0 << 0 << 0;
    }
    void fill() {
        QFETCH(int, lower);
        QFETCH(int, upper);
        QFETCH(int, pos);
        QFETCH(int, filled);
        CMyProCtrl bar;
        bar.resize(200, 24);
        bar.SetTextColor(ColorRef(0x0000FF));
        // A ColorRef keeps red in its lowest byte: 0xFFFF00 is red 0, green 255, blue 255, which
        // is cyan and not yellow.
        bar.SetBarColor(ColorRef(0xFFFF00));
        bar.SetBkColor(ColorRef(0xC0C0C0));
        QCOMPARE(bar.BarColor(), QColor(0, 255, 255));
        bar.SetBarColor(QColor(0xFF, 0xFF, 0x00));
        bar.SetRange32(lower, upper);
        bar.SetPos(pos);
        QCOMPARE(CMyProCtrl::FilledWidth(lower, upper, pos, 200), filled);
        const QImage image = UiTest::Grab(bar);
        // Samples both ends and both sides of the edge: with 100 filled, x = 99 must be bar and x
        // = 100 background. Fills of 0 and 200 give x = -1 and x = 200, which are skipped.
        for (int x : {0, filled - 1, filled, 199}) {
            if (x < 0 || x > 199)
                continue;
            QCOMPARE(image.pixelColor(x, 1).rgb(), x < filled ? kBar : kBack);
        }
        QVERIFY(UiTest::SaveScreenshot(bar, QStringLiteral("progress_") + QTest::currentDataTag()));
    }
};

QTEST_MAIN(TestCMyProCtrl)
#include "test_CMyProCtrl.moc"
