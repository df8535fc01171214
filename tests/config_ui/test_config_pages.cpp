// The Optional, Flash and Others pages' widgets, offscreen: every control
// of their tables with its kind, a pass of clicks on the real widgets per
// page, the chip-family hook seen on the pages, and screenshots.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "Common/MessageTable.h"
#include "config/ConfigModel.h"
#include "config/MirrorFile.h"
#include "Common/ui/DocumentOpener.h"
#include "config/ui/CfgPageViews.h"

namespace {

using config::captions::ControlKind;

// Answers no to every replace prompt, so a page that asks before replacing a file gets a refusal
// at once and no test waits on a message box.
class NoQuestion final : public config::IReplaceConfirm {
public:
    bool ConfirmReplace(const std::filesystem::path&) override { return false; }
};

// One opening of the three pages over a model.
struct Pages {
    // The pages are filled from the model and shown first, and only then does their init logic
    // run, so OnInitDialog starts with the model's values already in the widgets. The `internal`
    // flag is copied into the Others page's callback, so its answer is fixed for the life of this
    // object.
    explicit Pages(const std::filesystem::path& dir, config::UiLanguage language, bool internal = false)
        : model(language, true), mirror(model, reporter, chooser, dir), basic(model, config::Page::Basic) {
        // This is a process-wide setting that outlives the object. Setting it here means a test
        // that follows a Chinese pass still starts in the language it asked for.
        g_nLanguage = language == config::UiLanguage::Chinese ? 1 : 0;
        mirror.OpenAtStart(language);
        const ConfigUi::PageServices services{&model, dir, &reporter, &chooser, &question};
        extra = std::make_unique<ConfigUi::CfgExtraView>(services, basic, language);
        flash = std::make_unique<ConfigUi::CfgFlashOPView>(services, language);
        help = std::make_unique<ConfigUi::CfgHelpView>(services, language, nullptr, [internal] { return internal; });
        // The three views have different types, and a braced list in a range-for needs one common
        // type, hence the casts to the base pointer.
        for (ConfigUi::CfgPageView* page : {static_cast<ConfigUi::CfgPageView*>(extra.get()),
                                            static_cast<ConfigUi::CfgPageView*>(flash.get()),
                                            static_cast<ConfigUi::CfgPageView*>(help.get())}) {
            page->FromModel(model);
            // expandedTo takes the larger value in each direction, so a page is at least 1000 by
            // 560 and grows when its hint is bigger. The clicks below land on real geometry, which
            // a page squeezed under its hint might not give.
            page->resize(page->sizeHint().expandedTo(QSize(1000, 560)));
            page->show();
        }
        extra->Logic().OnInitDialog();
        flash->Logic().OnInitDialog();
        help->Logic().OnInitDialog();
    }
    // Members are built in declaration order, whatever the initializer list says. The mirror takes
    // references to the model, reporter and chooser, and the views take pointers to them and to
    // the question, so all of these must stay declared above their users. Destruction runs in
    // reverse, which removes the views while everything they point to still exists.
    config::ConfigModel model;
    config::SilentReporter reporter;
    config::NoFileDialogs chooser;
    NoQuestion question;
    config::MirrorFile mirror;
    config::ModelControls basic;
    std::unique_ptr<ConfigUi::CfgExtraView> extra;
    std::unique_ptr<ConfigUi::CfgFlashOPView> flash;
    std::unique_ptr<ConfigUi::CfgHelpView> help;
};

// The object name is made from the page id as well as the control id, because ids repeat between
// pages: 1063 and 1124 are looked up on both the Optional and the Flash page. The result is null
// when no such child exists or when it is not a W.
template <class W = QWidget>
W* Find(ConfigUi::CfgPageView& page, int id) {
    return page.findChild<W*>(ConfigUi::CfgPageView::ObjectName(page.PageId(), id));
}

// A failed qobject_cast gives null, which converts to false, so a null or wrongly typed widget
// does not match. The static_cast calls are evaluated only after the qobject_cast beside them has
// succeeded; keep that order in the && expressions.
bool KindMatches(QWidget* w, ControlKind kind) {
    switch (kind) {
    case ControlKind::Group: return qobject_cast<QGroupBox*>(w);
    case ControlKind::Check: return qobject_cast<QCheckBox*>(w);
    case ControlKind::Radio: return qobject_cast<QRadioButton*>(w);
    // Both kinds are plain QLabel widgets, so this check cannot tell a picture from a text label.
    case ControlKind::Label:
    case ControlKind::Picture: return qobject_cast<QLabel*>(w);
    // An editable and a read-only field share one class and differ only in the isReadOnly flag, so
    // both halves of the condition are needed. The two combo kinds are split by isEditable in the
    // same way.
    case ControlKind::Edit: return qobject_cast<QLineEdit*>(w) && !static_cast<QLineEdit*>(w)->isReadOnly();
    case ControlKind::ReadOnlyEdit: return qobject_cast<QLineEdit*>(w) && static_cast<QLineEdit*>(w)->isReadOnly();
    case ControlKind::DropList: return qobject_cast<QComboBox*>(w) && !static_cast<QComboBox*>(w)->isEditable();
    case ControlKind::EditableCombo: return qobject_cast<QComboBox*>(w) && static_cast<QComboBox*>(w)->isEditable();
    case ControlKind::Button: return qobject_cast<QPushButton*>(w);
    default: break;   // the Basic page's grid is on none of these pages
    }
    return false;
}

// A failing QVERIFY returns from this helper only: the failure is recorded, but the calling test
// carries on with its next line.
void Click(QWidget* w) {
    QVERIFY(w);
    QVERIFY(w->isEnabled());
    // The point is 6 pixels from the left edge at half height, where a check box or radio button
    // has its indicator. The centre of a wide check box can lie beyond its text, and Qt ignores a
    // click there.
    QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(6, w->height() / 2));
}

