// The port-status grid model without a display: layout on visibility,
// view cycling, wheel clamps, colour and size rules, detail auto-scroll and
// paging, measured with fixed character boxes.
#include <gtest/gtest.h>

#include <string>

#include "Common/JigModel.h"
#include "FakeMeasurer.h"

using namespace Jig;

namespace {

class Grid : public ::testing::Test {
protected:
    // Shows the first n ports of a control of the given size and paints once.
    void Show(int n, int width, int height) {
        model.Resize(width, height);
        for (int p = 0; p < n; ++p) model.SetPortVisual(0, p, true);
        Paint();
    }
    const JigSnapshot& Paint() {
        model.Tick(measurer, snap);
        return snap;
    }
    void ClickCell(int port, int times = 1) {
        const PortCell c = model.Cell(port);
        for (int i = 0; i < times; ++i) model.Click(c.rect.x + 1, c.rect.y + 1);
    }
    void WheelCell(int port, int delta, int times = 1) {
        const PortCell c = model.Cell(port);
        for (int i = 0; i < times; ++i) model.Wheel(c.rect.x + 1, c.rect.y + 1, delta);
    }

    JigModel model;
    FakeMeasurer measurer;
    JigSnapshot snap;
};

std::string Numbered(int i) { return "line " + std::to_string(i); }

}  // namespace

TEST_F(Grid, NoVisibleCellLeavesOnlyBackgroundAndBottomLine) {
    Show(0, 1200, 800);
    EXPECT_TRUE(snap.laidOut);
    EXPECT_EQ(snap.layoutCount, 1);
    for (const CellView& c : snap.cells) EXPECT_FALSE(c.visible);
    EXPECT_EQ(snap.bottomStrip, (RectI{0, 752, 1200, 48}));
}

TEST_F(Grid, VisibilityChangeLaysOutAgainOnTheNextTick) {
    Show(1, 1200, 800);
    EXPECT_EQ(model.Cell(0).rect, (RectI{0, 0, 1200, 752}));

    model.SetPortVisual(0, 13, true);
    EXPECT_FALSE(model.LaidOut());
    Paint();
    EXPECT_TRUE(model.LaidOut());
    EXPECT_EQ(model.Cell(0).rect, (RectI{0, 0, 600, 752}));
    EXPECT_EQ(model.Cell(13).rect, (RectI{600, 0, 600, 752}));

    model.SetPortVisual(0, 13, true);   // unchanged: no new layout
    EXPECT_TRUE(model.LaidOut());
    model.SetPortVisual(0, 13, false);
    Paint();
    EXPECT_TRUE(model.Cell(13).rect.IsEmpty());
    EXPECT_EQ(model.Cell(0).rect, (RectI{0, 0, 1200, 752}));
}

TEST_F(Grid, FourteenCellsGiveSevenRowsOfTwo) {
    Show(14, 1200, 800);
    EXPECT_EQ(model.Cell(0).rect, (RectI{0, 0, 600, 107}));
    EXPECT_EQ(model.Cell(13).rect, (RectI{600, 642, 600, 107}));
    EXPECT_EQ(model.LayoutCount(), 14);
}

TEST_F(Grid, EveryLayoutNamesTheCellsByPosition) {
    model.Resize(400, 300);
    model.SetExtraInfo(0, 2, 0, "custom");
    EXPECT_EQ(model.Cell(2).name, "custom");
    model.RefreshLayout();
    for (int p = 0; p < kCellCount; ++p) EXPECT_EQ(model.Cell(p).name, "UART" + std::to_string(p + 1));
}

TEST_F(Grid, ClickCyclesTheCellUnderThePointThroughFourViews) {
    Show(2, 1200, 800);
    const int expected[] = {1, 2, 3, 0, 1};
    for (int e : expected) {
        ClickCell(1);
        EXPECT_EQ(model.Cell(1).viewMode, e);
    }
    EXPECT_EQ(model.Cell(0).viewMode, 0);
    EXPECT_FALSE(model.Click(10, 790));   // the bottom strip holds no cell
    EXPECT_EQ(model.CellAt(10, 790), -1);
}

TEST_F(Grid, SetterChangesAreRepaintedOnceAndOnlyWhenDirty) {
    Show(1, 400, 300);
    EXPECT_FALSE(model.Tick(measurer, snap));
    model.SetBriefText(0, 0, "READY");
    EXPECT_TRUE(model.Tick(measurer, snap));
    EXPECT_EQ(snap.cells[0].brief, "READY");
    EXPECT_FALSE(model.Tick(measurer, snap));
    model.SetBottomInfo("Station 1");
    EXPECT_TRUE(model.Tick(measurer, snap));
    EXPECT_EQ(snap.bottomText, "Station 1");
}

