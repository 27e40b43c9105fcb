#pragma once
// What the activity operations work on in the tests: a throw-away workspace, a scripted user,
// the program-wide calibration and results, and the three standard spectra of 1024 channels with
// the peak list of the Signal-background one.
#include <string>

#include "activity/activity_env.h"
#include "activity/activity_results.h"
#include "spectrum/param_vectors.h"
#include "spectrum/peak_list.h"
#include "spectrum/spectrum_record.h"
#include "support/scripted_interaction.h"
#include "support/test_workspace.h"

namespace zev::test {

struct ActivityRig {
    TestWorkspace ws;
    ScriptedInteraction ui;
    ParamVectors calibration;
    TNukList results;
    ActivityEnv env{ws.paths, ui, calibration, results};
    Frame_qel signal{1024, Repers{}, 0};
    Frame_qel sigFon{1024, Repers{}, 0};
    Frame_qel background{1024, Repers{}, 0};
    TPicList peaks;

    // AKPROB.REP of the workspace as it is on disk.
    std::string rep() const { return ws.read(ws.paths.akprobRep); }
};

}  // namespace zev::test
