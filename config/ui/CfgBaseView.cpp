#include "config/ui/CfgBaseView.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QTableWidget>

namespace ConfigUi {
namespace {

using namespace config::basic;
using config::ControlKind;

constexpr int kGridRowHeight = 24;

class QtReplaceConfirm final : public config::IReplaceConfirm {
public:
    QtReplaceConfirm(QWidget* parent, config::UiLanguage language) : parent_(parent), language_(language) {}
    bool ConfirmReplace(const std::filesystem::path& existing) override {
        const bool zh = language_ == config::UiLanguage::Chinese;
        const QString name = ToQt(existing.filename().string());
        const QString text = zh ? QStringLiteral("文件夹中已有 %1，是否替换？").arg(name)
                                : QStringLiteral("%1 is already in the folder. Replace it?").arg(name);
        return QMessageBox::question(parent_, QString(), text) == QMessageBox::Yes;
    }

private:
    QWidget* parent_;
    config::UiLanguage language_;
};

// Rows of the groups: control ids, each a widget with its label where it has one.
struct GroupLayout {
    int groupId;
    std::vector<std::vector<int>> rows;
};

const std::vector<GroupLayout>& Groups() {
    static const std::vector<GroupLayout> groups = {
        {kGroupTestFw,
         {{kTestFwType, kExternalXo, kInternalClk},
          {kUnencrypted, kEncrypted},
          {kUnencryptedFw, kImportUnencryptedFw},
          {kEncryptedFw, kImportEncryptedFw},
          {kModeCtrl, kImportModeCtrl},
          {kKeyInfo, kImportKeyInfo}}},
        {kGroupTestItems,
         {{kXtalCal, kXtalLimit, kXtalIo},
          {kXtalWriteNvds, kXtalNum, kXtalOffset},
          {kRssiTest, kRssiLimit, kExternalPa},
          {kPaInput, kPaOutput},
          {kRolling, kRollInit, kRollStep},
          {kRollBurnAddr}}},
        {kGroupVoltage, {{kPwmVol, kUartVol, kFlashVol}}},
        {kGroupEfuse, {{kSocModel, kForceWrite}, {kBitsLabel}, {kBit0, kBit1}, {kBit2, kBit3}}},
        {kGroupCustomFw,
         {{kLocalProgramming, kFormatBin, kFormatEbin, kFormatMbin, kUpload},
          {kCustomGrid},
          {kPreProgramming, kBootSaveHexLabel, kBootSaveAddr},
          {kConvert, kToEbin, kToMbin, kDeleteOthers}}},
    };
    return groups;
}

const config::PageControl* Find(int id) {
    for (const config::PageControl& c : config::BasicPageControls())
        if (c.id == id) return &c;
    return nullptr;
}

} // namespace

CfgBaseView::CfgBaseView(config::ConfigModel& model, std::filesystem::path programDir,
                         config::IProgressReporter& reporter, config::IFileChooser& chooser,
                         config::UiLanguage language, QWidget* parent)
    : QWidget(parent) {
    controls_ = std::make_unique<config::ModelControls>(model, config::Page::Basic);
    confirm_ = std::make_unique<QtReplaceConfirm>(this, language);
    page_ = std::make_unique<config::CCfgBase>(model, *controls_, std::move(programDir), reporter, chooser, *confirm_);
    Build(language);
    page_->OnInitDialog();
    Sync();
}

CfgBaseView::~CfgBaseView() = default;

QWidget* CfgBaseView::Make(const config::PageControl& c, config::UiLanguage language, QWidget* parent) {
    const QString caption = ToQt(config::Caption(c, language));
    switch (c.kind) {
    case ControlKind::List: return new QComboBox(parent);
    case ControlKind::Radio: return new QRadioButton(caption, parent);
    case ControlKind::Check: return new QCheckBox(caption, parent);
    case ControlKind::Button: return new QPushButton(caption, parent);
    case ControlKind::Label: return new QLabel(caption, parent);
    case ControlKind::Edit:
    case ControlKind::ReadOnlyEdit: {
        auto* edit = new QLineEdit(parent);
        edit->setReadOnly(c.kind == ControlKind::ReadOnlyEdit);
        return edit;
    }
    case ControlKind::Grid: {
        grid_ = new QTableWidget(config::CustomFwGrid::kRows, config::CustomFwGrid::kColumns, parent);
        grid_->horizontalHeader()->hide();
        grid_->verticalHeader()->hide();
        grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid_->setSelectionMode(QAbstractItemView::NoSelection);
        grid_->verticalHeader()->setDefaultSectionSize(kGridRowHeight);
        grid_->setRowHeight(0, config::CustomFwGrid::kTitleRowHeight);
        grid_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        grid_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        QFont font(ToQt(config::CustomFwGrid::kFontName));
        font.setPixelSize(config::CustomFwGrid::kFontHeight);
        grid_->setFont(font);
        grid_->setTextElideMode(Qt::ElideRight);
        grid_->setWordWrap(false);
        for (int row = 0; row < config::CustomFwGrid::kRows; ++row)
            for (int column = 0; column < config::CustomFwGrid::kColumns; ++column) {
                auto* item = new QTableWidgetItem;
                // The boot mark moves only by the page's click rule.
                item->setFlags(Qt::ItemIsEnabled);
                item->setTextAlignment(row > 0 && column == 0 ? int(Qt::AlignLeft | Qt::AlignVCenter)
                                                              : int(Qt::AlignCenter));
                if (row > 0 && column == 0) item->setCheckState(Qt::Unchecked);
                grid_->setItem(row, column, item);
            }
        grid_->setFixedHeight(config::CustomFwGrid::kTitleRowHeight +
                              (config::CustomFwGrid::kRows - 1) * kGridRowHeight + 2 * grid_->frameWidth());
        grid_->viewport()->installEventFilter(this);
        return grid_;
    }
    case ControlKind::Group:
    case ControlKind::EditableCombo:
    case ControlKind::Picture: break;   // none on this page
    }
    return nullptr;
}

void CfgBaseView::Build(config::UiLanguage language) {
    auto* outer = new QGridLayout(this);
    outer->setContentsMargins(8, 8, 8, 8);
    const auto& groups = Groups();
    for (std::size_t g = 0; g < groups.size(); ++g) {
        const config::PageControl* groupControl = Find(groups[g].groupId);
        auto* box = new QGroupBox(ToQt(config::Caption(*groupControl, language)), this);
        widgets_.Register(groups[g].groupId, box);
        auto* layout = new QGridLayout(box);
        for (std::size_t r = 0; r < groups[g].rows.size(); ++r) {
            int column = 0;
            QButtonGroup* radios = nullptr;   // the radios of one row exclude each other
            for (int id : groups[g].rows[r]) {
                const config::PageControl* c = Find(id);
                QWidget* widget = Make(*c, language, box);
                const bool labelled = c->kind == ControlKind::List || c->kind == ControlKind::Edit ||
                                      c->kind == ControlKind::ReadOnlyEdit;
                if (labelled && !c->english.empty()) {
                    auto* label = new QLabel(ToQt(config::Caption(*c, language)), box);
                    if (c->labelId) widgets_.Register(c->labelId, label);
                    layout->addWidget(label, int(r), column++);
                }
                if (id == kCustomGrid) {
                    layout->addWidget(widget, int(r), 0, 1, 8);
                } else {
                    layout->addWidget(widget, int(r), column++);
                }
                if (c->kind == ControlKind::Radio) {
                    if (!radios) radios = new QButtonGroup(box);
                    radios->addButton(static_cast<QRadioButton*>(widget));
                }
                widgets_.Register(id, widget);
                Connect(id, widget);
            }
        }
        // Two columns: firmware and items left, the rest right.
        const int gi = int(g);
        if (gi < 2) outer->addWidget(box, gi, 0, gi == 1 ? 2 : 1, 1);
        else outer->addWidget(box, gi - 2, 1);
    }
    // Digits only in the voltage, count and rolling edits.
    auto* digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?[0-9]*")), this);
    for (int id : {kXtalLimit, kXtalNum, kXtalOffset, kRssiLimit, kRollInit, kRollStep, kPwmVol, kUartVol, kFlashVol})
        if (auto* edit = qobject_cast<QLineEdit*>(widgets_.Widget(id))) edit->setValidator(digits);
}

void CfgBaseView::Run(void (config::CCfgBase::*handler)()) {
    if (syncing_) return;
    ((*page_).*handler)();
    Sync();
}

void CfgBaseView::Connect(int id, QWidget* widget) {
    using P = config::CCfgBase;
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        connect(combo, qOverload<int>(&QComboBox::activated), this, [this, id](int index) {
            if (syncing_) return;
            controls_->SetSelection(id, index);
            if (id == kTestFwType) Run(&P::OnCbnSelchangeTestFwType);
            else if (id == kSocModel) Run(&P::OnCbnSelchangeSocModel);
            else Sync();
        });
        return;
    }
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        connect(edit, &QLineEdit::textEdited, this, [this, id](const QString& text) {
            if (!syncing_) controls_->SetText(id, FromQt(text));
        });
        return;
    }
    if (qobject_cast<QRadioButton*>(widget) || qobject_cast<QCheckBox*>(widget)) {
        auto* button = static_cast<QAbstractButton*>(widget);
        connect(button, &QAbstractButton::clicked, this, [this, id, button] {
            if (syncing_) return;
            controls_->SetCheck(id, button->isChecked() ? 1 : 0);
            switch (id) {
            case kExternalXo: Run(&P::OnBnClickedExternalXoFw); break;
            case kInternalClk: Run(&P::OnBnClickedInternalClkFw); break;
            case kUnencrypted: Run(&P::OnBnClickedUnencrypted); break;
            case kEncrypted: Run(&P::OnBnClickedEncrypted); break;
            case kXtalCal: Run(&P::OnBnClickedXtalCalibration); break;
            case kXtalWriteNvds: Run(&P::OnBnClickedXtalWriteNvds); break;
            case kRssiTest: Run(&P::OnBnClickedRssiTest); break;
            case kExternalPa: Run(&P::OnBnClickedExternalPa); break;
            case kRolling: Run(&P::OnBnClickedRolling); break;
            case kFormatBin:
            case kFormatEbin:
            case kFormatMbin: Run(&P::OnBnClickedCustomFormat); break;
            case kLocalProgramming: Run(&P::OnBnClickedLocalProgramming); break;
            case kPreProgramming: Run(&P::OnBnClickedPreProgramming); break;
            default: Sync(); break;
            }
        });
        return;
    }
    if (auto* button = qobject_cast<QPushButton*>(widget)) {
        connect(button, &QPushButton::clicked, this, [this, id] {
            if (syncing_) return;
            switch (id) {
            case kImportUnencryptedFw: page_->OnBnClickedImportUnencryptedFw(); break;
            case kImportEncryptedFw: page_->OnBnClickedImportEncryptedFw(); break;
            case kImportModeCtrl: page_->OnBnClickedImportModeCtrl(); break;
            case kImportKeyInfo: page_->OnBnClickedImportKeyInfo(); break;
            case kUpload: page_->OnBnClickedUploadFirmware(); break;
            case kConvert: page_->OnBnClickedConvert(); break;
            default: break;
            }
            Sync();
        });
        return;
    }
    if (widget == grid_) {
        connect(grid_, &QTableWidget::cellClicked, this, [this](int row, int column) {
            if (syncing_) return;
            page_->OnNMClickCustomFwGrid(row, column);
            Sync();
        });
    }
}

