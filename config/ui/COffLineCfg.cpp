#include "config/ui/COffLineCfg.h"

#include <QApplication>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include "Common/Log.h"
#include "Common/MessageTable.h"
#include "config/CfgIndex.h"
#include "config/Controls.h"
#include "config/ui/CAboutPage.h"
#include "config/ui/CCfgEfusePage.h"
#include "config/ui/CCfgIndexPage.h"
#include "config/ui/CfgBaseView.h"
#include "config/ui/CfgPageViews.h"
#include "config/ui/IndexTexts.h"
#include "config/ui/QtControls.h"
#include "engine/LibHelper.h"
#include "engine/HostDeviceData.h"
#include "engine/LogicLayer.h"
#include "config/BoardOperations.h"
#include <QPointer>

namespace ConfigUi {
namespace {

constexpr int kFirstTabRow = 42;
constexpr int kOptionalTab = 2;
constexpr int kFlashTab = 3;
constexpr int kOthersTab = 5;
constexpr int kProgressRow = 50;
constexpr int kTitleRow = 52;
constexpr int kParallelId = 1554;
constexpr int kInterruptId = 1555;
constexpr int kProgressBarId = 1285;
constexpr int kCascadingTab = 6;
constexpr int kMsgPortTesting = 199;

// "Connect", "Disconnect", or "HX error" for a board that answers with a
// programmer unit it cannot read or that is not calibrated.
int SlotStatusRow(ComStatus status) {
    switch (status) {
    case ComStatus::Connected: return 94;
    case ComStatus::Disconnected: return 96;
    default: return 95;
    }
}
// Behind the tab control, as the dialog's frame of its pages.
const QColor kTabFrameColor(174, 199, 221);

class QtFileChooser final : public config::IFileChooser {
public:
    explicit QtFileChooser(QWidget* parent) : parent_(parent) {}
    std::optional<std::filesystem::path> ChooseOpen(const std::filesystem::path& startFolder,
                                                    std::string_view extension) override {
        const QString file = QFileDialog::getOpenFileName(parent_, QString(), ToQt(startFolder.string()),
                                                          Filter(extension));
        if (file.isEmpty()) return std::nullopt;
        return std::filesystem::path(file.toStdString());
    }
    std::optional<std::filesystem::path> ChooseSave(const std::filesystem::path& startFolder,
                                                    std::string_view extension,
                                                    std::string_view initialName) override {
        QFileDialog dialog(parent_, QString(), ToQt(startFolder.string()), Filter(extension));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setDefaultSuffix(ToQt(extension).remove(QLatin1Char('*')).remove(QLatin1Char('.')));
        dialog.selectFile(ToQt(initialName));
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
        return std::filesystem::path(dialog.selectedFiles().front().toStdString());
    }

private:
    static QString Filter(std::string_view extension) {
        QString ext = ToQt(extension).remove(QLatin1Char('*')).remove(QLatin1Char('.'));
        if (ext.isEmpty()) return {};
        return QStringLiteral("%1 File (*.%1);;All Files (*)").arg(ext);
    }
    QWidget* parent_;
};

} // namespace

config::UiLanguage ProcessUiLanguage() {
    return QLocale().language() == QLocale::Chinese ? config::UiLanguage::Chinese : config::UiLanguage::English;
}

COffLineCfg::COffLineCfg(DialogHost host, QWidget* parent)
    : EDialog(parent), host_(std::move(host)), language_(ProcessUiLanguage()), model_(language_) {
    // Every text of the dialog and its pages follows this flag.
    g_nLanguage = language_ == config::UiLanguage::Chinese ? 1 : 0;
    setWindowTitle(ToQt(MessageText(kTitleRow)));
    if (host_.fileChooser) chooser_ = host_.fileChooser();
    if (!chooser_) chooser_ = std::make_unique<QtFileChooser>(this);
    question_ = std::make_unique<QtReplaceQuestion>(this);
    basicValues_ = std::make_unique<config::ModelControls>(model_, config::Page::Basic);
    Build();
    mirror_ = std::make_unique<config::MirrorFile>(model_, index_->Logic(), *chooser_, host_.programDir);
}

COffLineCfg::~COffLineCfg() {
    // The jobs end before the pages they report to go.
    if (deviceUpdate_.joinable()) deviceUpdate_.join();
    download_.reset();
    if (index_) index_->StopPolling();
    if (efuse_) efuse_->Close();
}

void COffLineCfg::Build() {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 2);
    layout->setSpacing(10);

    tabs_ = new CTabCtrlCus(this);
    tabs_->setObjectName(QStringLiteral("ctl_2014"));
    QFont tabFont(QStringLiteral("SimHei"));
    tabFont.setPixelSize(16);
    tabFont.setBold(true);
    tabs_->tabBar()->setFont(tabFont);

