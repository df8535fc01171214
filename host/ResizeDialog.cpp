#include "host/ResizeDialog.h"

#include <QResizeEvent>

namespace host {

QRect AnchorRect(unsigned mode, const QRect& r, int dx, int dy) {
    switch (mode) {
    case 2: case 6: return r.translated(0, dy);
    case 3: case 7: return r.adjusted(0, 0, 0, dy);
    case 8: case 9: return r.translated(dx, 0);
    case 10: return r.translated(dx, dy);
    case 11: return r.translated(dx, 0).adjusted(0, 0, 0, dy);
    case 12: return r.adjusted(0, 0, dx, 0);
    case 14: return r.translated(0, dy).adjusted(0, 0, dx, 0);
    case 15: return r.adjusted(0, 0, dx, dy);
    default: return r;
    }
}

QString SkinStyleSheet() {
    // Text 0xF5A015, background 0x24221D, frame 0x464343 (combo boxes); list
    // entries 0x7D756B on the background, the selected one white on 0xF5A015;
    // labels 0x6B757D, transparent; edits framed, the frame 0xF5A015 on hover.
    return QStringLiteral(
        "QLabel { color: #6B757D; background: transparent; font-family: 'Times New Roman'; }"
        "QLineEdit { color: #15A0F5; background: #1D2224; border: 1px solid #434346; padding: 2px; }"
        "QLineEdit:hover { border: 1px solid #15A0F5; }"
        "QLineEdit:disabled { color: #6B757D; }"
        "QComboBox { color: #15A0F5; background: #1D2224; border: 1px solid #434346; padding: 2px 4px; }"
        "QComboBox:focus { border: 1px solid #000000; }"
        "QComboBox:hover { border: 1px solid #15A0F5; }"
        "QComboBox:disabled { color: #6B757D; }"
        "QComboBox QAbstractItemView { color: #6B757D; background: #1D2224; "
        "selection-background-color: #15A0F5; selection-color: #FFFFFF; outline: 0; }"
        "QCheckBox { color: #6B757D; background: transparent; }");
}

CResizeDialog::CResizeDialog(QWidget* parent) : EDialog(parent) {}

bool CResizeDialog::OnInitDialog() {
    EDialog::OnInitDialog();
    InitResize();
    return true;
}

void CResizeDialog::InitResize() {
    if (m_resizeReady) return;
    m_resizeReady = true;
    setMinimumSize(size());
    m_lastClient = size();
    m_grip = new QSizeGrip(this);
    m_grip->resize(m_grip->sizeHint());
    m_grip->move(width() - m_grip->width(), height() - m_grip->height());
}

void CResizeDialog::resizeEvent(QResizeEvent* event) {
    EDialog::resizeEvent(event);
    if (!m_resizeReady || isMinimized()) return;
    const int dx = width() - m_lastClient.width();
    const int dy = height() - m_lastClient.height();
    for (const Anchor& anchor : m_anchors)
        if (anchor.control) anchor.control->setGeometry(AnchorRect(anchor.mode, anchor.control->geometry(), dx, dy));
    if (m_grip) {
        m_grip->move(width() - m_grip->width(), height() - m_grip->height());
        m_grip->setVisible(!isMaximized());
        m_grip->raise();
    }
    update();
    m_lastClient = size();
}

} // namespace host
