#pragma once
// One spectrum in memory: channel contents, energy scale, time stamp, live time, description
// block and parameter vectors. Counts are signed 32-bit; live time and integral unsigned 32-bit.
//
// `displayCounts` is the working contents (painted, changed by the arithmetic, filled by the
// driver, read by the peak search); `measuredCounts` is the contents as measured or loaded
// (written to files, read by the signal-minus-background computation and activity by peaks).
// Both arrays, and the energy table, always hold exactly `channelCount` values.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "spectrum/energy_scale.h"
#include "spectrum/measurement_time.h"
#include "spectrum/object_base.h"
#include "spectrum/param_vectors.h"
#include "spectrum/spectrum_env.h"

namespace zev {

// Frame_qel (кадр, one frame of counts): one spectrum in memory.
class Frame_qel : public E_qel {
  public:
    // Description block layout (CP1251 bytes).
    static constexpr std::size_t kDescriptionSize = 1024;
    static constexpr std::size_t kCommentEnd = 902;       // bytes 0..901: the user's comment
    static constexpr std::size_t kVoiceFileStart = 902;   // 902..1016: voice comment file name
    static constexpr std::size_t kDeviceTagStart = 1017;  // 1017..1023: device tag, "TEMBXX"
    // Channel counts a record accepts (the byte size of a channel array fits 16 bits).
    static constexpr int kMinChannels = 4;
    static constexpr int kMaxChannels = 16383;

    // N channels, the scale from `pointList` (empty: 0-4 MeV) with `mode`; stamp set to now,
    // no parameter vectors, both arrays zero, description reset.
    Frame_qel(int channels, const Repers& pointList, int mode, SpectrumEnv* env = nullptr);
    // The program's new record: the default channel count and point list of `env`, mode 0.
    explicit Frame_qel(SpectrumEnv* env);
    // Same channel count and scale as `other`, empty contents.
    static Frame_qel like(const Frame_qel& other);

    std::vector<int32_t> displayCounts;
    std::vector<int32_t> measuredCounts;
    ParamVectors paramVectors;  // K = paramVectorCount()
    Mtime stamp;
    std::array<char, kDescriptionSize> description{};
    uint32_t integral = 0;
    uint32_t liveTime = 0;
    float integralSigma = 0.0f;
    float upperEnergy = 0.0f;      // old-layout files: the energy that gives upperChannel
    float auxA = 0.0f;             // carried and stored only
    float auxB = 0.0f;             // carried and stored; the arithmetic sets it to 0
    float storedEnergyMin = 0.0f;  // energy of channel 0 as read from a file
    float storedEnergyMax = 0.0f;  // energy of channel N-1 as read from a file

    SpectrumEnv* env() const { return env_; }
    void setEnv(SpectrumEnv* env) { env_ = env; }
    int16_t paramVectorCount() const { return static_cast<int16_t>(paramVectors.size()); }

    // Empty spectrum: displayCounts zero (measuredCounts untouched), description reset (blanks,
    // NUL every 50 bytes up to 850, "TEMBXX" at 1017), live time, integral and aux values 0.
    void reset();

    // The system's copy of record `other` into this one (see the .cpp for the rules: a source
    // without vectors makes this record reload them from the efficiency-calibration file;
    // storedEnergyMin/Max are not copied; the integral is recounted from displayCounts).
    void assign(const Frame_qel& other);

    // Changes the channel count to `channels`, converting the contents onto the rescaled scale;
    // live time, description and measuredCounts start empty. Returns whether the record is valid
    // afterwards; a count outside 4..16383 is refused (false, record unchanged).
    bool resize(int channels);

    // Reloads the vectors from the environment's efficiency-calibration file (messages once per
    // command). The vectors stay as they were when the file is missing or bad.
    ParamLoad loadParamVectors();
    // Copies the program-wide default vectors of the environment (none: unchanged).
    void setDefaultParamVectors();
    // Copies the vectors of `other` when it has 1..7, otherwise reloads them from the file.
    void copyParamVectors(const Frame_qel& other);

    // "Дата измерения: ...\nЖивое время измерения (экспозиция), сек: ...\nДата обработки: ...\n
    // \nОператор:\n\n" (UTF-8); empty when invalid. The processing date is `processedAt`, or the
    // record's clock now.
    std::string reportHeader() const;
    std::string reportHeader(std::time_t processedAt) const;

    // The device tag (NUL-terminated at byte 1017) contains "TEMB".
    bool hasDeviceTag() const;

    // The comment (bytes 0..901 up to the first NUL), CP1251 bytes and UTF-8.
    std::string commentBytes() const;
    std::string commentUtf8() const;
    // Sets the comment from CP1251 bytes (cut to 901 bytes, NUL-terminated); the rest of the
    // block is kept.
    void setCommentBytes(std::string_view bytes);
    // True when the description block holds `text` (CP1251) anywhere in its 1024 bytes.
    bool descriptionContains(std::string_view text) const;

    // Sum of displayCounts as the 32-bit unsigned integral (wraps like the system's counter).
    uint32_t sumDisplayCounts() const;

    // The .QEL text form (see qel_file.h). write() also sets points.storedCount = points.count.
    std::string write();
    // Reads a whole .QEL file image into this record; the outcome is in loadStatus() (and
    // `invalid` for a bad file). Reloads the parameter vectors from the efficiency-calibration
    // file first, as every read does.
    void read(std::string_view fileBytes);

  private:
    bool allocateCounts(int channels);
    SpectrumEnv* env_ = nullptr;
};

}  // namespace zev