TEST_F(Grid, TestingCellAnimatesItsChaseWithinTheProgress) {
    Show(1, 400, 300);
    model.SetBriefText(0, 0, "TESTING");
    model.SetProgress(0, 0, 0.2f);
    float previous = 0.0f;
    int resets = 0;
    for (int i = 0; i < 50; ++i) {
        ASSERT_TRUE(model.Tick(measurer, snap)) << "a testing cell keeps repainting";
        const float chase = snap.cells[0].chase;
        EXPECT_LE(chase, 0.2f);
        if (chase < previous) ++resets;
        else EXPECT_NEAR(chase - previous, 0.01f, 1e-4f);
        previous = chase;
    }
    EXPECT_GE(resets, 2);
}

TEST(PortGridStyle, BriefColourByStateWord) {
    struct Case { const char* brief; Argb colour; BriefKind kind; };
    const Case cases[] = {
        {"PASS", kPassGreen, BriefKind::Pass},         {"pass", kWhite, BriefKind::Plain},
        {"PASS ", kWhite, BriefKind::Plain},           {"FAIL", kRed, BriefKind::Fail},
        {"RSSI FAIL 0x12", kRed, BriefKind::Fail},     {"fail", kWhite, BriefKind::Plain},
        {"NO SIGNAL", kNoSignalBlue, BriefKind::NoSignal}, {"TESTING", kWhite, BriefKind::Testing},
        {"READY", kWhite, BriefKind::Plain},           {"NO DEVICE", kWhite, BriefKind::Plain},
        {"", kWhite, BriefKind::Plain},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ClassifyBrief(c.brief), c.kind) << c.brief;
        EXPECT_EQ(BriefColour(ClassifyBrief(c.brief)), c.colour) << c.brief;
    }
}

TEST(PortGridStyle, StatusNoDeviceTurnsTheCellBlueAndTheStatusRed) {
    EXPECT_EQ(MainFill("NO DEVICE"), kNoDeviceFill);
    EXPECT_EQ(StatusColour("NO DEVICE"), kRed);
    EXPECT_EQ(MainFill("no device"), kBackground);
    EXPECT_EQ(StatusColour("READY"), kWhite);
    EXPECT_EQ(MainFill("NO DEVICE "), kBackground);
}

