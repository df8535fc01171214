#include "config/ui/CAboutPage.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "Common/MessageTable.h"
#include "Common/ui/CEListCtrl.h"
#include "config/ui/IndexTexts.h"
#include "config/ui/QtControls.h"

namespace ConfigUi {
namespace {

constexpr int kGroupId = 1631;
constexpr int kTitleId = 1630;
constexpr int kDescriptionId = 1633;
constexpr int kFeatureListId = 1647;
constexpr int kFeaturesColumnRow = 32;
// From the top: functional test, parameters, resources, firmware upgrade.
constexpr int kFeatureRows[] = {36, 35, 33, 34};

} // namespace

QImage DrawToolIcon(int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 96.0, size / 96.0);
    // The board.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(18, 110, 72));
    p.drawRoundedRect(QRectF(2, 2, 92, 92), 16, 16);
    // Pins on four sides of the chip.
    p.setBrush(QColor(214, 178, 84));
    for (int i = 0; i < 5; ++i) {
        const qreal at = 25 + i * 10.5;
        p.drawRect(QRectF(at, 12, 5, 10));
        p.drawRect(QRectF(at, 74, 5, 10));
        p.drawRect(QRectF(12, at, 10, 5));
        p.drawRect(QRectF(74, at, 10, 5));
    }
    // The chip.
    p.setBrush(QColor(38, 42, 52));
    p.drawRoundedRect(QRectF(21, 21, 54, 54), 6, 6);
    // A lightning stroke: the programming pulse.
    QPainterPath bolt;
    bolt.moveTo(52, 28);
    bolt.lineTo(36, 52);
    bolt.lineTo(47, 52);
    bolt.lineTo(42, 68);
    bolt.lineTo(60, 43);
    bolt.lineTo(49, 43);
    bolt.closeSubpath();
    p.setBrush(QColor(24, 158, 222));
    p.drawPath(bolt);
    return image;
}

CAboutPage::CAboutPage(config::UiLanguage language, QWidget* parent) : QWidget(parent), language_(language) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(16, 16, 16, 16);
    group_ = new QGroupBox(ToQt(AboutGroupTitle(language)), this);
    group_->setObjectName(QtControls::ObjectName(kGroupId));
    outer->addWidget(group_);

    auto* row = new QHBoxLayout(group_);
    row->setContentsMargins(10, 20, 10, 10);
    icon_ = new QLabel(group_);
    icon_->setObjectName(QStringLiteral("about_icon"));
    row->addWidget(icon_, 0, Qt::AlignTop);
    row->addSpacing(30);

    auto* texts = new QVBoxLayout;
    title_ = new QLabel(ToQt(kAboutTitle), group_);
    title_->setObjectName(QtControls::ObjectName(kTitleId));
    description_ = new QLabel(ToQt(AboutDescription(language)), group_);
    description_->setObjectName(QtControls::ObjectName(kDescriptionId));
    description_->setWordWrap(true);
    features_ = new CEListCtrl(group_);
    features_->setObjectName(QtControls::ObjectName(kFeatureListId));
    features_->setColumnCount(1);
    features_->setHeaderLabels({ToQt(MessageText(kFeaturesColumnRow))});
    features_->setRootIsDecorated(false);
    features_->setEnabled(false);
    // Disabled only against clicks: the list stays readable.
    QPalette palette = features_->palette();
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(40, 40, 40));
    palette.setColor(QPalette::Disabled, QPalette::WindowText, QColor(40, 40, 40));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(40, 40, 40));
    features_->setPalette(palette);
    features_->header()->setPalette(palette);
    features_->header()->setStretchLastSection(true);
    for (int featureRow : kFeatureRows)
        features_->addTopLevelItem(new QTreeWidgetItem(QStringList{ToQt(MessageText(featureRow))}));
    texts->addSpacing(10);
    texts->addWidget(title_);
    texts->addSpacing(20);
    texts->addWidget(description_);
    texts->addSpacing(30);
    texts->addWidget(features_, 1);
    row->addLayout(texts, 1);
    ApplyTier(config::LayoutTier::Normal);
}

void CAboutPage::ApplyTier(config::LayoutTier tier) {
    if (tier == config::LayoutTier::Unchanged) return;
    tier_ = tier;
    const config::AboutFonts sizes = config::AboutFontsFor(tier, language_);
    QFont text(QStringLiteral("Calibri"));
    text.setPixelSize(sizes.text);
    text.setWeight(QFont::Medium);
    for (QWidget* child : findChildren<QWidget*>()) child->setFont(text);
    QFont groupFont = text;
    groupFont.setPixelSize(sizes.group);
    group_->setFont(groupFont);
    for (QWidget* child : group_->findChildren<QWidget*>()) child->setFont(text);
    QFont bold = text;
    bold.setWeight(QFont::Bold);
    title_->setFont(bold);
    iconSize_ = sizes.icon;
    icon_->setPixmap(QPixmap::fromImage(DrawToolIcon(iconSize_)));
    icon_->setFixedSize(iconSize_, iconSize_);
}


} // namespace ConfigUi
