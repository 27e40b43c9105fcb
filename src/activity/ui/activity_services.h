#pragma once
// What the activity dialogs compute with, and no more: the standard documents they show and
// fill, the analysis commands they run (the same the headless analysis runs), the user and the
// library for a peak's line. The program hands its analysis over AnalysisActivityServices; a
// test may hand its own.
#include <optional>
#include <string>

#include "activity/activity_env.h"
#include "activity/natural_activity.h"
#include "workflow/analysis_commands.h"

namespace zev {

class Interaction;
class NukLib;
class TFrameDocument;

class ActivityServices {
  public:
    virtual ~ActivityServices() = default;
    // A standard document by its index (background, Signal, Signal-background); null for others.
    virtual TFrameDocument* buffer(int standardIndex) = 0;
    // The activity operations' view for the present Signal-background record.
    virtual ActivityEnv env() = 0;
    virtual Interaction& ui() = 0;
    // The current nuclide library, which the library commands change in place.
    virtual const NukLib& library() = 0;

    // The peak dialogs: one was opened; its sample fields at the first refresh; "Вычислить".
    virtual void peakDialogOpened() = 0;
    virtual SampleFields peakActivityFields() = 0;
    virtual SampleFields peakCalibrationFields() = 0;
    virtual bool activityByPeaks(const std::string& massKg, const std::string& volume) = 0;
    // The natural-radionuclide dialogs: one was opened; "Вычислить...".
    virtual NaturalDialogState naturalDialogOpened() = 0;
    virtual std::optional<NaturalReport> naturalActivity(const NaturalDialogState& dialog,
                                                         const std::string& massKg) = 0;
    // The Signal-background buffer computed afresh from the signal and the background.
    virtual void recomputeSignalFon(bool keepNegatives) = 0;
    // "Загрузить" of the efficiency calibration.
    virtual bool loadCalibration() = 0;
};

// The services over the analysis commands' context.
class AnalysisActivityServices final : public ActivityServices {
  public:
    explicit AnalysisActivityServices(AnalysisContext& analysis) : c_(analysis) {}
    TFrameDocument* buffer(int standardIndex) override;
    ActivityEnv env() override;
    Interaction& ui() override;
    const NukLib& library() override;
    void peakDialogOpened() override;
    SampleFields peakActivityFields() override;
    SampleFields peakCalibrationFields() override;
    bool activityByPeaks(const std::string& massKg, const std::string& volume) override;
    NaturalDialogState naturalDialogOpened() override;
    std::optional<NaturalReport> naturalActivity(const NaturalDialogState& dialog,
                                                 const std::string& massKg) override;
    void recomputeSignalFon(bool keepNegatives) override;
    bool loadCalibration() override;

  private:
    AnalysisContext& c_;
};

}  // namespace zev