// setCurrentIndex does not emit activated, which Qt reserves for a choice made by the user. The
// signal is therefore emitted by hand, after the index has changed, so that a slot reading the
// combo sees the new item.
void Choose(QComboBox* combo, int index) {
    QVERIFY(combo);
    combo->setCurrentIndex(index);
    emit combo->activated(index);
}

// The image comes straight from grab(), which renders the widget itself, so callers can examine
// pixels without reading the PNG back.
QImage Shot(QWidget* page, const QString& name) {
    const QString folder = QStringLiteral(ZENTA_TEST_BINARY_DIR "/screenshots");
    QDir().mkpath(folder);
    const QImage image = page->grab().toImage();
    image.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
    return image;
}

} // namespace

class TestConfigPages : public QObject {
    Q_OBJECT
private slots:
    // Runs before each test function. Replacing the pointer deletes the previous directory, so
    // files left by one test are not seen by the next.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    void everyControlIsOnItsPageWithItsKind() {
        Pages pages(Dir(), config::UiLanguage::English);
        const std::vector<std::pair<ConfigUi::CfgPageView*, std::span<const config::captions::PageControl>>> tables = {
            {pages.extra.get(), config::captions::OptionalPageControls()},
            {pages.flash.get(), config::captions::FlashPageControls()},
            {pages.help.get(), config::captions::OthersPageControls()},
        };
        for (const auto& [page, table] : tables)
            for (const config::captions::PageControl& c : table) {
                QWidget* w = Find(*page, c.id);
                QVERIFY2(w, qPrintable(QString::number(c.id)));
                QVERIFY2(KindMatches(w, c.kind), qPrintable(QString::number(c.id)));
                // The widget found by its object name must be the same object that the page's
                // control registry returns for the id. Otherwise the page logic could be driving
                // one widget while these tests click another.
                QCOMPARE(page->Controls().Widget(c.id), w);
            }
    }

    // The clicks form one running sequence in which each step relies on the state left by those
    // before it, so moving or dropping one changes what later lines should expect.
    void optionalPageClicks() {
        Pages pages(Dir(), config::UiLanguage::English);
        auto& page = *pages.extra;
        QVERIFY(!Find(page, 1124)->isEnabled());
        Click(Find(page, 1064));
        QVERIFY(Find(page, 1124)->isEnabled());
        Click(Find(page, 1063));
        QVERIFY(!Find<QCheckBox>(page, 1064)->isChecked());
        QVERIFY(!Find(page, 1026)->isEnabled());
        Click(Find(page, 1530));   // with CHIP_EN set it clears
        QVERIFY(!Find<QCheckBox>(page, 1530)->isChecked());
        Click(Find(page, 1063));   // CHIP_EN off: nothing is set
        Click(Find(page, 1530));
        QVERIFY(Find<QCheckBox>(page, 1530)->isChecked());
        // A second click would normally uncheck the box. With 1063 off it must remain checked,
        // which differs from the click made earlier while 1063 was on.
        Click(Find(page, 1530));   // alone: it stays
        QVERIFY(Find<QCheckBox>(page, 1530)->isChecked());

        QVERIFY(!Find(page, 1161)->isEnabled());
        // Control 1161 is disabled until this click. The later Click on 1161 depends on that,
        // since Click demands an enabled widget.
        Click(Find(page, 1385));
        QVERIFY(Find(page, 1388)->isEnabled());
        Click(Find(page, 1161));
        QVERIFY(!Find(page, 1388)->isEnabled());
        QVERIFY(Find(page, 1556)->isEnabled());

        auto* sector = Find<QLineEdit>(page, 1406);
        Click(Find(page, 1402));
        QVERIFY(sector->isEnabled());
        // Typed characters are added to the existing text, so the field is emptied first.
        sector->clear();
        // Real key events are used because setText does not go through a line edit's validator.
        // The letter is refused and the digits around it are kept: "40a96" becomes "4096".
        QTest::keyClicks(sector, "40a96");
        QCOMPARE(sector->text(), QStringLiteral("4096"));

        // The values reach the model on the way to a save.
        page.ToModel(pages.model);
        QCOMPARE(pages.model.Number("BDAddrType"), 1);
        QCOMPARE(pages.model.Text("NvdsPageSize"), std::string("4096"));
        QCOMPARE(pages.model.Number("ChipenStart"), 0);
    }

    // As on the Optional page, the order of clicks matters: 1437 is still disabled after 1418 and
    // 1420, and only 1277 enables it.
    void flashPageClicks() {
        Pages pages(Dir(), config::UiLanguage::English);
        auto& page = *pages.flash;
        QVERIFY(!Find(page, 1419)->isEnabled());
        Click(Find(page, 1418));
        Click(Find(page, 1420));
        QVERIFY(Find(page, 1124)->isEnabled());
        QVERIFY(!Find(page, 1437)->isEnabled());
        Click(Find(page, 1277));
        QVERIFY(Find(page, 1437)->isEnabled());
        QVERIFY(!Find(page, 1046)->isEnabled());
        // isHidden reports the widget's own hidden state, whereas isVisible would also depend on
        // its parents being shown.
        QVERIFY(Find(page, 1448)->isHidden());
        auto* miso = Find<QComboBox>(page, 1446);
        QCOMPARE(miso->count(), 4);
        // The combos work in pairs: picking an item in 1446 moves 1447 to its counterpart, here
        // MUX_4. Further down, 1440 drives 1439 in the same manner.
        Choose(miso, 1);
        QCOMPARE(Find<QComboBox>(page, 1447)->currentText(), QStringLiteral("MUX_4"));
        Click(Find(page, 1423));
        QVERIFY(!Find(page, 1448)->isHidden());
        QCOMPARE(Find<QLabel>(page, 1426)->text(), QStringLiteral("IO0:"));
        Choose(Find<QComboBox>(page, 1440), 0);
        QCOMPARE(Find<QComboBox>(page, 1439)->currentText(), QStringLiteral("AON"));
        Shot(&page, QStringLiteral("config_page_flash_qspi_en"));
        Click(Find(page, 1063));
        QVERIFY(Find(page, 1488)->isEnabled());
        Click(Find(page, 1262));
        QVERIFY(!Find(page, 1488)->isEnabled());
    }

    void familySwitchReachesFlashAndOptionalPages() {
        Pages pages(Dir(), config::UiLanguage::English);
        auto& flash = *pages.flash;
        Click(Find(flash, 1418));
        Click(Find(flash, 1277));
        QCOMPARE(Find<QComboBox>(flash, 1437)->count(), 45);
        // What the Basic page's switch calls on these pages.
        pages.model.Shared().m_nChipFamily = 1;
        // No Basic page widget exists in this fixture, so the test sets the shared family itself
        // and then calls the hook on both pages. The list in 1437 grows from 45 to 50 items as a
        // result.
        flash.Logic().OnChipFamilyChanged(1);
        pages.extra->Logic().OnChipFamilyChanged(1);
        QCOMPARE(Find<QComboBox>(flash, 1437)->count(), 50);
        QVERIFY(Find(flash, 1046)->isEnabled());
        QCOMPARE(Find<QLineEdit>(*pages.extra, 1404)->text(), QStringLiteral("0027E000"));
        QVERIFY(!Find(*pages.extra, 1607)->isEnabled());
        // Switching back shows that the hooks work in both directions: 1404 goes from 0027E000 to
        // 0107E000, and the enabled states of 1046 and 1607 are reversed.
        flash.Logic().OnChipFamilyChanged(0);
        pages.extra->Logic().OnChipFamilyChanged(0);
        QVERIFY(!Find(flash, 1046)->isEnabled());
        QVERIFY(Find(*pages.extra, 1607)->isEnabled());
        QCOMPARE(Find<QLineEdit>(*pages.extra, 1404)->text(), QStringLiteral("0107E000"));
    }

    void othersPageFollowsTheDomain() {
        for (const bool internal : {false, true}) {
            Pages pages(Dir(), config::UiLanguage::English, internal);
            // These controls must be enabled exactly when the callback answers true. 1522 and 1516
            // keep the same state in both rounds, which shows that the callback does not switch
            // the whole page.
            for (int id : config::kHxEncryptionIds) QCOMPARE(Find(*pages.help, id)->isEnabled(), internal);
            QVERIFY(!Find(*pages.help, 1522)->isEnabled());
            QVERIFY(Find(*pages.help, 1516)->isEnabled());
        }
    }

    void referenceDocumentsGoThroughTheDocumentOpener() {
        // Records the requested path and reports success, so no external viewer is started.
        struct Stub final : IDocumentOpener {
            bool Open(const QString& path) override {
                opened << path;
                return true;
            }
            QStringList opened;
        } stub;
        const std::filesystem::path doc = Dir() / "OtherOptions/Reference/En/Download cfg codes.xlsx";
        std::filesystem::create_directories(doc.parent_path());
        QFile file(QString::fromStdString(doc.string()));
        // An empty file is enough, because the stub never reads the contents; the document only
        // has to exist under the expected name.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        // Install hands back the opener that was active, which is kept so it can be restored.
        IDocumentOpener* previous = DocumentOpener::Install(&stub);
        {
            Pages pages(Dir(), config::UiLanguage::English);
            Click(Find(*pages.help, 1524));
            Click(Find(*pages.help, 1525));   // no such document: nothing
        }
        // Restored before the comparison on purpose: a failing QCOMPARE leaves the function at
        // once, and the installed pointer would then refer to a stub that no longer exists.
        DocumentOpener::Install(previous);
        QCOMPARE(stub.opened, QStringList{QString::fromStdString(doc.string())});
    }

    void screenshotsInBothLanguages() {
        for (const auto language : {config::UiLanguage::English, config::UiLanguage::Chinese}) {
            Pages pages(Dir(), language, true);
            const QString suffix = language == config::UiLanguage::Chinese ? QStringLiteral("zh") : QStringLiteral("en");
            const QImage optional = Shot(pages.extra.get(), QStringLiteral("config_page_optional_") + suffix);
            const QImage flash = Shot(pages.flash.get(), QStringLiteral("config_page_flash_") + suffix);
            const QImage others = Shot(pages.help.get(), QStringLiteral("config_page_others_") + suffix);
            for (const QImage& image : {optional, flash, others}) {
                QVERIFY(!image.isNull());
                // Not one colour: the page drew its controls.
                const QRgb corner = image.pixel(2, 2);
                bool varied = false;
                // Samples every seventh pixel in both directions and stops at the first one that
                // differs from the corner, so a page that has drawn its controls is usually
                // accepted after few reads.
                for (int y = 0; y < image.height() && !varied; y += 7)
                    for (int x = 0; x < image.width() && !varied; x += 7) varied = image.pixel(x, y) != corner;
                QVERIFY(varied);
            }
            // The two spaces on either side belong to the caption, so the comparison fails if the
            // page trims it.
            QCOMPARE(Find<QGroupBox>(*pages.extra, 1373)->title(),
                     QString::fromStdString(language == config::UiLanguage::Chinese ? "  测试启动方式  "
                                                                                      : "  Test Start Mode  "));
        }
    }

private:
    std::filesystem::path Dir() const { return dir_->path().toStdString(); }
    std::unique_ptr<QTemporaryDir> dir_;
};

// Supplies main() with a QApplication, which widgets need. The .moc include after it is required
// because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestConfigPages)
#include "test_config_pages.moc"
