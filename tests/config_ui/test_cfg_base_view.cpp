// The Basic page's widgets: every control id on the page with its kind, a
// pass of clicks and selections on the real widgets, and screenshots.
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QtTest>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "config/CfgBase.h"
#include "config/MirrorFile.h"
#include "config/CfgExtra.h"
#include "config/ui/COffLineCfg.h"
#include "config/ui/CfgPageViews.h"
#include "config/ui/CfgBaseView.h"
#include "tests/Common_ui/UiTestUtil.h"
#include "tests/config/ImageFiles.h"

namespace fs = std::filesystem;
using namespace config::basic;
using config_test::ImageWithTrailer;

namespace {

class NoDialogs final : public config::IFileChooser {
public:
    std::optional<fs::path> ChooseOpen(const fs::path&, std::string_view) override { return std::nullopt; }
    std::optional<fs::path> ChooseSave(const fs::path&, std::string_view, std::string_view) override {
        return std::nullopt;
    }
};

void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                               static_cast<std::streamsize>(bytes.size()));
}

template <class W>
W* Find(QWidget& page, int id) {
    return page.findChild<W*>(QStringLiteral("ctl_%1").arg(id));
}

} // namespace

class CfgBaseViewTest : public QObject {
    Q_OBJECT

private:
    fs::path dir_;
    NoDialogs chooser_;
    config::SilentReporter reporter_;

    std::unique_ptr<config::ConfigModel> model_;
    std::unique_ptr<ConfigUi::CfgBaseView> Make(config::UiLanguage language) {
        model_ = std::make_unique<config::ConfigModel>(language, config::HasSecondFamilyFirmware(dir_));
        auto view = std::make_unique<ConfigUi::CfgBaseView>(*model_, dir_, reporter_, chooser_, language);
        view->resize(1060, 600);
        view->show();
        return view;
    }

private slots:
    void initTestCase() {
        std::string pattern = (fs::temp_directory_path() / "zenta-basic-view-XXXXXX").string();
        QVERIFY(::mkdtemp(pattern.data()));
        dir_ = pattern;
        fs::create_directories(dir_ / "OtherOptions/FW_DUT/TQ704x");
        WriteBytes(dir_ / "OtherOptions/FW_DUT/TQ704x/fw704_ext.bin", {1, 2, 3});
        WriteBytes(dir_ / "CustomApp/boot.bin", ImageWithTrailer(0x00210000, 4144));
        WriteBytes(dir_ / "CustomApp/app.bin", ImageWithTrailer(0x00240000, 8240));
    }
    void cleanupTestCase() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    void everyControlIsOnThePageWithItsKind() {
        auto view = Make(config::UiLanguage::English);
        for (const config::PageControl& c : config::BasicPageControls()) {
            QWidget* w = Find<QWidget>(*view, c.id);
            QVERIFY2(w, qPrintable(QString::number(c.id)));
            bool kind = false;
            switch (c.kind) {
            case config::ControlKind::List: kind = qobject_cast<QComboBox*>(w); break;
            case config::ControlKind::Radio: kind = qobject_cast<QRadioButton*>(w); break;
            case config::ControlKind::Check: kind = qobject_cast<QCheckBox*>(w); break;
            case config::ControlKind::Button: kind = qobject_cast<QPushButton*>(w); break;
            case config::ControlKind::Label: kind = qobject_cast<QLabel*>(w); break;
            case config::ControlKind::Group: kind = qobject_cast<QGroupBox*>(w); break;
            case config::ControlKind::Grid: kind = qobject_cast<QTableWidget*>(w); break;
            case config::ControlKind::Edit: kind = qobject_cast<QLineEdit*>(w) && !static_cast<QLineEdit*>(w)->isReadOnly(); break;
            case config::ControlKind::ReadOnlyEdit: kind = qobject_cast<QLineEdit*>(w) && static_cast<QLineEdit*>(w)->isReadOnly(); break;
            default: break;   // kinds the page has none of
            }
            QVERIFY2(kind, qPrintable(QString::number(c.id)));
        }
        auto* grid = Find<QTableWidget>(*view, kCustomGrid);
        QCOMPARE(grid->rowCount(), 6);
        QCOMPARE(grid->columnCount(), 3);
        QCOMPARE(grid->item(0, 1)->text(), QStringLiteral("Load Address"));
        QVERIFY(grid->item(1, 0)->data(Qt::CheckStateRole).isValid());
        QVERIFY(!grid->item(1, 1)->data(Qt::CheckStateRole).isValid());
    }

