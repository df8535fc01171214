#include "config/ui/CCfgIndexPage.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QThread>
#include <QVBoxLayout>

#include "Common/MessageTable.h"
#include "config/ui/IndexTexts.h"

namespace ConfigUi {
namespace ids = config::index_ids;
namespace {

// Group boxes of the page (their font is the group font).
constexpr int kGroupIds[] = {1253, 1291, 1294, 1298, 1305, 1309, 1318, 1619, 1321};

QString CaptionText(int id, config::UiLanguage language) { return ToQt(IndexCaption(id, language)); }

} // namespace

CCfgIndexPage::CCfgIndexPage(config::UiLanguage language, QWidget* parent)
    : QWidget(parent), language_(language), logic_(controls_, *this, [this](const std::string& text) {
          if (onMessageBox) onMessageBox(text);
      }) {
    Build();
    pollTimer_.setInterval(config::kDevicePollMs);
    connect(&pollTimer_, &QTimer::timeout, this, [this] { OnTimer(config::kDevicePollTimer); });
}

CCfgIndexPage::~CCfgIndexPage() {
    StopPolling();
    // A running command ends at its next step; its posts check the page.
    if (maintenance_) maintenance_->Interrupt();
    maintenance_.reset();
}

config::BoardMaintenance& CCfgIndexPage::EnsureMaintenance() {
    if (!maintenance_)
        maintenance_ = std::make_unique<config::BoardMaintenance>(boardList_ ? *boardList_ : config::EngineDeviceList(),
                                                                  *this);
    return *maintenance_;
}

void CCfgIndexPage::OnClearDisplayInfo() {
    EnsureMaintenance().OnClearDisplayInfo(FromQt(command_->text()), controls_.GetText(ids::kComCombo));
}

void CCfgIndexPage::OnReadLogs() { EnsureMaintenance().OnReadLogs(controls_.GetText(ids::kComCombo)); }

void CCfgIndexPage::OnEraseLogs() { EnsureMaintenance().OnEraseLogs(controls_.GetText(ids::kComCombo)); }

void CCfgIndexPage::SetBoxText(std::string text) {
    QString shown = ToQt(text);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    RunOnObjectThread(this, [this, shown] { progress_->setPlainText(shown); });
}

void CCfgIndexPage::AppendBoxLines(std::string lines) {
    QString shown = ToQt(lines);
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    RunOnObjectThread(this, [this, shown] {
        progress_->appendPlainText(shown);
        progress_->verticalScrollBar()->setValue(progress_->verticalScrollBar()->maximum());
    });
}

void CCfgIndexPage::ShowMessage(std::string text) {
    RunOnObjectThread(this, [this, text] {
        if (onMessageBox) onMessageBox(text);
    });
}

void CCfgIndexPage::SetBusy(bool busy) {
    RunOnObjectThread(this, [this, busy] {
        controls_.Enable(ids::kDownload, !busy);
        // A lock set meanwhile keeps the log buttons off.
        const bool locked = controls_.GetCheck(ids::kLock) != 0;
        for (int id : {ids::kReadLogs, ids::kEraseLogs}) controls_.Enable(id, !busy && !locked);
    });
}

QPushButton* CCfgIndexPage::Button(int id) {
    auto* button = new QPushButton(CaptionText(id, language_), this);
    controls_.Register(id, button);
    return button;
}

QWidget* CCfgIndexPage::Label(int id) {
    auto* label = new QLabel(CaptionText(id, language_), this);
    if (id > 0) controls_.Register(id, label);
    return label;
}

QGroupBox* CCfgIndexPage::Group(int id) {
    auto* group = new QGroupBox(CaptionText(id, language_), this);
    controls_.Register(id, group);
    return group;
}

void CCfgIndexPage::Build() {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(10, 6, 10, 6);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(6);

    // Labels with a "Configure" button at their right.
    const auto labelsWithButton = [this](QGroupBox* group, std::initializer_list<int> labels, int button) {
        auto* layout = new QGridLayout(group);
        int row = 0;
        for (int id : labels) layout->addWidget(Label(id), row++, 0);
        QPushButton* configure = Button(button);
        layout->addWidget(configure, 0, 1, std::max(row, 1), 1, Qt::AlignVCenter | Qt::AlignRight);
        layout->setColumnStretch(0, 1);
        return layout;
    };
    const auto connectConfigure = [this](int id) {
        connect(static_cast<QPushButton*>(controls_.Widget(id)), &QPushButton::clicked, this, [this, id] {
            if (onConfigure) onConfigure(config::ConfigureButtonTab(id));
        });
    };

    // Column 0: the board, the mirror file, the download, the language.
    QGroupBox* board = Group(1253);
    {
        auto* layout = new QGridLayout(board);
        auto* com = new QComboBox(board);
        controls_.Register(ids::kComCombo, com);
        layout->addWidget(com, 0, 0);
        layout->addWidget(Button(ids::kRefresh), 0, 1);
        layout->addWidget(Label(-1), 1, 0, 1, 2);
        layout->addWidget(Label(ids::kStatusLabel), 2, 0);
        auto* status = new QLabel(board);
        status->setAlignment(Qt::AlignCenter);
        status->setAutoFillBackground(true);
        QPalette palette = status->palette();
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, QColor(0, 0, 255));
        status->setPalette(palette);
        status->setMinimumWidth(110);
        controls_.Register(ids::kStatusText, status);
        layout->addWidget(status, 2, 1);
        layout->addWidget(Label(1290), 3, 0);
        layout->addWidget(Button(ids::kHxConfigure), 3, 1);
        layout->setColumnStretch(0, 1);
        connect(com, &QComboBox::activated, this, [this] { OnComChanged(); });
        connect(static_cast<QPushButton*>(controls_.Widget(ids::kRefresh)), &QPushButton::clicked, this,
                [this] { OnRefresh(); });
        connectConfigure(ids::kHxConfigure);
    }
    QGroupBox* mirror = Group(1291);
    {
        auto* layout = new QHBoxLayout(mirror);
        layout->addWidget(Button(ids::kImport));
        layout->addWidget(Button(ids::kExport));
        auto* autoSave = new QCheckBox(CaptionText(ids::kAutoSave, language_), mirror);
        controls_.Register(ids::kAutoSave, autoSave);
        layout->addWidget(autoSave);
        connect(static_cast<QPushButton*>(controls_.Widget(ids::kImport)), &QPushButton::clicked, this, [this] {
            if (onImport) onImport();
        });
        connect(static_cast<QPushButton*>(controls_.Widget(ids::kExport)), &QPushButton::clicked, this, [this] {
            if (onExport) onExport();
        });
    }
    QGroupBox* download = Group(1294);
    {
        auto* layout = new QGridLayout(download);
        QPushButton* downloadButton = Button(ids::kDownload);
        downloadButton->setMinimumHeight(40);
        connect(downloadButton, &QPushButton::clicked, this, [this] {
            if (onDownload) onDownload();
        });
        layout->addWidget(downloadButton, 0, 0, 2, 1);
        auto* only = new QCheckBox(CaptionText(ids::kDownloadCfgOnly, language_), download);
        controls_.Register(ids::kDownloadCfgOnly, only);
        layout->addWidget(only, 0, 1);
        auto* lock = new QCheckBox(CaptionText(ids::kLock, language_), download);
        controls_.Register(ids::kLock, lock);
        layout->addWidget(lock, 1, 1);
        connect(lock, &QCheckBox::clicked, this, [this] {
            const bool unlocked = logic_.OnBnClickedLockConfigurations();
            if (onLock) onLock(unlocked);
        });
    }
    QGroupBox* languageGroup = Group(1619);
    {
        auto* layout = new QHBoxLayout(languageGroup);
        auto* exclusive = new QButtonGroup(languageGroup);
        for (int id : {ids::kChinese, ids::kEnglish}) {
            auto* radio = new QRadioButton(CaptionText(id, language_), languageGroup);
            controls_.Register(id, radio);
            exclusive->addButton(radio);
            layout->addWidget(radio);
            connect(radio, &QRadioButton::clicked, this, [this, id] { OnLanguageClicked(id); });
        }
    }
    auto* column0 = new QVBoxLayout;
    column0->setSpacing(4);
    for (QGroupBox* group : {board, mirror, download, languageGroup}) column0->addWidget(group);

