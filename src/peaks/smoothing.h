#pragma once
// The Gaussian smoothing filter. Its width follows the resolution model, so it widens with the
// channel number the way the peaks do.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "peaks/search_parameters.h"

namespace zev {

class Profile;

// The half-width every caller of the system uses.
constexpr int kSmoothingHalfWidth = 3;

// One row of 2h + 1 single-precision weights per channel. The table is built from the built-in
// resolution model (8.0 % at 0.662 MeV), not from the settings: it is made before the settings
// are read and is never rebuilt for them. Rows depend only on the channel, so the table simply
// grows when a longer spectrum comes along; rows 0 ... h-1 exist but are not used.
//
// The weights of the built-in model are computed once per process and shared read-only by every
// object of the default model (any number of sessions and threads); only another model or
// half-width gets a table of its own.
class SmoothingWeights {
  public:
    explicit SmoothingWeights(int halfWidth = kSmoothingHalfWidth, std::size_t channels = 1024,
                              ResolutionModel model = {});

    // Rebuilds for another half-width (the old table released first) and grows to `channels` rows.
    void ensure(int halfWidth, std::size_t channels);

    int halfWidth() const { return halfWidth_; }
    std::size_t rows() const { return rows_; }
    // The 2h + 1 weights of channel i, for offsets -h ... +h.
    std::span<const float> row(std::size_t i) const;
    float rowSum(std::size_t i) const { return table_->sums[i]; }
    // The sums of rows 0 ... rows() - 1, in one array.
    const float* rowSums() const { return table_->sums.data(); }

    // One table of rows of 2h + 1 weights, never changed once built.
    struct Table {
        int halfWidth = 0;
        std::size_t rows = 0;
        std::vector<float> weights;
        // Per row, the sum of its weights in single precision from -h to +h, the order the
        // filter adds them in.
        std::vector<float> sums;
    };

  private:
    ResolutionModel model_;
    int halfWidth_ = 0;
    std::size_t rows_ = 0;  // the rows this object was asked for; its table may hold more
    std::shared_ptr<const Table> table_;
};

// Smooths y in place: channel i is replaced by the weighted mean of i-h ... i+h, in ascending
// order, so each sum already sees the smoothed values below i. This recursive form is the
// system's filter (a separate output array gives other numbers). Channels h ... N-1-h are
// smoothed, the first and last h stay; results below 0.0001 are raised to 0.0001 so later
// logarithms and divisions never meet 0.
void smoothInPlace(std::span<float> y, int halfWidth, SmoothingWeights& weights);

// The smoothing command on a spectrum's working counts: to float, smoothed with h = 3, back to
// int32 truncated toward zero (values beyond the int32 range saturate).
void smoothCounts(std::span<int32_t> counts, SmoothingWeights& weights);

// The smoothing dialog's program-wide values, section "Filtr" of the main settings file.
struct FilterSettings {
    static constexpr const char* kSection = "Filtr";
    // The detector types of the combo box, in its order. The choice is kept and saved; the
    // Gaussian above stays the filter for every type.
    static constexpr const char* kDetectorTypes[2] = {"Сцинтиллятор", "ППД"};

    int32_t detectorType = 0;  // "NFiltr"
    // "Fnak": smooth after every accumulation when nonzero. Held as read so that start-up writes
    // back exactly what it found.
    int32_t smoothAfterAccumulation = 1;

    bool smoothsAfterAccumulation() const { return smoothAfterAccumulation != 0; }
    // The combo box stores a negative selection as 0.
    void selectDetectorType(int index) { detectorType = index < 0 ? 0 : index; }

    static FilterSettings load(const Profile& mainSettings);
    // Both keys as decimal integers; false when the file could not be written.
    bool save(const std::filesystem::path& mainSettingsPath) const;
    // What start-up does: read both keys and write them straight back.
    static FilterSettings startUp(const std::filesystem::path& mainSettingsPath);
};

}  // namespace zev
