// The eFuse page and the Index page's command entry over boards simulated
// in process: what the boxes show after a read, with screenshots in both
// languages.
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>
#include <vector>

#include "Common/MessageTable.h"
#include "config/EfusePage.h"
#include "config/ui/CCfgEfusePage.h"
#include "config/ui/CCfgIndexPage.h"
#include "tests/config/InProcessBoards.h"
#include "tools/dmwsim/BoardModel.h"

using namespace ConfigUi;

namespace {

// One board port entry named ttyUSB0 on a board in process.
struct OneBoard {
    // The returned pointer is shared with the test, so changes made to the chip through `board`
    // are what a page reading from the list gets to see.
    OneBoard() { board = list.Add(dmwsim::DefaultChip(5)); }
    config::DeviceList List() { return list.List(); }
    in_process::InProcessList list;
    std::shared_ptr<dmwsim::BoardSim> board;
};

// Byte i holds (i * 7 + 3) mod 256, for example 3 at index 0 and 6 at index 37 (262 - 256).
// Neighbouring bytes therefore differ, and a dump shifted by one position would not compare equal.
// The fixed positions are written after the loop so that the pattern cannot overwrite them.
board::EfuseImage Image(bool secondFamily) {
    board::EfuseImage image{};
    for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    image[274] = 2;
    // Bytes 306 and 307 are the only difference between the two images.
    image[306] = secondFamily ? 0x46 : 0x00;
    image[307] = secondFamily ? 0x70 : 0x00;
    image[308] = 0x01;
    image[309] = 0x01;
    return image;
}

// A QPlainTextEdit returns its text with bare \n line ends, so expected text that uses \r\n is
// converted before it is compared.
QString Lines(std::string text) {
    QString shown = QString::fromStdString(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return shown;
}

// Yields false if the folder cannot be made, in which case the page is not grabbed at all, or if
// the PNG cannot be written.
bool SaveScreenshot(QWidget* window, const QString& name) {
    const QString folder = QStringLiteral(ZENTA_TEST_BINARY_DIR "/screenshots");
    return QDir().mkpath(folder) && window->grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// A pixel sample well inside a box: the box's own background, not the page's.
bool BoxBackgroundShown(QWidget* page, QPlainTextEdit* box) {
    const QImage image = page->grab().toImage();
    QWidget* view = box->viewport();
    // Takes a point 4 pixels in from the lower right corner of the viewport, away from the frame
    // and from text that starts at the upper left, and maps it to page coordinates because the
    // image shows the whole page.
    const QPoint inside = view->mapTo(page, QPoint(view->width() - 4, view->height() - 4));
    return image.pixelColor(inside) == box->palette().color(QPalette::Base);
}

} // namespace

class MaintenanceViews : public QObject {
    Q_OBJECT
private slots:
    void efusePageAfterReads_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("en") << 0;
        QTest::newRow("zh") << 1;
    }
    void efusePageAfterReads() {
        QFETCH(int, language);
        g_nLanguage = static_cast<std::uint8_t>(language);
        OneBoard board;
        board.board->SetListenRates({config::kEfuseLineRate});
        CCfgEfusePage page(language ? config::UiLanguage::Chinese : config::UiLanguage::English);
        page.UseDeviceList(board.List(), 10);
        page.comName = [] { return std::string("ttyUSB0"); };
        page.chipFamily = [] { return 0; };
        page.resize(1050, 560);
        page.show();
        auto* dump = page.findChild<QPlainTextEdit*>(QStringLiteral("ctl_1501"));
        auto* keys = page.findChild<QPlainTextEdit*>(QStringLiteral("ctl_1508"));
        auto* read = page.findChild<QPushButton*>(QStringLiteral("ctl_1504"));
        QVERIFY(dump && keys && read);
        // Checked after show(), since a child of a window that is not shown counts as invisible in
        // any case and the test would prove nothing.
        QVERIFY(!page.findChild<QPushButton*>(QStringLiteral("ctl_1506"))->isVisible());

        for (bool second : {false, true}) {
            const board::EfuseImage image = Image(second);
            board.board->WithChip([&](dmwsim::ChipState& chip) { std::copy(image.begin(), image.end(), chip.efuse.begin()); });
            read->click();
            // The result arrives through the event loop after click() has returned. The macro
            // keeps processing events and retries for up to 5 seconds.
            QTRY_COMPARE_WITH_TIMEOUT(dump->toPlainText(), Lines(board::FormatEfuseImage(image)), 5000);
            // The button must be enabled again before the next round, because click() does nothing
            // on a disabled button.
            QTRY_VERIFY(read->isEnabled());
            // The chipFamily callback returns 0 in both rounds, yet the second expects the family
            // 2 decoding. The choice must therefore come from the bytes that were read and not
            // from the callback.
            QCOMPARE(keys->toPlainText(),
                     Lines(second ? config::ParseEfuseFamily2(image) : config::ParseEfuseFamily1(image)));
            QVERIFY(BoxBackgroundShown(&page, keys));
            const QString name = QStringLiteral("efuse_page_family%1_%2").arg(second ? 2 : 1).arg(language ? "zh" : "en");
            QVERIFY(SaveScreenshot(&page, name));
        }
        // No board of that name: message 39, the decode box emptied.
        page.comName = [] { return std::string("ttyUSB4"); };
        read->click();
        QTRY_COMPARE(dump->toPlainText(), QString::fromStdString(MessageText(config::efuse_rows::kNotOnline)));
        QTRY_VERIFY(read->isEnabled());
        QCOMPARE(keys->toPlainText(), QString());
    }

    // Calls the other data function to reuse its two language rows, so a row added there also runs
    // here.
    void progressBoxAfterADisplayCommand_data() { efusePageAfterReads_data(); }
    void progressBoxAfterADisplayCommand() {
        QFETCH(int, language);
        g_nLanguage = static_cast<std::uint8_t>(language);
        OneBoard board;
        std::vector<std::uint8_t> block(1024);
        // The index is combined with 0x3C and cut to a byte, so the pattern repeats every 256
        // bytes; block[229] is 0xE5 ^ 0x3C = 0xD9.
        for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<std::uint8_t>(i ^ 0x3C);
        board.board->WithChip([&](dmwsim::ChipState& chip) { chip.flash.Write(config::kBoardBlockAddress, block); });
        CCfgIndexPage page(language ? config::UiLanguage::Chinese : config::UiLanguage::English);
        page.UseDeviceList(board.List());
        page.Controls().SetItems(config::index_ids::kComCombo, {"ttyUSB0"});
        page.Controls().SetSelection(config::index_ids::kComCombo, 0);
        page.resize(1050, 600);
        page.show();
        // Puts old text in the box so that the exact comparison below also shows it was replaced
        // and not appended to.
        page.ProgressBox().setPlainText(QStringLiteral("earlier lines"));
        page.CommandEntry().setText(QStringLiteral("Read-Internal-Flash:4"));
        page.findChild<QPushButton*>(QStringLiteral("ctl_1322"))->click();
        // The command shows bytes 229 to 516 of the block, 288 in all. The 17 line breaks expected
        // below fit 18 rows of 16 bytes.
        const std::vector<std::uint8_t> field(block.begin() + 229, block.begin() + 229 + 288);
        QTRY_COMPARE_WITH_TIMEOUT(page.ProgressBox().toPlainText(), Lines(config::FormatBoardBytes(field)), 5000);
        QCOMPARE(page.ProgressBox().toPlainText().count(QLatin1Char('\n')), 17);
        // The text can appear before the work has ended, so the test waits until nothing is busy
        // before it sends the next command. The pointer is tested first because it may be null.
        QTRY_VERIFY(page.Maintenance() && !page.Maintenance()->Busy());
        QVERIFY(SaveScreenshot(&page, QStringLiteral("index_display_command_") + (language ? "zh" : "en")));

        // Anything else empties the box.
        page.CommandEntry().setText(QStringLiteral("nothing to run"));
        page.findChild<QPushButton*>(QStringLiteral("ctl_1322"))->click();
        // Compared at once without a retry, so the box has to be emptied within the click itself.
        QCOMPARE(page.ProgressBox().toPlainText(), QString());
    }
};

QTEST_MAIN(MaintenanceViews)
#include "test_maintenance_views.moc"
