// Engine threads update the grid while the GUI side lays out and takes
// snapshots; run under the sanitizers (or TSan) this must stay clean, and
// every accepted update must reach the host exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Common/JigModel.h"
#include "FakeMeasurer.h"
#include "RecordingSink.h"

namespace {

constexpr int kWriters = 6;
constexpr int kRounds = 300;
// Accepted setter calls in one WriterRound. The total checked at the end depends on it, so it must
// change whenever a counted call is added or removed there.
constexpr int kSettersPerRound = 9;

// One round of mixed updates to one port. The moduli vary text, length and visibility so that
// cells keep changing size and state while the GUI side reads them.
void WriterRound(JigModel& model, int writer, int round) {
    // Writers start three ports apart and move on by one each round, so they meet on the same
    // cells: writer 0 in round 3 and writer 1 in round 0 both use port 3.
    const int port = (writer * 3 + round) % 18;
    const std::string n = std::to_string(round);
    model.SetPortVisual(0, port, round % 3 != 0);
    model.SetExtraInfo(0, port, 1, round % 2 ? "READY" : "NO DEVICE");
    model.SetBriefText(0, port, round % 5 ? "TESTING" : "FAIL " + n);
    model.SetProgress(0, port, static_cast<float>(round % 100) / 100.0f);
    model.AppendDetails(0, port, "step " + n + (round % 7 ? "" : " timeout"));
    // Either branch makes exactly one call, which keeps the count per round constant. The order
    // text runs from 0 to 89 characters.
    if (round % 50 == 0) model.SetDetailText(0, port, "restart " + n);
    else model.SetOrderText(0, port, std::string(static_cast<std::size_t>(round % 90), 'o'));
    model.SetPortBottomInfo(0, port, "MAC " + n);
    model.SetBottomInfo("writer " + std::to_string(writer));
    // Ports 18 to 35 lie outside the grid, so the call is refused and must not reach the sink.
    model.SetBriefText(0, 18 + port, "ignored");   // guarded: not counted
    model.SetExtraInfo(0, port, 2, "addr " + n);
}

}  // namespace

TEST(PortGridConcurrency, WritersAndTheGuiSideRunTogether) {
    RecordingSink sink;
    JigModel model(&sink);
    FakeMeasurer measurer;
    model.Resize(800, 600);

    std::atomic<bool> done{false};
    std::atomic<int> frames{0};
    // Plays the GUI thread: it takes frames, clicks, scrolls and resizes until the writers are
    // done. The strides 37 and 53 spread the positions over the window, and the wheel direction
    // alternates.
    std::thread gui([&] {
        JigSnapshot snap;
        int i = 0;
        while (!done.load()) {
            if (model.Tick(measurer, snap)) frames.fetch_add(1);
            const int x = (i * 37) % 800, y = (i * 53) % 600;
            if (i % 5 == 0) model.Click(x, y);
            if (i % 3 == 0) model.Wheel(x, y, i % 2 ? 120 : -120);
            if (i % 97 == 0) model.Resize(800 + i % 50, 600);
            ++i;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int r = 0; r < kRounds; ++r) WriterRound(model, w, r);
        });
    }
    // The writers finish first, so the GUI side runs alongside them to the end; only then is it
    // told to stop.
    for (std::thread& t : writers) t.join();
    done.store(true);
    gui.join();

    // 6 writers, 300 rounds and 9 calls make 16200. A lost or doubled forward changes the number.
    EXPECT_EQ(sink.Calls().size(), static_cast<std::size_t>(kWriters * kRounds * kSettersPerRound));
    EXPECT_GT(frames.load(), 0);
    JigSnapshot last;
    // The GUI thread may already have taken the last change, so the model is marked dirty to make
    // sure Tick delivers one more frame.
    model.MarkDirty();
    ASSERT_TRUE(model.Tick(measurer, last));
    for (int p = 0; p < 18; ++p) {
        const PortCell c = model.Cell(p);
        // The scroll position must stay within the details even though the lists were replaced and
        // extended during scrolling.
        EXPECT_LE(c.firstDetail, static_cast<int>(c.details.size()));
        EXPECT_EQ(last.cells[static_cast<std::size_t>(p)].visible, c.visible);
    }
}
