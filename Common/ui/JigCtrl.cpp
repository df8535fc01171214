#include "Common/ui/JigCtrl.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include "Common/ui/UiFont.h"

JigCtrl::JigCtrl(QWidget* parent) : QWidget(parent), own_(std::make_unique<JigModel>()), model_(own_.get()) {
    Init();
}

JigCtrl::JigCtrl(JigModel& model, QWidget* parent) : QWidget(parent), model_(&model) { Init(); }

JigCtrl::~JigCtrl() { timer_.stop(); }

void JigCtrl::Init() {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    timer_.setInterval(kTimerMs);
    connect(&timer_, &QTimer::timeout, this, [this] { OnTimer(); });
}

void JigCtrl::LayoutCells() { model_->LayoutCells(); }

void JigCtrl::RefreshLayout() {
    timer_.stop();
    model_->Resize(width(), height());
    OnTimer();
    timer_.start();
}

bool JigCtrl::OnTimer() {
    JigSnapshot snap;
    if (!model_->Tick(measurer_, snap)) return false;
    const QSize size(snap.width, snap.height);
    if (size.isEmpty()) return false;
    if (back_.size() != size) back_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&back_);
        painter_.Paint(p, snap);
    }
    update();
    return true;
}

void JigCtrl::UpdateCellScreenRects() {
    std::array<bool, Jig::kCellCount> visible{};
    for (int i = 0; i < Jig::kCellCount; ++i) visible[static_cast<std::size_t>(i)] = model_->Cell(i).visible;
    const auto rects = Jig::LayoutRects(visible, width(), height());
    std::lock_guard lock(screenMutex_);
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const QPoint at = mapToGlobal(QPoint(rects[i].x, rects[i].y));
        screenValid_[i] = visible[i] && at.x() >= 0 && at.y() >= 0;
        screenPos_[i] = {at.x(), at.y()};
    }
}

std::pair<int, int> JigCtrl::GetFirstVisibleCellPos(int jig) const {
    if (jig == 0) {
        std::lock_guard lock(screenMutex_);
        for (std::size_t i = 0; i < screenPos_.size(); ++i)
            if (screenValid_[i] && model_->Cell(static_cast<int>(i)).visible) return screenPos_[i];
    }
    return model_->Point();
}

void JigCtrl::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    if (back_.isNull()) {
        p.fillRect(event->rect(), ArgbColor(Jig::kBackground));
        return;
    }
    p.drawImage(QPoint(0, 0), back_);
}

void JigCtrl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    RefreshLayout();
}

void JigCtrl::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        const QPoint at = event->position().toPoint();
        model_->Click(at.x(), at.y());
    }
    QWidget::mousePressEvent(event);
}

void JigCtrl::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    model_->SetPoint(at.x(), at.y());
    if (model_->FocusFlag()) setFocus();
    QWidget::mouseMoveEvent(event);
}

// One step per event, like one wheel message; a purely sideways tilt is no step.
void JigCtrl::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        event->ignore();
        return;
    }
    const QPoint at = event->position().toPoint();
    model_->Wheel(at.x(), at.y(), delta);
    event->accept();
}
