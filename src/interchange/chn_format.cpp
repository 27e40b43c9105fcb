// The integer binary CHN format, little-endian throughout:
//
//   header (32 bytes)  int16 -1 (the type), uint16 MCA number, uint16 segment, 2 ASCII digits of
//                      the start second, uint32 real time and uint32 live time in ticks of 20 ms,
//                      8 ASCII bytes of the start date "DDMmmYY" and a century mark ('1': 2000s),
//                      4 ASCII digits "HHMM", uint16 first channel, uint16 channel count
//   counts             channel count x uint32
//   trailer (512)      int16 -101 or -102, int16 reserved, float energy offset, slope (keV) and,
//                      for -102, the quadratic term; at 256 the detector description and at 320
//                      the sample description, each a length byte and up to 63 bytes
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "interchange/import_support.h"
#include "interchange/spectrum_io.h"
#include "platform/codepage.h"
#include "platform/numbers.h"

namespace zev {

using namespace interchange;

namespace {

constexpr std::size_t kHeaderSize = 32;
constexpr std::size_t kTrailerSize = 512;
constexpr std::size_t kDetectorText = 256;
constexpr std::size_t kSampleText = 320;
constexpr std::size_t kTextRoom = 63;
constexpr double kTicksPerSecond = 50;

const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The casts to unsigned char stop a byte such as 0xFF from being sign-extended over the other
// half. Bytes 34 12 (hex) give 0x1234. There is no range check, so callers compare the size first.
uint16_t u16(std::string_view b, std::size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) |
                                 (static_cast<unsigned char>(b[at + 1]) << 8));
}
uint32_t u32(std::string_view b, std::size_t at) {
    return static_cast<uint32_t>(u16(b, at)) | (static_cast<uint32_t>(u16(b, at + 2)) << 16);
}
// The bits are copied instead of the pointer being cast, which avoids alignment and aliasing
// trouble.
float f32(std::string_view b, std::size_t at) {
    const uint32_t bits = u32(b, at);
    float f = 0;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void put16(std::string& out, std::size_t at, uint16_t v) {
    out[at] = static_cast<char>(v & 0xFF);
    out[at + 1] = static_cast<char>(v >> 8);
}
void put32(std::string& out, std::size_t at, uint32_t v) {
    put16(out, at, static_cast<uint16_t>(v & 0xFFFF));
    put16(out, at + 2, static_cast<uint16_t>(v >> 16));
}
void putFloat(std::string& out, std::size_t at, float f) {
    uint32_t bits = 0;
    std::memcpy(&bits, &f, sizeof bits);
    put32(out, at, bits);
}

// Accepts bare digits, so a sign or a space makes the field unreadable. There is no overflow
// check; the callers here pass two characters.
std::optional<int> digits(std::string_view s) {
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// The start of the measurement, when the header's date and time read as one.
std::optional<std::tm> startTime(std::string_view b) {
    // The fixed positions need at least 28 bytes, which parseChn has made sure of. In "05Mar241"
    // the day is 05, the month Mar, the year 24 and the century mark 1.
    const std::string_view date = b.substr(16, 8), clock = b.substr(24, 4);
    const auto day = digits(date.substr(0, 2)), year = digits(date.substr(5, 2));
    const auto hh = digits(clock.substr(0, 2)), mm = digits(clock.substr(2, 2));
    const auto ss = digits(b.substr(6, 2));
    int month = -1;
    for (int m = 0; m < 12; ++m) {
        bool same = true;
        for (int k = 0; k < 3; ++k)
            same = same && std::tolower(static_cast<unsigned char>(date[2 + k])) ==
                               std::tolower(static_cast<unsigned char>(kMonths[m][k]));
        if (same) month = m;
    }
    // Seconds may reach 60, since std::tm leaves room for a leap second.
    if (!day || !year || !hh || !mm || !ss || month < 0 || *day < 1 || *day > 31 || *hh > 23 ||
        *mm > 59 || *ss > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_mday = *day;
    tm.tm_mon = month;
    // std::tm counts years from 1900: "24" with mark '1' becomes 124, which is 2024, and with
    // another mark it becomes 1924.
    tm.tm_year = *year + (date[7] == '1' ? 100 : 0);
    tm.tm_hour = *hh;
    tm.tm_min = *mm;
    tm.tm_sec = *ss;
    return tm;
}

// The length byte is capped at 63 so that a damaged one cannot pull in the next field. The text
// also ends at the first zero byte, for writers that pad with zeros inside the stated length.
std::string lengthText(std::string_view b, std::size_t at) {
    const std::size_t n = std::min<std::size_t>(static_cast<unsigned char>(b[at]), kTextRoom);
    std::string_view t = b.substr(at + 1, n);
    t = t.substr(0, std::min(t.size(), t.find('\0')));
    return std::string(trim(t));
}

// Clamping comes before the rounding and the cast, because a value outside 32 bits would not
// survive the conversion. 2.5 s gives 125 ticks.
uint32_t ticks(double seconds) {
    return static_cast<uint32_t>(
        std::llround(std::clamp(seconds * kTicksPerSecond, 0.0, 4294967295.0)));
}

}  // namespace

// Works from the front of the file to its end: header, counts, then as much of the trailer as is
// there. Damage to the header or counts fails the load, while a missing calibration or date merely
// adds a note and leaves a default in place.
SpectrumResult parseChn(std::string_view b, const Frame_qel& record) {
    ImportNotes rep;
    auto fail = [&](std::string why, LoadStatus status = LoadStatus::BadFormat) {
        return SpectrumResult::failure(status, std::move(why), std::move(rep));
    };
    // This check must come first, as the header reads below index the bytes directly.
    if (b.size() < kHeaderSize)
        return fail(
            cformat("the file holds %zu bytes, less than the 32 of a CHN header", b.size()));
    if (static_cast<int16_t>(u16(b, 0)) != -1)
        return fail("the file does not start with the CHN type -1");
    const std::size_t first = u16(b, 28), n = u16(b, 30);
    if (n == 0) return fail("the header gives no channels");
    if (b.size() < kHeaderSize + 4 * n)
        return fail(cformat("the file ends after %zu of its %zu channels",
                            (b.size() - kHeaderSize) / 4, n));
    // 64-bit values hold the full unsigned range of the file, so large counts do not turn negative
    // before fitChannels sees them.
    std::vector<int64_t> raw(n);
    for (std::size_t i = 0; i < n; ++i)
        raw[i] = u32(b, kHeaderSize + 4 * i);
    int binning = 1;
    std::string why;
    const auto counts = fitChannels(raw, binning, why);
    if (!counts) return fail(why);
    if (binning > 1) rep.warnings.push_back(binningNote(n, binning));
    const int N = static_cast<int>(counts->size());

    const std::size_t tail = kHeaderSize + 4 * n;
    std::optional<Polynomial> cal;
    std::string detector, sample;
    // The type, the reserved word and three floats take 2 + 2 + 12 = 16 bytes, so a cut trailer
    // can still give its calibration. The texts need all 512.
    if (b.size() >= tail + 16) {
        const int16_t kind = static_cast<int16_t>(u16(b, tail));
        if (kind == -101 || kind == -102) {
            Polynomial p;
            p.c = {f32(b, tail + 4), f32(b, tail + 8), kind == -102 ? f32(b, tail + 12) : 0.0};
            const bool finite =
                std::all_of(p.c.begin(), p.c.end(), [](double c) { return std::isfinite(c); });
            // The polynomial is checked over the file's own channel numbers, from the first
            // channel to the last. One that fails leaves cal empty, and the default scale is used
            // with a warning.
            if (finite && risesOver(p, double(first), double(first + n - 1))) cal = p;
        }
        if (b.size() >= tail + kTrailerSize) {
            detector = lengthText(b, tail + kDetectorText);
            sample = lengthText(b, tail + kSampleText);
        }
    }
    std::optional<Repers> scale;
    // The polynomial counts in the file's channels and the record in summed ones, so the first
    // channel and the binning go along to convert between them.
    if (cal)
        scale = pointList(record, N, scaleFromPolynomial(*cal, N, double(first), binning));
    else
        rep.scaleWarning =
            "the file has no energy calibration: the default scale of the workspace is used";

    Frame_qel r = newRecord(record, N, scale);
    if (r.invalid) return fail("the spectrum record cannot be made", LoadStatus::OutOfMemory);
    setCounts(r, *counts);
    const double real = u32(b, 8) / kTicksPerSecond, live = u32(b, 12) / kTicksPerSecond;
    // The record keeps whole seconds, so 2.5 s is stored as 3; the exact values travel beside it
    // in times.
    r.liveTime = static_cast<uint32_t>(std::llround(live));
    const MeasurementTimes times{live, real};
    if (const auto tm = startTime(b))
        setStamp(r, *tm);
    else
        rep.warnings.push_back(
            "the file gives no measurement date: the time of the conversion is taken");
    if (!sample.empty()) r.setCommentBytes(sample);
    return SpectrumResult(ImportedSpectrum{std::move(r), {}, {}, {}, times}, std::move(rep));
}

// The buffer gets its full size and zero fill at the start. Later steps overwrite fixed positions,
// and whatever they do not touch stays zero.
std::string formatChn(const Frame_qel& r, const MeasurementTimes& times) {
    const std::size_t n = static_cast<std::size_t>(r.channelCount);
    std::string out(kHeaderSize + 4 * n + kTrailerSize, '\0');
    put16(out, 0, static_cast<uint16_t>(-1));
    put16(out, 2, 1);
    put16(out, 4, 1);
    // Without exact times the live time comes from the record's whole seconds, and a missing real
    // time is taken equal to the live time.
    const double live = times.liveTime.value_or(r.liveTime);
    put32(out, 8, ticks(times.realTime.value_or(live)));
    put32(out, 12, ticks(live));
    std::tm tm{};
    if (const auto t = stampTime(r)) tm = *t;
    const std::string clock = cformat("%.2d", tm.tm_sec);
    // With no readable stamp tm is all zeros, and day 0 is replaced by 1 so that startTime can
    // read the date back: "01Jan000". The text must be exactly 8 characters, or the replace below
    // would shift the bytes after it.
    const std::string date =
        cformat("%.2d%s%.2d%c", tm.tm_mday == 0 ? 1 : tm.tm_mday, kMonths[tm.tm_mon],
                tm.tm_year % 100, tm.tm_year >= 100 ? '1' : '0');
    const std::string hhmm = cformat("%.2d%.2d", tm.tm_hour, tm.tm_min);
    out.replace(6, 2, clock);
    out.replace(16, 8, date);
    out.replace(24, 4, hhmm);
    put16(out, 28, 0);
    put16(out, 30, static_cast<uint16_t>(n));
    // The field is unsigned, so a negative count is written as 0 instead of wrapping to a huge
    // number.
    for (std::size_t i = 0; i < n; ++i)
        put32(out, kHeaderSize + 4 * i,
              static_cast<uint32_t>(std::max<int32_t>(r.measuredCounts[i], 0)));
    const std::size_t tail = kHeaderSize + 4 * n;
    put16(out, tail, static_cast<uint16_t>(-102));
    const Polynomial p = polynomialOfScale(r);
    for (std::size_t k = 0; k < 3; ++k)
        putFloat(out, tail + 4 + 4 * k, static_cast<float>(p.c[k]));
    // Line breaks become spaces and the text is cut to 63 bytes. With its length byte it then
    // fills at most 64, so the detector text at 256 ends before the sample text at 320.
    const auto putText = [&](std::size_t at, std::string text) {
        for (char& c : text)
            if (c == '\r' || c == '\n') c = ' ';
        text = std::string(trim(text)).substr(0, kTextRoom);
        out[at] = static_cast<char>(text.size());
        out.replace(at + 1, text.size(), text);
    };
    putText(tail + kDetectorText, deviceTag(r));
    putText(tail + kSampleText, r.commentBytes());
    return out;
}

}  // namespace zev
