#pragma once
// The plot of one spectrum window: the visible window (energy and channel bounds), the count
// scale, the marker, and the three painters (grid, curve, marker with its readout strip), each
// of which computes a scene for display/ui to draw.
//
// The plot never changes the spectrum. It reads channelCount, the energy table and
// displayCounts at every paint, so a spectrum that changed its channel count since the plot was
// built is painted within its current bounds. It may empty a stale peak list (a list whose
// windows reach beyond the spectrum).
#include <functional>
#include <optional>
#include <string>

#include "display/plot_scene.h"
#include "display/plot_settings.h"

namespace zev {

class Frame_qel;
class TPicList;

// Ind_qel (индикация, what the window indicates): the plot of one spectrum window.
class Ind_qel {
  public:
    // `client` is the window's client area; charWidth/charHeight the metrics of its font. When
    // `copy` is given it replaces the default settings whole (a rebuild after a size change).
    Ind_qel(Frame_qel* spectrum, TPicList* peaks, PlotRect client, int charWidth, int charHeight,
            const Graf_Par* copy = nullptr);

    // Nothing is painted for a plot without a spectrum.
    bool hidden() const;

    Graf_Par& attributes() { return attributes_; }
    const Graf_Par& attributes() const { return attributes_; }
    Frame_qel* spectrum() const { return spectrum_; }
    TPicList* peakList() const { return peaks_; }
    const PlotRect& clientRect() const { return client_; }
    const PlotRect& plotRect() const { return plot_; }
    PlotRect readoutRect() const;

    int markerChannel() const { return markerChannel_; }
    void setMarkerChannel(int c);
    int markerX() const { return markerX_; }
    // A marker outside the visible window goes to its first channel (what every marker paint
    // does first).
    void bringMarkerIntoWindow();

    // 1 after "unfold to the nearest peak"; every other window command clears it.
    int followPeak = 0;

    // Where the plot shows its energy bounds ("%-4.3f"); the view connects its two inputs.
    std::function<void(const std::string&)> showFrom;
    std::function<void(const std::string&)> showTo;

    // The visible window.
    void setLowerByEnergy(double e);
    void setUpperByEnergy(double e);
    void setLowerByChannel(int c);
    void setUpperByChannel(int c);
    void unfoldToNearestPeak();

    // Count axis.
    void compensate(bool atMarker);
    // The peak whose window centre lies nearest the marker (first on ties); 0 for no peaks.
    int nearestPeakToMarker() const;

    // Plot rectangle and scales from the client rectangle and the current settings (steps 2-3
    // of the grid paint; the grid paint calls it after recomputing the full scale).
    void computeGeometry();
    // False when the window bounds are not in order or a scale is not finite and positive: the
    // frame, labels and readout are still painted, the curve, hatching and marker line are not,
    // and clicks leave the marker where it is.
    bool drawable() const;
    // The channel under pixel column x, as the left button picks it; nothing when not drawable.
    std::optional<int> channelAtX(int x) const;

    // The painters. Each returns a hidden scene when the plot is hidden.
    GridScene paintGrid();
    CurveScene paintCurve();
    MarkerScene paintMarker(bool withReadout, const TextWidthFn& textWidth);

    // Energy of channel i of the spectrum (i clamped to the table).
    double energyAt(int i) const;
    int channelCount() const;
    double spectrumEnergyMin() const;
    int32_t countAt(int i) const;

  private:
    void clampVisibleRange();
    void show(const std::function<void(const std::string&)>& sink, float value);

    Frame_qel* spectrum_ = nullptr;
    TPicList* peaks_ = nullptr;
    PlotRect client_;
    PlotRect plot_;
    Graf_Par attributes_;
    int markerChannel_ = 0;
    int markerX_ = 0;
};

}  // namespace zev
