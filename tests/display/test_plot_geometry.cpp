/*
 * Checks the geometry of the spectrum plot against positions worked out by hand: the grid and its
 * labels, the curve, the peak regions, the marker and the readout. The tests change the
 * attributes, call paintGrid to bring the plot rectangle and scales up to date, then paint the
 * curve or marker and compare the returned scene objects. Painting also writes back to shared
 * state: paintCurve stores the window sum, may trim the last channel and may empty the peak list,
 * and paintMarker may move the marker.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/numbers.h"
#include "plot_fixture.h"

namespace zev {
namespace {

using test::peak;
using test::PlotFixture;

// Texts of the count labels (those right of the label column), top to bottom.
std::vector<std::string> countLabels(const GridScene& g) {
    std::vector<std::string> out;
    for (const auto& t : g.labels)
        if (t.x == g.plot.left - 2) out.push_back(t.text);
    return out;
}
// Texts of the energy labels in drawing order, lowest energy first. They are recognised by their
// y, three pixels below the plot.
std::vector<std::string> energyLabels(const GridScene& g) {
    std::vector<std::string> out;
    for (const auto& t : g.labels)
        if (t.y == g.plot.bottom + 3) out.push_back(t.text);
    return out;
}

TEST(PlotGeometry, PlotRectangleLeavesRoomForTheLabelsAndTheReadout) {
    PlotFixture f;  // client 1000 x 340, font 7 x 16
    GridScene g = f.plot->paintGrid();
    // "100" + 1 columns of 7 pixels; two text lines and 6 pixels below.
    EXPECT_EQ(g.plot, (PlotRect{28, 2, 1000, 302}));
    // The horizontal scale divides the width by the number of steps between channels, 1023, not by
    // the 1024 channels. The vertical scale is 300 pixels over the default full scale of 100.
    EXPECT_FLOAT_EQ(f.plot->attributes().xScale, 972.0f / 1023.0f);
    EXPECT_FLOAT_EQ(f.plot->attributes().yScale, 3.0f);
    f.plot->attributes().logMode = 1;
    g = f.plot->paintGrid();
    EXPECT_EQ(g.plot.left, 42) << "six columns in logarithmic mode";
    EXPECT_EQ(f.plot->readoutRect(), (PlotRect{0, 324, 1000, 340}));
}

TEST(PlotGeometry, LinearLabelStepFollowsTheFullScale) {
    struct Case {
        int scaleIndex;
        int clientBottom;
        std::vector<std::string> labels;
    };
    // For the full scale of 200 the step is 50. With the client bottom at 340, yScale is 1.5 and
    // 32 / 50 x 1.5 = 0.96, so the step stays; at 640, yScale is 3 and 1.92 exceeds 1, so it
    // becomes 100.
    const Case cases[] = {
        {3, 340, {"    100", "     80", "     60", "     40", "     20"}},
        {4, 340, {"    200", "    150", "    100", "     50"}},
        {5, 340, {"    500", "    400", "    300", "    200", "    100"}},
        // A tall plot doubles the step above 100 (2 x charHeight / step x yScale > 1).
        {4, 640, {"    200", "    100"}},
        {0, 340, {"     10", "      8", "      6", "      4", "      2"}},
    };
    for (const auto& c : cases) {
        PlotFixture f(1024, {0, 0, 1000, c.clientBottom});
        f.plot->attributes().scaleIndex = static_cast<int16_t>(c.scaleIndex);
        GridScene g = f.plot->paintGrid();
        EXPECT_EQ(countLabels(g), c.labels) << "index " << c.scaleIndex;
        for (const auto& t : g.labels) {
            if (t.x == g.plot.left - 2) {
                EXPECT_EQ(t.font, PlotFont::Large);
            }
        }
    }
}

TEST(PlotGeometry, CompensatedBaseIsLabelledAtTheBottom) {
    PlotFixture f;
    f.plot->attributes().scaleIndex = 5;  // 500
    f.plot->attributes().countMin = 250;
    GridScene g = f.plot->paintGrid();
    ASSERT_FALSE(g.labels.empty());
    // The base label is found by its alignment, bottom right, which sets its text just above the
    // bottom line: y is 302 - 1.
    auto base = std::find_if(g.labels.begin(), g.labels.end(),
                             [](const SceneText& t) { return t.align == TextAlign::RightBottom; });
    ASSERT_NE(base, g.labels.end());
    EXPECT_EQ(base->text, "    250");
    EXPECT_EQ(base->y, 301);
    EXPECT_EQ(countLabels(g).front(), "    500");
}

TEST(PlotGeometry, LogarithmicLabelsCountDownFromTheTopDecadeAndNeverReachZero) {
    struct Case {
        int clientBottom;
        std::vector<std::string> labels;
    };
    // With 300 / 7 = 42.9 pixels per decade, 32 / 42.9 + 1 = 1.75 truncates to a step of 1. With
    // 14.3 pixels it is 3.24, so the labels go 7, 4, 1 and stop before passing zero.
    const Case cases[] = {
        // p = 300 / 7 pixels per decade: label step 1.
        {340, {"10e7 ", "10e6 ", "10e5 ", "10e4 ", "10e3 ", "10e2 ", "10e1 "}},
        // p = 100 / 7: step truncate(32 / p + 1) = 3.
        {140, {"10e7 ", "10e4 ", "10e1 "}},
    };
    for (const auto& c : cases) {
        PlotFixture f(1024, {0, 0, 1000, c.clientBottom});
        f.plot->attributes().logMode = 1;
        GridScene g = f.plot->paintGrid();
        EXPECT_EQ(countLabels(g), c.labels);
    }
    // The top label sits at the top; the others are centred on their grid line.
    PlotFixture f(1024, {0, 0, 1000, 140});
    f.plot->attributes().logMode = 1;
    GridScene g = f.plot->paintGrid();
    ASSERT_EQ(g.labels.size() >= 3, true);
    EXPECT_EQ(g.labels[0].y, 2);
    // Three decades down is truncate(3 x 100 / 7) = 42 pixels below the top at 2, which puts the
    // line at 44; half the character height of 16 is taken off to centre the text.
    EXPECT_EQ(g.labels[1].y, 44 - 8);
    EXPECT_NE(std::find(g.dottedLines.begin(), g.dottedLines.end(), SceneLine{42, 44, 1001, 44}),
              g.dottedLines.end());
}

TEST(PlotGeometry, TooLowAPlotHasNoCountLabels) {
    PlotFixture f(1024, {0, 0, 1000, 50});  // plot height 10 < 16 / 2 + 5
    GridScene g = f.plot->paintGrid();
    EXPECT_TRUE(countLabels(g).empty());
    EXPECT_FALSE(energyLabels(g).empty());
}

TEST(PlotGeometry, EnergyTicksAtMostTenWithTheirStep) {
    PlotFixture f;
    GridScene g = f.plot->paintGrid();
    EXPECT_EQ(energyLabels(g), (std::vector<std::string>{"0.50", "1.00", "1.50", "2.00", "2.50",
                                                         "3.00", "3.50", "4.00"}));

    f.plot->setLowerByEnergy(1.05);
    f.plot->setUpperByEnergy(1.95);
    g = f.plot->paintGrid();
    // Step 0.1 from 1.1; the tenth tick lies right of the plot and is still labelled.
    EXPECT_EQ(energyLabels(g), (std::vector<std::string>{"1.10", "1.20", "1.30", "1.40", "1.50",
                                                         "1.60", "1.70", "1.80", "1.90", "2.00"}));
    int ticksBeyond = 0;
    for (const auto& t : g.labels)
        if (t.y == g.plot.bottom + 3 && t.x > g.plot.right) ++ticksBeyond;
    EXPECT_EQ(ticksBeyond, 1);

    f.plot->setLowerByEnergy(0.3);
    f.plot->setUpperByEnergy(1.7);  // span 1.4: step 0.2 from truncate(0.3 * 5) / 5 + 0.2
    g = f.plot->paintGrid();
    // truncate(0.3 x 5) = 1, and 1 / 5 + 0.2 = 0.40. The step is added even after truncation, so
    // the first label lies above the lower bound.
    EXPECT_EQ(energyLabels(g).front(), "0.40");
    EXPECT_EQ(energyLabels(g)[1], "0.60");
}

TEST(PlotGeometry, GridSwitchOnlyRemovesTheGridLines) {
    PlotFixture f;
    GridScene on = f.plot->paintGrid();
    f.plot->attributes().gridOn = 0;
    GridScene off = f.plot->paintGrid();
    EXPECT_EQ(on.labels.size(), off.labels.size());
    // Only the vertical line at the right edge stays.
    ASSERT_EQ(off.dottedLines.size(), 1u);
    EXPECT_EQ(off.dottedLines[0], (SceneLine{999, 302, 999, 2}));
    EXPECT_GT(on.dottedLines.size(), 10u);
}

// A 16-channel spectrum whose plot is 10 pixels per channel and 10 pixels per count:
// client (-21, 0, 150, 140) gives the plot (0, 2, 150, 102) at full scale 10.
struct SmallPlot : PlotFixture {
    // The fixture builds the plot at the default full scale of 100, whose wider labels would put
    // the left edge at 7. With full scale 10 the label column is 3 x 7 = 21 pixels, which cancels
    // the client's -21, and paintGrid then works out the rectangle again. The 150 pixels cover 15
    // channel steps, and the 100 pixels of height cover 10 counts.
    SmallPlot() : PlotFixture(16, {-21, 0, 150, 140}) {
        plot->attributes().scaleIndex = 0;
        plot->paintGrid();
    }
};

TEST(PlotCurve, PointsAreFlatStepsClampedToThePlot) {
    SmallPlot f;
    const int counts[16] = {0, 1, 5, 10, 20, -3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7};
    for (int c = 0; c < 16; ++c)
        f.frame.displayCounts[c] = counts[c];
    CurveScene s = f.plot->paintCurve();
    ASSERT_FALSE(s.hidden);
    // Each of the 16 channels gives two points, and one base point is added at either end: 2 x 16
    // + 2 = 34. Channel c therefore owns points 2c + 1 and 2c + 2, and the last step ends at 160,
    // beyond the plot's right edge at 150.
    ASSERT_EQ(s.points.size(), 34u);
    EXPECT_EQ(s.points.front(), (PlotPoint{0, 102}));
    EXPECT_EQ(s.points.back(), (PlotPoint{160, 102}));
    const int expectY[6] = {102, 92, 52, 2, 2, 102};  // 20 is above the top; -3 at the base
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(s.points[2 * c + 1], (PlotPoint{10 * c, expectY[c]})) << c;
        EXPECT_EQ(s.points[2 * c + 2], (PlotPoint{10 * c + 10, expectY[c]})) << c;
    }
    // The sum uses the raw counts, not the clamped heights: 0 + 1 + 5 + 10 + 20 - 3 + 7 = 40.
    EXPECT_EQ(f.plot->attributes().windowSum, 40);

    // Compensation lifts the base: counts are drawn above truncate(countMin).
    f.plot->attributes().countMin = 4.5f;
    f.plot->paintGrid();
    s = f.plot->paintCurve();
    // The base truncates from 4.5 to 4, so channel 2 with 5 counts stands one count above it,
    // while channel 1 with 1 count falls below and is held at the base line.
    EXPECT_EQ(s.points[2 * 2 + 1].y, 102 - truncToInt32(f.plot->attributes().yScale * 1));
    EXPECT_EQ(s.points[2 * 1 + 1].y, 102);
}

TEST(PlotCurve, LogarithmicZeroAndNegativeCountsLieOnTheBase) {
    SmallPlot f;
    f.plot->attributes().logMode = 1;
    f.plot->attributes().logDecades = 4;
    f.plot->paintGrid();  // 25 pixels per decade
    f.frame.displayCounts[0] = 1000;
    f.frame.displayCounts[1] = 10;
    f.frame.displayCounts[2] = 0;
    f.frame.displayCounts[3] = -50;
    f.frame.displayCounts[4] = 1;
    CurveScene s = f.plot->paintCurve();
    ASSERT_FALSE(s.hidden);
    // 1000 counts are three decades, 3 x 25 = 75 pixels. A count of 1 has logarithm 0 and so
    // shares the base line with zero and negative counts.
    EXPECT_EQ(s.points[1].y, 102 - 75);
    EXPECT_EQ(s.points[3].y, 102 - 25);
    EXPECT_EQ(s.points[5].y, 102);
    EXPECT_EQ(s.points[7].y, 102);
    EXPECT_EQ(s.points[9].y, 102);
}

TEST(PlotCurve, PeakRegionsAlternateHatchingAndSkipEmptyWindows) {
    SmallPlot f;
    for (int c = 0; c < 16; ++c)
        f.frame.displayCounts[c] = 5;
    f.peaks.insert(peak(2, 4, 3.0f));
    f.peaks.insert(peak(6, 9, 7.5f));
    f.peaks.insert(peak(12, 11, 11.5f));  // reversed by trimming: nothing to fill
    f.peaks.insert(peak(13, 14, 13.5f));
    f.plot->attributes().drawMode = kDrawFilled;
    CurveScene s = f.plot->paintCurve();
    EXPECT_EQ(s.mode, kDrawLine) << "with peaks the curve is a line so the hatching stays readable";
    ASSERT_EQ(s.peaks.size(), 3u);
    EXPECT_EQ(s.peaks[0].peakIndex, 0);
    EXPECT_FALSE(s.peaks[0].backwardHatch);
    EXPECT_EQ(s.peaks[1].peakIndex, 1);
    EXPECT_TRUE(s.peaks[1].backwardHatch);
    // The skipped peak keeps its place in the list, so this one has index 3. The hatch direction
    // follows that index and not the number of regions drawn: odd indices lean backward.
    EXPECT_EQ(s.peaks[2].peakIndex, 3);
    EXPECT_TRUE(s.peaks[2].backwardHatch);
    // Points 2L ... 2R + 3, closed down to the base line at both ends.
    const std::vector<PlotPoint> first = {{20, 102}, {20, 52}, {30, 52}, {30, 52},
                                          {40, 52},  {40, 52}, {50, 52}, {50, 102}};
    // For channels 2 to 4 these are curve points 4 to 11, eight in all. The first and last are
    // pulled down from 52 to the base at 102 to close the shape.
    EXPECT_EQ(s.peaks[0].polygon, first);

    // A peak that starts before the window is cut at the window.
    f.plot->setLowerByChannel(7);
    f.plot->paintGrid();
    s = f.plot->paintCurve();
    ASSERT_FALSE(s.peaks.empty());
    // The first peak, channels 2 to 4, now lies wholly left of the window and drops out, but the
    // second keeps its list index of 1.
    EXPECT_EQ(s.peaks[0].peakIndex, 1);
    EXPECT_EQ(s.peaks[0].polygon.size(), static_cast<size_t>(2 * (9 - 7) + 4));

    // The incremental repaint draws neither the hatching nor the line override.
    f.plot->attributes().fastRedraw = 1;
    s = f.plot->paintCurve();
    EXPECT_TRUE(s.peaks.empty());
    EXPECT_EQ(s.mode, kDrawFilled);
}

TEST(PlotCurve, StaleListFromALongerSpectrumIsEmptied) {
    SmallPlot f;
    f.peaks.insert(peak(2, 4, 3.0f));
    f.peaks.insert(peak(10, 16, 12.0f));  // channel 16 does not exist here
    f.plot->attributes().drawMode = kDrawBars;
    CurveScene s = f.plot->paintCurve();
    // One peak beyond the last channel, 15, empties the whole list, including the peak that would
    // still fit. The plot works on the caller's list through a pointer, so the fixture's own list
    // is the one emptied.
    EXPECT_EQ(f.peaks.count(), 0);
    EXPECT_TRUE(s.peaks.empty());
    // The switch to a line applies when there are peaks to hatch; with the list emptied the chosen
    // bars stay.
    EXPECT_EQ(s.mode, kDrawBars);
}

TEST(PlotCurve, ShrunkSpectrumIsPaintedWithinItsChannels) {
    // The plot was built on 1024 channels; the record now has 512 (a resize during an
    // accumulation) and the incremental repaint comes before any rebuild.
    PlotFixture f;
    ASSERT_EQ(f.plot->attributes().lastChannel, 1023);
    ASSERT_TRUE(f.frame.resize(512));
    f.plot->attributes().fastRedraw = 1;
    CurveScene s = f.plot->paintCurve();
    // paintCurve itself pulls the last channel back to 511 before reading counts, so this repaint
    // needs no paintGrid first. The marker painted afterwards relies on the same trimmed window.
    EXPECT_EQ(f.plot->attributes().lastChannel, 511);
    EXPECT_EQ(s.points.size(), 2u * 512 + 2);
    MarkerScene m = f.plot->paintMarker(true, test::fixedWidth);
    EXPECT_FALSE(m.hidden);
}

TEST(PlotGuards, DegenerateWindowsPaintFrameAndLabelsButNoCurve) {
    struct Case {
        const char* name;
        int first, last;
        bool log;
        float countMin;
    };
    // Equal bounds leave no channel steps to divide the width by. In logarithmic mode the default
    // top is 7 decades, so a base of 7 leaves no height and 9 a negative one.
    const Case cases[] = {
        {"equal bounds", 300, 300, false, 0},
        {"reversed bounds", 500, 200, false, 0},
        {"log base at the top decade", 0, 1023, true, 7},
        {"log base above the top decade", 0, 1023, true, 9},
    };
    for (const auto& c : cases) {
        PlotFixture f;
        f.frame.displayCounts[400] = 50;
        Graf_Par& a = f.plot->attributes();
        // The bounds are written straight into the attributes, without going through the setters.
        a.firstChannel = static_cast<int16_t>(c.first);
        a.lastChannel = static_cast<int16_t>(c.last);
        a.logMode = c.log;
        a.countMin = c.countMin;
        f.peaks.insert(peak(390, 410, 400));
        f.plot->setMarkerChannel(c.first);
        GridScene g = f.plot->paintGrid();
        EXPECT_FALSE(g.hidden) << c.name;
        EXPECT_FALSE(g.labels.empty()) << c.name;
        EXPECT_FALSE(f.plot->drawable()) << c.name;
        CurveScene s = f.plot->paintCurve();
        EXPECT_TRUE(s.hidden) << c.name;
        EXPECT_TRUE(s.peaks.empty()) << c.name;
        MarkerScene m = f.plot->paintMarker(true, test::fixedWidth);
        EXPECT_FALSE(m.drawLine) << c.name;
        // The readout is still shown without a marker line, while a mouse position can no longer
        // be turned into a channel.
        EXPECT_TRUE(m.readout.has_value()) << c.name;
        EXPECT_FALSE(f.plot->channelAtX(500).has_value()) << c.name;
    }
}

TEST(PlotGuards, PlotWithoutSpectrumIsHidden) {
    TPicList peaks;
    // The spectrum pointer may be null. The plot then reports itself hidden, and so does every
    // scene it paints.
    Ind_qel plot(nullptr, &peaks, {0, 0, 500, 300}, 7, 16);
    EXPECT_TRUE(plot.hidden());
    EXPECT_TRUE(plot.paintGrid().hidden);
    EXPECT_TRUE(plot.paintCurve().hidden);
    EXPECT_TRUE(plot.paintMarker(true, test::fixedWidth).hidden);
    plot.setLowerByEnergy(1.0);  // no spectrum: nothing to do, no crash
}

TEST(PlotMarker, MarkerSitsMidChannelAndReturnsIntoTheWindow) {
    SmallPlot f;
    f.plot->setMarkerChannel(3);
    MarkerScene m = f.plot->paintMarker(false, test::fixedWidth);
    // The marker stands in the middle of its channel: (3 + 0.5) x 10 = 35.
    EXPECT_EQ(m.x, 35);
    EXPECT_TRUE(m.drawLine);
    EXPECT_EQ(m.y1, 1);
    EXPECT_EQ(m.y2, f.plot->readoutRect().top + 1);
    EXPECT_FALSE(m.readout.has_value());

    f.plot->setLowerByChannel(4);
    f.plot->paintGrid();
    f.plot->setMarkerChannel(2);
    m = f.plot->paintMarker(false, test::fixedWidth);
    // paintMarker does not just draw at the window edge but stores the corrected channel, so a
    // caller that reads markerChannel after painting sees 4 and not 2.
    EXPECT_EQ(f.plot->markerChannel(), 4);
    f.plot->setMarkerChannel(16);
    f.plot->paintMarker(false, test::fixedWidth);
    EXPECT_EQ(f.plot->markerChannel(), 4) << "beyond the last channel wraps to the first";
}

TEST(PlotMarker, ReadoutTextsAndPlacement) {
    PlotFixture f;  // strip (0, 324, 1000, 340); Large font 8 px per character
    f.frame.displayCounts[169] = 1234;
    f.frame.displayCounts[500] = 1;
    // The counts were set after the plot was built, and paintCurve is what adds them up, so it has
    // to run before the readout shows the window sum.
    f.plot->paintCurve();
    struct Case {
        int channel;
        int sumX;
        int boxLeft;
    };
    // Channel text 37 characters (296 px), sum text 25 (200 px).
    const Case cases[] = {
        {0, 800, 0},            // box clamped at the left edge covers the sum text: sum moves right
        {169, 800, 189 - 148},  // marker at 28 + truncate(169 x 972 / 1023 + 0.475)
        {512, 0, 514 - 148},
        {1023, 0, 1000 - 296},  // box clamped at the right edge
    };
    for (const auto& c : cases) {
        f.plot->setMarkerChannel(c.channel);
        MarkerScene m = f.plot->paintMarker(true, test::fixedWidth);
        ASSERT_TRUE(m.readout.has_value());
        const ReadoutScene& r = *m.readout;
        EXPECT_EQ(r.sumX, c.sumX) << c.channel;
        EXPECT_EQ(r.channelBox.left, c.boxLeft) << c.channel;
        // The width is the same for a count of 0 and for 1234 because the text is padded with
        // spaces to 37 characters.
        EXPECT_EQ(r.channelBox.width(), 296) << c.channel;
    }
    f.plot->setMarkerChannel(169);
    MarkerScene m = f.plot->paintMarker(true, test::fixedWidth);
    // Cyrillic letters take two bytes each in UTF-8, but the measure counts characters, so this
    // text is 37 wide and not longer. The trailing spaces belong to the expected text.
    EXPECT_EQ(m.readout->channelText, "Канал 169 [0.661  МэВ] : 1234        ");
    EXPECT_EQ(m.readout->sumText, "Сумма в окне:1235        ");
}

}  // namespace
}  // namespace zev
