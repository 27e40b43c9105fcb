#pragma once
// The spectrum view's commands on the visible window, computed around the marker channel m
// with integer arithmetic truncating toward zero. Each moves the bounds through the plot's
// set-by-channel or set-by-energy operations, which clamp them to the spectrum and show the new
// energies in the view's inputs.
namespace zev {

class Ind_qel;

void zoomIn(Ind_qel& plot);
void zoomOut(Ind_qel& plot);
void markerToCentre(Ind_qel& plot);
// Narrows the window by k channels on each side, only while it is wider than k + 1.
void stretchWindow(Ind_qel& plot, int k);
// Widens the window by k channels on each side.
void compressWindow(Ind_qel& plot, int k);
// The whole spectrum: from energyMin up to the energy of channel `allChannels`, taken within
// the spectrum (a setting beyond its last channel means the last channel).
void showWholeSpectrum(Ind_qel& plot, int allChannels);
// Lower bound at the marker's energy, only when that lies below the energy of the channel just
// before the last visible one; returns whether the bound moved.
bool energyFromMarker(Ind_qel& plot);
// Upper bound at the marker's energy, only when that lies above the energy of the channel just
// after the first visible one.
bool energyToMarker(Ind_qel& plot);

}  // namespace zev
