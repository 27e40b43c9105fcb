#pragma once
// The peak engine: smoothing and slope profile of a spectrum, candidate detection and windowing,
// the search loop, processing of one window into a TPic (linear background, half-height scans,
// width tests, Gaussian fit by logarithmic ratios or the first moment) and the localization of
// one peak with the trimming of its neighbours.
//
// Channels count from 0; positions are fractional channels; energies in MeV come from the
// spectrum's own scale. Widths follow the resolution model of PicPar (256 channels per MeV).
// Every channel the engine reads or writes lies inside the spectrum's real channel count, so
// spectra of any length are searched over their whole length.
#include <cstdint>
#include <functional>
#include <limits>
#include <span>
#include <vector>

#include "peaks/search_parameters.h"
#include "peaks/smoothing.h"
#include "spectrum/peak_list.h"

namespace zev {

class Frame_qel;
class Interaction;

// The program-wide state that every engine shares; the application owns one.
struct PeakEnv {
    PicPar params;
    // Lowest channel of the stabilization reference-peak zone (main settings "KRepMin").
    int32_t kRepMin = kDefaultKRepMin;
    SmoothingWeights smoothing;
    // Raw counts minus the background line for the channels of the last window processed by any
    // engine; other entries keep older values. Grows to the longest spectrum processed.
    std::vector<float> rawNet;
    // Called before each engine prepares its copy of the spectrum. Once the activity dialogs have
    // been opened the application recomputes the signal-minus-background buffer here (negative
    // channels clipped), so a search in that window sees fresh contents.
    std::function<void()> beforePreparation;
};

// Pic_qel (пик): the peak engine.
class Pic_qel {
  public:
    // Stores the references, prepares the working copy (smoothing, slope profile). An invalid
    // spectrum or an allocation failure leaves the engine `failed`: it then finds nothing.
    Pic_qel(Frame_qel& spectrum, TPicList& peakList, PeakEnv& env);

    // Candidate near channel a: sets peakChannel, left and right; the channel or -1.
    int locate(int a);
    // Searches the whole spectrum, adding peaks to the list (listed peaks stay); the number of
    // records in the list afterwards.
    int search();
    // Processes window l..r around channel p into `current` (they become left and right);
    // afterwards peakChannel is the peak's channel or 0 when the peak was rejected.
    void process(int l, int r, int p);
    // Inserts `current` and shortens and recomputes the preceding neighbour when the windows
    // overlap. False when the list could not take the record.
    bool insertWithTrimming();
    // The first maximum of the working spectrum in a marked window; -1 when `failed`.
    int markedWindow(int l, int r);
    // left = right = 0: automatic window around a; otherwise the marked window left..right
    // (both neighbours trimmed). The channel of the peak entered, 0 when none.
    int localize(int a, int left, int right);

    int16_t failed = 0;
    int16_t status = 0;

    int peakChannel = 0;  // current candidate or peak; 0 = none
    float centroid = 0.0f;
    int left = 0;
    int right = 0;
    int halfLeft = 0;
    int halfRight = 0;
    float netSum = 0.0f;
    float width = 0.0f;
    float fitEnergy = 0.0f;
    float fitResolution = 0.0f;
    // Skips the width tests for the next processing only (Ctrl with the localization command).
    int16_t forced = 0;
    // Set by the interactive commands (a localization by the user): a position outside the
    // energy scale then says so, once per command. Left null the engine stays silent, as the
    // searches of the analysis and the command-line program need.
    Interaction* ui = nullptr;
    TPic current;

    int channelCount() const { return n_; }
    std::span<const float> work() const { return work_; }
    std::span<const float> smoothed() const { return smoothed_; }
    std::span<const float> slope() const { return slope_; }

  private:
    void prepare();
    bool flatnessRejects(int a) const;
    int background(int start, int end);
    int parameters(int l, int r, int p);
    bool insertWithTrimming(int* indexAfterInsert);
    // Reads inside the spectrum only: channels outside 0 ... N-1 read as 0 (the value "before
    // any"), so edge windows never reach past the arrays.
    float workAt(int j) const { return j >= 0 && j < n_ ? work_[j] : 0.0f; }
    float slopeAt(int j) const { return j >= 0 && j < n_ ? slope_[j] : 0.0f; }
    double energyOf(double channel) const;
    // The working copy made equal to the smoothed spectrum again. Only the background
    // subtraction writes into it, so only the channels it wrote since are copied back.
    void restoreWork();

    Frame_qel& spectrum_;
    TPicList& peakList_;
    PeakEnv& env_;
    const PicPar& params_;
    int n_ = 0;
    std::vector<float> work_;
    std::vector<float> smoothed_;
    std::vector<float> slope_;
    // The window of the last background subtraction after clipping: the half-height scans, the
    // fit and the moments stay inside it.
    int bgStart_ = 0;
    int bgEnd_ = -1;
    // The channels of the working copy that may differ from the smoothed spectrum.
    int dirtyFrom_ = std::numeric_limits<int>::max();
    int dirtyTo_ = -1;
};

}  // namespace zev