    index_ = new CCfgIndexPage(language_);
    about_ = new CAboutPage(language_);
    basic_ = new CfgBaseView(model_, host_.programDir, index_->Logic(), *chooser_, language_);
    cascading_ = new CMultipleCfg;
    efuse_ = new CCfgEfusePage(language_);
    efuse_->comName = [this] { return index_->Controls().GetText(config::index_ids::kComCombo); };
    efuse_->chipFamily = [this] { return model_.Shared().m_nChipFamily; };
    const PageServices services{&model_, host_.programDir, &index_->Logic(), chooser_.get(), question_.get()};
    extra_ = new CfgExtraView(services, *basicValues_, language_);
    flash_ = new CfgFlashOPView(services, language_);
    help_ = new CfgHelpView(services, language_);
    help_->SetEncryptTarget(&index_->Controls());
    // The Basic page decides the chip family; the Optional and Flash pages
    // follow it (an operator's switch resets their family defaults, a load
    // keeps the loaded values).
    basic_->Page().AddFamilyListener([this](const config::FamilyChange& change) {
        if (change.switched) {
            extra_->Logic().OnChipFamilyChanged(change.chipFamily);
            flash_->Logic().OnChipFamilyChanged(change.chipFamily);
        } else {
            extra_->Logic().OnChipFamilyLoaded(change.chipFamily);
            flash_->Logic().UpdateFlashControls();
        }
    });
    basic_->Page().AddNvdsEditsListener([this](bool) { extra_->Logic().UpdateNvdsAddressControls(); });
    for (int tab = 0; tab < kTabCount; ++tab) {
        QWidget* page = tab == 0                 ? static_cast<QWidget*>(index_)
                        : tab == 1               ? WrapInScrollArea(basic_)
                        : tab == kOptionalTab    ? WrapInScrollArea(extra_)
                        : tab == kFlashTab       ? WrapInScrollArea(flash_)
                        : tab == kEfuseTab       ? WrapInScrollArea(efuse_)
                        : tab == kOthersTab      ? WrapInScrollArea(help_)
                        : tab == kCascadingTab   ? static_cast<QWidget*>(cascading_)
                                                 : static_cast<QWidget*>(about_);
        tabs_->AddTab(page, ToQt(MessageText(kFirstTabRow + tab)), tab, false);
    }
    tabs_->SetActiveTab(0);
    layout->addWidget(tabs_, 1);
    layout->addWidget(BuildStatusBar());

    index_->onConfigure = [this](int tab) {
        if (tab >= 0) tabs_->SetActiveTab(tab);
    };
    index_->onLock = [this](bool unlocked) { tabs_->SetUnlock(unlocked); };
    index_->onLanguage = [this](config::UiLanguage choice) { OnLanguage(choice); };
    index_->onImport = [this] { OnImport(); };
    index_->onExport = [this] { OnExport(); };
    index_->onMessageBox = [this](const std::string& text) { ShowMessage(text, 0); };

    config::DownloadPortList ports{&noPortsLock_, &noPorts_};
    if (host_.downloadPorts) ports = host_.downloadPorts();
    else if (CLogicLayer* engine = CLogicLayer::Instance()) ports = config::DownloadPortList::Of(*engine);
    downloadSink_ = std::make_unique<QtDownloadSink>(this, [this](const config::DownloadReport& r) { ApplyDownloadReport(r); });
    ports_ = ports;
    download_ = std::make_unique<config::ConfigDownload>(ports, *downloadSink_);
    cascading_->onUpdateDevice = [this] { UpdateDeviceList(); };
    download_->SetChecks(config::BlockCollectionChecks(*downloadSink_));
    connect(parallel_, &QPushButton::clicked, this, [this] {
        IndexToModel();
        config::DownloadSnapshot snapshot = config::SnapshotOf(model_);
        snapshot.programDir = host_.programDir;
        snapshot.slotChecked = cascading_->SlotChecked();
        snapshot.slotCount = CMultipleCfg::kSlots;
        download_->StartParallelDownload(std::move(snapshot));
    });
    connect(interrupt_, &QPushButton::clicked, this, [this] { download_->InterruptDownload(); });
    help_->Logic().onProgram = [this] {
        IndexToModel();
        PagesToModel();
        config::DownloadSnapshot snapshot = config::SnapshotOf(model_);
        snapshot.programDir = host_.programDir;
        snapshot.portName = index_->ComText();
        download_->ProgramHxFirmware(std::move(snapshot));
    };
    index_->onDownload = [this] {
        IndexToModel();
        config::DownloadSnapshot snapshot = config::SnapshotOf(model_);
        snapshot.programDir = host_.programDir;
        snapshot.portName = index_->ComText();
        download_->OnBnClickedDownload(std::move(snapshot));
    };
}

