/*
 * Builds tables of Gaussian weights and runs them over a spectrum as a recursive filter, and reads
 * and writes the two dialog settings. A smoothing call first passes through ensure, which makes
 * the weight table cover the spectrum's length, and then reads weights and row sums through raw
 * pointers. Objects with the default model and half-width share one table behind a mutex, while
 * others build their own. The settings do not steer the filter here.
 */
#include "peaks/smoothing.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <string>

#include "platform/numbers.h"
#include "platform/profile.h"

namespace zev {

namespace {

// Row i is a Gaussian whose sigma is the model's FWHM at channel i divided by about 2.355. With
// the default model, channel 169 has FWHM 13.98 and sigma 5.94, so seven weights add up to only
// about 0.445. That is why the filter must divide by the row sum.
std::shared_ptr<SmoothingWeights::Table> buildTable(const ResolutionModel& model, int halfWidth,
                                                    std::size_t rows) {
    auto t = std::make_shared<SmoothingWeights::Table>();
    t->halfWidth = halfWidth;
    t->rows = rows;
    const std::size_t len = 2 * static_cast<std::size_t>(halfWidth) + 1;
    t->weights.resize(rows * len);
    const double sqrt8Ln2 = std::sqrt(8.0 * std::log(2.0));
    const double sqrt2Pi = std::sqrt(2.0 * std::numbers::pi);
    for (std::size_t i = 0; i < rows; ++i) {
        const double sigma = model.fwhm(static_cast<double>(i)) / sqrt8Ln2;
        float* out = &t->weights[i * len];
        for (int j = -halfWidth; j <= halfWidth; ++j) {
            double w;
            if (sigma > 0.0) {
                w = std::exp(-static_cast<double>(j) * j / (2.0 * sigma * sigma)) /
                    (sigma * sqrt2Pi);
            } else {
                // A zero width (channel 0, never used) keeps the channel as it is.
                w = j == 0 ? 1.0 : 0.0;
            }
            out[j + halfWidth] = static_cast<float>(w);
        }
    }
    // Adding in double or in another order could change the last bits of the divisor, and the
    // recursion would carry the difference into later channels.
    t->sums.resize(rows);
    for (std::size_t i = 0; i < rows; ++i) {
        float sum = 0.0f;
        for (std::size_t k = 0; k < len; ++k)
            sum += t->weights[i * len + k];
        t->sums[i] = sum;
    }
    return t;
}

bool isBuiltInModel(const ResolutionModel& m) {
    return m.resolution == ResolutionModel::kDefaultResolution &&
           m.referenceEnergy == ResolutionModel::kDefaultReferenceEnergy;
}

// The process-wide table of the built-in model with the system's half-width. It only ever grows:
// a longer spectrum replaces it by a longer table, and holders of the old one keep theirs.
std::shared_ptr<const SmoothingWeights::Table> sharedBuiltInTable(std::size_t rows) {
    static std::mutex m;
    static std::shared_ptr<const SmoothingWeights::Table> table;
    // The lock covers the check, the replacement and the copying of the returned pointer. The
    // minimum of 1024 rows spares rebuilding for shorter spectra.
    std::lock_guard<std::mutex> lock(m);
    if (!table || table->rows < rows)
        table =
            buildTable(ResolutionModel{}, kSmoothingHalfWidth, std::max<std::size_t>(rows, 1024));
    return table;
}

}  // namespace

SmoothingWeights::SmoothingWeights(int halfWidth, std::size_t channels, ResolutionModel model)
    : model_(model) {
    ensure(halfWidth, channels);
}

void SmoothingWeights::ensure(int halfWidth, std::size_t channels) {
    if (halfWidth < 0) halfWidth = 0;
    if (halfWidth != halfWidth_ || !table_) {
        // Rows of another length cannot be reused, so the row count restarts from this request.
        table_.reset();
        rows_ = 0;
        halfWidth_ = halfWidth;
    }
    if (table_ && channels <= rows_) return;
    rows_ = std::max(rows_, channels);
    // A shared table may be longer than requested: after asking for 512 rows it holds at least
    // 1024, so a request for 1000 only raises rows_.
    if (table_ && table_->rows >= rows_) return;
    if (halfWidth_ == kSmoothingHalfWidth && isBuiltInModel(model_))
        table_ = sharedBuiltInTable(rows_);
    else
        table_ = buildTable(model_, halfWidth_, rows_);
}

// The span does not own the weights; fetch it again after ensure, which may replace the table.
std::span<const float> SmoothingWeights::row(std::size_t i) const {
    const std::size_t len = 2 * static_cast<std::size_t>(halfWidth_) + 1;
    return {table_->weights.data() + i * len, len};
}

void smoothInPlace(std::span<float> y, int halfWidth, SmoothingWeights& weights) {
    weights.ensure(halfWidth, y.size());
    const int h = weights.halfWidth();
    const std::ptrdiff_t n = static_cast<std::ptrdiff_t>(y.size());
    // No channel has h neighbours on both sides here. With h = 3, six channels stay untouched and
    // seven smooth only channel 3.
    if (n <= 2 * h) return;
    // Every value depends on the one just written, so the weights are read through plain
    // pointers the stores cannot be taken to change.
    const std::size_t len = 2 * static_cast<std::size_t>(h) + 1;
    const float* const table = weights.row(0).data();
    const float* const sums = weights.rowSums();
    float* const data = y.data();
    if (h == kSmoothingHalfWidth) {
        // The system's width with a fixed count of terms, added in the same order.
        for (std::ptrdiff_t i = h; i + h < n; ++i) {
            const float* w = table + static_cast<std::size_t>(i) * 7;
            const float* x = data + i - 3;
            float s = 0.0f;
            s += w[0] * x[0];
            s += w[1] * x[1];
            s += w[2] * x[2];
            s += w[3] * x[3];
            s += w[4] * x[4];
            s += w[5] * x[5];
            s += w[6] * x[6];
            float r = s / sums[i];
            if (r < 0.0001f) r = 0.0001f;
            data[i] = r;
        }
        return;
    }
    // Same arithmetic as the fixed-width loop; keep both in step.
    for (std::ptrdiff_t i = h; i + h < n; ++i) {
        const float* w = table + static_cast<std::size_t>(i) * len;
        float s = 0.0f;
        for (int j = -h; j <= h; ++j)
            s += w[j + h] * data[i + j];
        float r = s / sums[i];
        if (r < 0.0001f) r = 0.0001f;
        data[i] = r;
    }
}

void smoothCounts(std::span<int32_t> counts, SmoothingWeights& weights) {
    std::vector<float> y(counts.begin(), counts.end());
    smoothInPlace(y, kSmoothingHalfWidth, weights);
    // Truncation turns the 0.0001 floor back into 0, so empty stretches stay empty.
    for (std::size_t i = 0; i < counts.size(); ++i)
        counts[i] = truncToInt32(y[i]);
}

FilterSettings FilterSettings::load(const Profile& mainSettings) {
    FilterSettings s;
    s.detectorType = mainSettings.getInt(kSection, "NFiltr", 0);
    s.smoothAfterAccumulation = mainSettings.getInt(kSection, "Fnak", 1);
    return s;
}

bool FilterSettings::save(const std::filesystem::path& mainSettingsPath) const {
    const bool a = writePrivateProfileString(kSection, "NFiltr", std::to_string(detectorType),
                                             mainSettingsPath);
    // Written even when the first key failed, since the results are combined only afterwards.
    const bool b = writePrivateProfileString(
        kSection, "Fnak", std::to_string(smoothAfterAccumulation), mainSettingsPath);
    return a && b;
}

FilterSettings FilterSettings::startUp(const std::filesystem::path& mainSettingsPath) {
    FilterSettings s = load(Profile::load(mainSettingsPath));
    // A failed write is ignored, and the values read still apply.
    s.save(mainSettingsPath);
    return s;
}

}  // namespace zev
