#include "host/ConfigDlg.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>

#include "Common/ui/EMessageBox.h"
#include "Common/ui/UiFont.h"
#include <map>

#include "host/EngineBinding.h"
#include "host/HostDialogs.h"
#include "host/ResizeDialog.h"

namespace host {
namespace {

// The page's labels in the interface language; the entries of the combo
// boxes stay as they are, they are the values the settings store.
QString Label(const char* english) {
    static const std::map<std::string, const char*> kChinese = {
        {"Save Data", "保存数据"},   {"Log Level", "日志级别"},     {"Log Dir", "日志目录"},
        {"Data Dir", "数据目录"},    {"RepeatMax", "重复次数"},     {"Jig", "治具"},
        {"Port", "端口"},            {"IsTestContinual", "连续测试"}, {"WarnLanguage", "警告语言"},
        {"QRIsEnable", "启用二维码"}, {"QRCodePattern", "二维码格式"}, {"QRCodeLen", "二维码长度"},
        {"IsAlarm", "报警"},         {"StationID", "工位"},          {"CustomComm", "PLC 通信"},
        {"PLC_IP", "PLC 地址"},      {"PLC_Port", "PLC 端口"},       {"MaterialNumber", "物料号"},
        {"Browse", "浏览"},          {"OK", "确定"},
    };
    const auto it = kChinese.find(english);
    return ChineseUi() && it != kChinese.end() ? QString::fromUtf8(it->second) : QString::fromUtf8(english);
}

} // namespace

ConfigDlg::ConfigDlg(const std::filesystem::path& programDir, QWidget* parent)
    : QWidget(parent), m_programDir(programDir) {
    setStyleSheet(SkinStyleSheet());
    m_get = [](const char* name) { return GetEngineValue(name); };
    m_set = [](const char* name, const std::string& text) {
        if (auto set = BoundSetValue()) set(name, text.c_str());
    };
    m_show = [this](const QString& text) {
        EMessageBox box(this);
        box.SetMode(EMessageBox::PlainText);
        box.SetText(text);
        box.DoModal();
    };
    m_confirm = [this](const QString& text) {
        EMessageBox box(this);
        box.SetMode(EMessageBox::OkCancel);
        box.SetText(text);
        return box.DoModal() == EDialog::IDOK;
    };

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(30, 20, 30, 20);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(10);
    int row = 0, column = 0;
    const auto add = [&](const char* label, QWidget* control, QWidget* extra = nullptr) {
        auto* text = new QLabel(Label(label), this);
        grid->addWidget(text, row, column * 3);
        grid->addWidget(control, row, column * 3 + 1);
        if (extra) grid->addWidget(extra, row, column * 3 + 2);
        if (++column == 2) {
            column = 0;
            ++row;
        }
        return text;
    };
    const auto combo = [this](std::initializer_list<const char*> entries) {
        auto* c = new QComboBox(this);
        for (const char* e : entries) c->addItem(QString::fromUtf8(e));
        return c;
    };
    m_saveData = combo({kSaveTypeNames[0], kSaveTypeNames[1], kSaveTypeNames[2], kSaveTypeNames[3], kSaveTypeNames[4]});
    m_logLevel = combo({kLogLevelNames[0], kLogLevelNames[1], kLogLevelNames[2]});
    m_logDir = new QLineEdit(this);
    m_dataDir = new QLineEdit(this);
    m_repeatMax = new QLineEdit(this);
    m_jig = new QComboBox(this);
    for (int i = 1; i <= kJigEntries; ++i) m_jig->addItem(QStringLiteral("Jig=%1").arg(i));
    m_port = new QComboBox(this);
    for (int i = 1; i <= kPortEntries; ++i) m_port->addItem(QStringLiteral("DUT=%1").arg(i));
    m_jig->setEnabled(false);
    m_port->setEnabled(false);
    m_testContinual = YesNoCombo();
    m_warnLanguage = combo({kWarnLanguageNames[0], kWarnLanguageNames[1], kWarnLanguageNames[2]});
    m_qrPattern = new QLineEdit(this);
    m_qrLen = new QLineEdit(this);
    m_qrEnable = YesNoCombo();
    m_alarm = YesNoCombo();
    m_alarm->setEnabled(false);
    m_stationId = new QLineEdit(this);
    m_customComm = YesNoCombo();
    m_plcIp = new QLineEdit(this);
    m_plcPort = new QLineEdit(this);
    m_material = new QLineEdit(this);

    auto* browseLog = new EButtonEx(Label("Browse"), this);
    auto* browseData = new EButtonEx(Label("Browse"), this);
    connect(browseLog, &QPushButton::clicked, this, &ConfigDlg::OnBnClickedBrowseLogDir);
    connect(browseData, &QPushButton::clicked, this, &ConfigDlg::OnBnClickedBrowseDataDir);

    add("Save Data", m_saveData);
    add("Log Level", m_logLevel);
    add("Log Dir", m_logDir, browseLog);
    add("Data Dir", m_dataDir, browseData);
    add("RepeatMax", m_repeatMax);
    add("Jig", m_jig);
    add("Port", m_port);
    add("IsTestContinual", m_testContinual);
    add("WarnLanguage", m_warnLanguage);
    add("QRIsEnable", m_qrEnable);
    QLabel* patternLabel = add("QRCodePattern", m_qrPattern);
    QLabel* lenLabel = add("QRCodeLen", m_qrLen);
    QLabel* alarmLabel = add("IsAlarm", m_alarm);
    add("StationID", m_stationId);
    add("CustomComm", m_customComm);
    add("PLC_IP", m_plcIp);
    add("PLC_Port", m_plcPort);
    add("MaterialNumber", m_material);
    for (QWidget* hidden : {static_cast<QWidget*>(patternLabel), static_cast<QWidget*>(m_qrPattern),
                            static_cast<QWidget*>(lenLabel), static_cast<QWidget*>(m_qrLen),
                            static_cast<QWidget*>(alarmLabel), static_cast<QWidget*>(m_alarm)})
        hidden->hide();
    m_ok = new EButtonEx(Label("OK"), this);
    m_ok->SetFrameColor(ColorRef(0x464343));
    m_ok->setMinimumSize(120, 36);
    grid->addWidget(m_ok, row + 1, 4, 1, 2, Qt::AlignRight);
    grid->setRowStretch(row + 2, 1);
    connect(m_ok, &QPushButton::clicked, this, &ConfigDlg::OnBnClickedOk);
}

QComboBox* ConfigDlg::YesNoCombo() {
    auto* c = new QComboBox(this);
    c->addItem(QStringLiteral("Yes"));
    c->addItem(QStringLiteral("No"));
    c->setCurrentIndex(1);
    return c;
}

void ConfigDlg::SetEngine(EngineGetter getter, EngineSetter setter) {
    m_get = std::move(getter);
    m_set = std::move(setter);
}

void ConfigDlg::SetMessageBoxes(std::function<void(const QString&)> show, std::function<bool(const QString&)> confirm) {
    m_show = std::move(show);
    m_confirm = std::move(confirm);
}

void ConfigDlg::LoadSettings() {
    m_loaded = LoadStationSettings(m_programDir / "cfg.ini", m_get);
    SetValues(m_loaded.values);
}

StationValues ConfigDlg::Values() const {
    StationValues v;
    v.saveType = m_saveData->currentIndex();
    v.logLevel = m_logLevel->currentIndex();
    v.logDir = m_logDir->text().toStdString();
    v.dataDir = m_dataDir->text().toStdString();
    v.repeatMax = m_repeatMax->text().toStdString();
    v.qrPattern = m_qrPattern->text().toStdString();
    v.qrLen = m_qrLen->text().toStdString();
    v.stationId = m_stationId->text().toStdString();
    v.material = m_material->text().toStdString();
    v.plcIp = m_plcIp->text().toStdString();
    v.plcPort = m_plcPort->text().toStdString();
    v.isTestContinual = m_testContinual->currentIndex();
    v.customComm = m_customComm->currentIndex();
    v.isAlarm = m_alarm->currentIndex();
    v.qrEnable = m_qrEnable->currentIndex();
    v.warnLanguage = m_warnLanguage->currentIndex();
    v.jigSelection = m_jig->currentIndex();
    v.portSelection = m_port->currentIndex();
    return v;
}

void ConfigDlg::SetValues(const StationValues& v) {
    m_saveData->setCurrentIndex(v.saveType);
    m_logLevel->setCurrentIndex(v.logLevel);
    m_logDir->setText(QString::fromStdString(v.logDir));
    m_dataDir->setText(QString::fromStdString(v.dataDir));
    m_repeatMax->setText(QString::fromStdString(v.repeatMax));
    m_qrPattern->setText(QString::fromStdString(v.qrPattern));
    m_qrLen->setText(QString::fromStdString(v.qrLen));
    m_stationId->setText(QString::fromStdString(v.stationId));
    m_material->setText(QString::fromStdString(v.material));
    m_plcIp->setText(QString::fromStdString(v.plcIp));
    m_plcPort->setText(QString::fromStdString(v.plcPort));
    m_testContinual->setCurrentIndex(v.isTestContinual);
    m_customComm->setCurrentIndex(v.customComm);
    m_alarm->setCurrentIndex(v.isAlarm);
    m_qrEnable->setCurrentIndex(v.qrEnable);
    m_warnLanguage->setCurrentIndex(v.warnLanguage);
    m_jig->setCurrentIndex(v.jigSelection);
    m_port->setCurrentIndex(v.portSelection);
}

void ConfigDlg::OnBnClickedOk() {
    StationValues values = Values();
    const std::string refusal = CheckStationValues(values, m_programDir);
    if (!refusal.empty()) {
        m_show(QString::fromStdString(refusal));
        return;
    }
    const ApplyResult result = ApplyStationValues(values, m_loaded, m_programDir / "cfg.ini", m_set, [this] {
        return m_confirm(QString::fromUtf8(kJigPortQuestion));
    });
    if (result.restart) {
        m_restart = true;
        emit restartRequested();
    }
}

QString ConfigDlg::BrowseForFolder(const QString& start) {
    return QFileDialog::getExistingDirectory(this, QStringLiteral("Please Choose Dir"), start,
                                             QFileDialog::ShowDirsOnly);
}

void ConfigDlg::OnBnClickedBrowseLogDir() {
    const QString folder = BrowseForFolder(m_logDir->text());
    if (!folder.isEmpty()) m_logDir->setText(folder);
}

void ConfigDlg::OnBnClickedBrowseDataDir() {
    const QString folder = BrowseForFolder(m_dataDir->text());
    if (!folder.isEmpty()) m_dataDir->setText(folder);
}

void ConfigDlg::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), ColorRef(0x24221D));
}

void ConfigDlg::keyPressEvent(QKeyEvent* event) {
    // With Ctrl the main window's key sequences go on; Enter, Esc and Space
    // never end or trigger the page.
    if (event->modifiers() & Qt::ControlModifier) {
        if (parentWidget()) parentWidget()->setFocus();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return: case Qt::Key_Enter: case Qt::Key_Escape: case Qt::Key_Space: return;
    default: QWidget::keyPressEvent(event);
    }
}

} // namespace host
