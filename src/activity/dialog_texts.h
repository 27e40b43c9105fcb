#pragma once
// Captions and hint texts of the activity dialogs, so the widgets and the operations use the
// same words.
namespace zev::activity_text {

inline constexpr const char* kPeakCalibrationCaption =
    "Градуировка по эффективности регистрации в пиках";
inline constexpr const char* kPeakActivityCaption = "Активность по пикам";
inline constexpr const char* kNaturalCalibrationCaption = "Градуировка  по  ЕРН и Cs";
inline constexpr const char* kNaturalActivityCaption = "Активность  по  ЕРН и Cs";

// Hint line of the two peak dialogs.
inline constexpr const char* kChoosePeaks = "Выберите нужные пики  из списка...";
inline constexpr const char* kKeepNeededPeaks = "Оставьте только нужные пики...";
inline constexpr const char* kAccumulate = "Накопите спектр ...";
inline constexpr const char* kAccumulateWithReferences = "Накопите спектр с реперами...";

// The hint after a refresh: with peaks, keep the needed ones; without, accumulate (the
// calibration dialog says "Накопите спектр ...", the activity dialog "... с реперами...").
inline const char* refreshHint(bool calibrationDialog, int peakCount) {
    if (peakCount > 0) return kKeepNeededPeaks;
    return calibrationDialog ? kAccumulate : kAccumulateWithReferences;
}
// The hint on activation without peaks and without counts (the other way round).
inline const char* emptyActivationHint(bool calibrationDialog) {
    return calibrationDialog ? kAccumulateWithReferences : kAccumulate;
}

}  // namespace zev::activity_text
