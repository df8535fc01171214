// The Index page in process: Import and Export through scripted file
// dialogs, the lock a loaded file carries, and the Configure buttons.
#include <QAbstractButton>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <deque>
#include <optional>

#include "Common/MessageTable.h"
#include "config/MirrorFile.h"
#include "config/ui/COffLineCfg.h"

namespace {

// File dialogs that answer from a script: a path, or nothing (cancel).
class ScriptedChooser final : public config::IFileChooser {
public:
    // Holds a reference to the test's queue, not a copy. The dialog's host may create a new
    // chooser each time it needs one, and all of them draw from the same script, which a test can
    // fill after the dialog has been built.
    explicit ScriptedChooser(std::deque<std::optional<std::filesystem::path>>& answers) : answers_(answers) {}
    std::optional<std::filesystem::path> ChooseOpen(const std::filesystem::path&, std::string_view) override {
        return Next();
    }
    std::optional<std::filesystem::path> ChooseSave(const std::filesystem::path&, std::string_view,
                                                    std::string_view) override {
        return Next();
    }

private:
    // An exhausted script answers like a cancelled dialog, so an unplanned file prompt ends at
    // once and does not hang the test.
    std::optional<std::filesystem::path> Next() {
        if (answers_.empty()) return std::nullopt;
        // Copied out before the pop, because pop_front destroys the element that front() refers
        // to.
        auto answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    std::deque<std::optional<std::filesystem::path>>& answers_;
};

// The name holds only the control id, with no page in it, so the search covers the whole dialog.
// It returns null if the id is absent or the widget is not a W.
template <class W = QWidget>
W* Control(QWidget* dialog, int id) {
    return dialog->findChild<W*>(QStringLiteral("ctl_%1").arg(id));
}

QString Text(int row) { return QString::fromStdString(MessageText(row)); }

// Returns the last `count` lines of box 1234. With 5 lines and a count of 2, mid starts at index
// 3; with fewer lines than asked for, the start is held at 0 and all lines are returned.
QStringList LastLines(QWidget* dialog, int count) {
    const QStringList lines = Control<QPlainTextEdit>(dialog, 1234)->toPlainText().split(QLatin1Char('\n'));
    return lines.mid(std::max<qsizetype>(0, lines.size() - count));
}

} // namespace

class TestIndexPage : public QObject {
    Q_OBJECT
private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_answers.clear();
        ConfigUi::DialogHost host;
        host.programDir = m_dir->path().toStdString();
        // The lambda captures this, and through it the queue, so the dialog must not outlive the
        // test object.
        host.fileChooser = [this] { return std::make_unique<ScriptedChooser>(m_answers); };
        m_dialog = std::make_unique<ConfigUi::COffLineCfg>(std::move(host));
        m_dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dialog.get()));
    }
    // Runs after each test. The dialog is closed and destroyed here, before the next init replaces
    // the directory it was given.
    void cleanup() {
        m_dialog->done(0);
        m_dialog.reset();
    }

    void importFillsThePageAndAppliesTheLockItCarries() {
        const QString other = m_dir->filePath(QStringLiteral("other.xml"));
        {
            QFile file(other);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("<CfgIndex>\n    <MaxTestingCnt>77</MaxTestingCnt>\n    <OnlyDwCfg>1</OnlyDwCfg>\n"
                       "    <LockUI>1</LockUI>\n</CfgIndex>\n");
        }
        // Two answers for two clicks: the first Import is cancelled, the second receives the file.
        // The expected tail of the box is a blank line followed by the message for that outcome.
        m_answers = {std::nullopt, other.toStdString()};
        Control<QAbstractButton>(m_dialog.get(), 1292)->click();   // cancelled
        QCOMPARE(LastLines(m_dialog.get(), 2), (QStringList{QString(), Text(112)}));

        Control<QAbstractButton>(m_dialog.get(), 1292)->click();
        QCOMPARE(LastLines(m_dialog.get(), 2), (QStringList{QString(), Text(111)}));
        QCOMPARE(Control<QLineEdit>(m_dialog.get(), 1528)->text(), QStringLiteral("77"));
        QVERIFY(Control<QAbstractButton>(m_dialog.get(), 1297)->isChecked());
        QVERIFY(Control<QAbstractButton>(m_dialog.get(), 1552)->isChecked());
        // LockUI was 1 in the file, so once the import is done the Import button itself is
        // disabled.
        QVERIFY(!Control(m_dialog.get(), 1292)->isEnabled());
        QTabWidget* tabs = m_dialog->findChild<QTabWidget*>(QStringLiteral("ctl_2014"));
        // A real mouse click on the third tab is needed, because setCurrentIndex would change the
        // page from code and say nothing about what the user can do. The index must stay at 0.
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(2).center());
        QCOMPARE(tabs->currentIndex(), 0);
    }

    void exportWritesThePagesValues() {
        const std::filesystem::path target = m_dir->filePath(QStringLiteral("exported.xml")).toStdString();
        // The values are put into the widgets only, so finding them in the file shows that Export
        // collects the page's current state first.
        Control<QLineEdit>(m_dialog.get(), 1528)->setText(QStringLiteral("123"));
        Control<QAbstractButton>(m_dialog.get(), 1308)->click();
        m_answers = {target, std::nullopt};
        Control<QAbstractButton>(m_dialog.get(), 1293)->click();
        QCOMPARE(LastLines(m_dialog.get(), 2), (QStringList{QString(), Text(113)}));
        QFile file(QString::fromStdString(target.string()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray text = file.readAll();
        QVERIFY(text.contains("<MaxTestingCnt>123</MaxTestingCnt>"));
        QVERIFY(text.contains("<EncDUTEnable>1</EncDUTEnable>"));

        Control<QAbstractButton>(m_dialog.get(), 1293)->click();   // cancelled
        QCOMPARE(LastLines(m_dialog.get(), 2), (QStringList{QString(), Text(114)}));
    }

    void configureButtonsOpenTheirTabs() {
        const std::pair<int, int> cases[] = {{1261, 1}, {1260, 2}, {1282, 3}, {1279, 4},
                                             {1280, 5}, {1203, 5}, {1283, 6}};
        QTabWidget* tabs = m_dialog->findChild<QTabWidget*>(QStringLiteral("ctl_2014"));
        for (const auto& [id, tab] : cases) {
            // Going back to tab 0 before each click keeps a dead button from passing. 1280 and
            // 1203 both lead to tab 5, so without the reset 1203 would succeed on the tab left
            // open by 1280.
            tabs->setCurrentIndex(0);
            Control<QAbstractButton>(m_dialog.get(), id)->click();
            QVERIFY2(tabs->currentIndex() == tab, qPrintable(QString::number(id)));
        }
    }

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::deque<std::optional<std::filesystem::path>> m_answers;
    // Declared last and so destroyed first, while the queue its file chooser refers to is still
    // alive.
    std::unique_ptr<ConfigUi::COffLineCfg> m_dialog;
};

QTEST_MAIN(TestIndexPage)
#include "test_index_page.moc"
