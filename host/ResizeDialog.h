#pragma once
// The host's resizable skinned dialog: an anchor table that moves or stretches
// controls with the client size, a minimum size (the size at initialisation)
// and a size grip; and the one style sheet of the host's labels, edits and
// combo boxes.
#include <QPointer>
#include <QRect>
#include <QSizeGrip>
#include <QString>
#include <vector>

#include "Common/ui/EDialog.h"

namespace host {

// Anchor modes: 2, 6 move down; 3, 7 stretch down; 8, 9 move right; 10 move
// right and down; 11 move right, stretch down; 12 stretch right; 14 move
// down, stretch right; 15 stretch down and right; others: unchanged.
QRect AnchorRect(unsigned mode, const QRect& rect, int dx, int dy);

// Colours of the skin (0xBBGGRR values of the original controls).
QString SkinStyleSheet();

class CResizeDialog : public EDialog {
    Q_OBJECT
public:
    struct Anchor {
        QPointer<QWidget> control;
        unsigned mode;
    };
    explicit CResizeDialog(QWidget* parent = nullptr);

    void SetAnchors(std::vector<Anchor> anchors) { m_anchors = std::move(anchors); }
    // Stores the minimum size and makes the size grip; run once the window
    // has its first size.
    void InitResize();
    QSizeGrip* SizeGrip() const { return m_grip; }

protected:
    bool OnInitDialog() override;
    void resizeEvent(QResizeEvent* event) override;

private:
    std::vector<Anchor> m_anchors;
    QSize m_lastClient;
    QSizeGrip* m_grip = nullptr;
    bool m_resizeReady = false;
};

} // namespace host