    // Column 1: the pages' summaries.
    QGroupBox* basic = Group(1298);
    labelsWithButton(basic, {1299, 1300, 1301, 1302, 1303, 1304}, ids::kBasicConfigure);
    connectConfigure(ids::kBasicConfigure);
    QGroupBox* security = Group(1305);
    {
        auto* layout = new QGridLayout(security);
        layout->addWidget(Label(1306), 0, 0);
        auto* count = new QLineEdit(security);
        controls_.Register(ids::kTotalTestCount, count);
        layout->addWidget(count, 0, 1);
        auto* uart = new QCheckBox(CaptionText(ids::kUartEncryption, language_), security);
        controls_.Register(ids::kUartEncryption, uart);
        layout->addWidget(uart, 1, 0, 1, 2);
    }
    QGroupBox* optional = Group(1309);
    {
        auto* layout = new QGridLayout(optional);
        int row = 0;
        for (int id : {1310, 1311, 1312, 1313}) layout->addWidget(Label(id), row++, 0);
        layout->addWidget(Button(ids::kOptionalConfigure), 0, 1, row, 1, Qt::AlignVCenter | Qt::AlignRight);
        layout->addWidget(Label(1314), row, 0);
        layout->addWidget(Button(ids::kFlashConfigure), row++, 1, Qt::AlignRight);
        for (int id : {1316, 1317}) layout->addWidget(Label(id), row++, 0);
        layout->addWidget(Label(1315), row, 0);
        layout->addWidget(Button(ids::kCascadingConfigure), row++, 1, Qt::AlignRight);
        layout->setColumnStretch(0, 1);
        for (int id : {ids::kOptionalConfigure, ids::kFlashConfigure, ids::kCascadingConfigure}) connectConfigure(id);
    }
    QGroupBox* debug = Group(1318);
    {
        auto* layout = new QGridLayout(debug);
        layout->addWidget(Label(1319), 0, 0);
        layout->addWidget(Button(ids::kEfuseConfigure), 0, 1, Qt::AlignRight);
        layout->addWidget(Label(1320), 1, 0);
        layout->addWidget(Button(ids::kOthersConfigure), 1, 1, Qt::AlignRight);
        layout->setColumnStretch(0, 1);
        connectConfigure(ids::kEfuseConfigure);
        connectConfigure(ids::kOthersConfigure);
    }
    auto* column1 = new QVBoxLayout;
    column1->setSpacing(4);
    for (QGroupBox* group : {basic, security, optional}) column1->addWidget(group);
    // The debug pages' group under the language: both columns then fit the
    // dialog's height in either language.
    column0->addWidget(debug);
    column0->addStretch(1);
    column1->addStretch(1);