    void clicksAndSelectionsOnTheRealWidgets() {
        auto view = Make(config::UiLanguage::English);
        auto* xtal = Find<QCheckBox>(*view, kXtalCal);
        QVERIFY(xtal->isChecked());
        QTest::mouseClick(xtal, Qt::LeftButton);
        QVERIFY(!Find<QLineEdit>(*view, kXtalLimit)->isEnabled());
        QVERIFY(!Find<QComboBox>(*view, kXtalIo)->isEnabled());
        QTest::mouseClick(xtal, Qt::LeftButton);
        QVERIFY(Find<QComboBox>(*view, kXtalIo)->isEnabled());
        QVERIFY(!Find<QCheckBox>(*view, kExternalPa)->isEnabled());

        QTest::mouseClick(Find<QCheckBox>(*view, kRolling), Qt::LeftButton);
        QVERIFY(Find<QLineEdit>(*view, kRollStep)->isEnabled());
        QCOMPARE(model_->Number("RoilEnable"), 1);

        auto* limit = Find<QLineEdit>(*view, kRssiLimit);
        limit->clear();
        QTest::keyClicks(limit, "-7x5");   // digits only
        QCOMPARE(model_->Text("RSSILimit"), std::string("-75"));

        // The chip family: TQ704x through the real list.
        auto* fwType = Find<QComboBox>(*view, kTestFwType);
        QCOMPARE(fwType->count(), 3);
        std::vector<config::FamilyChange> changes;
        view->Page().AddFamilyListener([&](const config::FamilyChange& c) { changes.push_back(c); });
        fwType->setCurrentIndex(2);
        emit fwType->activated(2);
        QCOMPARE(changes.size(), std::size_t(1));
        QVERIFY(changes[0].switched);
        QCOMPARE(Find<QComboBox>(*view, kSocModel)->currentText(), QStringLiteral("TQ704x"));
        QVERIFY(!Find<QComboBox>(*view, kSocModel)->isEnabled());
        QVERIFY(!Find<QCheckBox>(*view, kBit2)->isEnabled());
        QVERIFY(!Find<QLineEdit>(*view, kEncryptedFw)->isEnabled());
        QCOMPARE(Find<QComboBox>(*view, kXtalIo)->count(), 42);
        QCOMPARE(Find<QLineEdit>(*view, kUnencryptedFw)->text(), QStringLiteral("fw704_ext.bin"));

        // Local programming fills the grid; a click moves the boot mark.
        QTest::mouseClick(Find<QCheckBox>(*view, kLocalProgramming), Qt::LeftButton);
        auto* grid = Find<QTableWidget>(*view, kCustomGrid);
        QVERIFY(grid->isEnabled());
        QCOMPARE(grid->item(1, 0)->text(), QStringLiteral("app.bin"));
        QCOMPARE(grid->item(2, 1)->text(), QStringLiteral("0x00210000"));
        QCOMPARE(grid->item(2, 2)->text(), QStringLiteral("0x00001030"));
        QCOMPARE(grid->item(1, 0)->checkState(), Qt::Checked);
        emit grid->cellClicked(2, 0);
        QCOMPARE(grid->item(2, 0)->checkState(), Qt::Checked);
        QCOMPARE(grid->item(1, 0)->checkState(), Qt::Unchecked);
        QCOMPARE(model_->Number("LocalCustomBoot"), 1);
        QVERIFY(UiTest::SaveScreenshot(*view, QStringLiteral("basic_page_TQ704x_grid")));

        QTest::mouseClick(Find<QCheckBox>(*view, kPreProgramming), Qt::LeftButton);
        QVERIFY(!Find<QCheckBox>(*view, kLocalProgramming)->isChecked());
        QVERIFY(Find<QLineEdit>(*view, kBootSaveAddr)->isEnabled());
        QVERIFY(!grid->isEnabled());
    }

    // The chip family chosen on the real Basic page reaches the Optional
    // page (NVDS start of the family, no memory check for TQ704x) and
    // back again.
    void aFamilySwitchOnTheBasicPageIsSeenOnTheOptionalPage() {
        const fs::path programDir = dir_ / "family";
        fs::create_directories(programDir / "OtherOptions/FW_DUT/TQ704x");
        ConfigUi::DialogHost host;
        host.programDir = programDir;
        ConfigUi::COffLineCfg dialog(host);
        dialog.show();
        QCoreApplication::processEvents();
        config::IControls& optional = dialog.OptionalPage().Controls();
        QCOMPARE(optional.GetText(config::extra_ids::kNvdsStart), std::string("0107E000"));
        QVERIFY(optional.IsEnabled(config::extra_ids::kMemoryCheck));

        auto* fwType = Find<QComboBox>(dialog.BasicPage(), kTestFwType);
        const int second = fwType->findText(QStringLiteral("TQ704x"));
        QVERIFY(second >= 0);
        fwType->setCurrentIndex(second);
        emit fwType->activated(second);
        QCOMPARE(optional.GetText(config::extra_ids::kNvdsStart), std::string("0027E000"));
        QVERIFY(!optional.IsEnabled(config::extra_ids::kMemoryCheck));

        const int first = fwType->findText(QStringLiteral("TQ7031"));
        fwType->setCurrentIndex(first);
        emit fwType->activated(first);
        QCOMPARE(optional.GetText(config::extra_ids::kNvdsStart), std::string("0107E000"));
        QVERIFY(optional.IsEnabled(config::extra_ids::kMemoryCheck));
        dialog.done(0);
    }

