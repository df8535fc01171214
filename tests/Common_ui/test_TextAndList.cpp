// The log view follows its newest line; the report list never scrolls sideways.
#include <QHeaderView>
#include <QScrollBar>
#include <QTextBlock>
#include <QtTest>

#include "Common/ui/CEListCtrl.h"
#include "Common/ui/CTextCtrl.h"

// Fills the two views with more than they can show and checks how they scroll, then reads the
// log's text and format back from its document.
class TestTextAndList : public QObject {
    Q_OBJECT
private slots:
    // Forty long lines overflow a view 120 pixels high. The maximum must be above 0 first, since 0
    // == 0 would pass with no scrolling at all. Going back to the top then shows that a new line
    // pulls the view down even after the user has scrolled up.
    void appendedLinesScrollTheViewToTheBottom() {
        CTextCtrl view;
        view.resize(300, 120);
        view.show();
        for (int i = 0; i < 40; ++i)
            view.AppendLine(QStringLiteral("line %1 ").arg(i) + QString(200, QLatin1Char('x')));
        QScrollBar* bar = view.verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0 && bar->value() == bar->maximum());
        bar->setValue(0);
        view.AppendLine(QStringLiteral("newest"));
        QTRY_COMPARE(bar->value(), bar->maximum());
    }

    void linesKeepTheirTextAndFormat() {
        CTextCtrl view;
        view.AppendLine(QStringLiteral("first"));
        view.AppendLine(QStringLiteral("second"));
        QCOMPARE(view.toPlainText(), QStringLiteral("first\nsecond\n"));
        // Each line ends with a newline, so block 1 is "second" and an empty block follows it.
        const QTextBlock block = view.document()->findBlockByNumber(1);
        const QTextCharFormat format = block.begin().fragment().charFormat();
        QCOMPARE(format.foreground().color(), QColor(10, 10, 10));
        QCOMPARE(format.fontWeight(), int(QFont::Normal));
    }

    void reportListHasNoHorizontalScrollBar() {
        CEListCtrl list;
        list.setColumnCount(2);
        list.setHeaderLabels({QStringLiteral("Feature"), QStringLiteral("Value")});
        // A 2000-pixel column in a list 200 wide would normally bring up the scroll bar.
        list.header()->resizeSection(0, 2000);
        list.addTopLevelItem(new QTreeWidgetItem({QStringLiteral("a"), QStringLiteral("b")}));
        list.resize(200, 100);
        list.show();
        QCoreApplication::processEvents();
        QCOMPARE(list.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QVERIFY(!list.horizontalScrollBar()->isVisible());
    }
};

QTEST_MAIN(TestTextAndList)
#include "test_TextAndList.moc"
