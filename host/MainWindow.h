#pragma once
// The host's main window: the port grid, Start with the port boxes, the
// caption tabs "Test" and "Config", the engine's message boxes and the
// keyboard commands. It switches the engine on, opens the configuration
// dialog and ends when that dialog has closed. It stays hidden; only when the
// library has no configuration dialog does it show itself, so that the
// operator sees the ports and can close the program.
#include <QCheckBox>
#include <QPointer>
#include <array>
#include <atomic>
#include <filesystem>
#include <mutex>

#include "Common/ui/EButtonEx.h"
#include "Common/ui/EMessageBox.h"
#include "Common/ui/JigCtrl.h"
#include "host/ConfigDlg.h"
#include "host/EngineBinding.h"
#include "host/HostCallbacks.h"
#include "host/HostCommands.h"
#include "host/HostKeys.h"
#include "host/ResizeDialog.h"

namespace host {

class CKVXModuleTestPlatformDlg : public CResizeDialog, public IHostWindow {
    Q_OBJECT
public:
    static constexpr int kBottomBar = 80;
    static constexpr int kWidth = 1260;
    static constexpr int kHeight = 680;

    CKVXModuleTestPlatformDlg(const EngineApi& api, std::filesystem::path programDir, std::string workOrder,
                              QWidget* parent = nullptr);
    ~CKVXModuleTestPlatformDlg() override;

    // Controls, layout, the grid's "NO SIGNAL", the settings page and tabs.
    void InitWindow();
    // Callbacks' targets, "VexlorDll", KVX_Init, "DetailCfgDialog".
    void SwitchOn();
    // Closing flag, the window ends, KVX_UnInit.
    void OnClose();

    bool Ended() const { return m_ended; }
    bool RestartRequested() const { return m_restart; }
    bool JigPortChanged() const { return m_jigPortChanged; }
    // False: every request to show the window is ignored.
    void SetShowAllowed(bool allowed) { m_showAllowed = allowed; }
    void setVisible(bool visible) override;

    void OnBnClickedStart();
    void OnBnClickedAll();
    void OnHostMessage(unsigned message, const stHostMessage& record, std::intptr_t code);
    // One key press through the engine's pre-translation and the dispatcher.
    bool HandleKey(int key, bool ctrl, void* nativeEvent = nullptr);
    void OpenAbout();

    JigCtrl& Grid() { return *m_grid; }
    ConfigDlg& SettingsPage() { return *m_page; }
    EButtonEx& StartButton() { return *m_start; }
    QCheckBox& AllBox() { return *m_all; }
    QCheckBox& UartBox(int k) { return *m_uart.at(static_cast<std::size_t>(k - 1)); }
    EMessageBox* TextBox1() const { return m_text1; }
    EMessageBox* TextBox2() const { return m_text2; }
    // The message boxes the window made that still exist.
    std::vector<EMessageBox*> MessageBoxes() const;

    // IHostWindow (any thread).
    void Deliver(unsigned message, stHostMessage record, std::intptr_t code) override;
    void RelayoutGrid() override;
    void FocusGrid() override;
    std::pair<int, int> FirstVisibleCellPos() override;

signals:
    void ended();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool OnInitDialog() override;
    void OnOK() override { OnClose(); }
    void OnCancel() override { OnClose(); }

private:
    void LayoutControls(bool withBottomBar);
    void RunKeyCommand(const KeyCommand& command);
    void OpenConfiguration();
    void RunConfigDialog();
    void PopRubberEvent();
    void ShowTextBox(QPointer<EMessageBox>& box, const std::string& text, bool placeEveryTime);
    // A top-level box (it takes no parent) that the window deletes at the latest with itself.
    EMessageBox* NewBox(int mode, const QString& text);
    int WarnLanguage() const;

    EngineApi m_api;
    std::filesystem::path m_programDir;
    std::string m_workOrder;
    JigCtrl* m_grid = nullptr;
    EButtonEx* m_start = nullptr;
    QCheckBox* m_all = nullptr;
    std::array<QCheckBox*, 16> m_uart{};
    PortBoxes m_boxes;
    ConfigDlg* m_page = nullptr;
    QPointer<EMessageBox> m_emergency;
    QPointer<EMessageBox> m_text1;
    QPointer<EMessageBox> m_text2;
    std::vector<QPointer<EMessageBox>> m_ownBoxes;
    KeyDispatcher m_keys;
    std::mutex m_rubberLock;

    bool m_showAllowed = false;
    bool m_closing = false;
    bool m_ended = false;
    bool m_restart = false;
    bool m_jigPortChanged = false;
    bool m_switchedOn = false;
    int m_engineCallDepth = 0;   // inside "DetailCfgDialog"
    bool m_closePending = false;
    std::atomic<bool> m_closeRequested{false};
};

} // namespace host
