/*
 * Turns calibration point lists into text and back, loads them with the stabilization coefficients
 * at start-up, and makes a new calibration from identified peaks. The loaders never throw a
 * message at the user: they set bits in loadFailures and leave usable defaults, and
 * reportLoadFailures shows the messages later. calibrationPoints is the lasting scale, while
 * workPoints is the copy that a calibration or a stabilization rebuilds the spectrum from.
 */
#include "calibration/energy_calibration.h"

#include <algorithm>
#include <cmath>

#include "nuclides/token_reader.h"
#include "platform/atomic_file.h"
#include "platform/interaction.h"
#include "platform/numbers.h"
#include "spectrum/peak_list.h"
#include "spectrum/spectrum_record.h"

namespace zev {

namespace {

// The reference channel defaults to 0.8 of the range, so 1024 channels give 819.2.
Repers emptyList(int channels) {
    Repers r;
    r.pointChannels = static_cast<int16_t>(channels);
    r.upperChannel = static_cast<float>(0.8 * channels);
    r.reserveValue = 20.0f;
    return r;
}

}  // namespace

std::string formatPointList(const Repers& points) {
    std::string s;
    auto item = [&s](const std::string& v) {
        s += v;
        s += "\r\n";
    };
    // The clamped count is both written and used as the loop limit, so the header always agrees
    // with the number of points that follow.
    const int n = std::clamp<int>(points.count, 0, Repers::kMaxPoints);
    item(cformat("%d", n));
    item(cformat("%d", points.pointChannels));
    item(formatG(points.reserveValue));
    item(formatG(points.upperChannel));
    for (int i = 0; i < n; ++i) {
        item(formatG(points.at(i).channel));
        item(formatG(points.at(i).energy));
        item(formatG(points.at(i).reserve));
    }
    return s;
}

std::optional<Repers> parsePointList(std::string_view text) {
    TokenReader in(text);
    int64_t n = 0, channels = 0;
    Repers r;
    if (!in.readInt(n) || !in.readInt(channels)) return std::nullopt;
    // The count is checked before any point is read, because it drives the loop below; the channel
    // number is checked before it is narrowed to 16 bits.
    if (n < 1 || n > Repers::kMaxPoints) return std::nullopt;
    if (channels < -32768 || channels > 32767) return std::nullopt;
    r.pointChannels = static_cast<int16_t>(channels);
    if (!in.readFloat(r.reserveValue) || !in.readFloat(r.upperChannel)) return std::nullopt;
    for (int64_t i = 0; i < n; ++i) {
        Reper p;
        if (!in.readFloat(p.channel) || !in.readFloat(p.energy) || !in.readFloat(p.reserve))
            return std::nullopt;
        r.insertAfterEqual(p);
    }
    r.storedCount = static_cast<int16_t>(n);
    return r;
}

Kal_qel::Kal_qel(int n) : calibrationPoints(emptyList(n)), workPoints(emptyList(n)) {}

// Delegating first gives both lists their empty state, so each loader can fail without leaving a
// member unset.
Kal_qel::Kal_qel(const std::filesystem::path& ref, const std::filesystem::path& coef, int n)
    : Kal_qel(n) {
    referenceFile = ref;
    coefficientFile = coef;
    loadReferenceFile(ref, n);
    loadCoefficientFile(coef);
}

bool Kal_qel::loadReferenceFile(const std::filesystem::path& path, int n) {
    std::optional<Repers> read;
    if (std::optional<std::string> bytes = readFileBytes(path, kMaxFileBytes))
        read = parsePointList(*bytes);
    if (!read) {
        loadFailures |= ReferenceFileFailed;
        pointsLoaded = 0;
        calibrationPoints = emptyList(n);
        // With n = 1024 the fallback is the single point (1023, 4.0). startOffset is not touched
        // on this path.
        calibrationPoints.insert(static_cast<float>(n - 1), 4.0f, 0.0f);
        return false;
    }
    loadFailures &= ~ReferenceFileFailed;
    calibrationPoints = *read;
    pointsLoaded = 1;
    for (int i = 0; i < calibrationPoints.count; ++i) {
        const Reper& p = calibrationPoints.at(i);
        // The origin is recognized by its tiny energy: kOriginEnergy, 0.00001, passes and a real
        // line does not. If several points qualify the last one wins; if none does, startOffset
        // keeps its value.
        if (p.energy > 0.0f && p.energy < 0.001f) startOffset = p.channel;
    }
    return true;
}

// Reads the groups in the order A, B, C and stops at the first bad one. For example "2 0.1 0.2 0 1
// 0.5" gives countA 2, countB 0 and countC 1.
bool Kal_qel::loadCoefficientFile(const std::filesystem::path& path) {
    std::array<double, kMaxCoefficients>* arrays[3] = {&coeffA, &coeffB, &coeffC};
    int16_t* counts[3] = {&countA, &countB, &countC};
    bool good = false;
    if (std::optional<std::string> bytes = readFileBytes(path, kMaxFileBytes)) {
        TokenReader in(*bytes);
        good = true;
        for (int g = 0; g < 3 && good; ++g) {
            int64_t n = 0;
            arrays[g]->fill(0.0);
            good = in.readInt(n) && n >= 0 && n <= kMaxCoefficients;
            for (int64_t k = 0; good && k < n; ++k)
                good = in.readDouble((*arrays[g])[k]);
            if (good) *counts[g] = static_cast<int16_t>(n);
        }
    }
    if (good) {
        loadFailures &= ~CoefficientFileFailed;
        coefficientsLoaded = 1;
        return true;
    }
    loadFailures |= CoefficientFileFailed;
    // Groups read before the error are wiped too, so a half-read file never leaves a mixed model.
    // Success does not set enabled again; it is only cleared here.
    for (int g = 0; g < 3; ++g) {
        arrays[g]->fill(0.0);
        *counts[g] = 0;
    }
    coefficientsLoaded = 0;
    enabled = 0;
    return false;
}

void Kal_qel::reportLoadFailures(Interaction& ui) const {
    if (loadFailures & ReferenceFileFailed)
        ui.message(cformat("Невозможно загрузить калибровочный файл %s\n ",
                           referenceFile.string().c_str()),
                   "QEL", Buttons::Ok, Icon::Exclamation);
    if (loadFailures & CoefficientFileFailed)
        ui.message(cformat("Невозможно загрузить файл %s\n Работа без стабилизации "
                           "cпектрометрического тракта. ",
                           coefficientFile.string().c_str()),
                   "ZEV", Buttons::Ok, Icon::Exclamation);
}

// Collects the points in a local list first, so both early returns leave peaks, calibration and
// scale as they were. With noReper the peak at x is used like the others. One identified peak is
// enough, since the origin is the second point.
bool Kal_qel::buildPointList(Frame_qel& s, TPicList& peaks, float temperature, float x,
                             bool noReper) {
    if (peaks.empty()) return false;
    const int c = peaks.indexContaining(truncToInt32(x));
    Repers list = workPoints;
    list.clear();
    list.insert(startOffset, kOriginEnergy, 0.0f);
    for (int i = 0; i < peaks.count(); ++i) {
        if (i == c && !noReper) continue;
        const TPic& p = peaks.at(i);
        if (p.lineEnergy > 0.0f) list.insert(p.channel, p.lineEnergy, p.lineYield);
    }
    // Only the origin (every peak the reference or without a line) is no calibration.
    if (list.count < 2) return false;
    // Must skip the same peaks as the loop above, so that exactly the peaks offered to the list
    // take their line energy.
    for (int i = 0; i < peaks.count(); ++i) {
        if (i == c && !noReper) continue;
        TPic& p = peaks.at(i);
        if (p.lineEnergy > 0.0f) p.energy = p.lineEnergy;
    }
    list.upperChannel = x;
    list.reserveValue = temperature;
    list.pointChannels = s.channelCount;
    workPoints = list;
    calibrationPoints.pointChannels = s.channelCount;
    calibrationPoints.copyRescaled(workPoints, s.channelCount);
    s.rebuild(workPoints, 0);
    return true;
}

void setStabilizationEnabled(Kal_qel& kal, bool on) {
    kal.enabled = on ? 1 : 0;
    // Rebuilding from calibrationPoints drops any stabilization shift from the scale until
    // stabilize runs again. The pointer is null until the record is handed over.
    if (kal.spectrum) kal.spectrum->rebuild(kal.calibrationPoints, 0);
}

void selectStabilizationModel(Kal_qel& kal, bool driverAnswer) {
    kal.model = driverAnswer ? 1 : 0;
}

}  // namespace zev
