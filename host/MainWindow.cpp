#include "host/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QResizeEvent>
#include <cstdio>

#include <fmt/format.h>

#include "Common/ui/UiFont.h"
#include "host/HostDialogs.h"
#include "platform/Profile.h"

namespace host {

CKVXModuleTestPlatformDlg::CKVXModuleTestPlatformDlg(const EngineApi& api, std::filesystem::path programDir,
                                                     std::string workOrder, QWidget* parent)
    : CResizeDialog(parent), m_api(api), m_programDir(std::move(programDir)), m_workOrder(std::move(workOrder)),
      m_keys(ChordLetters::Load(m_programDir / "cfg.ini")) {
    setWindowTitle(QStringLiteral("ZENTA"));
    TitleBar().SetTitleTexts(QStringLiteral("ZENTA"), QString());
    m_grid = new JigCtrl(this);
    m_start = new EButtonEx(QStringLiteral("Start"), this);
    m_all = new QCheckBox(QStringLiteral("ALL"), this);
    for (int k = 1; k <= 16; ++k) m_uart[static_cast<std::size_t>(k - 1)] = new QCheckBox(QStringLiteral("UART%1").arg(k), this);
    m_page = new ConfigDlg(m_programDir, this);
    qApp->installEventFilter(this);
}

CKVXModuleTestPlatformDlg::~CKVXModuleTestPlatformDlg() {
    qApp->removeEventFilter(this);
    InstallHostTargets({});
    for (const QPointer<EMessageBox>& box : m_ownBoxes) delete box.data();
}

EMessageBox* CKVXModuleTestPlatformDlg::NewBox(int mode, const QString& text) {
    auto* box = new EMessageBox(this);
    box->SetMode(mode);
    box->SetText(text);
    std::erase_if(m_ownBoxes, [](const QPointer<EMessageBox>& b) { return b.isNull(); });
    m_ownBoxes.emplace_back(box);
    return box;
}

std::vector<EMessageBox*> CKVXModuleTestPlatformDlg::MessageBoxes() const {
    std::vector<EMessageBox*> boxes;
    for (const QPointer<EMessageBox>& box : m_ownBoxes)
        if (box) boxes.push_back(box.data());
    return boxes;
}

void CKVXModuleTestPlatformDlg::setVisible(bool visible) {
    // The window exists and handles its messages but is not shown.
    if (visible && !m_showAllowed) return;
    CResizeDialog::setVisible(visible);
}

void CKVXModuleTestPlatformDlg::InitWindow() {
    // The system menu's about entry, on the caption and the window.
    auto* about = new QAction(QStringLiteral("关于 ZENTA(&A)..."), this);
    connect(about, &QAction::triggered, this, &CKVXModuleTestPlatformDlg::OpenAbout);
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);
    TitleBar().addAction(about);
    TitleBar().setContextMenuPolicy(Qt::ActionsContextMenu);

    setGeometry(0, 0, kWidth, kHeight);
    TitleBar().SetTabLayout(150, 80);
    TitleBar().RecalcFrame();

    m_start->SetFrameColor(ColorRef(0x464343));
    connect(m_start, &QPushButton::clicked, this, &CKVXModuleTestPlatformDlg::OnBnClickedStart);
    m_all->setChecked(true);
    connect(m_all, &QCheckBox::clicked, this, &CKVXModuleTestPlatformDlg::OnBnClickedAll);
    for (int k = 1; k <= 16; ++k) {
        QCheckBox* box = m_uart[static_cast<std::size_t>(k - 1)];
        box->setChecked(true);
        connect(box, &QCheckBox::toggled, this, [this, k](bool on) { m_boxes.Set(k, on); });
    }
    const QString boxStyle = QStringLiteral("QCheckBox { color: #6B757D; background: transparent; }");
    m_all->setStyleSheet(boxStyle);
    for (QCheckBox* box : m_uart) box->setStyleSheet(boxStyle);

