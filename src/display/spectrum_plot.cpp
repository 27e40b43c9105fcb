/*
 * Turns a spectrum, its peak list and one set of display settings into plain scenes for the grid,
 * the curve and the marker, and keeps the visible window in step between energies and channels.
 * The methods share attributes_ and the plot rectangle plot_. paintGrid refreshes the count scale
 * and the geometry, while paintCurve and paintMarker reuse what was last computed, so after a
 * change of scale or window the grid comes first. paintCurve also stores the window sum that
 * paintMarker prints, so the curve precedes the marker. Without a spectrum or channels, each paint
 * returns a hidden scene.
 */
#include "display/spectrum_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/numbers.h"
#include "spectrum/peak_list.h"
#include "spectrum/spectrum_record.h"

namespace zev {

namespace {

// Limits instead of wrapping, so 40000 becomes 32767 and not a negative coordinate or channel.
int16_t to16(int v) {
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

}  // namespace

Ind_qel::Ind_qel(Frame_qel* spectrum, TPicList* peaks, PlotRect client, int charWidth,
                 int charHeight, const Graf_Par* copy)
    : spectrum_(spectrum), peaks_(peaks), client_(client) {
    if (copy) attributes_ = *copy;
    // Copied settings may come from a plot of another spectrum, so the energies are kept and the
    // channels are looked up again in this spectrum's table.
    if (spectrum_ && spectrum_->channelCount > 0) {
        attributes_.firstChannel =
            to16(truncToInt32(spectrum_->tableEnergyToChannel(attributes_.energyFrom)));
        attributes_.lastChannel =
            to16(truncToInt32(spectrum_->tableEnergyToChannel(attributes_.energyTo)));
    }
    attributes_.charWidth = to16(charWidth);
    attributes_.charHeight = to16(charHeight);
    // The scale comes before the geometry, which needs the full-scale text for the left margin and
    // countMax for yScale.
    attributes_.recomputeFullScale();
    computeGeometry();
}

bool Ind_qel::hidden() const {
    return spectrum_ == nullptr || spectrum_->channelCount <= 0;
}

int Ind_qel::channelCount() const {
    return spectrum_ ? spectrum_->channelCount : 0;
}

double Ind_qel::spectrumEnergyMin() const {
    return spectrum_ ? spectrum_->energyMin : 0.0;
}

// An index outside the table gives the nearest end entry, and a missing or empty table gives 0, so
// callers may pass a marker channel that is out of range. countAt follows the same rule.
double Ind_qel::energyAt(int i) const {
    if (!spectrum_ || spectrum_->energyTable.empty()) return 0.0;
    int n = static_cast<int>(spectrum_->energyTable.size());
    return spectrum_->energyTable[static_cast<std::size_t>(std::clamp(i, 0, n - 1))];
}

int32_t Ind_qel::countAt(int i) const {
    if (!spectrum_ || spectrum_->displayCounts.empty()) return 0;
    int n = static_cast<int>(spectrum_->displayCounts.size());
    return spectrum_->displayCounts[static_cast<std::size_t>(std::clamp(i, 0, n - 1))];
}

PlotRect Ind_qel::readoutRect() const {
    return {client_.left, client_.bottom - attributes_.charHeight, client_.right, client_.bottom};
}

void Ind_qel::setMarkerChannel(int c) {
    markerChannel_ = std::clamp(c, -32768, 32767);
}

// A marker outside on either side goes to the first visible channel: with a window of 100..200, a
// marker at 250 moves to 100.
void Ind_qel::bringMarkerIntoWindow() {
    if (markerChannel_ < attributes_.firstChannel || markerChannel_ > attributes_.lastChannel)
        markerChannel_ = attributes_.firstChannel;
}

void Ind_qel::show(const std::function<void(const std::string&)>& sink, float value) {
    if (sink) sink(cformat("%-4.3f", static_cast<double>(value)));
}

// An energy above the spectrum puts the edge at channel n - 3, which for 1024 channels is 1021,
// leaving three channels up to the end. In that case energyFrom is read back from the table; an
// energy inside the range is kept as given and only its channel is truncated.
void Ind_qel::setLowerByEnergy(double e) {
    if (hidden()) return;
    Graf_Par& a = attributes_;
    const int n = channelCount();
    if (e > spectrum_->energyMax) {
        a.firstChannel = to16(std::max(n - 3, 0));
        a.energyFrom = static_cast<float>(energyAt(a.firstChannel));
    } else if (e < spectrum_->energyMin) {
        a.energyFrom = spectrum_->energyMin;
        a.firstChannel = 0;
    } else {
        a.energyFrom = static_cast<float>(e);
        a.firstChannel = to16(truncToInt32(spectrum_->tableEnergyToChannel(a.energyFrom)));
    }
    show(showFrom, a.energyFrom);
}

// Mirrors the lower edge: an energy below the spectrum selects channel 2, or the last channel of a
// shorter spectrum, so that channels 0..2 can still be shown.
void Ind_qel::setUpperByEnergy(double e) {
    if (hidden()) return;
    Graf_Par& a = attributes_;
    const int n = channelCount();
    if (e > spectrum_->energyMax) {
        a.energyTo = spectrum_->energyMax;
        a.lastChannel = to16(n - 1);
    } else if (e < spectrum_->energyMin) {
        a.lastChannel = to16(std::min(2, n - 1));
        a.energyTo = static_cast<float>(energyAt(a.lastChannel));
    } else {
        a.energyTo = static_cast<float>(e);
        a.lastChannel = to16(truncToInt32(spectrum_->tableEnergyToChannel(a.energyTo)));
    }
    show(showTo, a.energyTo);
}

void Ind_qel::setLowerByChannel(int c) {
    if (hidden()) return;
    Graf_Par& a = attributes_;
    a.firstChannel = to16(std::clamp(c, 0, std::max(channelCount() - 3, 0)));
    a.energyFrom = static_cast<float>(energyAt(a.firstChannel));
    show(showFrom, a.energyFrom);
}

void Ind_qel::setUpperByChannel(int c) {
    if (hidden()) return;
    Graf_Par& a = attributes_;
    const int n = channelCount();
    // The lower limit is min(3, n - 1) because std::clamp needs its limits in order; with two
    // channels a fixed 3 would lie above the upper limit of 1.
    a.lastChannel = to16(std::clamp(c, std::min(3, n - 1), n - 1));
    a.energyTo = static_cast<float>(energyAt(a.lastChannel));
    show(showTo, a.energyTo);
}

// On equal distance the lower index wins: with the marker at 100 and centres at 90 and 110 the
// first peak is taken. The result is also 0 when there are no peaks, so a caller must check the
// list before using it as an index.
int Ind_qel::nearestPeakToMarker() const {
    if (!peaks_) return 0;
    int best = 0;
    int bestDistance = 32000;
    for (int i = 0; i < peaks_->count(); ++i) {
        int d = std::abs(peaks_->at(i).centre() - markerChannel_);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void Ind_qel::unfoldToNearestPeak() {
    if (!hidden() && peaks_ && !peaks_->empty()) {
        const TPic& p = peaks_->at(nearestPeakToMarker());
        // The peak's values are copied out first, because the edge setters call the showFrom and
        // showTo sinks and nothing after that needs the reference into the list.
        const int left = p.leftChannel, right = p.rightChannel;
        const int channel = truncToInt32(p.channel);
        setLowerByChannel(left);
        setUpperByChannel(right + 1);
        markerChannel_ = channel;
        // Scales to the count at the peak's own channel, so this follows the marker move.
        // followPeak is set below even when there was no peak to unfold.
        attributes_.autoscale(countAt(markerChannel_));
    }
    followPeak = 1;
}

void Ind_qel::compensate(bool atMarker) {
    attributes_.countMin = atMarker ? static_cast<float>(countAt(markerChannel_)) : 0.0f;
}

// paintCurve indexes displayCounts directly with these channels, so they must lie in 0..n - 1
// before it sums or draws.
void Ind_qel::clampVisibleRange() {
    const int n = channelCount();
    if (n <= 0) return;
    Graf_Par& a = attributes_;
    a.firstChannel = to16(std::clamp<int>(a.firstChannel, 0, n - 1));
    a.lastChannel = to16(std::clamp<int>(a.lastChannel, 0, n - 1));
}

// The left margin holds the full-scale text plus one character: "100" at 7 pixels per character
// takes 28. Two character heights and 6 pixels stay free below the plot for the energy labels and
// the readout strip. With a client from 0 to 400 and a height of 16, the plot ends at 362 and the
// strip starts at 384.
void Ind_qel::computeGeometry() {
    clampVisibleRange();
    Graf_Par& a = attributes_;
    const int labelChars = a.logMode ? 6 : static_cast<int>(fullScaleText(a.scaleIndex).size()) + 1;
    plot_.left = client_.left + a.charWidth * labelChars;
    plot_.top = client_.top + 2;
    plot_.right = client_.right;
    plot_.bottom = client_.bottom - 2 * a.charHeight - 6;

    // The width is divided by last - first, not by the number of channels, so the last visible
    // channel begins at the right edge. 500 pixels for channels 0..250 give 2 pixels per channel.
    // An empty or reversed window gives a scale of 0, which drawable() refuses.
    const int span = a.lastChannel - a.firstChannel;
    a.xScale =
        span > 0 ? static_cast<float>(static_cast<double>(plot_.right - plot_.left) / span) : 0.0f;
    // An equal countMax and countMin make this quotient infinite or undefined; it becomes 0, so
    // the curve is left out instead of being drawn with a meaningless scale.
    const double ys = static_cast<double>(plot_.bottom - plot_.top) /
                      (static_cast<double>(a.countMax) - static_cast<double>(a.countMin));
    a.yScale = std::isfinite(ys) ? static_cast<float>(ys) : 0.0f;
    if (!std::isfinite(a.yScale)) a.yScale = 0.0f;
    a.plotLeft = to16(plot_.left);
    a.plotRight = to16(plot_.right);
}

bool Ind_qel::drawable() const {
    const Graf_Par& a = attributes_;
    return !hidden() && a.lastChannel > a.firstChannel && a.xScale > 0.0f &&
           std::isfinite(a.xScale) && a.yScale > 0.0f && std::isfinite(a.yScale);
}

// Inverts the marker's placement: with plotLeft 28, 2 pixels per channel and first channel 100, x
// = 49 gives 110.5 and so channel 110. The result is not limited to the visible window.
std::optional<int> Ind_qel::channelAtX(int x) const {
    if (!drawable()) return std::nullopt;
    const Graf_Par& a = attributes_;
    return truncToInt32((x - a.plotLeft) / static_cast<double>(a.xScale) + a.firstChannel);
}

GridScene Ind_qel::paintGrid() {
    GridScene scene;
    if (hidden()) return scene;
    Graf_Par& a = attributes_;
    a.recomputeFullScale();
    computeGeometry();
    scene.hidden = false;
    scene.plot = plot_;
    const int left = plot_.left, top = plot_.top, right = plot_.right, bottom = plot_.bottom;
    const int ch = a.charHeight;
    // End points are not drawn, so the grid lines below pass right + 1 or top - 1 to cover the
    // edge pixel itself.
    auto line = [&](int x1, int y1, int x2, int y2) {
        scene.dottedLines.push_back({x1, y1, x2, y2});
    };
    auto label = [&](int x, int y, std::string text, TextAlign align, PlotFont font) {
        scene.labels.push_back({x, y, std::move(text), align, font});
    };

    // The linear labels select the large font and leave it selected for the energy labels.
    PlotFont current = PlotFont::Window;
    if (bottom - top >= ch / 2 + 5) {
        if (a.logMode) {
            const int d = a.logDecades != 0 ? a.logDecades : 1;
            const double p = static_cast<double>(bottom - top) / d;
            // Decades between labels, chosen so that labels are more than two character heights
            // apart. With 362 pixels and a height of 16, 7 decades give 1.6 and every decade is
            // labelled; 12 decades give 2.06 and every second one is.
            const int s = std::max(1, truncToInt32(2.0 * ch / p + 1.0));
            for (int k = d; k > 0; k -= s) {
                const int y = truncToInt32(bottom - k * p);
                // The top label hangs from its line so that it does not rise above the plot; the
                // others are centred on theirs.
                label(left - 2, k == d ? y : y - ch / 2, cformat("10e%-2d", k), TextAlign::RightTop,
                      current);
                if (a.gridOn && k != d) line(left, y, right + 1, y);
            }
        } else {
            static constexpr double kFactor[3] = {0.2, 0.5, 1.0};
            const int idx = a.scaleIndex;
            // Gives four or five steps per full scale: index 3 (100) steps by 20, index 4 (200) by
            // 50 and index 5 (500) by 100.
            double s = std::pow(10.0, idx / 3 + 1) * kFactor[idx % 3];
            if (a.countMax > 100.0f && a.yScale > 0.0f) {
                while (2 * ch / s * a.yScale > 1)
                    s *= 2;
            }
            line(right - 1, bottom, right - 1, top);
            double f = a.countMax;
            int y = top, lastY = top, n = 0;
            do {
                // The first pass always labels the full scale; later ones need more than two
                // character heights since the last label. On a plot 362 pixels high with scale 100
                // and base 0, a step is about 72 pixels and the labels are 100, 80, 60, 40 and 20.
                if (y - lastY > 2 * ch || n == 0) {
                    if (a.gridOn) line(left, y, right + 1, y);
                    current = PlotFont::Large;
                    label(left - 2, n == 0 ? y : y - ch / 2,
                          cformat("%7ld", static_cast<long>(truncToInt64(f))), TextAlign::RightTop,
                          current);
                    lastY = y;
                }
                // Below one pixel per step y can never move again, so no further label or
                // line could appear: stop instead of counting down to countMin.
                if (a.yScale * s < 1.0) break;
                f -= s;
                y = truncToInt32(y + a.yScale * s);
                ++n;
            } while (y < bottom - ch && a.countMin < f);
            // A raised base level gets its own label at the bottom, unless the last label already
            // sits there.
            if (a.countMin > 0 && lastY < bottom - ch) {
                label(left - 2, bottom - 1,
                      cformat("%7ld", static_cast<long>(truncToInt64(a.countMin))),
                      TextAlign::RightBottom, current);
            }
        }
    }

    // Energy ticks: at most ten, the last one possibly right of the plot.
    const int minSpacing = 5 * a.charWidth;
    const double span = static_cast<double>(a.energyTo) - a.energyFrom;
    double step = 0.1;
    double start = std::trunc(a.energyFrom * 10.0) / 10.0;
    if (span > 1.0) {
        step = 0.2;
        start = std::trunc(a.energyFrom * 5.0) / 5.0;
    }
    if (span > 2.0) {
        step = 0.5;
        start = std::trunc(a.energyFrom * 2.0) / 2.0;
    }
    // Truncation finds the multiple of the step at or below the lower edge, and adding one step
    // puts the first tick beyond it. A window of 0.3 to 4.0 MeV has step 0.5 and starts at 0.50.
    start += step;
    double e = start;
    int x = 0, lastX = left, n = 0;
    while (n < 10 && x < right) {
        const double c = spectrum_->tableEnergyToChannel(static_cast<float>(e));
        x = truncToInt32((c - a.firstChannel) * a.xScale + left);
        if (a.gridOn) line(x, bottom, x, top - 1);
        // Every tick may have a line, but a label needs more than five character widths from the
        // previous label or, for the first, from the left edge.
        if (x - lastX > minSpacing) {
            label(x, bottom + 3, cformat("%4.2f", e), TextAlign::RightTop, current);
            lastX = x;
        }
        ++n;
        e += step;
    }
    return scene;
}

CurveScene Ind_qel::paintCurve() {
    CurveScene scene;
    if (hidden()) return scene;
    clampVisibleRange();
    Graf_Par& a = attributes_;
    const int n = channelCount();

    if (peaks_) {
        // A list left from a spectrum with more channels does not belong to this one.
        for (const TPic& p : peaks_->records()) {
            if (p.rightChannel >= n) {
                // Clearing the list ends the iteration over it, hence the break. The list is
                // shared with its owner, so the peaks disappear there too.
                peaks_->clear();
                break;
            }
        }
    }

    const int first = a.firstChannel, last = a.lastChannel;
    int64_t sum = 0;
    for (int c = first; c <= last; ++c)
        sum += spectrum_->displayCounts[static_cast<size_t>(c)];
    // Stored before the drawable() test, so the readout has a current sum even when no curve can
    // be drawn; a reversed window sums to 0.
    a.windowSum = sum;

    if (!drawable()) return scene;
    scene.hidden = false;
    const bool hasPeaks = peaks_ && !peaks_->empty();
    // Peak regions are hatched over a line curve, so peaks override the chosen mode. A fast redraw
    // keeps the chosen mode and leaves the regions out.
    scene.mode = (hasPeaks && a.fastRedraw == 0) ? int{kDrawLine} : int{a.drawMode};

    const int left = plot_.left, top = plot_.top, bottom = plot_.bottom;
    const int64_t base = truncToInt64(a.countMin);
    const double yScale = a.yScale, xScale = a.xScale;
    auto& pts = scene.points;
    pts.reserve(static_cast<size_t>(2 * (last - first + 1) + 2));
    pts.push_back({left, bottom});
    double x = left;
    for (int c = first; c <= last; ++c) {
        const int32_t count = spectrum_->displayCounts[static_cast<size_t>(c)];
        double value;
        if (a.logMode) {
            // A negative count (a difference spectrum) is a domain error: 0, as every math error.
            value = count == 0 ? 0.0 : mlog10(count);
        } else {
            // The base is 64 bits wide, so the subtraction cannot overflow, and counts below the
            // base lie on the base line.
            const int64_t v = count - base;
            value = v < 0 ? 0.0 : static_cast<double>(v);
        }
        const int64_t h = truncToInt64(yScale * value);
        // Counts above full scale run flat along the top edge. With top 2, bottom 364 and full
        // scale 100, a count of 50 lands at 183, while 400 would land far above and is held at 2.
        int64_t y = h < 0 ? top : std::min<int64_t>(bottom - h, bottom);
        if (y < top) y = top;
        const int yi = static_cast<int>(y);
        pts.push_back({truncToInt32(x), yi});
        pts.push_back({truncToInt32(x + xScale), yi});
        // x stays fractional and is truncated only for output, so rounding does not build up
        // across the channels.
        x += xScale;
    }
    pts.push_back({truncToInt32(x), bottom});

    if (hasPeaks && a.fastRedraw == 0) {
        // The base-line points of one region stay in the array for the next region, as the
        // regions are cut out of one point array.
        std::vector<PlotPoint> work = pts;
        for (int i = 0; i < peaks_->count(); ++i) {
            const TPic& p = peaks_->at(i);
            if (!(p.rightChannel > first && p.leftChannel < last)) continue;
            const int l = std::max(p.leftChannel - first, 0);
            const int r = std::min<int>(p.rightChannel, last) - first;
            if (r < l) continue;  // a window reversed by trimming covers nothing
            // Channel i of the window owns points 2i + 1 and 2i + 2, so these are the neighbours
            // just outside the region. They share its edge x and are dropped to the base line to
            // close the polygon. For l = 2 and r = 3 the slice is points 4..9. For the last
            // channel, 2r + 3 is the closing point of the array.
            const auto from = static_cast<size_t>(2 * l), to = static_cast<size_t>(2 * r + 3);
            work[from].y = bottom;
            work[to].y = bottom;
            PeakRegion region;
            region.polygon.assign(work.begin() + static_cast<std::ptrdiff_t>(from),
                                  work.begin() + static_cast<std::ptrdiff_t>(to) + 1);
            // Uses the index in the whole list, so a peak keeps its hatch direction when others
            // scroll out of the window.
            region.backwardHatch = (i % 2) == 1;
            region.peakIndex = i;
            scene.peaks.push_back(std::move(region));
        }
    }
    return scene;
}

MarkerScene Ind_qel::paintMarker(bool withReadout, const TextWidthFn& textWidth) {
    MarkerScene scene;
    if (hidden()) return scene;
    clampVisibleRange();
    const Graf_Par& a = attributes_;
    bringMarkerIntoWindow();
    // Half a channel is added to put the line in the middle: first channel 100, marker 110, 2
    // pixels per channel and plotLeft 28 give 49.
    markerX_ = truncToInt32((markerChannel_ - a.firstChannel) * static_cast<double>(a.xScale) +
                            a.xScale / 2.0) +
               a.plotLeft;
    scene.hidden = false;
    scene.drawLine = drawable();
    scene.x = markerX_;
    const PlotRect strip = readoutRect();
    scene.y1 = 1;
    scene.y2 = strip.top + 1;
    if (withReadout) {
        ReadoutScene r;
        r.strip = strip;
        r.sumText = cformat("Сумма в окне:%-12lld", static_cast<long long>(a.windowSum));
        r.channelText =
            cformat("Канал %-4d[%-6.3f МэВ] : %-12ld", markerChannel_, energyAt(markerChannel_),
                    static_cast<long>(countAt(markerChannel_)));
        const int wc = textWidth ? textWidth(r.channelText, PlotFont::Large) : 0;
        const int ws = textWidth ? textWidth(r.sumText, PlotFont::Large) : 0;
        // The channel text is centred on the marker and then pushed back inside the strip. In a
        // strip of 0..500 with a text 200 wide, a marker at 450 gives a box of 300..500, and one
        // at 49 gives 0..200.
        int boxRight = std::min(markerX_ + wc / 2, strip.right);
        int boxLeft = std::max(boxRight - wc, strip.left);
        r.channelBox = {boxLeft, strip.top, boxLeft + wc, strip.bottom};
        r.sumX = strip.left;
        // When the channel box would cover the sum at the left, the sum moves to the right end: a
        // sum 150 wide starts at 350 in a strip of 0..500.
        if (boxLeft < strip.left + ws) r.sumX = strip.right - ws;
        scene.readout = std::move(r);
    }
    return scene;
}

}  // namespace zev
