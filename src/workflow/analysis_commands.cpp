/*
 * Runs the analysis steps on the background, signal and signal-minus-background documents that an
 * AnalysisContext refers to. A new spectrum enters through putIntoBuffer, which clears outdated
 * results, copies, recomputes the difference and sets the titles. The peak search fills a
 * document's own peak list, and the activity functions gather records and peaks and hand them to
 * the activity computations. The context carries the shared state: results, calibration vectors
 * and the flag that links opening a dialog to later peak searches. Activity by peaks reads the
 * list of the difference document, so a search on that document has to come first.
 */
#include "workflow/analysis_commands.h"

#include <algorithm>

#include "activity/activity_env.h"
#include "activity/activity_results.h"
#include "activity/calibration_commands.h"
#include "activity/natural_ops.h"
#include "activity/peak_activity.h"
#include "activity/peak_calibration.h"
#include "nuclides/identification.h"
#include "peaks/peak_engine.h"
#include "platform/interaction.h"
#include "platform/paths.h"
#include "spectrum/scale_transfer.h"
#include "spectrum/spectrum_document.h"
#include "spectrum/standard_buffers.h"

namespace zev {

// The channel limit is worked out at this call from the present record, so the commands below
// build a new environment each time instead of keeping one. Without a record 1024 channels are
// assumed, which caps the limit at 1023.
ActivityEnv activityEnvFor(AnalysisContext& c) {
    const Frame_qel* sf = c.buffers.signalFon.record();
    const int n = sf ? sf->channelCount : 1024;
    return ActivityEnv{c.paths, c.ui, c.paramVectors, c.results, c.subtraction.allSpChFor(n)};
}

int SubtractionSettings::allSpChFor(int channelCount) const {
    // std::clamp needs a lower bound that is not above the upper one; with 1 channel the bounds
    // would be 1 and 0. For 1024 channels a stored 5000 becomes 1023 and a stored 0 becomes 1.
    if (channelCount < 2) return 1;
    return std::clamp(allSpChNumber, 1, channelCount - 1);
}

void recomputeSignalFon(AnalysisContext& c, bool keepNegatives) {
    Frame_qel* d = c.buffers.signalFon.getRecord();
    Frame_qel* s = c.buffers.signal.getRecord();
    Frame_qel* f = c.buffers.fon.getRecord();
    if (!d || !s || !f) return;
    SigMinusFonOptions options;
    options.allSpChNumber = c.subtraction.allSpChFor(d->channelCount);
    options.advSubFonMode = c.subtraction.advSubFonMode;
    options.keepNegatives = keepNegatives;
    sigMinusFon(*d, *s, *f, options);
    c.buffers.signalFon.notifyViews();
}

// The copy comes first because the recomputation writes into the existing difference record and
// takes its channel count from there. For a document that is neither input, just the recomputation
// runs.
void refreshSignalFon(AnalysisContext& c, const TFrameDocument& changed) {
    if (&changed == &c.buffers.signal || &changed == &c.buffers.fon)
        c.buffers.signalFon.copyFromQuiet(c.buffers.signal);
    recomputeSignalFon(c, false);
}

void installSignalFonHook(PeakEnv& peakEnv, AnalysisContext& context) {
    // The hook keeps a pointer and tests the flag on each run, so it can be installed before a
    // dialog has set the flag.
    AnalysisContext* ctx = &context;
    peakEnv.beforePreparation = [ctx] {
        if (ctx->signalFonFlag) recomputeSignalFon(*ctx, false);
    };
}

TFrameDocument* analysisBuffer(AnalysisContext& c, int index) {
    switch (index) {
        case kBufFon:
            return &c.buffers.fon;
        case kBufSignal:
            return &c.buffers.signal;
        case kBufSignalFon:
            return &c.buffers.signalFon;
        default:
            return nullptr;
    }
}

void putIntoBuffer(AnalysisContext& c, int index, TFrameDocument& source,
                   const std::optional<std::string>& fileTitle) {
    TFrameDocument* d = analysisBuffer(c, index);
    if (!d) return;
    // An index without a document, such as 3 for the accumulation buffer, has already returned, so
    // it leaves the results alone.
    if (index == kBufFon || index == kBufSignal) c.results.clearAll();
    d->copyFrom(source);
    refreshSignalFon(c, *d);
    const std::string own(standardBuffer(index).title);
    if (!fileTitle) {
        d->setTitle(own);
        return;
    }
    d->setTitle(*fileTitle + " - " + own);
    if (index == kBufSignal)
        c.buffers.signalFon.setTitle(*fileTitle + " - " +
                                     std::string(standardBuffer(kBufSignalFon).title));
}

bool loadIntoBuffer(AnalysisContext& c, int index, const std::filesystem::path& file) {
    // The file goes into a temporary document, so a failed open returns before a buffer or the
    // result list is touched.
    TFrameDocument temp(c.spectrumEnv);
    if (!temp.open(file)) return false;
    if (temp.title().empty()) temp.setTitle(file.filename().string());
    putIntoBuffer(c, index, temp, temp.title());
    return true;
}

PeakSearchSummary peakSearchCommand(AnalysisContext& c, TFrameDocument& doc,
                                    const std::function<void()>& openLibraryDialog) {
    PeakSearchSummary summary;
    WaitCursor wait(c.ui);
    Frame_qel* r = doc.getRecord();
    if (!r) return summary;
    {
        // The block ends the engine's life before identification works on the same peak list.
        Pic_qel engine(*r, doc.peaks, c.peakEnv);
        engine.search();
    }
    if (!doc.peaks.empty()) {
        summary.assignments =
            identify(doc.peaks, c.library, c.ident, c.paramVectors, c.ui, openLibraryDialog);
        // Marking has to follow identification, which would otherwise give the reference peak a
        // library line.
        markReference(doc.peaks, c.ident.zone);
    }
    summary.peaks = doc.peaks.count();
    return summary;
}

SampleFields peakActivityFields(AnalysisContext& c) {
    const Frame_qel* signal = c.buffers.signal.getRecord();
    return {massFieldText(signal, "%6.4f"), volumeFieldText(signal, "%4.1f")};
}

SampleFields peakCalibrationFields(AnalysisContext& c) {
    const Frame_qel* signal = c.buffers.signal.getRecord();
    // In a printf format the 5 is a minimum width and the 4 sets the decimals: 0.5 becomes 0.5000,
    // already six characters, as it does with %6.4f.
    return {massFieldText(signal, "%5.4f"), volumeFieldText(signal, "%4.1f")};
}

void peakActivityDialogOpened(AnalysisContext& c) {
    c.signalFonFlag = true;
}

bool activityByPeaks(AnalysisContext& c, const std::string& massKg, const std::string& volume) {
    ActivityEnv env = activityEnvFor(c);
    PeakActivityInput in;
    in.signal = c.buffers.signal.getRecord();
    in.signalFon = c.buffers.signalFon.getRecord();
    in.peaks = &c.buffers.signalFon.peaks;
    in.background = c.buffers.fon.getRecord();
    in.massText = massKg;
    in.volumeText = volume;
    return computePeakActivity(env, in);
}

NaturalDialogState naturalActivityDialogOpened(AnalysisContext& c) {
    NaturalDialogState state;
    const Frame_qel* fon = c.buffers.fon.getRecord();
    // Decided once at opening and carried to naturalActivity in the dialog state, so a background
    // loaded in between does not change it. Zero live time counts as missing even when a record
    // exists.
    state.backgroundMissing = !fon || fon->liveTime == 0;
    recomputeSignalFon(c, false);
    state.massKg = naturalMassFieldText(c.buffers.signal.getRecord());
    return state;
}

std::optional<NaturalReport> naturalActivity(AnalysisContext& c, const NaturalDialogState& dialog,
                                             const std::string& massKg) {
    ActivityEnv env = activityEnvFor(c);
    NaturalActivityInput in;
    in.signal = c.buffers.signal.getRecord();
    in.background = c.buffers.fon.getRecord();
    in.backgroundMissing = dialog.backgroundMissing;
    in.massText = massKg;
    return computeNaturalActivity(env, in);
}

bool hasNaturalSensitivities(const TFrameDocument& signal) {
    const Frame_qel* s = signal.record();
    // The size checks come before the reads they protect: index 2 needs three vectors and the loop
    // needs ten values. One nonzero value among the ten is enough.
    if (!s || s->paramVectorCount() < 3) return false;
    const ParamVector& v = s->paramVectors[2];
    if (v.count < 10) return false;
    for (int i = 0; i < 10; ++i)
        if (v.values[static_cast<std::size_t>(i)] != 0.0) return true;
    return false;
}

bool loadCalibrationCommand(AnalysisContext& c) {
    ActivityEnv env = activityEnvFor(c);
    return loadCalibrationIntoSpectra(env, c.buffers.signal.getRecord(),
                                      c.buffers.signalFon.getRecord());
}

ProtocolEntry protocolEntryFor(AnalysisContext& c, bool detailed) {
    return makeProtocolEntry(c.results, &c.buffers.signal, &c.buffers.fon, &c.buffers.signalFon,
                             detailed, c.paths, c.clock);
}

}  // namespace zev
