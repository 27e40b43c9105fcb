#pragma once
// The activity result list: one TNuklid per nuclide computed by peaks, in order of first
// appearance, plus the results of the natural-radionuclide method. The application holds one
// instance for the session; the protocol reports it.
#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace zev {

// Relative uncertainties are 206.6 sigma / value, in %.
inline constexpr double kUncertaintyScale = 206.6;
inline constexpr double kBqPerMicroCurie = 37000.0;
// Room of the stored name, its terminating NUL included.
inline constexpr std::size_t kNuklidNameBytes = 26;

// TNuklid (нуклид): the activity result of one nuclide.
struct TNuklid {
    std::string name;     // UTF-8, at most kNuklidNameBytes - 1 characters
    double activity = 0;  // Bq, sum(w A) / sum(w)
    double error = 0;     // %, relative
    double sumWeight = 0;
    double sumWeightedActivity = 0;
    double lastLineError = 0;  // %
    double extra = 0;
    std::vector<double> lineActivities;
    std::vector<double> lineWeights;
    int lineCount() const { return static_cast<int>(lineActivities.size()); }
};

// Kinds of the natural-radionuclide method, in the order of every table and stripping.
enum NaturalKind { kThorium = 0, kRadium = 1, kPotassium = 2, kCaesium = 3 };
inline constexpr int kNaturalKinds = 4;

struct NaturalResults {
    double sampleMass = 0;                    // g
    float mass = 0;                           // kg as entered
    std::array<float, kNaturalKinds> A{};     // Bq, rounded, negatives as 0
    float Am = 0;                             // Bq/kg, effective specific activity, unrounded
    std::array<float, kNaturalKinds> a{};     // Bq/kg, rounded
    std::array<float, kNaturalKinds> dA{};    // %, rounded
    std::array<double, kNaturalKinds> MDA{};  // Bq, unrounded
};

// TNukList (список нуклидов): the session's activity results.
class TNukList {
  public:
    // Clears the nuclide records (every computation by peaks starts so).
    void clear() { records_.clear(); }
    // Clears the records and the natural-radionuclide results (a new Signal or background).
    void clearAll() {
        records_.clear();
        natural = NaturalResults{};
    }

    // Adds one line of a nuclide: a new name opens a record, a known one accumulates; the
    // record's activity and error are recomputed after every addition.
    void addLine(std::string_view name, double weight, double weightedActivity, double activity,
                 double lineError, double extra);

    std::size_t count() const { return records_.size(); }
    bool empty() const { return records_.empty(); }
    const std::vector<TNuklid>& records() const { return records_; }
    // Exact, case-sensitive name match; nullptr when absent.
    const TNuklid* find(std::string_view name) const;

    double sampleMass = 1000.0;    // g, of the last computation by peaks
    double sampleVolume = 1000.0;  // cm3
    NaturalResults natural;

  private:
    std::vector<TNuklid> records_;
};

// The stored form of a nuclide name: at most 25 characters, cut at a character boundary.
std::string nuklidName(std::string_view name);

}  // namespace zev
