#include "Common/ui/CTextCtrl.h"

#include <QMetaObject>
#include <QScrollBar>
#include <QTextCursor>

CTextCtrl::CTextCtrl(QWidget* parent) : QTextEdit(parent) {
    setReadOnly(true);
    m_lineFormat.setForeground(LineColor());
    m_lineFormat.setFontWeight(QFont::Normal);
}

void CTextCtrl::AppendLine(const QString& text) {
    QTextCursor cursor(document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(text + QLatin1Char('\n'), m_lineFormat);
    // After the document has been laid out again, so the maximum is current.
    QMetaObject::invokeMethod(this, [this] { ScrollToBottom(); }, Qt::QueuedConnection);
}

void CTextCtrl::ScrollToBottom() {
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->maximum());
}
