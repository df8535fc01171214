#include "Common/ui/CEListCtrl.h"

CEListCtrl::CEListCtrl(QWidget* parent) : QTreeWidget(parent) {
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
}
