/*
 * Drives the visible channel window of a plot through its commands and setters and checks the
 * bounds that result. Commands start from the current first channel, last channel and marker; the
 * bounds they leave are clamped to the spectrum, 0 to 1023 in the default fixture. The window
 * state is read back through attributes(), and a separate fixture supplies the frame and the peak
 * list that the plot works on. Where energies are converted to channels, some checks allow for a
 * neighbouring channel.
 */
#include <gtest/gtest.h>

#include <string>

#include "display/window_commands.h"
#include "plot_fixture.h"

namespace zev {
namespace {

using test::peak;
using test::PlotFixture;

// Sets the marker last, once the window it belongs to is in place. The setters clamp their input,
// so test values must lie inside the spectrum and leave at least two channels between the bounds.
void setWindow(Ind_qel& plot, int first, int last, int marker) {
    plot.setLowerByChannel(first);
    plot.setUpperByChannel(last);
    plot.setMarkerChannel(marker);
}

struct WindowCase {
    const char* name;
    // A plain function pointer, so a lambda used here cannot capture; the step sizes 5 and 50 are
    // written inside the lambdas instead.
    void (*command)(Ind_qel&);
    int first, last, marker;
    int newFirst, newLast;
};

TEST(WindowCommands, ZoomStretchCompressAndCentreFollowTheirIntegerRules) {
    // W is last - first. Zoom in puts the bounds W / 3 either side of an inner marker: 250 - 100 =
    // 150 and 250 + 100 = 350; with the marker on a bound, that bound stays and the window shrinks
    // to 200. Zoom out takes 3W / 4, so 500 gives 350 and 650, but from channel 0 a full W: 100 +
    // 300 = 400. Stretch moves both bounds inwards by the step and compress moves them outwards,
    // wherever the marker is. Centring keeps W / 2 on each side unless an end of the spectrum is
    // nearer, as with marker 50, which gives 0 to 100.
    const WindowCase cases[] = {
        {"zoom in, marker on the first channel", zoomIn, 100, 400, 100, 100, 300},
        {"zoom in, marker on the last channel", zoomIn, 100, 400, 400, 200, 400},
        {"zoom in, marker inside", zoomIn, 100, 400, 250, 150, 350},
        {"zoom in, W = 11 centred: nothing", zoomIn, 100, 111, 105, 100, 111},
        {"zoom in, lower bound would reach channel 1", zoomIn, 0, 300, 50, 0, 150},
        {"zoom out from channel 0 uses W", zoomOut, 0, 300, 100, 0, 400},
        {"zoom out elsewhere uses 3W/4", zoomOut, 400, 600, 500, 350, 650},
        {"zoom out at the top end", zoomOut, 900, 1000, 950, 875, 1023},
        {"stretch 5", [](Ind_qel& p) { stretchWindow(p, 5); }, 100, 120, 110, 105, 115},
        {"stretch 5 while W <= 6: nothing", [](Ind_qel& p) { stretchWindow(p, 5); }, 100, 106, 103,
         100, 106},
        {"stretch 50", [](Ind_qel& p) { stretchWindow(p, 50); }, 100, 400, 110, 150, 350},
        {"compress 5, clamped", [](Ind_qel& p) { compressWindow(p, 5); }, 2, 1020, 500, 0, 1023},
        {"compress 50", [](Ind_qel& p) { compressWindow(p, 50); }, 200, 300, 250, 150, 350},
        {"centre", markerToCentre, 100, 300, 150, 50, 250},
        {"centre near channel 0", markerToCentre, 0, 300, 50, 0, 100},
        {"centre near the top", markerToCentre, 800, 1020, 1000, 976, 1023},
        {"centre: m <= 2 and m >= last - 3 does nothing", markerToCentre, 0, 5, 2, 0, 5},
    };
    // A new fixture for each case keeps one command's window from becoming the next one's start.
    for (const auto& c : cases) {
        PlotFixture f;
        setWindow(*f.plot, c.first, c.last, c.marker);
        c.command(*f.plot);
        EXPECT_EQ(f.plot->attributes().firstChannel, c.newFirst) << c.name;
        EXPECT_EQ(f.plot->attributes().lastChannel, c.newLast) << c.name;
    }
}

TEST(WindowBounds, BoundsAreClampedToTheSpectrumAndShownInTheInputs) {
    PlotFixture f;
    std::string from, to;
    f.plot->showFrom = [&](const std::string& t) { from = t; };
    f.plot->showTo = [&](const std::string& t) { to = t; };
    // Bound once and read after each setter, which works only while attributes() returns a
    // reference to the live state; a copy would keep the old bounds.
    const Graf_Par& a = f.plot->attributes();
    const auto& table = f.frame.energyTable;

    f.plot->setLowerByEnergy(1.5);
    // The input keeps the energy as entered, while the window starts on a whole channel. With even
    // steps of 4 / 1023, 1.5 falls at 383.6 and is cut to 383.
    EXPECT_EQ(from, "1.500");
    EXPECT_EQ(a.firstChannel, 383);
    f.plot->setLowerByEnergy(9.0);
    // The lower bound stops two channels short of 1023, leaving room for an upper bound.
    EXPECT_EQ(a.firstChannel, 1021);
    EXPECT_FLOAT_EQ(a.energyFrom, table[1021]);
    f.plot->setLowerByEnergy(-1.0);
    EXPECT_EQ(a.firstChannel, 0);
    EXPECT_EQ(from, "0.000");

    f.plot->setUpperByEnergy(9.0);
    EXPECT_EQ(a.lastChannel, 1023);
    EXPECT_EQ(to, "4.000");
    // Unreadable input text reads as 0.0: below energyMin, the upper bound goes to channel 2.
    f.plot->setUpperByEnergy(-0.5);
    EXPECT_EQ(a.lastChannel, 2);
    EXPECT_FLOAT_EQ(a.energyTo, table[2]);

    f.plot->setLowerByChannel(5000);
    EXPECT_EQ(a.firstChannel, 1021);
    f.plot->setLowerByChannel(-7);
    EXPECT_EQ(a.firstChannel, 0);
    f.plot->setUpperByChannel(1);
    // The setter by channel goes no lower than 3, whereas the setter by energy above went down to
    // 2.
    EXPECT_EQ(a.lastChannel, 3);
    EXPECT_EQ(to, "0.012");
    f.plot->setUpperByChannel(40000);
    EXPECT_EQ(a.lastChannel, 1023);
}

TEST(WindowBounds, EnergyFromAndToTheMarkerKeepAtLeastTwoChannels) {
    PlotFixture f;
    // Marker 199 would leave one channel below the upper bound 200, so the command refuses and
    // changes nothing; 198 leaves two and is accepted.
    setWindow(*f.plot, 100, 200, 199);
    EXPECT_FALSE(energyFromMarker(*f.plot));
    EXPECT_EQ(f.plot->attributes().firstChannel, 100);
    f.plot->setMarkerChannel(198);
    EXPECT_TRUE(energyFromMarker(*f.plot));
    // Going through the energy may land one channel below the marker.
    EXPECT_GE(f.plot->attributes().firstChannel, 197);

    setWindow(*f.plot, 100, 200, 101);
    EXPECT_FALSE(energyToMarker(*f.plot));
    EXPECT_EQ(f.plot->attributes().lastChannel, 200);
    f.plot->setMarkerChannel(150);
    EXPECT_TRUE(energyToMarker(*f.plot));
    EXPECT_NEAR(f.plot->attributes().lastChannel, 150, 1);
}

TEST(WindowBounds, WholeSpectrumTakesTheLastChannelWhenTheSettingLiesBeyondIt) {
    struct Case {
        int channels;
        int setting;
        int last;
    };
    const Case cases[] = {{1024, 1023, 1023}, {1024, 700, 700},   {512, 1023, 511},
                          {512, 0, 1},        {2048, 1023, 1023}, {1024, -5, 1}};
    for (const auto& c : cases) {
        PlotFixture f(c.channels);
        setWindow(*f.plot, 10, 100, 50);
        showWholeSpectrum(*f.plot, c.setting);
        EXPECT_EQ(f.plot->attributes().firstChannel, 0) << c.channels << "/" << c.setting;
        // For settings of 0 or less the upper setter raises the bound to its own minimum, hence
        // the tolerance of 2; the other cases must match exactly.
        EXPECT_NEAR(f.plot->attributes().lastChannel, c.last, c.last == 1 ? 2 : 0)
            << c.channels << "/" << c.setting;
    }
}

TEST(WindowBounds, UnfoldShowsTheNearestPeakAndAutoscalesToItsChannel) {
    PlotFixture f;
    f.frame.displayCounts[300] = 1500;
    f.peaks.insert(peak(100, 120, 110.0f));
    f.peaks.insert(peak(290, 310, 300.4f));
    f.peaks.insert(peak(600, 640, 620.0f));
    // The peak centres lie 240, 50 and 270 channels from marker 350, so the middle peak is chosen.
    // Its window runs from the left border 290 to one past the right border 310, the marker drops
    // from 300.4 to 300, and the 1500 counts there raise the scale to 2000.
    f.plot->setMarkerChannel(350);
    f.plot->unfoldToNearestPeak();
    const Graf_Par& a = f.plot->attributes();
    EXPECT_EQ(a.firstChannel, 290);
    EXPECT_EQ(a.lastChannel, 311);
    EXPECT_EQ(f.plot->markerChannel(), 300);
    EXPECT_DOUBLE_EQ(a.countMax, 2000.0);
    EXPECT_EQ(f.plot->followPeak, 1);

    PlotFixture empty;
    setWindow(*empty.plot, 10, 100, 50);
    empty.plot->unfoldToNearestPeak();
    // followPeak is 1 here too, with no peak to point at, so it must not be used as an index into
    // the list.
    EXPECT_EQ(empty.plot->followPeak, 1);
    EXPECT_EQ(empty.plot->attributes().firstChannel, 10);
}

TEST(WindowBounds, NearestPeakToMarkerTakesTheFirstOnTies) {
    PlotFixture f;
    // An empty list also gives 0, so callers must check for peaks before using the result as an
    // index.
    EXPECT_EQ(f.plot->nearestPeakToMarker(), 0);
    f.peaks.insert(peak(80, 100, 90));    // centre 90
    f.peaks.insert(peak(100, 120, 110));  // centre 110
    f.plot->setMarkerChannel(100);
    EXPECT_EQ(f.plot->nearestPeakToMarker(), 0);
    // One channel further the distances are 11 and 9, which breaks the tie of 10 and 10.
    f.plot->setMarkerChannel(101);
    EXPECT_EQ(f.plot->nearestPeakToMarker(), 1);
}

TEST(WindowBounds, CompensationTakesTheCountAtTheMarker) {
    PlotFixture f;
    f.frame.displayCounts[42] = 77;
    f.plot->setMarkerChannel(42);
    // Switching compensation on raises the bottom of the count scale to the marker's count;
    // switching it off brings back 0, not an earlier value.
    f.plot->compensate(true);
    EXPECT_FLOAT_EQ(f.plot->attributes().countMin, 77.0f);
    f.plot->compensate(false);
    EXPECT_FLOAT_EQ(f.plot->attributes().countMin, 0.0f);
}

}  // namespace
}  // namespace zev
