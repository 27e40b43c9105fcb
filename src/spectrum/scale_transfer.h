#pragma once
// Spectrum arithmetic on the working contents (displayCounts), and the signal-minus-background
// computation. None of these shows a message; measuredCounts are never changed by add,
// subtract or multiply, so writing the record afterwards stores the measured contents.
#include <vector>

#include "spectrum/object_base.h"
#include "spectrum/spectrum_record.h"

namespace zev {

// ToFrame (к кадру, onto a frame): a spectrum moved onto another's scale and live time.
// Record B carried onto the energy scale and live time of record A: A.N values. The factor is
// the integer channel ratio A.N / B.N times the unsigned live-time ratio A.liveTime /
// B.liveTime (skipped when B's is 0), and 1 when that comes out 0. On the same scale the counts
// are taken channel by channel; otherwise each channel of A samples the one channel of B that
// holds A's energy. Non-positive counts give 0.
class ToFrame : public Obj {
  public:
    ToFrame(const Frame_qel& a, const Frame_qel& b);

    std::vector<float> values;  // A.N entries
    long long factor = 1;

    static long long factorFor(const Frame_qel& a, const Frame_qel& b);
};

// A.displayCounts += B converted onto A (rounded, clamped to 0 .. 2^31-1). Returns false and
// leaves A unchanged when A is invalid or the conversion failed.
bool addFrame(Frame_qel& a, const Frame_qel& b);
// A.displayCounts -= B converted onto A (rounded, clamped at 0).
bool subtractFrame(Frame_qel& a, const Frame_qel& b);
// A.displayCounts *= k (rounded; 2^31 and above give 2^31-1; non-positive results give 0).
bool multiplyFrame(Frame_qel& a, float k);

// "main"/"AllSpChNumber" when the settings give none: the last channel of a 1024-channel
// spectrum.
inline constexpr int kDefaultAllSpChNumber = 1023;

struct SigMinusFonOptions {
    // Channels the subtraction runs over (setting AllSpChNumber).
    int allSpChNumber = kDefaultAllSpChNumber;
    int advSubFonMode = 0;  // 0: gain-ratio index mapping; else energy interpolation
    bool keepNegatives = false;
};

// Fills D (already a copy of the signal) with signal S minus background F scaled by the live
// times: both arrays of D get S.measuredCounts over min(D.N, S.N) channels, the background is
// subtracted over min(that, allSpChNumber) channels, and displayCounts is copied into
// measuredCounts. S with live time 0 clears D; F with live time 0 leaves D holding the signal.
void sigMinusFon(Frame_qel& d, const Frame_qel& s, const Frame_qel& f,
                 const SigMinusFonOptions& options);

}  // namespace zev