    LayoutControls(true);
    m_grid->LayoutCells();
    m_grid->RefreshLayout();
    if (!m_grid->Model().Locked())
        for (int port = 0; port < Jig::kCellCount; ++port) m_grid->Model().SetBriefText(0, port, "NO SIGNAL");

    m_page->hide();
    TitleBar().AddTab(QStringLiteral("Test"), m_grid);
    TitleBar().AddTab(QStringLiteral("Config"), m_page);
    TitleBar().ShowTab(QStringLiteral("Config"), false);
    connect(m_page, &ConfigDlg::restartRequested, this, [this] {
        m_restart = true;
        m_jigPortChanged = true;
        OnClose();
    });

    m_emergency = NewBox(EMessageBox::FlashAlarm, QStringLiteral("Emergency"));
    InitResize();
    SetAnchors({{m_start, 10}});
}

bool CKVXModuleTestPlatformDlg::OnInitDialog() {
    CResizeDialog::OnInitDialog();
    // The skinned dialog centres itself; the main window sits at the origin.
    setGeometry(0, 0, kWidth, kHeight);
    LayoutControls(true);
    return true;
}

void CKVXModuleTestPlatformDlg::LayoutControls(bool withBottomBar) {
    const QRect client = contentsRect();
    if (!withBottomBar) {
        m_grid->setGeometry(client);
        m_page->setGeometry(client);
        return;
    }
    const int bar = client.bottom() + 1 - kBottomBar;
    m_grid->setGeometry(client.left(), client.top(), client.width(), client.height() - kBottomBar);
    m_start->setGeometry(client.left(), bar, 150, kBottomBar);
    m_all->setGeometry(client.left() + 500, bar + 10, 70, 60);
    for (int k = 1; k <= 8; ++k) {
        const int x = client.left() + 570 + 70 * (k - 1);
        m_uart[static_cast<std::size_t>(k - 1)]->setGeometry(x, bar + 10, 70, 30);
        m_uart[static_cast<std::size_t>(k + 7)]->setGeometry(x, bar + 40, 70, 30);
    }
    m_page->setGeometry(client);
}

void CKVXModuleTestPlatformDlg::resizeEvent(QResizeEvent* event) {
    CResizeDialog::resizeEvent(event);
    if (m_grid) LayoutControls(true);
}

void CKVXModuleTestPlatformDlg::moveEvent(QMoveEvent* event) {
    CResizeDialog::moveEvent(event);
    if (m_grid) m_grid->UpdateCellScreenRects();
}

void CKVXModuleTestPlatformDlg::SwitchOn() {
    if (m_switchedOn) return;
    m_switchedOn = true;
    InstallHostTargets({&m_grid->Model(), this, m_api.SetValue});
    m_api.SetValue("VexlorDll", "1");
    const std::string initText = "|" + m_workOrder;
    m_api.Init("test", initText.c_str());
    RunConfigDialog();
    if (!m_closing && !m_closeRequested) {
        // The library opened no configuration dialog (it sends the close
        // command when its dialog ends): the ports are shown here instead.
        std::fprintf(stderr, "ZentaConfig: the library opened no configuration dialog; showing the port grid\n");
        m_showAllowed = true;
        show();
    }
}

// The close command of the dialog arrives while "DetailCfgDialog" is still
// being handled: the engine is switched off only after the call returned.
void CKVXModuleTestPlatformDlg::RunConfigDialog() {
    ++m_engineCallDepth;
    m_api.SetValue("DetailCfgDialog", "True");
    --m_engineCallDepth;
    // A chip firmware loaded from the dialog disabled Start (message 1028);
    // the load is over once the dialog has returned. Queued behind that
    // message, which is itself queued.
    QMetaObject::invokeMethod(this, [this] { m_start->setEnabled(true); }, Qt::QueuedConnection);
    if (m_engineCallDepth == 0 && m_closePending) {
        m_closePending = false;
        OnClose();
    }
}

