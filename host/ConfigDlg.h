#pragma once
// The station settings page under the caption tab "Config": the widgets of
// the settings that StationPage loads, checks and applies.
#include <QComboBox>
#include <QLineEdit>
#include <QWidget>
#include <filesystem>
#include <functional>

#include "Common/ui/EButtonEx.h"
#include "host/StationPage.h"

namespace host {

class ConfigDlg : public QWidget {
    Q_OBJECT
public:
    ConfigDlg(const std::filesystem::path& programDir, QWidget* parent = nullptr);

    // The engine's values (the bound exports unless replaced).
    void SetEngine(EngineGetter getter, EngineSetter setter);
    // Message boxes (tests replace them): a refusal, and the jig/port question.
    void SetMessageBoxes(std::function<void(const QString&)> show, std::function<bool(const QString&)> confirm);

    void LoadSettings();
    void OnBnClickedOk();
    void OnBnClickedBrowseLogDir();
    void OnBnClickedBrowseDataDir();

    // The page's values as the controls hold them.
    StationValues Values() const;
    void SetValues(const StationValues& values);
    bool RestartRequested() const { return m_restart; }

    QComboBox* SaveData() const { return m_saveData; }
    QComboBox* JigCombo() const { return m_jig; }
    QComboBox* PortCombo() const { return m_port; }
    QLineEdit* LogDir() const { return m_logDir; }
    EButtonEx* OkButton() const { return m_ok; }

signals:
    // A confirmed jig/port change: the program ends and starts anew.
    void restartRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QComboBox* YesNoCombo();
    QString BrowseForFolder(const QString& start);

    std::filesystem::path m_programDir;
    EngineGetter m_get;
    EngineSetter m_set;
    std::function<void(const QString&)> m_show;
    std::function<bool(const QString&)> m_confirm;
    LoadedSettings m_loaded;
    bool m_restart = false;

    QComboBox* m_saveData = nullptr;
    QComboBox* m_logLevel = nullptr;
    QLineEdit* m_logDir = nullptr;
    QLineEdit* m_dataDir = nullptr;
    QLineEdit* m_repeatMax = nullptr;
    QComboBox* m_jig = nullptr;
    QComboBox* m_port = nullptr;
    QComboBox* m_testContinual = nullptr;
    QComboBox* m_warnLanguage = nullptr;
    QLineEdit* m_qrPattern = nullptr;
    QLineEdit* m_qrLen = nullptr;
    QComboBox* m_qrEnable = nullptr;
    QComboBox* m_alarm = nullptr;
    QLineEdit* m_stationId = nullptr;
    QComboBox* m_customComm = nullptr;
    QLineEdit* m_plcIp = nullptr;
    QLineEdit* m_plcPort = nullptr;
    QLineEdit* m_material = nullptr;
    EButtonEx* m_ok = nullptr;
};

} // namespace host
