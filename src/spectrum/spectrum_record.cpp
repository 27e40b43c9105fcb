/*
 * Builds, clears, copies and resizes a spectrum record and handles the text in its description
 * block. A record carries working and measured counts next to the scale inherited from E_qel, and
 * a failure in any of these steps shows as a bit in invalid, which later operations test first.
 * resize joins the parts: it builds a second record, moves the counts with addFrame and takes the
 * result over with assign.
 */
#include "spectrum/spectrum_record.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/codepage.h"
#include "platform/numbers.h"
#include "spectrum/channel_copy.h"
#include "spectrum/qel_file.h"
#include "spectrum/scale_transfer.h"

namespace zev {

namespace {

int defaultCount(const SpectrumEnv* env) {
    return env ? env->defaultChannelCount : 512;
}

std::time_t stampTime(const SpectrumEnv* env) {
    return env ? env->now() : std::time_t{0};
}

}  // namespace

Frame_qel::Frame_qel(int channels, const Repers& pointList, int mode, SpectrumEnv* env)
    : E_qel(channels, pointList, mode, defaultCount(env)), env_(env) {
    stamp.setNow(stampTime(env));
    // When the base could not be set up, the count arrays stay empty; the stamp is already set.
    if (invalid) return;
    if (!allocateCounts(channels)) return;
    reset();
}

Frame_qel::Frame_qel(SpectrumEnv* env)
    : Frame_qel(defaultCount(env), env ? env->defaultPoints : Repers{}, 0, env) {}

Frame_qel Frame_qel::like(const Frame_qel& other) {
    Frame_qel f(other.channelCount, other.points, other.scaleMode, other.env_);
    // The constructor builds a scale from the points; this replaces it with other's own. The
    // counts stay zero.
    f.copyScale(other);
    return f;
}

bool Frame_qel::allocateCounts(int channels) {
    try {
        displayCounts.assign(static_cast<std::size_t>(channels), 0);
        measuredCounts.assign(static_cast<std::size_t>(channels), 0);
    } catch (const std::bad_alloc&) {
        invalid |= 1;
        return false;
    }
    return true;
}

void Frame_qel::reset() {
    if (invalid) return;
    // measuredCounts is not cleared here; the constructor relies on allocateCounts having zeroed
    // it.
    std::fill(displayCounts.begin(), displayCounts.end(), 0);
    description.fill(' ');
    // Eighteen empty 50-byte rows, the layout the comment editor and old files share.
    for (std::size_t i = 0; i <= 850; i += 50)
        description[i] = '\0';
    // Seven bytes, the six letters and their zero, written after the fill that would blank them.
    // hasDeviceTag finds this tag.
    std::memcpy(description.data() + kDeviceTagStart, "TEMBXX", 7);
    liveTime = 0;
    integral = 0;
    integralSigma = 0.0f;
    auxA = auxB = upperEnergy = 0.0f;
}

void Frame_qel::copyParamVectors(const Frame_qel& other) {
    // A vector count outside 1 to kMaxParamVectors is not copied; the file named by this record's
    // own environment is read instead.
    if (other.paramVectorCount() >= 1 && other.paramVectorCount() <= kMaxParamVectors)
        paramVectors = other.paramVectors;
    else
        loadParamVectors();
}

ParamLoad Frame_qel::loadParamVectors() {
    if (!env_) return ParamLoad::CannotOpen;
    return loadParamVectorsFromFile(env_->akprobRep, paramVectors, env_->ui);
}

void Frame_qel::setDefaultParamVectors() {
    if (!env_ || !env_->defaultVectors) return;
    paramVectors = *env_->defaultVectors;
    if (paramVectors.size() > static_cast<std::size_t>(kMaxParamVectors))
        paramVectors.resize(kMaxParamVectors);
}

void Frame_qel::assign(const Frame_qel& other) {
    if (invalid || &other == this) return;
    copyParamVectors(other);
    if (channelCount != other.channelCount) {
        // Equal channel counts keep the present arrays. On failure the record is left invalid
        // before its scale is touched.
        if (!allocateCounts(other.channelCount)) return;
    }
    copyScale(other);
    if (invalid) return;
    stamp.time = other.stamp.time;
    stamp.text = other.stamp.text;
    assignChannels(displayCounts, other.displayCounts);
    assignChannels(measuredCounts, other.measuredCounts);
    // Summed anew from the copied counts, while the error below is taken over as stored. The
    // environment of this record is kept.
    integral = sumDisplayCounts();
    description = other.description;
    liveTime = other.liveTime;
    integralSigma = other.integralSigma;
    auxA = other.auxA;
    upperEnergy = other.upperEnergy;
    auxB = other.auxB;
}

bool Frame_qel::resize(int channels) {
    if (invalid) return false;
    if (channels < kMinChannels || channels > kMaxChannels) return false;
    Repers list;
    list.pointChannels = static_cast<int16_t>(channels);
    list.upperChannel = static_cast<float>(defaultCount(env_) * 0.8);
    list.reserveValue = 20.0f;
    list.copyRescaled(points, channels);
    // Built beside this record, so a failure up to here leaves it unchanged.
    Frame_qel t(channels, list, scaleMode, env_);
    if (t.invalid) return false;
    // t has live time 0, so with a nonzero live time here factorFor ends at 1 and counts move
    // unscaled: 40 stays 40 from 1024 to 2048 channels.
    addFrame(t, *this);
    // Takes over all of t, including its new stamp, fresh description, zero live time and zero
    // measured counts.
    assign(t);
    return isValid();
}

std::string Frame_qel::reportHeader() const {
    return reportHeader(stampTime(env_));
}

std::string Frame_qel::reportHeader(std::time_t processedAt) const {
    if (invalid) return {};
    Mtime processed;
    processed.setNow(processedAt);
    std::string out;
    out += "Дата измерения: " + stamp.textUtf8() + "\n";
    out += "Живое время измерения (экспозиция), сек: " + std::to_string(liveTime) + "\n";
    out += "Дата обработки: " + processed.textUtf8() + "\n";
    out += "\n";
    out += "Оператор:\n\n";
    return out;
}

bool Frame_qel::hasDeviceTag() const {
    const char* begin = description.data() + kDeviceTagStart;
    const char* end = description.data() + kDescriptionSize;
    // The search ends at the first zero or at the end of the block, so an unterminated tag is not
    // read past it.
    const std::string_view tag(begin,
                               static_cast<std::size_t>(std::find(begin, end, '\0') - begin));
    return tag.find("TEMB") != std::string_view::npos;
}

std::string Frame_qel::commentBytes() const {
    const char* begin = description.data();
    const char* end = std::find(begin, begin + kCommentEnd, '\0');
    return std::string(begin, end);
}

std::string Frame_qel::commentUtf8() const {
    return cp1251ToUtf8(commentBytes());
}

void Frame_qel::setCommentBytes(std::string_view bytes) {
    // Leaves room for the zero. Older text behind it stays in the block: commentBytes stops before
    // it, but descriptionContains searches the whole block and can still find it.
    const std::size_t n = std::min(bytes.size(), kCommentEnd - 1);
    std::memcpy(description.data(), bytes.data(), n);
    description[n] = '\0';
}

bool Frame_qel::descriptionContains(std::string_view text) const {
    const std::string_view block(description.data(), description.size());
    return block.find(text) != std::string_view::npos;
}

uint32_t Frame_qel::sumDisplayCounts() const {
    uint32_t s = 0;
    // Unsigned addition wraps modulo 2^32, so negative counts subtract correctly: 5 and -2 give 3.
    for (int32_t v : displayCounts)
        s += static_cast<uint32_t>(v);
    return s;
}

std::string Frame_qel::write() {
    return writeQel(*this);
}

void Frame_qel::read(std::string_view fileBytes) {
    // The load status is not passed on; TFrameDocument calls readQel itself to learn it.
    readQel(*this, fileBytes);
}

}  // namespace zev
