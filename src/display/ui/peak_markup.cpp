/*
 * Carries out a view's peak commands on the peak list of its document. The marker supplies the
 * channel, the peak engine or the host does the calculation, and the outcome goes back to the
 * plot, the document and the peak list window. A command that changes the peaks does that first,
 * then calls peaksChanged(), and broadcasts last, so listeners find the list in its final state.
 */
#include "display/ui/peak_markup.h"

#include <algorithm>

#include "display/ui/spectrum_view.h"
#include "display/view_texts.h"
#include "display/window_commands.h"
#include "peaks/peak_engine.h"
#include "platform/interaction.h"
#include "platform/numbers.h"
#include "platform/ui/notifier.h"
#include "spectrum/spectrum_document.h"
#include "spectrum/spectrum_record.h"

namespace zev {

void PeakMarkup::broadcast() {
    if (ctx_.notifier) emit ctx_.notifier->peakListChanged(&view_, &view_.document());
}

void PeakMarkup::setCurrentContaining(int channel) {
    TPicList& list = view_.document().peaks;
    const int k = list.indexContaining(channel);
    // Falls back to 0 when no peak holds the channel, also for an empty list, so index 0 does not
    // prove that a peak exists.
    list.currentIndex = static_cast<int16_t>(k >= 0 && k < list.count() ? k : 0);
}

void PeakMarkup::takeNearestAsCurrent() {
    TPicList& list = view_.document().peaks;
    const int nearest = list.nearestByCentre(view_.plot()->markerChannel());
    list.currentIndex = static_cast<int16_t>(nearest >= 0 && nearest < list.count() ? nearest : 0);
    broadcast();
}

void PeakMarkup::markLeft() {
    view_.document().peaks.setLeftMark(view_.plot()->markerChannel());
}

// Returns the channel found, or 0 for nothing found; a missing record or peak environment gives 0
// as well.
int PeakMarkup::localize(int a, int left, int right, bool forced) {
    Frame_qel* record = view_.record();
    if (!record || !ctx_.peakEnv) return 0;
    Pic_qel engine(*record, view_.document().peaks, *ctx_.peakEnv);
    if (forced) engine.forced = 1;
    engine.ui = ctx_.ui;
    return engine.localize(a, left, right);
}

void PeakMarkup::localizeAtMarker(bool forced) {
    TFrameDocument& doc = view_.document();
    Ind_qel& plot = *view_.plot();
    const int found = localize(plot.markerChannel(), 0, 0, forced);
    if (found != 0) plot.setMarkerChannel(found);
    // Runs whenever the list has peaks, even if this localization found none.
    if (!doc.peaks.empty()) ctx_.host.identify(doc);
    doc.peaksChanged();
    showPeakList();
}

void PeakMarkup::markRight() {
    TFrameDocument& doc = view_.document();
    TPicList& list = doc.peaks;
    const int l = list.takeLeftMark();
    // 0 means that no left mark is set, so channel 0 cannot serve as one.
    if (l == 0) {
        if (ctx_.ui) ctx_.ui->message("Отметьте сперва левую границу!", "Разметка спектра");
        return;
    }
    // Cleared before the attempt, so a failed localization uses up the mark too and the user has
    // to set it again.
    list.leftMark = 0;
    Ind_qel& plot = *view_.plot();
    const int r = plot.markerChannel();
    // Starts from the middle of the marks: 100 and 140 give 120, in either order. The bounds are
    // passed as marked, not sorted.
    const int found = localize((r - l) / 2 + l, l, r, false);
    if (found != 0) {
        plot.setMarkerChannel(found);
        if (!list.empty()) ctx_.host.identify(doc);
        doc.peaksChanged();
        showPeakList();
    } else if (ctx_.ui) {
        ctx_.ui->beep();
    }
}

void PeakMarkup::cancelAtMarker() {
    TFrameDocument& doc = view_.document();
    const int m = view_.plot()->markerChannel();
    doc.peaks.removeNearestOrAll(m);
    doc.peaksChanged();
    // Removing peaks can shift the indices, so the current one is chosen anew before the
    // broadcast.
    setCurrentContaining(m);
    broadcast();
}

void PeakMarkup::cancelAll() {
    TFrameDocument& doc = view_.document();
    // Channel 0 asks for the whole list to be removed, not for the nearest peak.
    doc.peaks.removeNearestOrAll(0);
    doc.peaksChanged();
    broadcast();
}

void PeakMarkup::search() {
    TFrameDocument& doc = view_.document();
    ctx_.host.peakSearch(doc);
    doc.peaksChanged();
    showPeakList();
}

void PeakMarkup::showPeakList() {
    TFrameDocument& doc = view_.document();
    setCurrentContaining(view_.plot() ? view_.plot()->markerChannel() : 0);
    if (!doc.peaks.empty()) ctx_.host.showPeakList(&view_, doc);
    // Sent for an empty list as well, so that listeners learn that the peaks are gone.
    broadcast();
}

void PeakMarkup::identify() {
    TFrameDocument& doc = view_.document();
    TPicList& list = doc.peaks;
    if (list.empty()) {
        if (ctx_.ui) ctx_.ui->message("Нет пиков для идентификации", "Идентификация");
        return;
    }
    // When the host reports failure, neither the document nor the listeners are notified.
    if (!ctx_.host.identify(doc)) return;
    static const ViewSettings kDefaults;
    markReferencePeak(list, ctx_.settings ? *ctx_.settings : kDefaults);
    doc.peaksChanged();
    showPeakList();
}

bool PeakMarkup::selectPeak(int index) {
    TPicList& list = view_.document().peaks;
    Ind_qel* plot = view_.plot();
    if (list.empty() || !plot || plot->hidden()) return false;
    int d = index == Notifier::kMoveMarkerToCurrent ? list.currentIndex : index;
    // An index beyond the list selects its nearest end: 9 in a list of five becomes 4.
    d = std::clamp(d, 0, list.count() - 1);
    const TPic& p = list.at(d);
    const int channel = truncToInt32(p.channel);
    // In this mode the visible window is fitted to the peak, so the bounds check below is not
    // needed.
    if (plot->followPeak == 1) {
        plot->setMarkerChannel(channel);
        plot->unfoldToNearestPeak();
        view_.invalidatePlot();
        return true;
    }
    const Graf_Par& a = plot->attributes();
    // A peak that is only partly visible also widens the window: with 100 to 500 shown, a peak
    // from 480 to 510 brings up the whole spectrum.
    if (p.leftEnergy < a.energyFrom || p.rightEnergy > a.energyTo) {
        showWholeSpectrum(*plot,
                          ctx_.settings ? ctx_.settings->allSpChNumber : kDefaultAllSpChNumber);
        view_.invalidatePlot();
    }
    // Done after the widening, because a marker outside the visible window would be moved to its
    // first channel.
    view_.moveMarkerTo(channel);
    return true;
}

}  // namespace zev
