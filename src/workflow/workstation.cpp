#include "workflow/workstation.h"

#include "platform/file_cache.h"
#include "platform/interaction.h"
#include "platform/numbers.h"
#include "spectrum/standard_buffers.h"

namespace zev {

bool loadDefaultBackground(TFrameDocument& fon, const Paths& paths, Interaction& ui) {
    const std::filesystem::path& file = paths.defaultBackground;
    if (!pathExists(file)) return true;
    const auto ownPath = fon.path();
    const bool ok = fon.open(file);
    fon.setPath(ownPath);
    if (!ok) {
        ui.message(cformat("Невозможно загрузить файл %s\n .", file.string().c_str()), "ZEV",
                   Buttons::Ok, Icon::Exclamation);
        return false;
    }
    fon.setTitle("DEF_FON.QEL - Фон ");
    fon.setDirty(false);
    return true;
}

Workstation::Workstation(const WorkstationSetup& setup, Interaction& ui, const Clock& clock)
    : setup_(setup),
      setupInstance_(setup.instance.value()),
      fon_(spectrumEnv_),
      signal_(spectrumEnv_),
      signalFon_(spectrumEnv_) {
    for (int i = 0; i < 3; ++i)
        bufferPaths_[i] = setup.paths.workspace / std::string(standardBuffer(i).fileName);
    begin(ui, clock);
}

void Workstation::restart(Interaction& ui, const Clock& clock) {
    for (TFrameDocument* d : {&fon_, &signal_, &signalFon_})
        d->renew();
    begin(ui, clock);
}

void Workstation::begin(Interaction& ui, const Clock& clock) {
    spectrumEnv_ = setup_.spectrumEnv(&ui, &clock);
    paramVectors_ = setup_.paramVectors;
    // New records of the session take the session's own copy of the vectors, which the
    // calibration commands may change.
    spectrumEnv_.defaultVectors = &paramVectors_;
    // A new engine state; only the memory of the last window's net counts is kept, emptied.
    PeakEnv fresh;
    fresh.rawNet = std::move(peakEnv_.rawNet);
    fresh.rawNet.clear();
    peakEnv_ = std::move(fresh);
    setup_.configure(peakEnv_);
    results_ = TNukList{};
    signalFonFlag_ = false;

    TFrameDocument* docs[3] = {&fon_, &signal_, &signalFon_};
    for (int i = 0; i < 3; ++i) {
        docs[i]->open();
        docs[i]->setPath(bufferPaths_[i]);
        docs[i]->setTitle(std::string(standardBuffer(i).title));
        docs[i]->setDirty(false);
    }
    spectrumEnv_.newSpectrumCounter = 0;

    context_.reset(new AnalysisContext{setup_.paths, ui, clock, spectrumEnv_, paramVectors_,
                                       peakEnv_, setup_.ident, setup_.library(), results_,
                                       setup_.subtraction(),
                                       AnalysisBuffers{fon_, signal_, signalFon_}, signalFonFlag_});
    installSignalFonHook(peakEnv_, *context_);
    loadDefaultBackground(fon_, setup_.paths, ui);
}

}  // namespace zev