// Probes every port entry on a worker under the device-list lock, then
// fills the slots in the engine's order; not while a download runs.
void COffLineCfg::UpdateDeviceList() {
    if (download_->Busy() || updating_.exchange(true)) return;
    if (deviceUpdate_.joinable()) deviceUpdate_.join();
    cascading_->SetControlsEnabled(false);
    deviceUpdate_ = std::jthread([this, ports = ports_, page = QPointer<CMultipleCfg>(cascading_)] {
        std::vector<std::string> names, statuses;
        {
            std::lock_guard lock(*ports.lock);
            for (auto& entry : *ports.entries) {
                if (!entry || names.size() >= config::kMaxDownloadPorts) continue;
                names.push_back(entry->info.strComName);
                statuses.push_back(::PortInRun(*entry) ? MessageText(kMsgPortTesting)
                                                       : MessageText(SlotStatusRow(EntryComProbe(*entry))));
            }
        }
        QMetaObject::invokeMethod(
            page,
            [this, page, names, statuses] {
                if (!page) return;
                page->ShowPorts(names, statuses);
                page->SetControlsEnabled(true);
                updating_ = false;
            },
            Qt::QueuedConnection);
    });
}

void COffLineCfg::ApplyDownloadReport(const config::DownloadReport& r) {
    using config::DownloadReport;
    if (r.slot >= 0) {
        cascading_->Apply(r);
        return;
    }
    switch (r.kind) {
    case DownloadReport::kProgress:
        if (r.maximum > 0) progressBar_->SetRange32(0, r.maximum);
        progressBar_->SetPos(r.value);
        break;
    case DownloadReport::kBarColour:
        progressBar_->SetBarColor(r.colour == config::SlotColour::Red ? QColor(255, 0, 0) : QColor(32, 234, 22));
        break;
    case DownloadReport::kSetText: index_->ProgressBox().setPlainText(ToQt(r.text)); break;
    case DownloadReport::kAppend: {
        std::string text = r.text;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        index_->AppendLine(text);
        break;
    }
    case DownloadReport::kMessageBox: ShowMessage(r.text, 0); break;
    case DownloadReport::kControls:
        parallel_->setEnabled(r.value != 0);
        cascading_->SetControlsEnabled(r.value != 0);
        break;
    default: break;
    }
}

QWidget* COffLineCfg::BuildStatusBar() {
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("ctl_59393"));   // 0xE801
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    parallel_ = new QPushButton(ToQt(Pick(language_, "Download Cfg - Parallel", "并行下载配置")), bar);
    parallel_->setObjectName(QtControls::ObjectName(kParallelId));
    interrupt_ = new QPushButton(ToQt(Pick(language_, "Interrupt", "中断")), bar);
    interrupt_->setObjectName(QtControls::ObjectName(kInterruptId));
    for (QPushButton* button : {parallel_, interrupt_}) {
        QPalette palette = button->palette();
        palette.setColor(QPalette::ButtonText, QColor(255, 0, 0));
        palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(160, 60, 60));
        button->setPalette(palette);
    }
    progressLabel_ = new QLabel(ToQt(MessageText(kProgressRow)), bar);
    progressLabel_->setAlignment(Qt::AlignCenter);
    QPalette labelPalette = progressLabel_->palette();
    labelPalette.setColor(QPalette::WindowText, Qt::white);
    progressLabel_->setPalette(labelPalette);
    progressBar_ = new CMyProCtrl(bar);
    progressBar_->setObjectName(QtControls::ObjectName(kProgressBarId));
    progressBar_->SetRange32(0, 100);
    progressBar_->SetTextColor(Qt::black);
    progressBar_->SetBarColor(QColor(32, 234, 22));
    progressBar_->SetBkColor(QColor(192, 192, 192));
    progressBar_->setMinimumHeight(22);
    // Panes of 30, 20, 10 and 40 per cent of the width.
    row->addWidget(parallel_, 3);
    row->addWidget(interrupt_, 2);
    row->addWidget(progressLabel_, 1);
    row->addWidget(progressBar_, 4);
    return bar;
}

bool COffLineCfg::OnInitDialog() {
    EDialog::OnInitDialog();
    TitleBar().SetBorderWidths(0, 0);
    TitleBar().SetTitleTexts(ToQt(MessageText(kTitleRow)), QString());
    TitleBar().RecalcFrame();
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, kWidth, kHeight);
    setGeometry(area.x() + (area.width() - kWidth) / 2, area.y() + (area.height() - kHeight) / 2, kWidth, kHeight);

    mirror_->OpenAtStart(language_);
    basic_->AfterLoad(true);
    ModelToIndex();
    ModelToPages(true);
    ApplyLock();
    if (host_.deviceSource) index_->StartPolling(host_.deviceSource(), host_.settleMs);
    // The size at 1080 x 680, once placed, is the base of the proportional
    // fonts of the dialog and its pages.
    QTimer::singleShot(0, this, [this] {
        relayoutArmed_ = true;
        relayout_.Resize(width(), height());
    });
    return true;
}

