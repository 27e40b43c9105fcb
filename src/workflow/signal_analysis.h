#pragma once
// What the operator does with one spectrum put into the Signal window, as one call: load it
// (the Signal-background buffer follows), the peak search command in the Signal-background
// window, activity by peaks, the activity by the natural-radionuclide windows when the
// calibration holds their sensitivities, and the protocol entry of "Добавить".
//
// The steps are the same commands the shell runs from its menus (analysis_commands.h), with the
// field texts the dialogs show unless the caller gives others. Every message and question of the
// steps goes through the context's interaction port; `stageStarted` tells the caller which step
// is running, so it can tell the messages apart.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "workflow/analysis_commands.h"

namespace zev {

enum class AnalysisStage { Load, Calibration, PeakSearch, PeakActivity, NaturalActivity, Protocol };

// A short English name of the stage ("load", "calibration", "peakSearch", ...).
const char* analysisStageName(AnalysisStage stage);

struct SignalAnalysisOptions {
    std::optional<std::string> massKg;  // the mass field text, kg; default: what the dialog shows
    std::optional<std::string> volume;  // the volume field text, cm3
    bool detailed = false;  // "Подробно": the peak parameter blocks in the entry
    // Take the vectors of the efficiency-calibration file into the loaded spectrum ("Загрузить"),
    // instead of the vectors stored with it.
    bool loadCalibration = false;
    std::function<void(AnalysisStage)> stageStarted;
};

struct SignalAnalysis {
    bool loaded = false;  // false: the file could not be read; nothing else was done
    PeakSearchSummary search;
    bool peakActivityDone = false;
    bool naturalAttempted = false;
    std::optional<NaturalReport> natural;
    std::string massKg;  // the field texts used
    std::string volume;
    ProtocolEntry entry;
    std::string entryText;  // protocolEntryText(entry)
};

SignalAnalysis analyzeSignal(AnalysisContext& c, const std::filesystem::path& file,
                             const SignalAnalysisOptions& options = {});
// The same for a spectrum already read into `source` (say, imported from another format);
// `fileTitle` is the name the Signal window shows for it.
SignalAnalysis analyzeSignal(AnalysisContext& c, TFrameDocument& source,
                             const std::string& fileTitle,
                             const SignalAnalysisOptions& options = {});

}  // namespace zev