void CKVXModuleTestPlatformDlg::OpenConfiguration() {
    const bool wasVisible = isVisible();
    hide();
    m_closeRequested = false;
    RunConfigDialog();
    if (wasVisible && !m_closing) show();
}

void CKVXModuleTestPlatformDlg::OnClose() {
    if (m_ended) return;
    if (m_engineCallDepth > 0) {
        m_closePending = true;
        return;
    }
    m_closing = true;
    m_ended = true;
    hide();
    if (m_switchedOn) m_api.UnInit();
    InstallHostTargets({});
    emit ended();
}

void CKVXModuleTestPlatformDlg::closeEvent(QCloseEvent* event) {
    event->accept();
    OnClose();
}

void CKVXModuleTestPlatformDlg::OnBnClickedStart() {
    m_api.SetValue("StartTest", fmt::format("{}", m_boxes.Mask()).c_str());
}

void CKVXModuleTestPlatformDlg::OnBnClickedAll() {
    m_boxes.PressAll();
    for (int k = 1; k <= 16; ++k) {
        QSignalBlocker block(m_uart[static_cast<std::size_t>(k - 1)]);
        m_uart[static_cast<std::size_t>(k - 1)]->setChecked(m_boxes.Checked(k));
    }
    m_all->setChecked(m_boxes.AllFlag());
}

void CKVXModuleTestPlatformDlg::PopRubberEvent() {
    // Nothing adds rubber events, so the queue is always empty.
    std::lock_guard lock(m_rubberLock);
}

void CKVXModuleTestPlatformDlg::OpenAbout() {
    CAboutDlg about(this);
    about.DoModal();
}

void CKVXModuleTestPlatformDlg::RunKeyCommand(const KeyCommand& command) {
    switch (command.action) {
    case KeyAction::Start: OnBnClickedStart(); break;
    case KeyAction::StartPort: m_api.SetValue("StartTest", fmt::format("{}", 1u << command.port).c_str()); break;
    case KeyAction::PopRubber: PopRubberEvent(); break;
    case KeyAction::RepeatTest: m_api.SetValue("RepeatTest", fmt::format("{}", m_boxes.Mask()).c_str()); break;
    case KeyAction::ShowConfigTab:
        m_page->LoadSettings();
        TitleBar().ShowTab(QStringLiteral("Config"), true);
        break;
    case KeyAction::HideConfigTab:
        TitleBar().ShowTab(QStringLiteral("Config"), false);
        m_page->hide();
        break;
    case KeyAction::ResetCount: m_api.SetValue("ResetCount", ""); break;
    case KeyAction::ResetBdAddress: m_api.SetValue("ResetBDAddress", ""); break;
    case KeyAction::OpenConfig: OpenConfiguration(); break;
    }
}

bool CKVXModuleTestPlatformDlg::HandleKey(int key, bool ctrl, void* nativeEvent) {
    if (m_api.PreTranslate && !m_closing && m_api.PreTranslate(nativeEvent) == 1) return true;
    const KeyResult result = m_keys.OnKeyDown(key, ctrl);
    for (const KeyCommand& command : result.commands) RunKeyCommand(command);
    return result.consumed;
}

bool CKVXModuleTestPlatformDlg::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->window() != this || !widget->hasFocus()) return false;
    auto* keyEvent = static_cast<QKeyEvent*>(event);
    int key = keyEvent->key();
    switch (key) {
    case Qt::Key_Control: case Qt::Key_Shift: case Qt::Key_Alt: case Qt::Key_Meta: return false;
    case Qt::Key_Return: case Qt::Key_Enter: key = kKeyEnter; break;
    case Qt::Key_Space: key = kKeySpace; break;
    default: break;
    }
    return HandleKey(key, keyEvent->modifiers() & Qt::ControlModifier, event);
}