bool CfgBaseView::eventFilter(QObject* watched, QEvent* event) {
    if (grid_ && watched == grid_->viewport() && event->type() == QEvent::Resize) LayOutGridColumns();
    return QWidget::eventFilter(watched, event);
}

void CfgBaseView::LayOutGridColumns() {
    const auto widths = config::CustomFwGrid::ColumnWidths(grid_->viewport()->width());
    for (int column = 0; column < config::CustomFwGrid::kColumns; ++column)
        grid_->setColumnWidth(column, widths[static_cast<std::size_t>(column)]);
}

void CfgBaseView::AfterLoad(bool atOpen) {
    page_->RefreshAfterLoad(atOpen);
    Sync();
}

void CfgBaseView::Sync() {
    syncing_ = true;
    for (const config::PageControl& c : config::BasicPageControls()) {
        QWidget* w = widgets_.Widget(c.id);
        if (!w) continue;
        switch (c.kind) {
        case ControlKind::List: {
            const auto items = controls_->GetItems(c.id);
            if (widgets_.GetItems(c.id) != items) widgets_.SetItems(c.id, items);
            const int selected = controls_->GetSelection(c.id);
            const QSignalBlocker quiet(w);
            if (selected >= 0) widgets_.SetSelection(c.id, selected);
            else widgets_.SetText(c.id, controls_->GetText(c.id));
            break;
        }
        case ControlKind::Radio:
        case ControlKind::Check: {
            const QSignalBlocker quiet(w);
            const int state = controls_->GetCheck(c.id);
            if (c.kind == ControlKind::Check || state) widgets_.SetCheck(c.id, state);
            break;
        }
        case ControlKind::Edit:
        case ControlKind::ReadOnlyEdit: {
            const std::string text = controls_->GetText(c.id);
            if (widgets_.GetText(c.id) != text) widgets_.SetText(c.id, text);
            break;
        }
        default: break;
        }
        if (c.kind != ControlKind::Group && c.kind != ControlKind::Label) w->setEnabled(controls_->IsEnabled(c.id));
        if (c.labelId)
            if (QWidget* label = widgets_.Widget(c.labelId)) label->setEnabled(controls_->IsEnabled(c.labelId));
    }
    SyncGrid();
    syncing_ = false;
}

void CfgBaseView::SyncGrid() {
    const config::CustomFwGrid& model = page_->Grid();
    LayOutGridColumns();
    for (int row = 0; row < config::CustomFwGrid::kRows; ++row)
        for (int column = 0; column < config::CustomFwGrid::kColumns; ++column) {
            QTableWidgetItem* item = grid_->item(row, column);
            item->setText(ToQt(model.Text(row, column)));
            if (model.IsCheckCell(row, column)) item->setCheckState(model.IsChecked(row) ? Qt::Checked : Qt::Unchecked);
        }
}

} // namespace ConfigUi