    // The dialog opens its Basic tab from the startup file, with a second
    // family configuration as stored, and saves it back at close.
    void dialogShowsTheLoadedPageAndSavesIt() {
        const fs::path programDir = dir_ / "dialog";
        fs::create_directories(programDir / "OtherOptions/FW_DUT/TQ704x");
        WriteBytes(programDir / "CustomApp/app.bin", ImageWithTrailer(0x00240000, 8240));
        const std::string stored = "<CfgIndex><AutoSaveUI>1</AutoSaveUI></CfgIndex><CfgBase><TestFWICType>TQ704x"
                                   "</TestFWICType><XtalGPIO>GPIO_33</XtalGPIO><LocalCustomEnable>1"
                                   "</LocalCustomEnable></CfgBase>";
        std::ofstream(programDir / "OfflineUICfg.xml") << stored;
        {
            ConfigUi::DialogHost host;
            host.programDir = programDir;
            ConfigUi::COffLineCfg dialog(host);
            dialog.show();
            QCoreApplication::processEvents();
            QCOMPARE(dialog.Tabs().count(), ConfigUi::COffLineCfg::kTabCount);
            QVERIFY(dialog.Tabs().widget(1)->isAncestorOf(&dialog.BasicPage()));
            QCOMPARE(Find<QComboBox>(dialog.BasicPage(), kXtalIo)->currentText(), QStringLiteral("GPIO_33"));
            QCOMPARE(Find<QComboBox>(dialog.BasicPage(), kSocModel)->currentText(), QStringLiteral("TQ704x"));
            auto* grid = Find<QTableWidget>(dialog.BasicPage(), kCustomGrid);
            QCOMPARE(grid->item(1, 1)->text(), QStringLiteral("0x00240000"));
            dialog.Tabs().SetActiveTab(1);
            QCoreApplication::processEvents();
            QCOMPARE(grid->columnWidth(0), grid->viewport()->width() * 3 / 5);
            QVERIFY(UiTest::SaveScreenshot(dialog, QStringLiteral("dialog_basic_tab")));
            QTest::mouseClick(Find<QCheckBox>(dialog.BasicPage(), kRolling), Qt::LeftButton);
            dialog.done(0);
        }
        std::ifstream in(programDir / "OfflineUICfg.xml");
        const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        QVERIFY(saved.find("<XtalGPIO>GPIO_33</XtalGPIO>") != std::string::npos);
        QVERIFY(saved.find("<RoilEnable>1</RoilEnable>") != std::string::npos);
        QVERIFY(saved.find("<LocalCustomIndex0>app.bin:") != std::string::npos);
    }

    void screenshotsInBothLanguages() {
        for (auto language : {config::UiLanguage::English, config::UiLanguage::Chinese}) {
            auto view = Make(language);
            const bool zh = language == config::UiLanguage::Chinese;
            QCOMPARE(Find<QCheckBox>(*view, kXtalCal)->text(), zh ? QStringLiteral("晶振校准") : QStringLiteral("XTAL Calibration"));
            QCOMPARE(Find<QTableWidget>(*view, kCustomGrid)->item(0, 0)->text(),
                     zh ? QStringLiteral("启动选项") : QStringLiteral("Boot Option"));
            // The page is painted: its background is no single colour.
            const QImage image = UiTest::Grab(*view);
            QVERIFY(image.pixelColor(5, 5) != image.pixelColor(image.width() / 2, 40) ||
                    image.pixelColor(5, 5) != image.pixelColor(200, 60));
            QVERIFY(UiTest::SaveScreenshot(*view, zh ? QStringLiteral("basic_page_zh") : QStringLiteral("basic_page_en")));
        }
    }
};

QTEST_MAIN(CfgBaseViewTest)
#include "test_cfg_base_view.moc"