    // Column 2: the progress box.
    QGroupBox* progressGroup = Group(1321);
    {
        auto* layout = new QGridLayout(progressGroup);
        progress_ = new QPlainTextEdit(progressGroup);
        progress_->setReadOnly(true);
        progress_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        controls_.Register(ids::kProgressBox, progress_);
        layout->addWidget(progress_, 0, 0, 1, 3);
        command_ = new QLineEdit(progressGroup);
        command_->setPlaceholderText(QStringLiteral("read-internal-flash:N  |  read-extern-flash:addr:0x<hex>:<length>"));
        controls_.Register(kCommandEntryId, command_);
        layout->addWidget(command_, 1, 0, 1, 3);
        QPushButton* clear = Button(ids::kClearDisplay);
        layout->addWidget(clear, 2, 0);
        QPushButton* readLogs = Button(ids::kReadLogs);
        QPushButton* eraseLogs = Button(ids::kEraseLogs);
        layout->addWidget(readLogs, 2, 1);
        layout->addWidget(eraseLogs, 2, 2);
        connect(clear, &QPushButton::clicked, this, [this] { OnClearDisplayInfo(); });
        connect(command_, &QLineEdit::returnPressed, this, [this] { OnClearDisplayInfo(); });
        connect(readLogs, &QPushButton::clicked, this, [this] { OnReadLogs(); });
        connect(eraseLogs, &QPushButton::clicked, this, [this] { OnEraseLogs(); });
    }
    grid->addLayout(column0, 0, 0);
    grid->addLayout(column1, 0, 1);
    grid->addWidget(progressGroup, 0, 2);
    // Compact groups: the page fits the dialog's 680 pixels of height.
    for (QGroupBox* group : findChildren<QGroupBox*>()) {
        QLayout* inner = group->layout();
        inner->setContentsMargins(8, 4, 8, 6);
        inner->setSpacing(3);
        if (auto* gridInner = qobject_cast<QGridLayout*>(inner)) gridInner->setVerticalSpacing(2);
    }
    grid->setColumnStretch(0, 3);
    grid->setColumnStretch(1, 3);
    grid->setColumnStretch(2, 4);

