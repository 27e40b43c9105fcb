#pragma once
// The energy scale of a spectrum. Energies are in MeV, channels count from 0 and may be
// fractional. A scale is defined by up to 20 reference points kept sorted by channel; a
// per-channel energy table is computed from them by piecewise-linear interpolation, so painting
// and conversions use table lookups only.
#include <array>
#include <cstdint>
#include <vector>

#include "spectrum/object_base.h"

namespace zev {

// The channel count of new records until a driver entry gives one.
inline constexpr int kDefaultChannelCount = 512;

class Interaction;

// Reper (репер, a reference mark).
// One reference point of a scale (three 32-bit floats, as stored in files).
struct Reper {
    float channel = 0.0f;  // may be fractional
    float energy = 0.0f;   // MeV
    float reserve = 0.0f;  // every point the program creates has 0; kept, copied, stored
};

// The point list of a scale.
struct Repers {
    static constexpr int kMaxPoints = 20;

    std::array<Reper, kMaxPoints> points{};  // the first `count` are in use, sorted by channel
    int16_t storedCount = 0;                 // points as last written to or read from a file
    int16_t count = 0;                       // points in use, 0..20
    int16_t pointChannels = 0;  // channel count of the spectrum the point channels refer to
    // In a calibration list: channel of the stabilization reference peak.
    float upperChannel = 0.0f;
    // In a calibration list: detector temperature of the calibration, degrees C; 20.0 otherwise.
    float reserveValue = 20.0f;

    // Sorted insertion: before the first point whose channel is >= the new one. A full list
    // ignores the point (returns false).
    bool insert(const Reper& p);
    bool insert(float channel, float energy, float reserve = 0.0f) {
        return insert(Reper{channel, energy, reserve});
    }
    // Insertion after the points of the same channel. Lists copied or read point by point use
    // it, so that two points on one channel keep their order: with insert() every copy, write
    // and read would swap them and change the scale each time.
    bool insertAfterEqual(const Reper& p);
    void clear() { count = 0; }
    bool full() const { return count >= kMaxPoints; }
    const Reper& at(int i) const { return points[static_cast<std::size_t>(i)]; }

    // This list becomes `from` rescaled to `channels` channels: r = channels / from.pointChannels
    // (1 when that is not positive); reserveValue copied, upperChannel and every point channel
    // multiplied by r, pointChannels = channels. `from` may be this list.
    void copyRescaled(const Repers& from, int channels);
};

// E_qel (Э, энергия): the energy scale of a spectrum.
class E_qel : public Obj {
  public:
    // The two points of the default scale: channel 0 at 0 MeV, channel N-1 at 4 MeV; the upper
    // channel of a default list sits at 3.36 MeV.
    static constexpr float kDefaultEnergyMin = 0.0f;
    static constexpr float kDefaultEnergyRange = 4.0f;
    static constexpr float kDefaultUpperEnergy = 3.36f;

    // `defaultChannelCount` is the program-wide channel count of the bound driver entry
    // (kDefaultChannelCount until one is bound); a new list puts its upper channel at 0.8 of it.
    E_qel(int channels, const Repers& pointList, int mode,
          int defaultChannelCount = kDefaultChannelCount);
    E_qel() : E_qel(1024, Repers{}, 0) {}

    int16_t channelCount = 0;        // N
    float energySpan = 0.0f;         // energyMax - energyMin
    float energyMax = 0.0f;          // energy of channel N-1
    float energyMin = 0.0f;          // energy of channel 0
    float energyStep = 0.0f;         // energySpan / (N-1)
    std::vector<float> energyTable;  // N entries
    // 0: the table follows the points. Other values come only from files; they are kept and
    // written back, and the table is still computed from the points.
    int16_t scaleMode = 0;
    Repers points;

    int16_t loadStatus() const { return status; }

    // Two-point scale (0, eMin) - (N-1, eMax) used by files of the old layout; `eUpper` gives the
    // upper channel. A degenerate range (eMax <= eMin) gives the default scale instead.
    void setLinear(int channels, float eMax, float eMin, float eUpper);

    // Takes the points of `pointList` rescaled to this scale's N and recomputes the table. A list
    // with no points, more than 20, a last point at channel <= 0 or non-finite values is replaced
    // by the default two points. `pointList` may be this scale's own list.
    void rebuild(const Repers& pointList, int mode);

    // Piecewise-linear interpolation in the points. Below the first point: 0. For a channel
    // outside the scale (x >= N, beyond the last point, no points) the result is 0 and
    // *outOfRange is set; no message is shown, so loops over channels stay quiet.
    double channelToEnergy(double x, bool* outOfRange = nullptr) const;
    // The same for a single conversion the user asked for: a bad channel shows the error box
    // " Неправильный номер канала\nили калибровочная информация" at most once per command.
    double channelToEnergy(double x, Interaction& ui) const;

    // Bisection on channelToEnergy; extrapolates linearly beyond the scale (no clamping).
    double energyToChannel(double e) const;

    // Fractional channel of energy `e` in the energy table, searching from `startChannel`:
    // 0.0 below the table, N-1 above it, linear between the two neighbouring channels otherwise
    // (for channel i of an identical table the result is exactly i).
    double tableEnergyToChannel(float e, int startChannel = 0) const;

    // Copies channel count, mode, points (rescaled), table and summary values from `other`.
    void copyScale(const E_qel& other);

    // Recomputes the energy table and the summary values from the points.
    void computeTable();

    // True when both scales are the same in the sense of the arithmetic: equal N, equal mode,
    // equal point count and exactly equal point channels and energies.
    bool sameScale(const E_qel& other) const;

  protected:
    // channelToEnergy for a channel above every point: the extension of a full list, or out of
    // range.
    double beyondLastPoint(double x, bool* outOfRange) const;

    // Reallocates the table for `channels` channels; sets invalid on failure.
    bool allocateTable(int channels);

  private:
    // energyToChannel without the memory of earlier answers.
    double bisectEnergy(double e) const;

    bool tableSorted_ = false;  // lets the table search use bisection with the same result
};

}  // namespace zev
