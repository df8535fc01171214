#include "engine/ui/CZentaLibDlg.h"

#include <QCloseEvent>
#include <QMetaObject>
#include <QResizeEvent>
#include <QThread>
#include <utility>

#include "Common/ui/CTextCtrl.h"
#include "Common/ui/JigCtrl.h"

namespace {

constexpr const char* kCaption = "ZentaLibraryDialog";
constexpr const char* kNoSignal = "NO SIGNAL";
constexpr int kJig = 0;
// 417 x 240 dialog units of an 8-point dialog font.
constexpr int kInitialWidth = 626;
constexpr int kInitialHeight = 390;
// The log view's character format: 144 twips, colour 0x0A0A0A.
constexpr qreal kLogPointSize = 7.2;

CTextCtrl* MakeLogView(QWidget* parent) {
    auto* view = new CTextCtrl(parent);
    QFont font = view->font();
    font.setPointSizeF(kLogPointSize);
    view->setFont(font);
    view->setTextColor(CTextCtrl::LineColor());
    return view;
}

} // namespace

CZentaLibDlg::CZentaLibDlg(IHostTextSink* hostSink)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                           Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint),
      m_model(std::make_unique<JigModel>(hostSink)) {
    setWindowTitle(QString::fromUtf8(kCaption));
    setObjectName(QStringLiteral("CZentaLibDlg"));
    // The host's own windows decide when it quits, not the library's.
    setAttribute(Qt::WA_QuitOnClose, false);
    m_pTextCtrl = MakeLogView(this);
    m_pJigCtrl = new JigCtrl(*m_model, this);
    resize(kInitialWidth, kInitialHeight);
    OnInitDialog();
}

// The panel goes before the model it shows (QWidget would delete it only
// after the members are gone).
CZentaLibDlg::~CZentaLibDlg() {
    delete m_pJigCtrl;
    m_pJigCtrl = nullptr;
}

void CZentaLibDlg::OnInitDialog() {
    m_pJigCtrl->LayoutCells();
    m_pJigCtrl->RefreshLayout();   // starts the 50 ms repaint timer
    m_model->MarkDirty();
    for (int port = 0; port < kPortCount; ++port) m_model->SetBriefText(kJig, port, kNoSignal);
    LayoutControls();
}

void CZentaLibDlg::LayoutControls() {
    const QRect area = rect();
    if (m_bShowLog) {
        const int split = area.width() * kPanelPercent / 100;
        m_pJigCtrl->setGeometry(0, 0, split, area.height());
        m_pTextCtrl->setGeometry(split, 0, area.width() - split, area.height());
    } else {
        m_pJigCtrl->setGeometry(area);
        m_pTextCtrl->setGeometry(area.width(), 0, area.width(), area.height());
    }
    // Off the client area it is out of sight; hidden, it also leaves the focus chain.
    m_pTextCtrl->setVisible(m_bShowLog);
}

void CZentaLibDlg::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    LayoutControls();
}

void CZentaLibDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
    showMinimized();
}

template <class Action> void CZentaLibDlg::OnGuiThread(Action&& action) {
    if (QThread::currentThread() == thread())
        action();
    else
        QMetaObject::invokeMethod(this, std::forward<Action>(action), Qt::QueuedConnection);
}

void CZentaLibDlg::Show(bool visible) {
    OnGuiThread([this, visible] { setVisible(visible); });
}

void CZentaLibDlg::SetLogView(bool enabled) {
    OnGuiThread([this, enabled] { ApplyLogView(enabled); });
}

void CZentaLibDlg::ApplyLogView(bool enabled) {
    m_bShowLog = enabled;
    m_pTextCtrl->clear();
    LayoutControls();
}

// Callers are engine threads as often as not: the widget is touched only on
// the GUI thread, and queuing every line keeps the lines in their order. A
// line that arrives after the view was turned off is dropped: the view would
// be emptied before it is shown again anyway.
void CZentaLibDlg::AppendLogLine(const std::string& line) {
    const QString text = QString::fromStdString(line);
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            if (m_bShowLog) m_pTextCtrl->AppendLine(text);
        },
        Qt::QueuedConnection);
}
