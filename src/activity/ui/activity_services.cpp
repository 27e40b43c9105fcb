/*
 * Forwards the dialogs' requests to the analysis functions, all over the one AnalysisContext given
 * at construction. The context is held by reference and nothing is stored beside it, so it must
 * outlive this object and its changes show at the next call.
 */
#include "activity/ui/activity_services.h"

namespace zev {

TFrameDocument* AnalysisActivityServices::buffer(int standardIndex) {
    return analysisBuffer(c_, standardIndex);
}

ActivityEnv AnalysisActivityServices::env() {
    return activityEnvFor(c_);
}

Interaction& AnalysisActivityServices::ui() {
    return c_.ui;
}

const NukLib& AnalysisActivityServices::library() {
    return c_.library;
}

void AnalysisActivityServices::peakDialogOpened() {
    peakActivityDialogOpened(c_);
}

SampleFields AnalysisActivityServices::peakActivityFields() {
    // The zev:: prefix is needed here: inside the class the plain name finds this member, which
    // hides the free function of the same name and takes no context.
    return zev::peakActivityFields(c_);
}

SampleFields AnalysisActivityServices::peakCalibrationFields() {
    return zev::peakCalibrationFields(c_);
}

bool AnalysisActivityServices::activityByPeaks(const std::string& massKg,
                                               const std::string& volume) {
    return zev::activityByPeaks(c_, massKg, volume);
}

NaturalDialogState AnalysisActivityServices::naturalDialogOpened() {
    return naturalActivityDialogOpened(c_);
}

std::optional<NaturalReport> AnalysisActivityServices::naturalActivity(
    const NaturalDialogState& dialog, const std::string& massKg) {
    return zev::naturalActivity(c_, dialog, massKg);
}

void AnalysisActivityServices::recomputeSignalFon(bool keepNegatives) {
    zev::recomputeSignalFon(c_, keepNegatives);
}

bool AnalysisActivityServices::loadCalibration() {
    return loadCalibrationCommand(c_);
}

}  // namespace zev
