#include "config/ui/CMultipleCfg.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMetaObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Common/MessageTable.h"
#include "Common/ui/CMyProCtrl.h"

namespace {

constexpr int kMsgNoDevice = 93;
constexpr int kColumns = 3;

QString ToQt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

QColor Colour(config::SlotColour colour, bool bar) {
    switch (colour) {
    case config::SlotColour::Green: return bar ? QColor(32, 234, 22) : QColor(0, 255, 0);
    case config::SlotColour::Red: return bar ? QColor(255, 0, 0) : QColor(255, 0, 0);
    case config::SlotColour::White: break;
    }
    return bar ? QColor(32, 234, 22) : QColor(255, 255, 255);
}

} // namespace

CMultipleCfg::CMultipleCfg(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("CMultipleCfg"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    update_ = new QPushButton(g_nLanguage == 1 ? QStringLiteral("更新设备") : QStringLiteral("Update Device"), this);
    checkAll_ = new QPushButton(g_nLanguage == 1 ? QStringLiteral("全选") : QStringLiteral("Check All"), this);
    checkAll_->setCheckable(true);
    top->addWidget(update_);
    top->addWidget(checkAll_);
    top->addStretch(1);
    layout->addLayout(top);
    // The slots scroll, so that the page never asks the dialog to grow.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* area = new QWidget(scroll);
    auto* grid = new QGridLayout(area);
    for (int i = 0; i < kSlots; ++i) {
        auto* cell = new QWidget(area);
        auto* box = new QVBoxLayout(cell);
        box->setContentsMargins(2, 2, 2, 2);
        auto* head = new QHBoxLayout;
        Slot& s = slots_[i];
        s.check = new QCheckBox(QString::fromLatin1(kEmptyCaption), cell);
        s.status = new QLabel(ToQt(MessageText(kMsgNoDevice)), cell);
        QPalette statusPalette = s.status->palette();
        statusPalette.setColor(QPalette::WindowText, QColor(0, 0, 255));
        s.status->setPalette(statusPalette);
        head->addWidget(s.check);
        head->addWidget(s.status, 1);
        box->addLayout(head);
        s.log = new QPlainTextEdit(cell);
        s.log->setReadOnly(true);
        s.log->setMinimumHeight(40);
        s.log->setAutoFillBackground(true);
        box->addWidget(s.log, 1);
        s.bar = new CMyProCtrl(cell);
        s.bar->SetRange32(0, 100);
        s.bar->SetBarColor(QColor(32, 234, 22));
        s.bar->SetTextColor(Qt::black);
        s.bar->SetBkColor(QColor(192, 192, 192));
        s.bar->setMinimumHeight(14);
        box->addWidget(s.bar);
        grid->addWidget(cell, i / kColumns, i % kColumns);
    }
    scroll->setWidget(area);
    layout->addWidget(scroll, 1);
    connect(update_, &QPushButton::clicked, this, [this] {
        if (onUpdateDevice) onUpdateDevice();
    });
    connect(checkAll_, &QPushButton::toggled, this, [this](bool on) { CheckAll(on); });
    ShowPorts({}, {});
}

void CMultipleCfg::ShowPorts(const std::vector<std::string>& ports, const std::vector<std::string>& statuses) {
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = slots_[i];
        const bool used = i < static_cast<int>(ports.size());
        s.check->setText(used ? ToQt(ports[i]) : QString::fromLatin1(kEmptyCaption));
        if (!used) s.check->setChecked(false);
        s.status->setText(used && i < static_cast<int>(statuses.size()) ? ToQt(statuses[i])
                                                                        : ToQt(MessageText(kMsgNoDevice)));
        s.check->setVisible(used);
        s.status->setVisible(used);
    }
}

void CMultipleCfg::CheckAll(bool checked) {
    for (Slot& s : slots_)
        if (s.check->text() != QLatin1String(kEmptyCaption)) s.check->setChecked(checked);
}

std::vector<bool> CMultipleCfg::SlotChecked() const {
    std::vector<bool> checked;
    for (const Slot& s : slots_) checked.push_back(s.check->isChecked());
    return checked;
}

void CMultipleCfg::SetControlsEnabled(bool enabled) {
    update_->setEnabled(enabled);
    checkAll_->setEnabled(enabled);
    for (Slot& s : slots_) {
        s.check->setEnabled(enabled);
        s.status->setEnabled(enabled);
    }
}

void CMultipleCfg::SetLogColour(int slot, config::SlotColour colour) {
    QPalette palette = slots_[slot].log->palette();
    palette.setColor(QPalette::Base, Colour(colour, false));
    slots_[slot].log->setPalette(palette);
}

void CMultipleCfg::Apply(const config::DownloadReport& r) {
    using config::DownloadReport;
    if (r.slot < 0 || r.slot >= kSlots) return;
    Slot& s = slots_[r.slot];
    switch (r.kind) {
    case DownloadReport::kReset:
        SetLogColour(r.slot, config::SlotColour::White);
        s.log->clear();
        s.bar->SetRange32(0, r.maximum);
        s.bar->SetPos(0);
        s.bar->SetBarColor(Colour(config::SlotColour::Green, true));
        break;
    case DownloadReport::kCaption: s.check->setText(ToQt(r.text)); break;
    case DownloadReport::kSetText: {
        QString text = ToQt(r.text);
        text.remove(QLatin1Char('\r'));
        if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
        s.log->setPlainText(text);
        break;
    }
    case DownloadReport::kAppend: {
        QString text = ToQt(r.text);
        text.remove(QLatin1Char('\r'));
        if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
        s.log->appendPlainText(text);
        s.log->verticalScrollBar()->setValue(s.log->verticalScrollBar()->maximum());
        break;
    }
    case DownloadReport::kProgress:
        if (r.maximum > 0) s.bar->SetRange32(0, r.maximum);
        s.bar->SetPos(r.value);
        break;
    case DownloadReport::kLogColour: SetLogColour(r.slot, r.colour); break;
    case DownloadReport::kBarColour: s.bar->SetBarColor(Colour(r.colour, true)); break;
    default: break;
    }
}

void QtDownloadSink::Post(config::DownloadReport report) {
    QPointer<QObject> receiver(receiver_);
    QMetaObject::invokeMethod(
        receiver_,
        [receiver, apply = apply_, report = std::move(report)] {
            if (receiver) apply(report);
        },
        Qt::QueuedConnection);
}
