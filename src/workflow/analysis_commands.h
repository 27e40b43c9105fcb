#pragma once
// The workstation's analysis commands on the standard buffers, written once for every caller:
// the shell runs them from its menus, views and dialogs, zev-cli runs them for each file of a
// batch, so both give the same peaks, the same activities and the same protocol text.
//
// The commands work on references to the program-wide objects (AnalysisContext); the shell builds
// one from its application context and its standard documents, the headless Workstation from its
// own members. Messages and questions go through the context's interaction port with the
// system's texts.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "activity/activity_env.h"
#include "activity/natural_activity.h"
#include "protocol/protocol_entry.h"
#include "spectrum/param_vectors.h"
#include "spectrum/scale_transfer.h"

namespace zev {

class Clock;
class Interaction;
class NukLib;
class TFrameDocument;
class TNukList;
struct IdentSettings;
struct Paths;
struct PeakEnv;
struct SpectrumEnv;

// What the signal-minus-background computation takes from the main settings ("main" section).
struct SubtractionSettings {
    int allSpChNumber = kDefaultAllSpChNumber;  // "AllSpChNumber", as stored
    int advSubFonMode = 0;                      // "AdvSubFonMode"

    // AllSpChNumber for a record of n channels, kept inside the record so it can index it.
    int allSpChFor(int channelCount) const;
};

// The three standard documents the analysis commands act on; the accumulation buffer takes no
// part in them.
struct AnalysisBuffers {
    TFrameDocument& fon;        // "Фон"
    TFrameDocument& signal;     // "Сигнал"
    TFrameDocument& signalFon;  // "Cигнал-фон"
};

struct AnalysisContext {
    const Paths& paths;  // AKPROB.REP, AKPROB.INI and the main settings file (ErnW, Protokol)
    Interaction& ui;
    const Clock& clock;  // the date of processing in the protocol entry
    SpectrumEnv& spectrumEnv;
    ParamVectors& paramVectors;  // the program-wide calibration vectors
    PeakEnv& peakEnv;
    const IdentSettings& ident;
    const NukLib& library;
    TNukList& results;  // the activity result list
    SubtractionSettings subtraction;
    AnalysisBuffers buffers;
    // The program-wide Signal-background flag: set once the activity-by-peaks (or the
    // peak-efficiency) dialog has been opened. From then on every peak engine first recomputes
    // the Signal-background buffer (see installSignalFonHook).
    bool& signalFonFlag;
};

// The Signal-background buffer recomputed from the signal and background records in place.
void recomputeSignalFon(AnalysisContext& c, bool keepNegatives);

// After `changed` got a new spectrum: when it is the signal or the background, the
// Signal-background buffer first becomes a copy of the signal; then it is recomputed with
// negative channels cleared.
void refreshSignalFon(AnalysisContext& c, const TFrameDocument& changed);

// Makes every peak engine of `peakEnv` recompute the Signal-background buffer first while the
// flag is set. `context` must outlive the hook (the shell keeps one for the session).
void installSignalFonHook(PeakEnv& peakEnv, AnalysisContext& context);

// Standard buffers by their index (0 background, 1 signal, 2 signal minus background).
TFrameDocument* analysisBuffer(AnalysisContext& c, int index);

// What the activity operations (and the calibration dialogs) work with: the files, the user, the
// program-wide vectors, the result list and the last channel the sums may use for the present
// Signal-background record.
ActivityEnv activityEnvFor(AnalysisContext& c);

// "Load into window" (and a copy from another window) for a standard buffer: `source` is copied
// in, the activity results are cleared when the signal or the background changes, the
// Signal-background buffer is refreshed and the titles become "<file> - <buffer title>" (the
// Signal-background buffer follows the signal's). `fileTitle` is the file name the source
// shows; without one (a copy from a window whose title names no file) the buffer takes its own
// title and the Signal-background title stays.
void putIntoBuffer(AnalysisContext& c, int index, TFrameDocument& source,
                   const std::optional<std::string>& fileTitle);

// Opens `file` and puts it into buffer `index`. False when the file could not be opened or
// loaded (the document's own message was shown); the buffer keeps what it had.
bool loadIntoBuffer(AnalysisContext& c, int index, const std::filesystem::path& file);

// The peak search command on a document: the engine searches (adding to the peaks already
// listed), and when the list is not empty the library lines are assigned and the reference peak
// is marked. Returns the number of peaks in the list. The shell's view calls only this for the
// command (then repaints and refreshes the peak list dialog): a second identification pass would
// give the reference peak a line. With an empty library the user is asked whether to edit it;
// `openLibraryDialog` is called on OK.
struct PeakSearchSummary {
    int peaks = 0;
    int assignments = 0;  // lines assigned by this command's identification
};
PeakSearchSummary peakSearchCommand(AnalysisContext& c, TFrameDocument& doc,
                                    const std::function<void()>& openLibraryDialog = {});

// The texts the activity-by-peaks dialog shows in its mass (kg) and volume (cm3) fields at its
// first refresh, from vector 0 of the signal.
struct SampleFields {
    std::string massKg;
    std::string volume;
};
SampleFields peakActivityFields(AnalysisContext& c);
// The same for the efficiency-calibration-by-peaks dialog, whose mass field shows one digit less.
SampleFields peakCalibrationFields(AnalysisContext& c);

// The activity-by-peaks (or the peak-efficiency) dialog was opened: the Signal-background flag
// is set.
void peakActivityDialogOpened(AnalysisContext& c);

// "Вычислить" of the activity-by-peaks dialog on the Signal-background peaks. False when a
// prerequisite was missing (its message was shown) or the user declined to go on without a
// background.
bool activityByPeaks(AnalysisContext& c, const std::string& massKg, const std::string& volume);

// What a natural-radionuclide dialog (the activity or the calibration one) notes when it opens:
// whether the background was empty, and the mass field text; opening also recomputes the
// Signal-background buffer (negative channels cleared).
struct NaturalDialogState {
    bool backgroundMissing = false;
    std::string massKg;
};
NaturalDialogState naturalActivityDialogOpened(AnalysisContext& c);

// "Вычислить..." of the natural-radionuclide dialog. std::nullopt when a prerequisite was missing
// (its message was shown); the results are in the result list otherwise.
std::optional<NaturalReport> naturalActivity(AnalysisContext& c, const NaturalDialogState& dialog,
                                             const std::string& massKg);

// The signal's calibration holds the natural-radionuclide sensitivities (vector 2 with its ten
// values, not all zero as a reset calibration leaves them), so the window method applies.
bool hasNaturalSensitivities(const TFrameDocument& signal);

// "Загрузить" of the efficiency calibration: after its question the signal and the
// Signal-background spectra take the vectors of the efficiency-calibration file, keeping their
// mass and volume.
bool loadCalibrationCommand(AnalysisContext& c);

// The protocol entry of "Добавить" for the standard buffers and the result list.
ProtocolEntry protocolEntryFor(AnalysisContext& c, bool detailed);

}  // namespace zev
