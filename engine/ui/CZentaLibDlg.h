#pragma once
// The library's hidden monitor window: the engine's port panel on the left
// and, while debug-view logging is on, the log view on the right. It is made
// hidden, minimises instead of closing, and ends only when the library
// destroys it at shutdown.
#include <QWidget>
#include <memory>
#include <string>

#include "Common/JigModel.h"
#include "engine/api/MonitorWindow.h"

class CTextCtrl;
class IHostTextSink;
class JigCtrl;

class CZentaLibDlg : public QWidget, public Lib::IMonitorWindow {
    Q_OBJECT
public:
    static constexpr int kPortCount = 18;
    static constexpr int kPanelPercent = 60;

    // Port-panel updates go on to the host through `hostSink` (may be null).
    // Must be made on the GUI thread (the library's factory sees to that).
    explicit CZentaLibDlg(IHostTextSink* hostSink = nullptr);
    ~CZentaLibDlg() override;

    // Lib::IMonitorWindow. Show and SetLogView act at once on the GUI thread
    // and are queued from others; AppendLogLine is always queued.
    void Show(bool visible) override;
    void SetLogView(bool enabled) override;
    void AppendLogLine(const std::string& line) override;
    // The engine's port panel: the model that the panel's view shows.
    JigModel* PortPanel() override { return m_model.get(); }

    JigCtrl* Panel() { return m_pJigCtrl; }
    CTextCtrl* LogView() { return m_pTextCtrl; }
    bool LogViewShown() const { return m_bShowLog; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnInitDialog();
    void LayoutControls();
    void ApplyLogView(bool enabled);
    template <class Action> void OnGuiThread(Action&& action);

    std::unique_ptr<JigModel> m_model;   // before the view that shows it
    CTextCtrl* m_pTextCtrl = nullptr;
    bool m_bShowLog = true;
    JigCtrl* m_pJigCtrl = nullptr;
};
