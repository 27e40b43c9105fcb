/*
 * Computes new bounds for the visible channel window and hands them to the plot's setters, mostly
 * around the marker. `attributes()` is a reference to the plot's own state, which the setters
 * change, so values needed for both bounds are copied or computed before the first setter call.
 */
#include "display/window_commands.h"

#include <algorithm>

#include "display/spectrum_plot.h"
#include "platform/numbers.h"

namespace zev {

void zoomIn(Ind_qel& plot) {
    const Graf_Par& a = plot.attributes();
    const int m = plot.markerChannel();
    const int first = a.firstChannel, last = a.lastChannel;
    // In a window 100..400 with the marker at 200, w is 100 and the result is 100..300. With the
    // marker on 100, w is 200 and only the upper bound moves, again giving 100..300.
    const int w = (m == last || m == first) ? 2 * (last - first) / 3 : (last - first) / 3;
    // Stops the zoom at narrow windows: a marker inside needs a width of at least 12, one on an
    // edge at least 6.
    if (w <= 3) return;
    if (m != last) plot.setUpperByChannel(m + w);
    if (m != first && m - w > 1) plot.setLowerByChannel(m - w);
}

void zoomOut(Ind_qel& plot) {
    const Graf_Par& a = plot.attributes();
    const int m = plot.markerChannel();
    const int n = plot.channelCount();
    const int first = a.firstChannel, last = a.lastChannel;
    const int wide = last - first;
    int w = wide;
    // A width of 0 or 1 would truncate to 0 and never grow, so 2 is used.
    if (first != 0) w = wide > 1 ? truncToInt32(wide * 0.75) : 2;
    // The tests use the old bounds, the new bounds start from the marker. For 100..400, marker 200
    // and 1024 channels, w is 225: the upper bound becomes 425, and the lower 0 because 100 - 225
    // is negative.
    plot.setUpperByChannel(last + w < n ? m + w : n - 1);
    plot.setLowerByChannel(first - w > 0 ? m - w : 0);
}

void markerToCentre(Ind_qel& plot) {
    const Graf_Par& a = plot.attributes();
    const int m = plot.markerChannel();
    const int n = plot.channelCount();
    if (m <= 2 && m >= a.lastChannel - 3) return;
    const int w = std::max(a.lastChannel - a.firstChannel, 3);
    int h = w / 2;
    // The half-width shrinks near an end so the marker stays central: width 200 with the marker at
    // 30 gives 0..60.
    if (h > m) {
        h = m;
    } else if (n - m < h) {
        h = n - m;
    }
    plot.setUpperByChannel(m + h);
    plot.setLowerByChannel(m - h);
}

void stretchWindow(Ind_qel& plot, int k) {
    const Graf_Par& a = plot.attributes();
    const int first = a.firstChannel, last = a.lastChannel;
    if (!(last - first > k + 1)) return;
    plot.setLowerByChannel(first + k);
    plot.setUpperByChannel(last - k);
}

void compressWindow(Ind_qel& plot, int k) {
    const Graf_Par& a = plot.attributes();
    const int first = a.firstChannel, last = a.lastChannel;
    // No limits are checked here; the setters' clamping stops the window at the spectrum's ends.
    plot.setLowerByChannel(first - k);
    plot.setUpperByChannel(last + k);
}

void showWholeSpectrum(Ind_qel& plot, int allChannels) {
    const int n = plot.channelCount();
    if (n <= 0) return;
    // A setting of 0 or less is raised to channel 1.
    plot.setLowerByEnergy(plot.spectrumEnergyMin());
    plot.setUpperByEnergy(plot.energyAt(std::clamp(allChannels, 1, n - 1)));
}

bool energyFromMarker(Ind_qel& plot) {
    const double e = plot.energyAt(plot.markerChannel());
    // Equal energies refuse too, so a marker on the channel before the last leaves the window as
    // it is.
    if (!(e < plot.energyAt(plot.attributes().lastChannel - 1))) return false;
    plot.setLowerByEnergy(e);
    return true;
}

bool energyToMarker(Ind_qel& plot) {
    const double e = plot.energyAt(plot.markerChannel());
    if (!(e > plot.energyAt(plot.attributes().firstChannel + 1))) return false;
    plot.setUpperByEnergy(e);
    return true;
}

}  // namespace zev
