/*
 * Implements the control interface on live widgets by looking up the id and then casting to the
 * widget class that has the requested property. An unknown id, a destroyed widget or an unsuitable
 * class makes setters do nothing and getters return an empty or zero value, or -1 for a selection.
 * Nothing here switches threads, so calls belong on the GUI thread.
 */
#include "config/ui/QtControls.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace ConfigUi {

// The widget must not be null. Ownership stays with its Qt parent, and registering an id again
// only redirects the id to the new widget.
void QtControls::Register(int id, QWidget* widget) {
    widget->setObjectName(ObjectName(id));
    widgets_[id] = widget;
}

// QPointer clears itself when the widget is destroyed, so a stale id gives null as well.
QWidget* QtControls::Widget(int id) const {
    const auto it = widgets_.find(id);
    return it == widgets_.end() ? nullptr : it->second.data();
}

QString QtControls::ObjectName(int id) { return QStringLiteral("ctl_%1").arg(id); }

std::string QtControls::GetText(int id) const {
    QWidget* w = Widget(id);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) return FromQt(edit->text());
    if (auto* combo = qobject_cast<QComboBox*>(w)) return FromQt(combo->currentText());
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return FromQt(button->text());
    if (auto* label = qobject_cast<QLabel*>(w)) return FromQt(label->text());
    if (auto* box = qobject_cast<QPlainTextEdit*>(w)) return FromQt(box->toPlainText());
    if (auto* group = qobject_cast<QGroupBox*>(w)) return FromQt(group->title());
    return {};
}

void QtControls::SetText(int id, std::string_view text) {
    QWidget* w = Widget(id);
    const QString value = ToQt(text);
    if (auto* edit = qobject_cast<QLineEdit*>(w)) edit->setText(value);
    else if (auto* combo = qobject_cast<QComboBox*>(w)) combo->setCurrentText(value);
    else if (auto* button = qobject_cast<QAbstractButton*>(w)) button->setText(value);
    else if (auto* label = qobject_cast<QLabel*>(w)) label->setText(value);
    else if (auto* box = qobject_cast<QPlainTextEdit*>(w)) box->setPlainText(value);
    else if (auto* group = qobject_cast<QGroupBox*>(w)) group->setTitle(value);
}

int QtControls::GetCheck(int id) const {
    auto* button = qobject_cast<QAbstractButton*>(Widget(id));
    return button && button->isChecked() ? 1 : 0;
}

void QtControls::SetCheck(int id, int state) {
    // Qt ignores unchecking the checked button of an exclusive group; check another radio of the
    // group instead.
    if (auto* button = qobject_cast<QAbstractButton*>(Widget(id))) button->setChecked(state != 0);
}

// Also false while a parent is disabled, such as the group box around the widget.
bool QtControls::IsEnabled(int id) const {
    QWidget* w = Widget(id);
    return w && w->isEnabled();
}

void QtControls::Enable(int id, bool enable) {
    if (QWidget* w = Widget(id)) w->setEnabled(enable);
}

bool QtControls::IsShown(int id) const {
    QWidget* w = Widget(id);
    // isHidden reflects the widget's own state; isVisible would also be false while the
    // surrounding page is not on screen.
    return w && !w->isHidden();
}

void QtControls::Show(int id, bool show) {
    if (QWidget* w = Widget(id)) w->setVisible(show);
}

std::vector<std::string> QtControls::GetItems(int id) const {
    std::vector<std::string> items;
    if (auto* combo = qobject_cast<QComboBox*>(Widget(id)))
        for (int i = 0; i < combo->count(); ++i) items.push_back(FromQt(combo->itemText(i)));
    return items;
}

void QtControls::SetItems(int id, std::vector<std::string> items) {
    auto* combo = qobject_cast<QComboBox*>(Widget(id));
    if (!combo) return;
    // Refilling changes the current index, which would otherwise signal listeners midway. The old
    // selection is lost, so set it after the items.
    const QSignalBlocker quiet(combo);
    combo->clear();
    for (const std::string& item : items) combo->addItem(ToQt(item));
}

int QtControls::GetSelection(int id) const {
    auto* combo = qobject_cast<QComboBox*>(Widget(id));
    return combo ? combo->currentIndex() : -1;
}

// An index of -1 clears the selection.
void QtControls::SetSelection(int id, int index) {
    if (auto* combo = qobject_cast<QComboBox*>(Widget(id))) combo->setCurrentIndex(index);
}

} // namespace ConfigUi
