#pragma once
// The port-status grid's window: paints snapshots of a JigModel into a back
// buffer on a 50 ms timer (only when something changed) and passes clicks and
// wheel steps to the model. Engine threads talk to the model, never to this.
#include <QImage>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>
#include <mutex>
#include <utility>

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

    // Stores the screen rectangle of every visible cell (GUI thread; run on
    // every move of the window). A cell whose left or top edge lies off the
    // screen keeps no position.
    void UpdateCellScreenRects();
    // Screen position of the first visible cell of jig 0 that has one, else
    // the grid's stored point. Any thread.
    std::pair<int, int> GetFirstVisibleCellPos(int jig) const;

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
    mutable std::mutex screenMutex_;
    std::array<std::pair<int, int>, Jig::kCellCount> screenPos_{};
    std::array<bool, Jig::kCellCount> screenValid_{};
};