void COffLineCfg::ModelToIndex() {
    config::ModelControls model(model_, config::Page::Index);
    config::CopyBoundControls(config::Page::Index, model, index_->Controls());
}

void COffLineCfg::IndexToModel() {
    config::ModelControls model(model_, config::Page::Index);
    config::CopyBoundControls(config::Page::Index, index_->Controls(), model);
}

void COffLineCfg::ModelToPages(bool atOpen) {
    for (CfgPageView* page : {static_cast<CfgPageView*>(extra_), static_cast<CfgPageView*>(flash_),
                              static_cast<CfgPageView*>(help_)})
        page->FromModel(model_);
    if (atOpen) {
        extra_->Logic().OnInitDialog();
        flash_->Logic().OnInitDialog();
        help_->Logic().OnInitDialog();
    } else {
        extra_->Logic().RefreshUi();
        flash_->Logic().OnMirrorLoaded();
    }
    // The load decided the chip family: no family change.
    extra_->Logic().OnChipFamilyLoaded(model_.Shared().m_nChipFamily);
}

void COffLineCfg::PagesToModel() {
    for (CfgPageView* page : {static_cast<CfgPageView*>(extra_), static_cast<CfgPageView*>(flash_),
                              static_cast<CfgPageView*>(help_)})
        page->ToModel(model_);
}

void COffLineCfg::ApplyLock() { tabs_->SetUnlock(index_->Logic().OnBnClickedLockConfigurations()); }

void COffLineCfg::done(int result) {
    if (!closing_) {
        closing_ = true;
        // The base's show ticks would bring a dialog closed early back.
        KillTimer(0);
        index_->StopPolling();
        // A running eFuse read stops waiting on its board.
        efuse_->Close();
        if (index_->Maintenance()) index_->Maintenance()->Interrupt();
        IndexToModel();
        PagesToModel();
        // Its result is not shown: a refusing check has said why.
        mirror_->AutoSave();
    }
    EDialog::done(result);
}

void COffLineCfg::OnLanguage(config::UiLanguage choice) {
    QLocale::setDefault(choice == config::UiLanguage::Chinese ? QLocale(QLocale::Chinese, QLocale::China)
                                                              : QLocale(QLocale::English, QLocale::UnitedStates));
    // The choice outlives a refused save and an Auto Save that is off.
    if (!config::WriteMirrorLanguage(mirror_->StartupFilePath(), config::LanguageKeyValue(choice)))
        Log::Err("[COffLineCfg] the language could not be written to {}\n", mirror_->StartupFilePath().string());
    if (host_.sendToHost) host_.sendToHost(kHostCodeLanguageChanged);
    done(-1);
    ShowMessage(std::string(config::kRestartNotice), config::kRestartNoticeMs);
}

void COffLineCfg::OnImport() {
    IndexToModel();
    PagesToModel();
    if (mirror_->Import()) {
        basic_->AfterLoad(false);
        ModelToPages(false);
    }
    ModelToIndex();
    ApplyLock();
}

void COffLineCfg::OnExport() {
    IndexToModel();
    PagesToModel();
    mirror_->Export();
}

void COffLineCfg::ShowMessage(const std::string& text, int timeoutMs) { boxes_.Show(ToQt(text), timeoutMs); }

void COffLineCfg::PaintClient(QPainter& painter, const QRect& client) {
    EDialog::PaintClient(painter, client);
    if (!tabs_) return;
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kTabFrameColor);
    painter.drawRoundedRect(QRectF(tabs_->geometry().adjusted(-10, -10, 10, 10)), 10, 10);
}

void COffLineCfg::resizeEvent(QResizeEvent* event) {
    EDialog::resizeEvent(event);
    if (!relayoutArmed_) return;
    const config::LayoutTier tier = relayout_.Resize(event->size().width(), event->size().height());
    if (tier == config::LayoutTier::Unchanged) return;
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(config::StatusButtonFont(tier));
    font.setWeight(QFont::DemiBold);
    for (QWidget* w : {static_cast<QWidget*>(parallel_), static_cast<QWidget*>(interrupt_),
                       static_cast<QWidget*>(progressLabel_)})
        if (w) w->setFont(font);
    // The pages scale with the dialog.
    index_->ApplyTier(tier);
    about_->ApplyTier(tier);
}

} // namespace ConfigUi
