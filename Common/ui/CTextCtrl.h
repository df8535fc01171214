#pragma once
// The log view of the monitor window: appended lines in one plain format,
// the view following the newest line.
#include <QTextCharFormat>
#include <QTextEdit>

class CTextCtrl : public QTextEdit {
    Q_OBJECT
public:
    explicit CTextCtrl(QWidget* parent = nullptr);

    void AppendLine(const QString& text);
    static QColor LineColor() { return QColor(10, 10, 10); }

private:
    void ScrollToBottom();

    QTextCharFormat m_lineFormat;
};
