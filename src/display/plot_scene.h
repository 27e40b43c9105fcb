#pragma once
// What a plot paint draws, as plain data: the painters compute it here and display/ui turns it
// into QPainter calls. Pixels are device pixels, y grows downwards. Lines follow the old device
// convention: the end point itself is not drawn.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zev {

struct PlotRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    bool operator==(const PlotRect&) const = default;
};

struct PlotPoint {
    int x = 0;
    int y = 0;
    bool operator==(const PlotPoint&) const = default;
};

// The two fonts of a plot: the window's own font, and the larger one the linear count labels
// and the readout strip select.
enum class PlotFont { Window, Large };

// Where (x, y) sits on the text box.
enum class TextAlign { RightTop, RightBottom, LeftTop };

struct SceneText {
    int x = 0;
    int y = 0;
    std::string text;  // UTF-8
    TextAlign align = TextAlign::RightTop;
    PlotFont font = PlotFont::Window;
};

struct SceneLine {
    int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    bool operator==(const SceneLine&) const = default;
};

// Frame, count and energy axes, grid. The frame rectangle (left-1, top-1, right+1, bottom+1) is
// drawn with a solid pen and filled with the background; every line after it is dotted.
struct GridScene {
    bool hidden = true;
    PlotRect plot;
    std::vector<SceneLine> dottedLines;
    std::vector<SceneText> labels;
};

// One hatched peak region: a closed polygon over part of the curve, down to the base line.
struct PeakRegion {
    std::vector<PlotPoint> polygon;
    bool backwardHatch = false;  // odd list index: backward diagonal; even: forward diagonal
    int peakIndex = 0;
};

struct CurveScene {
    bool hidden = true;
    int mode = 0;  // DrawMode actually used
    // (left, bottom), two points per visible channel, (last x, bottom).
    std::vector<PlotPoint> points;
    std::vector<PeakRegion> peaks;
};

struct ReadoutScene {
    PlotRect strip;  // the readout rectangle; erased one pixel larger on each side
    std::string sumText;
    int sumX = 0;  // left edge of the sum text, at strip.top
    std::string channelText;
    PlotRect channelBox;  // the channel text's box; a white box one pixel larger is drawn under it
};

struct MarkerScene {
    bool hidden = true;
    bool drawLine = false;  // false while the plot's geometry is degenerate
    int x = 0;
    int y1 = 0;  // line from (x, y1) to (x, y2), drawn with exclusive-or
    int y2 = 0;
    std::optional<ReadoutScene> readout;
};

// Width in pixels of a text in one of the plot fonts; the painter measures with its real fonts.
using TextWidthFn = std::function<int(std::string_view utf8, PlotFont font)>;

}  // namespace zev