TEST(PortGridStyle, RedDetailWordsIgnoreCase) {
    struct Case { const char* line; bool red; };
    const Case cases[] = {
        {"read timeout", true},           {"Step FAILED", true},        {"Abnormal current", true},
        {"stopped by user", true},        {"Error 5", true},            {"overtime", true},
        {"exception at 0x10", true},      {"command executed", true},   {"Illeagle value", true},
        {"no address left", true},        {"not plat rubber", true},    {"NOT ROUND RUBBER", true},
        {"not stripe rubber", true},      {"Not In Valid range", true}, {"address conflict", true},
        {"illegal value", false},         {"Download OK", false},       {"", false},
        {"NOT  IN VALID", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsRedDetailLine(c.line), c.red) << c.line;
}

TEST(PortGridStyle, BriefSizeByLengthAndCellCount) {
    struct Case { std::size_t length; double w, h; int layoutCount; int px; };
    const Case cases[] = {
        {4, 600, 346, 4, 150},   // width / length
        {10, 100, 50, 4, 18},    // at least 18
        {4, 300, 158, 16, 39},   // many cells: height / length
        {10, 100, 50, 13, 12},   // at least 12
        {4, 300, 158, 12, 75},   // 12 cells still use the width
        {0, 600, 346, 4, 0},     // empty: nothing drawn
    };
    for (const Case& c : cases) EXPECT_EQ(BriefPixelSize(c.length, c.w, c.h, c.layoutCount), c.px) << c.length;
}

TEST_F(Grid, BriefSizeFollowsTheLayout) {
    Show(4, 1200, 800);
    model.SetBriefText(0, 0, "PASS");
    Paint();
    EXPECT_EQ(snap.cells[0].briefPx, 150);
    EXPECT_EQ(snap.cells[0].detailPx, 15);
    Show(16, 1200, 800);
    model.SetBriefText(0, 0, "PASS");
    Paint();
    EXPECT_EQ(snap.cells[0].briefPx, 39);
    EXPECT_EQ(snap.cells[0].detailPx, 11);
}

TEST_F(Grid, DetailFontShrinksAboveTwelveCells) {
    Show(12, 1200, 800);
    EXPECT_EQ(snap.cells[0].detailPx, 15);
    model.SetPortVisual(0, 12, true);
    Paint();
    EXPECT_EQ(snap.cells[0].detailPx, 11);
}

// One cell of 400 x 282 (main area 400 x 252): 16 lines of 15 pixels fit.
TEST_F(Grid, DetailsScrollToTheNewestLines) {
    Show(1, 400, 300);
    ClickCell(0);   // view 1: details over the whole main area
    model.SetDetailText(0, 0, Numbered(0));
    for (int i = 1; i < 20; ++i) model.AppendDetails(0, 0, Numbered(i));
    Paint();
    EXPECT_EQ(model.Cell(0).firstDetail, 4);
    EXPECT_EQ(model.Cell(0).shownDetails, 16);
    ASSERT_EQ(snap.cells[0].details.size(), 16u);
    EXPECT_EQ(snap.cells[0].details.front().text, Numbered(4));
    EXPECT_EQ(snap.cells[0].details.back().text, Numbered(19));

    model.SetDetailText(0, 0, "restart");
    Paint();
    EXPECT_EQ(model.Cell(0).firstDetail, 0);
    ASSERT_EQ(snap.cells[0].details.size(), 1u);
}

TEST_F(Grid, WrappedDetailLinesTakeMoreRoom) {
    Show(1, 400, 300);
    ClickCell(0);
    for (int i = 0; i < 20; ++i) model.AppendDetails(0, 0, std::string(60, 'x'));   // 2 rows each
    Paint();
    EXPECT_EQ(model.Cell(0).shownDetails, 8);
    EXPECT_EQ(model.Cell(0).firstDetail, 12);
}

TEST_F(Grid, DetailsWaitForADetailViewBeforeScrolling) {
    Show(1, 400, 300);
    for (int i = 0; i < 20; ++i) model.AppendDetails(0, 0, Numbered(i));
    Paint();
    EXPECT_EQ(model.Cell(0).shownDetails, 0);   // view 0 has never placed a detail area
    ClickCell(0);
    Paint();
    EXPECT_EQ(model.Cell(0).firstDetail, 4);
    ClickCell(0, 2);   // view 3: the right half, 84 % of the height
    Paint();
    EXPECT_EQ(model.Cell(0).shownDetails, 14);   // 211.68 / 15
    EXPECT_EQ(snap.cells[0].details.back().text, Numbered(19));
}

TEST_F(Grid, WheelKeepsTheDetailsWithinTheirLines) {
    Show(1, 400, 300);
    ClickCell(0);
    for (int i = 0; i < 20; ++i) model.AppendDetails(0, 0, Numbered(i));
    Paint();
    WheelCell(0, 120, 10);   // away from the user: back to the first line
    EXPECT_EQ(model.Cell(0).firstDetail, 0);
    Paint();
    EXPECT_EQ(snap.cells[0].details.front().text, Numbered(0));
    WheelCell(0, -120, 10);   // towards the user: no further than the last page
    EXPECT_EQ(model.Cell(0).firstDetail, 4);
    WheelCell(0, 120);
    EXPECT_EQ(model.Cell(0).firstDetail, 3);
    WheelCell(0, 0);   // a zero delta counts as towards the user
    EXPECT_EQ(model.Cell(0).firstDetail, 4);
}

TEST_F(Grid, WheelAboveTheFirstLineStaysAtZero) {
    Show(1, 400, 300);
    model.AppendDetails(0, 0, "only");
    WheelCell(0, 120, 3);
    const PortCell c = model.Cell(0);
    EXPECT_EQ(c.firstDetail, 0);
    EXPECT_EQ(c.orderPage, 0);
    EXPECT_EQ(c.failPage, 0);
}

// One cell in a 100 x 100 control: main area 100 x 64, 12 x 4 order characters.
TEST_F(Grid, OrderTextIsShownPageByPage) {
    struct Case { std::size_t length; int lastPage; std::size_t lastPageLength; };
    const Case cases[] = {{100, 2, 4}, {96, 1, 48}, {48, 0, 48}, {10, 0, 10}, {0, 0, 0}};
    Show(1, 100, 100);
    ClickCell(0, 2);   // view 2
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string order;
        for (std::size_t i = 0; i < c.length; ++i) order += static_cast<char>('a' + i % 26);
        model.SetOrderText(0, 0, order);
        WheelCell(0, -120, 5);
        Paint();
        EXPECT_EQ(model.Cell(0).orderPage, c.lastPage);
        EXPECT_EQ(snap.cells[0].order.size(), c.lastPageLength);
        if (c.length > 0) {
            EXPECT_EQ(snap.cells[0].order.back(), order.back());
        }
        WheelCell(0, 120, 5);
        Paint();
        EXPECT_EQ(model.Cell(0).orderPage, 0);
    }
}

