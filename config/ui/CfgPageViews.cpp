/*
 * Builds each page's widgets from its control table and joins them to the page logic. The base
 * constructor creates and registers the widgets and connects their signals to three hooks, which
 * are still empty at that point. Each derived constructor then makes its logic over the same
 * registered controls and fills the hooks it needs. From then on a user's action runs the hook,
 * the hook calls the logic, and the logic works on the widgets by control id. Bound values are
 * copied between model and widgets separately, by FromModel and ToModel.
 */
#include "config/ui/CfgPageViews.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>

#include "Common/MessageTable.h"
#include "Common/ui/DocumentOpener.h"
#include "config/CfgIndex.h"

namespace ConfigUi {
namespace {

using K = config::ControlKind;
// Cells per row inside a group box; a seventh widget wraps to the next row.
constexpr int kColumns = 6;

} // namespace

// No is the default button, so a stray Enter keeps the existing file, and any answer but Yes
// counts as a refusal.
bool QtReplaceQuestion::ConfirmReplace(const std::filesystem::path& existing) {
    const bool chinese = g_nLanguage == 1;
    const QString text = chinese ? QStringLiteral("%1 已存在，是否替换？") : QStringLiteral("%1 exists already. Replace it?");
    return QMessageBox::question(parent_, QString(), text.arg(ToQt(existing.filename().string())),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No) == QMessageBox::Yes;
}

CfgPageView::CfgPageView(config::Page page, std::span<const config::PageControl> table, config::UiLanguage language,
                         QWidget* parent)
    : QWidget(parent), page_(page) {
    Build(table, language);
}

void CfgPageView::Build(std::span<const config::PageControl> table, config::UiLanguage language) {
    auto* page = new QGridLayout(this);
    page->setContentsMargins(10, 6, 10, 6);
    QGridLayout* grid = nullptr;
    int groups = 0, row = 0, column = 0;
    QButtonGroup* radios = nullptr;
    K last = K::Group;
    for (const config::PageControl& c : table) {
        const QString caption = ToQt(config::Caption(c, language));
        // A control met before any group still needs a grid, so it gets a box titled with its own
        // caption, which is not registered.
        if (c.kind == K::Group || !grid) {
            auto* box = new QGroupBox(caption, this);
            if (c.kind == K::Group) {
                controls_.Register(c.id, box);
                // Must follow Register, which sets a name without the page number.
                box->setObjectName(ObjectName(page_, c.id));
            }
            grid = new QGridLayout(box);
            // Boxes fill two columns from left to right: box 0 lands at (0, 0), box 1 at (0, 1),
            // box 2 at (1, 0).
            page->addWidget(box, groups / 2, groups % 2);
            ++groups;
            row = column = 0;
            if (c.kind == K::Group) {
                last = c.kind;
                continue;
            }
        }
        // Check boxes and radios begin a row of their own.
        const bool startsRow = (c.kind == K::Check || c.kind == K::Radio) && column > 0;
        // After three labels the column is 3, so a check box moves to column 0 of the next row,
        // and an edit after it stays beside it in column 1.
        if (startsRow || column >= kColumns) {
            ++row;
            column = 0;
        }
        QWidget* widget = nullptr;
        const int id = c.id;
        switch (c.kind) {
        case K::Check: {
            auto* check = new QCheckBox(caption);
            // clicked comes from the user and not from setChecked, so logic that sets a check
            // through the controls does not trigger this hook.
            connect(check, &QCheckBox::clicked, this, [this, id] { if (onClicked) onClicked(id); });
            widget = check;
            break;
        }
        case K::Radio: {
            auto* radio = new QRadioButton(caption);
            // Only an unbroken run of radios is mutually exclusive: Radio, Radio, Edit, Radio
            // gives a pair and a separate single. A new group box ends the run too.
            if (last != K::Radio || !radios) radios = new QButtonGroup(this);
            radios->addButton(radio);
            connect(radio, &QRadioButton::clicked, this, [this, id] { if (onClicked) onClicked(id); });
            widget = radio;
            break;
        }
        case K::Button: {
            auto* button = new QPushButton(caption);
            connect(button, &QPushButton::clicked, this, [this, id] { if (onClicked) onClicked(id); });
            widget = button;
            break;
        }
        case K::Label:
        case K::Picture: widget = new QLabel(caption); break;
        case K::Edit:
        case K::ReadOnlyEdit: {
            auto* edit = new QLineEdit;
            edit->setReadOnly(c.kind == K::ReadOnlyEdit);
            // textEdited, unlike textChanged, stays quiet when the logic sets the text.
            connect(edit, &QLineEdit::textEdited, this, [this, id] { if (onEdited) onEdited(id); });
            widget = edit;
            break;
        }
        case K::DropList:
        case K::EditableCombo: {
            auto* combo = new QComboBox;
            combo->setEditable(c.kind == K::EditableCombo);
            // activated also fires when the user picks the current item again, but not on
            // setCurrentIndex.
            connect(combo, &QComboBox::activated, this, [this, id] { if (onSelected) onSelected(id); });
            widget = combo;
            break;
        }
        case K::Group:
        case K::Grid: break;
        }
        last = c.kind;
        // A Grid entry takes no cell and no registration here, yet it still ends a run of radios
        // through last.
        if (!widget) continue;
        controls_.Register(id, widget);
        widget->setObjectName(ObjectName(page_, id));
        grid->addWidget(widget, row, column++);
    }
}

QString CfgPageView::ObjectName(config::Page page, int id) {
    return QStringLiteral("ctl_%1_%2").arg(static_cast<int>(page)).arg(id);
}

// The area takes ownership of the page; the caller must give the area itself a parent or delete
// it.
QWidget* WrapInScrollArea(QWidget* page) {
    auto* area = new QScrollArea;
    area->setWidgetResizable(true);
    area->setFrameShape(QFrame::NoFrame);
    area->setWidget(page);
    return area;
}

void CfgPageView::FromModel(config::ConfigModel& model) {
    config::ModelControls values(model, page_);
    config::CopyBoundControls(page_, values, controls_);
}

void CfgPageView::ToModel(config::ConfigModel& model) {
    config::ModelControls values(model, page_);
    config::CopyBoundControls(page_, controls_, values);
}

// ---- the pages ------------------------------------------------------------------

CfgExtraView::CfgExtraView(const PageServices& s, const config::IControls& basic, config::UiLanguage language,
                           QWidget* parent)
    : CfgPageView(config::Page::Optional, config::captions::OptionalPageControls(), language, parent) {
    // The services are dereferenced here, so model, reporter, chooser and question must all be set
    // although they default to null.
    logic_ = std::make_unique<config::CCfgExtra>(*s.model, Controls(), basic, s.programDir, *s.reporter, *s.chooser,
                                                 *s.question);
    onClicked = [this](int id) { logic_->OnBnClicked(id); };
    // Typing in other edits runs no logic; their text stays in the widgets until something reads
    // it.
    onEdited = [this](int id) {
        if (id == config::extra_ids::kNvdsSectorSize) logic_->OnEnChangeNvdsSectorSize();
    };
}

CfgFlashOPView::CfgFlashOPView(const PageServices& s, config::UiLanguage language, QWidget* parent)
    : CfgPageView(config::Page::Flash, config::captions::FlashPageControls(), language, parent) {
    logic_ = std::make_unique<config::CCfgFlashOP>(*s.model, Controls(), s.programDir, *s.reporter, *s.chooser,
                                                   *s.question);
    onClicked = [this](int id) { logic_->OnBnClicked(id); };
    onSelected = [this](int id) { logic_->OnCbnSelchange(id); };
}

CfgHelpView::CfgHelpView(const PageServices& s, config::UiLanguage language, QWidget* parent,
                         std::function<bool()> isInternalDomain)
    : CfgPageView(config::Page::Others, config::captions::OthersPageControls(), language, parent) {
    // opener_ is declared before logic_, so it is constructed first and destroyed last.
    logic_ = std::make_unique<config::CCfgHelp>(*s.model, Controls(), s.programDir, *s.reporter, *s.chooser,
                                                *s.question, opener_, std::move(isInternalDomain));
    onClicked = [this](int id) { logic_->OnBnClicked(id); };
}

bool CfgHelpView::Opener::Open(const std::filesystem::path& document) {
    return DocumentOpener::Get().Open(ToQt(document.string()));
}

// The callback holds a QPointer instead of this, because a result may arrive after the page has
// been destroyed.
void CfgHelpView::SetEncryptTarget(const config::IControls* index, std::function<config::DeviceList()> list) {
    QPointer<CfgHelpView> self(this);
    logic_->SetHxEncryptTarget(index, std::move(list), nullptr, [self](config::HxEncryptResult result) {
        // From the worker: the page answers on the GUI thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [self, result] { if (self) self->Logic().OnHxEncryptFinished(result); }, Qt::QueuedConnection);
    });
}

} // namespace ConfigUi
