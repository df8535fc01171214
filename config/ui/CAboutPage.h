#pragma once
// The "About" page: the tool's icon, name and version, its one-sentence
// description and the feature list; the icon and fonts grow in the large
// layout.
#include <QImage>
#include <QWidget>

#include "config/CfgIndex.h"

class QGroupBox;
class QLabel;
class CEListCtrl;

namespace ConfigUi {

// The tool's icon, drawn: a chip on a programming board's green, with a
// pin row and a lightning stroke.
QImage DrawToolIcon(int size);

class CAboutPage final : public QWidget {
    Q_OBJECT
public:
    CAboutPage(config::UiLanguage language, QWidget* parent = nullptr);

    config::LayoutTier Tier() const { return tier_; }
    int IconSize() const { return iconSize_; }
    QLabel* Title() const { return title_; }
    CEListCtrl* Features() const { return features_; }
    void ApplyTier(config::LayoutTier tier);

private:
    config::UiLanguage language_;
    QGroupBox* group_ = nullptr;
    QLabel* icon_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* description_ = nullptr;
    CEListCtrl* features_ = nullptr;
    int iconSize_ = 48;
    config::LayoutTier tier_ = config::LayoutTier::Normal;
};

} // namespace ConfigUi