TEST_F(Grid, PagingNeverSplitsACharacter) {
    Show(1, 100, 100);
    ClickCell(0, 2);
    std::string order;
    for (int i = 0; i < 50; ++i) order += "\xC3\xA9";   // 50 x U+00E9
    model.SetOrderText(0, 0, order);
    WheelCell(0, -120);
    Paint();
    EXPECT_EQ(snap.cells[0].order, "\xC3\xA9\xC3\xA9");
}

TEST_F(Grid, LongFailureTextIsShownPageByPage) {
    Show(1, 100, 100);   // brief 18 px: 11 x 3 characters fit
    const std::string brief = "FAIL " + std::string(65, 'e');
    model.SetBriefText(0, 0, brief);
    Paint();
    EXPECT_EQ(snap.cells[0].brief, brief.substr(0, 33));
    EXPECT_EQ(snap.cells[0].briefKind, BriefKind::Fail);
    WheelCell(0, -120, 9);
    Paint();
    EXPECT_EQ(model.Cell(0).failPage, 2);
    EXPECT_EQ(snap.cells[0].brief, brief.substr(66));
    model.SetBriefText(0, 0, "PASS " + std::string(65, 'e'));
    Paint();
    EXPECT_EQ(snap.cells[0].brief.size(), 70u) << "only failure texts are paged";
}

TEST(PortGridPaging, NothingThatFitsDividesNothing) {
    struct Case { std::size_t length, fitting; int last; };
    const Case cases[] = {{100, 0, 0}, {0, 0, 0}, {0, 10, 0}, {10, 10, 0}, {11, 10, 1}, {20, 10, 1}, {21, 10, 2}};
    for (const Case& c : cases) EXPECT_EQ(LastPage(c.length, c.fitting), c.last) << c.length << "/" << c.fitting;
    EXPECT_EQ(ClampPage(7, 100, 0), 0);
    EXPECT_EQ(ClampPage(-2, 100, 10), 0);
    EXPECT_EQ(ClampPage(50, 100, 10), 9);
}

TEST(PortGridPaging, CellWithNoRoomShowsNoPage) {
    JigModel model;
    NothingFitsMeasurer measurer;
    JigSnapshot snap;
    model.Resize(100, 100);
    model.SetPortVisual(0, 0, true);
    model.SetOrderText(0, 0, std::string(100, 'o'));
    model.SetBriefText(0, 0, "FAIL " + std::string(100, 'f'));
    for (int i = 0; i < 3; ++i) model.AppendDetails(0, 0, "detail");
    model.Wheel(5, 5, -120);
    ASSERT_TRUE(model.Tick(measurer, snap));
    EXPECT_EQ(model.Cell(0).orderPage, 0);
    EXPECT_EQ(model.Cell(0).failPage, 0);
    EXPECT_TRUE(snap.cells[0].order.empty());
    EXPECT_TRUE(snap.cells[0].brief.empty());
    EXPECT_TRUE(snap.cells[0].details.empty());
}

TEST(PortGridPaging, ControlTooSmallForAStripStillLaysOut) {
    JigModel model;
    FakeMeasurer measurer;
    JigSnapshot snap;
    model.Resize(30, 20);
    for (int p = 0; p < kCellCount; ++p) model.SetPortVisual(0, p, true);
    model.SetOrderText(0, 0, "order");
    model.SetBriefText(0, 0, "FAIL");
    model.Click(0, 0);
    model.Click(0, 0);
    ASSERT_TRUE(model.Tick(measurer, snap));
    EXPECT_TRUE(snap.cells[0].order.empty());
    EXPECT_EQ(snap.layoutCount, 18);
}

TEST_F(Grid, UpdatesBeforeTheFirstLayoutAreKept) {
    model.SetPortVisual(0, 4, true);
    model.SetBriefText(0, 4, "READY");
    model.SetExtraInfo(0, 4, 1, "READY");
    EXPECT_FALSE(model.LaidOut());
    model.Resize(400, 300);
    Paint();
    EXPECT_EQ(model.Cell(4).rect, (RectI{0, 0, 400, 282}));
    EXPECT_TRUE(snap.cells[4].visible);
    EXPECT_EQ(snap.cells[4].brief, "READY");
    EXPECT_EQ(snap.cells[4].status, "READY");
}
