// Test helper: a Qt generic plugin that the program under test loads through
// QT_PLUGIN_PATH and QT_QPA_GENERIC_PLUGINS=zentaprobe, so the program itself
// carries nothing for the tests. Every 100 ms it writes what its visible
// windows show to ZENTA_WIDGET_PROBE_DIR/<pid>.txt (written aside and renamed
// in place, so a reader never sees half a dump), one line per widget:
//
//   window <window-id> <class> <object name> <x> <y> <w> <h> <title>
//   widget <window-id> <class> <object name> <x> <y> <w> <h> <enabled> <checked> <text>
//
// tab-separated, positions on the screen, newlines and tabs in texts written
// as \n and \t; the window itself is listed as a widget too. A widget's text
// is its label, button, line edit, combo box or plain text, else its accessible
// name (a message box that paints its text sets that). Each start of a Qt
// program appends "<pid>" to ZENTA_WIDGET_PROBE_DIR/starts, so a test counts
// the starts of one process.
#include <unistd.h>

#include <cstdio>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QGenericPlugin>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextStream>
#include <QTimer>
#include <QWidget>

namespace {

QString Escaped(QString text) {
    return text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
        .replace(QLatin1Char('\n'), QStringLiteral("\\n"))
        .replace(QLatin1Char('\r'), QStringLiteral("\\r"))
        .replace(QLatin1Char('\t'), QStringLiteral("\\t"));
}

QString TextOf(const QWidget* widget) {
    if (auto* label = qobject_cast<const QLabel*>(widget)) return label->text();
    if (auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(widget)) return edit->text();
    if (auto* combo = qobject_cast<const QComboBox*>(widget)) return combo->currentText();
    if (auto* text = qobject_cast<const QPlainTextEdit*>(widget)) return text->toPlainText();
    return widget->accessibleName();
}

QString Geometry(const QWidget* widget) {
    const QPoint at = widget->mapToGlobal(QPoint(0, 0));
    return QStringLiteral("%1\t%2\t%3\t%4").arg(at.x()).arg(at.y()).arg(widget->width()).arg(widget->height());
}

class Probe : public QObject {
public:
    explicit Probe(QString folder) : folder_(std::move(folder)) {
        QFile starts(folder_ + QStringLiteral("/starts"));
        if (starts.open(QIODevice::Append | QIODevice::Text)) starts.write(QByteArray::number(getpid()) + '\n');
        auto* timer = new QTimer(this);
        connect(timer, &QTimer::timeout, this, &Probe::Dump);
        timer->start(100);
    }

private:
    void Dump() {
        QString out;
        QTextStream lines(&out);
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!window->isVisible()) continue;
            const QString id = QString::number(window->winId());
            lines << "window\t" << id << '\t' << window->metaObject()->className() << '\t' << window->objectName()
                  << '\t' << Geometry(window) << '\t' << Escaped(window->windowTitle()) << '\n';
            QList<QWidget*> widgets = window->findChildren<QWidget*>();
            widgets.prepend(window);
            for (QWidget* widget : widgets) {
                if (!widget->isVisible()) continue;
                const auto* button = qobject_cast<const QAbstractButton*>(widget);
                lines << "widget\t" << id << '\t' << widget->metaObject()->className() << '\t' << widget->objectName()
                      << '\t' << Geometry(widget) << '\t' << int(widget->isEnabled()) << '\t'
                      << int(button && button->isChecked()) << '\t' << Escaped(TextOf(widget)) << '\n';
            }
        }
        lines.flush();
        const QString file = folder_ + QLatin1Char('/') + QString::number(getpid()) + QStringLiteral(".txt");
        QFile aside(file + QStringLiteral(".new"));
        if (!aside.open(QIODevice::WriteOnly | QIODevice::Truncate)) return;
        aside.write(out.toUtf8());
        aside.close();
        std::rename(QFile::encodeName(aside.fileName()).constData(), QFile::encodeName(file).constData());
    }

    QString folder_;
};

} // namespace

class ZentaProbePlugin : public QGenericPlugin {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "widget_probe.json")
public:
    QObject* create(const QString& key, const QString&) override {
        const QString folder = qEnvironmentVariable("ZENTA_WIDGET_PROBE_DIR");
        if (key.compare(QLatin1String("zentaprobe"), Qt::CaseInsensitive) != 0 || folder.isEmpty()) return nullptr;
        return new Probe(folder);
    }
};

#include "widget_probe.moc"