int CKVXModuleTestPlatformDlg::WarnLanguage() const {
    std::string text = platform::profile::GetString(m_programDir / "cfg.ini", "Log", "WarnLanguage", "English");
    if (text == "English") {
        const std::string engine = GetEngineValue("WarnLanguage");
        if (!engine.empty()) text = engine;
    }
    if (text.size() == 1 && text[0] >= '0' && text[0] <= '2') return text[0] - '0';
    return WarnLanguageIndex(text);
}

void CKVXModuleTestPlatformDlg::ShowTextBox(QPointer<EMessageBox>& box, const std::string& text, bool placeEveryTime) {
    const bool created = !box;
    if (created) box = NewBox(EMessageBox::PlainText, QString());
    box->SetText(QString::fromStdString(text));
    if (created || placeEveryTime) box->PlaceAtFirstPort(*m_grid);
    box->show();
}

void CKVXModuleTestPlatformDlg::OnHostMessage(unsigned message, const stHostMessage& record, std::intptr_t code) {
    if (message == kMsgEnableStart) {
        m_start->setEnabled(record.param != 0);
        return;
    }
    if (message == kMsgShowEmergencyBox) {
        if (code != 0) {
            if (!m_emergency) m_emergency = NewBox(EMessageBox::FlashAlarm, QStringLiteral("Emergency"));
            m_emergency->show();
            setEnabled(false);
        } else {
            setEnabled(true);
            if (m_emergency) m_emergency->deleteLater();
        }
        return;
    }
    if (message == kMsgRelayout) {
        LayoutControls(record.param != 0 && record.param != 4);
        return;
    }
    if (message != kMsgHostCommand) return;
    const Command command = DispatchHostCommand(static_cast<int>(code), record, WarnLanguage());
    switch (command.action) {
    case CommandAction::None: break;
    case CommandAction::ShowText1: ShowTextBox(m_text1, command.text, false); break;
    case CommandAction::ShowText2: ShowTextBox(m_text2, command.text, true); break;
    case CommandAction::CloseText1:
        if (m_text1) m_text1->deleteLater();
        m_text1 = nullptr;
        break;
    case CommandAction::CloseText2:
        if (m_text2) m_text2->deleteLater();
        m_text2 = nullptr;
        break;
    case CommandAction::DeleteModuleFilter: m_api.SetValue("DeleteModuleFilterDialog", "0"); break;
    case CommandAction::ShowWarning: {
        // Modal for the operator, but the handler returns at once: the engine
        // thread that asked does not wait for the box.
        EMessageBox* box = NewBox(EMessageBox::PlainText, QString::fromStdString(command.text));
        connect(box, &QDialog::finished, box, &QObject::deleteLater);
        box->PlaceAtFirstPort(*m_grid);
        box->setModal(true);
        box->show();
        break;
    }
    case CommandAction::Start: OnBnClickedStart(); break;
    case CommandAction::PopRubber: PopRubberEvent(); break;
    case CommandAction::Close: OnClose(); break;
    case CommandAction::Restart: m_restart = true; break;
    }
}

void CKVXModuleTestPlatformDlg::Deliver(unsigned message, stHostMessage record, std::intptr_t code) {
    if (message == kMsgHostCommand && code == 18) m_closeRequested = true;
    QMetaObject::invokeMethod(
        this, [this, message, record = std::move(record), code] { OnHostMessage(message, record, code); },
        Qt::QueuedConnection);
}

void CKVXModuleTestPlatformDlg::RelayoutGrid() {
    QMetaObject::invokeMethod(this, [this] { m_grid->RefreshLayout(); }, Qt::QueuedConnection);
}

void CKVXModuleTestPlatformDlg::FocusGrid() {
    QMetaObject::invokeMethod(this, [this] { m_grid->setFocus(); }, Qt::QueuedConnection);
}

std::pair<int, int> CKVXModuleTestPlatformDlg::FirstVisibleCellPos() { return m_grid->GetFirstVisibleCellPos(0); }

} // namespace host
