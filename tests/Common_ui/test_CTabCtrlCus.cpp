// The configuration dialog's page tabs: colours, the page lock and hover.
#include <QtTest>

#include "Common/ui/CTabCtrlCus.h"
#include "UiTestUtil.h"

namespace {

// Drives the page tabs by clicks, hover, the wheel and direct calls, and keeps two indices apart:
// the page shown (currentIndex) and the tab that is lit (ActiveIndex). A click on a locked tab
// moves only the second. The tests start from a fresh Tabs fixture and check a tab's colour both
// as the control reports it and as the tab bar paints it.
const QRgb kNormal = qRgb(174, 199, 221);
const QRgb kActive = qRgb(24, 158, 222);

// The control is shown in the constructor so that the tab bar has laid out its rectangles before
// Centre and Fill ask for them. Pages are handed to the tab control without being kept here.
struct Tabs {
    CTabCtrlCus tabs;
    Tabs() {
        tabs.resize(900, 200);
        for (int i = 0; i < 8; ++i)
            tabs.AddTab(new QWidget, QStringLiteral("Page %1").arg(i));
        tabs.show();
    }
    QTabBar* Bar() { return tabs.tabBar(); }
    QPoint Centre(int i) { return Bar()->tabRect(i).center(); }
    QRgb Fill(int i) {
        // A corner of the tab, away from its centred label.
        return UiTest::PixelAt(*Bar(), Bar()->tabRect(i).topLeft() + QPoint(3, 3));
    }
    // Takes the tabs expected to be lit; the rest of the eight must have the normal colour. A
    // failed QCOMPARE returns from this helper only, so the calling test still runs its next line.
    void CheckColours(std::initializer_list<int> active) {
        for (int i = 0; i < 8; ++i) {
            const bool on = std::find(active.begin(), active.end(), i) != active.end();
            QCOMPARE(tabs.GetTabBkColor(i).rgb(), on ? kActive : kNormal);
            QCOMPARE(Fill(i), on ? kActive : kNormal);
        }
    }
};

} // namespace

class TestCTabCtrlCus : public QObject {
    Q_OBJECT
private slots:
    void startsUnlockedOnTheFirstTab() {
        Tabs t;
        QVERIFY(t.tabs.IsUnlocked());
        QCOMPARE(t.tabs.currentIndex(), 0);
        t.CheckColours({0});
        QVERIFY(UiTest::SaveScreenshot(t.tabs, QStringLiteral("tabs")));
    }

    void clickOnATab_data() {
        QTest::addColumn<bool>("unlock");
        QTest::addColumn<int>("tab");
        QTest::addColumn<bool>("switches");
        for (int tab = 0; tab < 8; ++tab) {
            const QByteArray n = QByteArray::number(tab);
            // Under the lock, tabs 0, 6 and 7 still switch the page, while 1 to 5 do not.
            QTest::newRow("locked, tab " + n) << false << tab << (tab == 0 || tab > 5);
            QTest::newRow("unlocked, tab " + n) << true << tab << true;
        }
    }
    void clickOnATab() {
        QFETCH(bool, unlock);
        QFETCH(int, tab);
        QFETCH(bool, switches);
        Tabs t;
        t.tabs.SetUnlock(unlock);
        // Starting on the last page makes a refused click visible: locked, a click on tab 3 leaves
        // currentIndex at 7 but moves ActiveIndex to 3.
        t.tabs.SetActiveTab(7);
        QTest::mouseClick(t.Bar(), Qt::LeftButton, {}, t.Centre(tab));
        QCOMPARE(t.tabs.currentIndex(), switches ? tab : 7);
        QCOMPARE(t.tabs.ActiveIndex(), tab);
        // The cursor rests on the clicked tab, which is the active one.
        t.CheckColours({tab});
    }

    void setActiveTabSwitchesPastTheLock() {
        Tabs t;
        t.tabs.SetUnlock(false);
        // Tab 3 is one that a click could not switch to while locked; the direct call does.
        t.tabs.SetActiveTab(3);
        QCOMPARE(t.tabs.currentIndex(), 3);
        t.CheckColours({3});
    }

    void highlightTabOnlyRecolours() {
        Tabs t;
        // Tab 0 loses its lit colour although its page stays the current one.
        t.tabs.HighlightTab(6);
        QCOMPARE(t.tabs.currentIndex(), 0);
        QCOMPARE(t.tabs.ActiveIndex(), 6);
        t.CheckColours({6});
    }

    void hoverLightsTheTabUnderTheCursor() {
        Tabs t;
        // The first move lands one pixel off, so the second is a real change of position.
        QTest::mouseMove(t.Bar(), t.Centre(2) + QPoint(1, 1));
        QTest::mouseMove(t.Bar(), t.Centre(2));
        // Hover adds to the active tab and does not replace it, so two tabs are lit.
        t.CheckColours({0, 2});
        QEvent leave(QEvent::Leave);
        // The leave is sent directly while the cursor stays put, so the event alone must clear the
        // hover.
        QCoreApplication::sendEvent(t.Bar(), &leave);
        t.CheckColours({0});
    }

    void wheelDoesNotSwitchPages() {
        Tabs t;
        t.tabs.SetUnlock(false);
        const QPoint at = t.Centre(0);
        // An angle delta of -120 is one notch down, which a plain QTabBar can turn into a step to
        // the next tab.
        QWheelEvent wheel(at, t.Bar()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(t.Bar(), &wheel);
        QCOMPARE(t.tabs.currentIndex(), 0);
    }
};

QTEST_MAIN(TestCTabCtrlCus)
#include "test_CTabCtrlCus.moc"
