#pragma once
// The port-status grid's window: paints snapshots of a JigModel into a back
// buffer on a 50 ms timer (only when something changed) and passes clicks and
// wheel steps to the model. Engine threads talk to the model, never to this.
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "Common/JigModel.h"
#include "Common/ui/JigPainter.h"
#include "Common/ui/QtTextMeasurer.h"

class JigCtrl : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTimerMs = 50;

    // With its own model and no forwarding: the host program's copy.
    explicit JigCtrl(QWidget* parent = nullptr);
    // Showing a model that someone else owns; it must outlive the control.
    explicit JigCtrl(JigModel& model, QWidget* parent = nullptr);
    ~JigCtrl() override;

    JigModel& Model() { return *model_; }
    void LayoutCells();
    // Lays out again at once and restarts the timer.
    void RefreshLayout();
    // One timer tick; true when the back buffer was repainted.
    bool OnTimer();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void Init();

    std::unique_ptr<JigModel> own_;
    JigModel* model_;
    QtTextMeasurer measurer_;
    JigPainter painter_{measurer_};
    QTimer timer_;
    QImage back_;
};
