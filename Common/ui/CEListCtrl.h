#pragma once
// A plain report list (columns of text) that never shows a horizontal
// scroll bar.
#include <QTreeWidget>

class CEListCtrl : public QTreeWidget {
    Q_OBJECT
public:
    explicit CEListCtrl(QWidget* parent = nullptr);
};
