#include "workflow/signal_analysis.h"

#include "protocol/protocol_entry.h"
#include "spectrum/spectrum_document.h"
#include "spectrum/standard_buffers.h"

namespace zev {

namespace {

void stage(const SignalAnalysisOptions& o, AnalysisStage s) {
    if (o.stageStarted) o.stageStarted(s);
}

// Everything after the spectrum is in the Signal window.
void analyzeLoaded(AnalysisContext& c, const SignalAnalysisOptions& o, SignalAnalysis& out) {
    if (o.loadCalibration) {
        stage(o, AnalysisStage::Calibration);
        loadCalibrationCommand(c);
    }

    stage(o, AnalysisStage::PeakSearch);
    out.search = peakSearchCommand(c, c.buffers.signalFon);

    stage(o, AnalysisStage::PeakActivity);
    peakActivityDialogOpened(c);
    const SampleFields fields = peakActivityFields(c);
    out.massKg = o.massKg.value_or(fields.massKg);
    out.volume = o.volume.value_or(fields.volume);
    out.peakActivityDone = activityByPeaks(c, out.massKg, out.volume);

    if (hasNaturalSensitivities(c.buffers.signal)) {
        stage(o, AnalysisStage::NaturalActivity);
        out.naturalAttempted = true;
        const NaturalDialogState dialog = naturalActivityDialogOpened(c);
        out.natural = naturalActivity(c, dialog, o.massKg.value_or(dialog.massKg));
    }

    stage(o, AnalysisStage::Protocol);
    out.entry = protocolEntryFor(c, o.detailed);
    out.entryText = protocolEntryText(out.entry);
}

}  // namespace

const char* analysisStageName(AnalysisStage s) {
    switch (s) {
        case AnalysisStage::Load:
            return "load";
        case AnalysisStage::Calibration:
            return "calibration";
        case AnalysisStage::PeakSearch:
            return "peakSearch";
        case AnalysisStage::PeakActivity:
            return "activityByPeaks";
        case AnalysisStage::NaturalActivity:
            return "naturalActivity";
        case AnalysisStage::Protocol:
            return "protocol";
    }
    return "";
}

SignalAnalysis analyzeSignal(AnalysisContext& c, const std::filesystem::path& file,
                             const SignalAnalysisOptions& o) {
    SignalAnalysis out;
    stage(o, AnalysisStage::Load);
    out.loaded = loadIntoBuffer(c, kBufSignal, file);
    if (out.loaded) analyzeLoaded(c, o, out);
    return out;
}

SignalAnalysis analyzeSignal(AnalysisContext& c, TFrameDocument& source,
                             const std::string& fileTitle, const SignalAnalysisOptions& o) {
    SignalAnalysis out;
    stage(o, AnalysisStage::Load);
    out.loaded = source.getRecord() != nullptr;
    if (!out.loaded) return out;
    putIntoBuffer(c, kBufSignal, source, fileTitle);
    analyzeLoaded(c, o, out);
    return out;
}

}  // namespace zev
