// Engine threads write into the grid while the GUI thread's timer paints it
// with real fonts; clean under the sanitizers, and the last state is shown.
#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

#include "JigTestUtil.h"

// Four writer threads call the model's setters while the GUI thread ticks, clicks and handles
// events. After they are joined, a known state is written and one cell is checked in a painted
// frame.
class TestJigCtrlThreads : public QObject {
    Q_OBJECT
private slots:
    void settersFromWorkerThreadsWhileTheViewPaints() {
        JigCtrl ctrl;
        JigTest::ShowPorts(ctrl, 0, 900, 600);
        JigModel& model = ctrl.Model();
        std::atomic<int> running{0};
        std::vector<std::thread> writers;
        for (int w = 0; w < 4; ++w) {
            // Counted before the thread starts, so the loop below cannot see 0 while a writer is
            // still to come.
            running.fetch_add(1);
            writers.emplace_back([&model, &running, w] {
                for (int r = 0; r < 200; ++r) {
                    // The ranges overlap on purpose of contention: writer 0 at r = 5 and writer 1
                    // at r = 0 both write port 5.
                    const int port = (w * 5 + r) % 18;
                    model.SetPortVisual(0, port, r % 4 != 0);
                    model.SetExtraInfo(0, port, 1, r % 2 ? "READY" : "NO DEVICE");
                    model.SetBriefText(0, port, r % 3 ? "TESTING" : "FAIL " + std::to_string(r));
                    model.SetProgress(0, port, float(r % 100) / 100.0f);
                    model.AppendDetails(0, port, "step " + std::to_string(r) + (r % 5 ? "" : " error"));
                    model.SetOrderText(0, port, std::string(std::size_t(r), 'o'));
                    model.SetBottomInfo("writer " + std::to_string(w));
                    if (r % 20 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
                running.fetch_sub(1);
            });
        }
        int frames = 0;
        while (running.load() > 0) {
            frames += ctrl.OnTimer() ? 1 : 0;
            if (frames % 7 == 0) ctrl.Model().Click(450, 200);
            QCoreApplication::processEvents();
        }
        // From here on no other thread writes, so the state set below is the one painted.
        for (std::thread& t : writers) t.join();
        QVERIFY(frames > 0);

        // Leaves ports 0 to 3 shown, whatever the writers did last, so port 3 has a cell to
        // sample.
        for (int p = 0; p < 18; ++p) model.SetPortVisual(0, p, p < 4);
        for (int p = 0; p < 4; ++p) model.SetExtraInfo(0, p, 1, "NO DEVICE");
        const QImage img = JigTest::Frame(ctrl);
        const PortCell c = model.Cell(3);
        // The clicks during the run may have left this cell in the detail view, so either fill is
        // right.
        QCOMPARE(JigTest::At(img, c.rect.x + 4, c.rect.y + 4) == Jig::kNoDeviceFill ||
                     JigTest::At(img, c.rect.x + 4, c.rect.y + 4) == Jig::kDetailFill,
                 true);
    }
};

QTEST_MAIN(TestJigCtrlThreads)
#include "test_jig_ctrl_threads.moc"
