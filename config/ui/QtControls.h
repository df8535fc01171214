#pragma once
// The control interface over a page's widgets, keyed by control id: the
// page registers each widget under its id, and the handlers written over
// IControls then work on the widgets themselves.
#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <map>

#include "config/Controls.h"

namespace ConfigUi {

class QtControls final : public config::IControls {
public:
    // The widget's object name becomes "ctl_<id>" so tests can find it.
    void Register(int id, QWidget* widget);
    QWidget* Widget(int id) const;
    static QString ObjectName(int id);

    std::string GetText(int id) const override;
    void SetText(int id, std::string_view text) override;
    int GetCheck(int id) const override;
    void SetCheck(int id, int state) override;
    bool IsEnabled(int id) const override;
    void Enable(int id, bool enable) override;
    bool IsShown(int id) const override;
    void Show(int id, bool show) override;
    std::vector<std::string> GetItems(int id) const override;
    void SetItems(int id, std::vector<std::string> items) override;
    int GetSelection(int id) const override;
    void SetSelection(int id, int index) override;

private:
    std::map<int, QPointer<QWidget>> widgets_;
};

// Runs f on the target's thread: at once when called there, else queued;
// dropped when the target is gone before the call comes.
template <class F>
void RunOnObjectThread(QObject* target, F&& f) {
    if (QThread::currentThread() == target->thread()) {
        f();
        return;
    }
    QPointer<QObject> alive(target);
    QMetaObject::invokeMethod(
        target, [alive, f = std::forward<F>(f)] {
            if (alive) f();
        },
        Qt::QueuedConnection);
}

inline QString ToQt(std::string_view text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }
inline std::string FromQt(const QString& text) { return text.toStdString(); }

} // namespace ConfigUi