    controls_.SetText(ids::kTotalTestCount, "500");
    ApplyTier(config::LayoutTier::Normal);
}

void CCfgIndexPage::ApplyTier(config::LayoutTier tier) {
    if (tier == config::LayoutTier::Unchanged) return;
    tier_ = tier;
    const config::IndexFonts sizes = config::IndexFontsFor(tier, language_);
    const QString face = language_ == config::UiLanguage::Chinese ? QStringLiteral("Calibri") : QStringLiteral("Arial");
    const auto font = [&face](int pixels, int weight) {
        QFont f(face);
        f.setPixelSize(pixels);
        f.setWeight(QFont::Weight(weight));
        return f;
    };
    const QFont other = font(sizes.other, 500);
    for (QWidget* child : findChildren<QWidget*>()) child->setFont(other);
    const QFont group = font(sizes.group, 500);
    for (int id : kGroupIds)
        if (QWidget* w = controls_.Widget(id)) {
            w->setFont(group);
            // The contents keep the ordinary font.
            for (QWidget* inner : w->findChildren<QWidget*>()) inner->setFont(other);
        }
    if (QWidget* download = controls_.Widget(ids::kDownload)) download->setFont(font(sizes.download, 600));
}


void CCfgIndexPage::AppendLine(std::string_view line) {
    const QString text = ToQt(line);
    const auto append = [box = QPointer<QPlainTextEdit>(progress_), text] {
        if (!box) return;
        box->appendPlainText(text);
        box->verticalScrollBar()->setValue(box->verticalScrollBar()->maximum());
    };
    if (QThread::currentThread() == thread()) append();
    else QMetaObject::invokeMethod(this, append, Qt::QueuedConnection);
}

void CCfgIndexPage::OnLanguageClicked(int id) {
    const config::UiLanguage current = g_nLanguage == 1 ? config::UiLanguage::Chinese : config::UiLanguage::English;
    const std::optional<config::UiLanguage> choice = config::LanguageButtonChoice(id, current);
    if (choice && onLanguage) onLanguage(*choice);
}

void CCfgIndexPage::StartPolling(std::unique_ptr<config::IDeviceSource> source, int settleMs) {
    QPointer<CCfgIndexPage> self(this);
    poller_ = std::make_unique<config::DevicePoller>(
        std::move(source),
        [self](const config::DevicePollResult& result) {
            // On the worker: hand the result to the GUI thread. The poller
            // is detached before the page goes, so self is still alive.
            QMetaObject::invokeMethod(
                self.data(),
                [self, result] {
                    if (self) self->ApplyPollResult(result);
                },
                Qt::QueuedConnection);
        },
        settleMs);
    pollTimer_.start();
}

void CCfgIndexPage::StopPolling() {
    pollTimer_.stop();
    config::DevicePoller::Retire(std::move(poller_));
}

void CCfgIndexPage::OnTimer(int timerId) {
    if (timerId == config::kDevicePollTimer && poller_) poller_->RequestTick();
}

void CCfgIndexPage::OnRefresh() {
    if (!poller_) return;
    controls_.SetText(ids::kStatusText, "");
    poller_->RequestRefresh();
}

void CCfgIndexPage::OnComChanged() {
    if (!poller_) return;
    controls_.SetText(ids::kStatusText, "");
    poller_->RequestStatus(controls_.GetText(ids::kComCombo));
}

void CCfgIndexPage::ApplyPollResult(const config::DevicePollResult& result) {
    if (result.listRefreshed) {
        controls_.SetItems(ids::kComCombo, result.ports);
        auto* combo = static_cast<QComboBox*>(controls_.Widget(ids::kComCombo));
        const QSignalBlocker quiet(combo);
        combo->setCurrentIndex(result.ports.empty() ? -1 : 0);
    }
    // A probe of a port no longer selected is old news.
    if (result.probed && !result.probe.busy && result.comName == controls_.GetText(ids::kComCombo))
        logic_.ShowDeviceStatus(result.probe.status);
    if (result.noEntries) {
        if (!controls_.GetItems(ids::kComCombo).empty()) controls_.SetItems(ids::kComCombo, {});
        logic_.ShowDeviceStatus(std::nullopt);
    }
}

std::string CCfgIndexPage::ComText() const { return controls_.GetText(ids::kComCombo); }

} // namespace ConfigUi
