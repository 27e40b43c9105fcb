#pragma once
// The peaks a spectrum view marks by hand and shares with the peak list: localization at the
// marker, the left and right marks, cancelling, the search and identification commands, and the
// current peak the list and the view keep in step.
#include <cstdint>

namespace zev {

class TFrame_view;
struct ViewContext;

class PeakMarkup {
  public:
    PeakMarkup(TFrame_view& view, ViewContext& context) : view_(view), ctx_(context) {}

    // The view's commands, each at the marker as the view last placed it.
    void markLeft();
    void markRight();
    void cancelAtMarker();
    void cancelAll();
    void localizeAtMarker(bool forced);
    void search();
    void identify();
    // Makes the peak under the marker current and shows the peak list (when there are peaks).
    void showPeakList();

    // After a click: the peak nearest to the marker by centre becomes the current one.
    void takeNearestAsCurrent();
    // The current peak of the list changed (the list's own selection, or `Notifier`'s "move the
    // marker to the current peak"): the view shows it. False when the list is empty or nothing is
    // shown.
    bool selectPeak(int index);

  private:
    // Tells the peak list dialog that this view's list changed.
    void broadcast();
    void setCurrentContaining(int channel);
    int localize(int a, int left, int right, bool forced);

    TFrame_view& view_;
    ViewContext& ctx_;
};

}  // namespace zev
