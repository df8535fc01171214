#pragma once
// The port-status grid of jig 0 without a window: 18 cells, the grid's flags
// and bottom-information line. Updates for ports 0-17 of other jigs change
// no cell but still reach the sink. Setters may be called from any thread; they
// change the model under its lock and, when a sink is installed, pass the same
// update on to the host by callback name on the caller's thread. The view
// calls Tick() on the GUI thread and paints the snapshot it returns.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Common/HostSink.h"
#include "Common/JigSnapshot.h"
#include "Common/PortCell.h"
#include "Common/TextMeasurer.h"

class JigModel {
public:
    explicit JigModel(IHostTextSink* sink = nullptr);
    JigModel(const JigModel&) = delete;
    JigModel& operator=(const JigModel&) = delete;

    // Without a sink nothing is forwarded: that is the host's own copy.
    void SetSink(IHostTextSink* sink) { sink_.store(sink); }

    // Port-panel updates (any thread).
    void SetBriefText(int jig, int port, const std::string& text);
    void SetDetailText(int jig, int port, const std::string& text);
    void SetPortBottomInfo(int jig, int port, const std::string& text);
    void AppendDetails(int jig, int port, const std::string& text);
    void SetExtraInfo(int jig, int port, int field, const std::string& text);
    void SetPortVisual(int jig, int port, bool visible);
    void SetBottomInfo(const std::string& text);
    void SetProgress(int jig, int port, float progress);
    void SetOrderText(int jig, int port, const std::string& text);

    void SetLocked(bool locked) { locked_.store(locked); }
    bool Locked() const { return locked_.load(); }
    void SetFocusFlag(bool focus) { focus_.store(focus); }
    bool FocusFlag() const { return focus_.load(); }
    void SetPoint(int x, int y);
    std::pair<int, int> Point() const;

    // GUI thread.
    void Resize(int width, int height);
    void RefreshLayout();
    void LayoutCells();
    int CellAt(int x, int y) const;
    bool Click(int x, int y);
    bool Wheel(int x, int y, int delta);
    // Lays out when needed and settles the cells; fills `out` and returns true
    // when something is to be repainted.
    bool Tick(const ITextMeasurer& measurer, JigSnapshot& out);
    void MarkDirty();

    // Inspection.
    PortCell Cell(int port) const;
    std::vector<std::string> BottomInfo() const;
    bool LaidOut() const;
    int LayoutCount() const;
    bool Dirty() const;

    static std::uint32_t Key(int jig, int port);

private:
    template <class Update> bool UpdateCell(int jig, int port, Update&& update);
    void Forward(const char* name, std::uint32_t key, const std::string& text) const;
    void LayoutLocked();
    CellView ViewOf(const PortCell& cell) const;
    void FillSnapshot(JigSnapshot& out) const;

    mutable std::mutex mutex_;
    std::array<PortCell, Jig::kCellCount> cells_;
    std::vector<std::string> bottomInfo_;
    int width_ = 0;
    int height_ = 0;
    int layoutCount_ = 1;
    bool laidOut_ = false;
    bool dirty_ = true;
    int pointX_ = 0;
    int pointY_ = 0;
    std::atomic<bool> locked_{false};
    std::atomic<bool> focus_{true};
    std::atomic<IHostTextSink*> sink_{nullptr};
};
