// The IAEA SPE text format: "$NAME:" sections.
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

// Builds the text section by section with CR LF line ends. Times given in the second argument take
// precedence over the record's live time, since they can carry a fraction and a real time.
std::string formatSpe(const Frame_qel& r, const MeasurementTimes& times) {
    std::string out = "$SPEC_ID:\r\n";
    const std::string comment = r.commentUtf8();
    bool any = false;
    for (std::string_view line : splitLines(comment)) {
        // A line of the comment must not open a section of its own.
        out += (!line.empty() && line.front() == '$' ? " " : "") + std::string(line) + "\r\n";
        any = true;
    }
    // An empty comment still gets one blank line, so the section has a body.
    if (!any) out += "\r\n";
    // Without a usable stamp the section is left out; parseSpe then notes the missing date.
    if (const auto tm = stampTime(r)) {
        out += "$DATE_MEA:\r\n";
        out += cformat("%.2d/%.2d/%.4d %.2d:%.2d:%.2d\r\n", tm->tm_mon + 1, tm->tm_mday,
                       tm->tm_year + 1900, tm->tm_hour, tm->tm_min, tm->tm_sec);
    }
    out += "$MEAS_TIM:\r\n";
    // Whole seconds, as the format's readers expect them.
    const auto whole = [](double s) {
        // Clamping to the largest unsigned 32-bit value matches the limit parseSpe sets on
        // reading. 12.5 s is written as 13.
        return static_cast<unsigned long long>(std::llround(std::clamp(s, 0.0, 4294967295.0)));
    };
    // A missing real time is written as the live time, because the line always carries two
    // numbers.
    const double live = times.liveTime.value_or(r.liveTime);
    out += cformat("%llu %llu\r\n", whole(live), whole(times.realTime.value_or(live)));
    out += "$DATA:\r\n";
    out += cformat("0 %d\r\n", r.channelCount - 1);
    for (int32_t c : r.measuredCounts)
        out += cformat("%8d\r\n", c);
    // The first line written from the fit has room for offset and gain; $MCA_CAL also carries the
    // quadratic term, and parseSpe prefers it. The "3" before its coefficients is the count
    // parseSpe reads back.
    const Polynomial p = polynomialOfScale(r);
    out += "$ENER_FIT:\r\n";
    out += cformat("%.9g %.9g\r\n", p.c[0], p.c[1]);
    out += "$MCA_CAL:\r\n3\r\n";
    out += cformat("%.9E %.9E %.9E keV\r\n", p.c[0], p.c[1], p.c[2]);
    return out;
}

// Collects the sections first and looks them up by name afterwards, so their order in the file
// does not matter. A bad $DATA or live time fails the file; a missing calibration, date or live
// time leaves a note.
SpectrumResult parseSpe(std::string_view text, const Frame_qel& record) {
    ImportNotes rep;
    // Notes gathered before the failure travel with it; rep is moved from, so the result of fail
    // has to be returned at once.
    auto fail = [&](std::string why, LoadStatus status = LoadStatus::BadFormat) {
        return SpectrumResult::failure(status, std::move(why), std::move(rep));
    };
    MeasurementTimes times;
    // Sections: a line "$NAME:" and the lines up to the next one.
    std::vector<std::pair<std::string, std::vector<std::string_view>>> sections;
    for (std::string_view line : splitLines(text)) {
        const std::string_view t = trim(line);
        // A section opens in the first column only: the writer keeps a comment line that starts
        // with "$" inside its section by a leading blank.
        if (!line.empty() && line.front() == '$') {
            std::string_view name = t.substr(1);
            const std::size_t colon = name.find(':');
            sections.push_back({std::string(trim(name.substr(0, colon))), {}});
            // Text after the colon counts as the first line of the section, so "$DATA: 0 1023"
            // reads like the two-line form.
            if (colon != std::string_view::npos && !trim(name.substr(colon + 1)).empty())
                sections.back().second.push_back(trim(name.substr(colon + 1)));
        } else if (!sections.empty()) {
            // Lines before the first section are dropped.
            sections.back().second.push_back(line);
        }
    }
    auto section = [&](std::string_view name) -> const std::vector<std::string_view>* {
        // When a name occurs twice, the first section is the one used.
        for (const auto& s : sections)
            if (s.first == name) return &s.second;
        return nullptr;
    };

    const auto* data = section("DATA");
    if (!data || data->empty()) return fail("the file has no $DATA section");
    const std::vector<std::string_view> range = splitWords((*data)[0]);
    const auto first = range.size() == 2 ? parseWhole(range[0]) : std::nullopt;
    const auto last = range.size() == 2 ? parseWhole(range[1]) : std::nullopt;
    if (!first || !last || *first < 0 || *last < *first)
        return fail("the $DATA section does not start with the first and last channel");
    // Both ends are included: "5 8" declares 4 channels.
    const int64_t n = *last - *first + 1;
    // Refused before the reserve below, so a huge declared range does not ask for memory.
    if (n > kMaxFileChannels) return fail(channelCountError(n));
    std::vector<int64_t> raw;
    raw.reserve(static_cast<std::size_t>(n));
    for (std::size_t i = 1; i < data->size(); ++i) {
        // The counts may be spread over the lines in any way; the number in the message is the
        // position within the section, counted from 0.
        for (std::string_view w : splitWords((*data)[i])) {
            const auto v = parseWhole(w);
            if (!v || *v < std::numeric_limits<int32_t>::min() ||
                *v > std::numeric_limits<int32_t>::max())
                return fail(
                    cformat("channel %zu of $DATA is not a whole number of 32 bits", raw.size()));
            if (static_cast<int64_t>(raw.size()) == n)
                return fail("the $DATA section holds more counts than its channel range");
            raw.push_back(*v);
        }
    }
    if (static_cast<int64_t>(raw.size()) != n)
        return fail(cformat("the $DATA section holds %zu counts for %lld channels", raw.size(),
                            static_cast<long long>(n)));
    // fitChannels reports through binning how many file channels went into one. From here N counts
    // the record's channels, while first and last still count the file's.
    int binning = 1;
    std::string why;
    const auto counts = fitChannels(raw, binning, why);
    if (!counts) return fail(why);
    if (binning > 1) rep.warnings.push_back(binningNote(raw.size(), binning));
    const int N = static_cast<int>(counts->size());

    // The energy calibration: $MCA_CAL (count, then the coefficients and a unit) before
    // $ENER_FIT (offset and gain); keV unless the unit says MeV.
    std::optional<Polynomial> cal;
    bool calibrationGiven = false;
    if (const auto* mca = section("MCA_CAL"); mca && mca->size() >= 2) {
        const auto k = parseWhole((*mca)[0]);
        std::vector<std::string_view> w = splitWords((*mca)[1]);
        double unit = 1.0;
        // A last word that is not a number is taken as the unit. "0 0.5 0 MeV" gives a gain of 500
        // keV per channel.
        if (!w.empty() && !parseNumber(w.back())) {
            std::string u(w.back());
            for (char& c : u)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            unit = u == "mev" ? 1000.0 : 1.0;
            w.pop_back();
        }
        Polynomial p;
        // Without a readable count no coefficient is taken; otherwise reading stops at the count
        // or at the first word that is not a number.
        for (std::size_t i = 0; k && i < w.size() && static_cast<int64_t>(i) < *k; ++i) {
            const auto v = parseNumber(w[i]);
            if (!v) break;
            p.c.push_back(*v * unit);
        }
        // Coefficients that are all zero count as no calibration, which decides between the two
        // warnings below.
        calibrationGiven = std::any_of(p.c.begin(), p.c.end(), [](double c) { return c != 0; });
        // Tested over the file's own channel numbers, in which the polynomial is expressed.
        if (risesOver(p, double(*first), double(*last))) cal = p;
    }
    if (!cal) {
        if (const auto* fit = section("ENER_FIT"); fit && !fit->empty()) {
            const std::vector<std::string_view> w = splitWords((*fit)[0]);
            Polynomial p;
            for (std::string_view x : w) {
                const auto v = parseNumber(x);
                if (!v) break;
                p.c.push_back(*v);
            }
            // Sets the flag but does not clear it, so an unusable $MCA_CAL is still reported as
            // given.
            if (std::any_of(p.c.begin(), p.c.end(), [](double c) { return c != 0; }))
                calibrationGiven = true;
            if (risesOver(p, double(*first), double(*last))) cal = p;
        }
    }
    std::optional<Repers> scale;
    if (cal) {
        // The polynomial needs the file's numbering: with first 10 and binning 2, record channel 0
        // covers file channels 10 and 11.
        scale = pointList(record, N, scaleFromPolynomial(*cal, N, double(*first), binning));
    } else {
        rep.scaleWarning = calibrationGiven
                               ? "the file's energy calibration does not rise with the channel: "
                                 "the default scale of the workspace is used"
                               : "the file has no energy calibration: the default scale of the "
                                 "workspace is used";
    }

    Frame_qel r = newRecord(record, N, scale);
    if (r.invalid) return fail("the spectrum record cannot be made", LoadStatus::OutOfMemory);
    setCounts(r, *counts);

    if (const auto* t = section("MEAS_TIM"); t && !t->empty()) {
        const std::vector<std::string_view> w = splitWords((*t)[0]);
        const auto live = w.empty() ? std::nullopt : parseNumber(w[0]);
        if (!live || *live < 0 || *live > 4294967295.0)
            return fail("the $MEAS_TIM section does not give a live time");
        // The record keeps whole seconds, while times keeps the fraction: 12.5 is stored as 13 and
        // 12.5.
        r.liveTime = static_cast<uint32_t>(std::llround(*live));
        times.liveTime = *live;
        const auto real = w.size() > 1 ? parseNumber(w[1]) : std::nullopt;
        // An unusable real time is left unset and does not fail the file.
        if (real && *real >= 0 && *real <= 4294967295.0) times.realTime = *real;
    } else {
        rep.warnings.push_back("the file gives no live time: it is taken as 0");
    }

    bool dated = false;
    if (const auto* d = section("DATE_MEA"); d && !d->empty()) {
        int mo = 0, dd = 0, yy = 0, hh = 0, mi = 0, ss = 0;
        const std::string line(trim((*d)[0]));
        const int got =
            std::sscanf(line.c_str(), "%d/%d/%d %d:%d:%d", &mo, &dd, &yy, &hh, &mi, &ss);
        // The date alone is enough; clock fields that were not read stay 0, which means midnight.
        if (got >= 3) {
            // Two-digit years turn at 70: 69 becomes 2069 and 70 becomes 1970.
            if (yy < 100) yy += yy < 70 ? 2000 : 1900;
            if (const auto tm = calendarTime(yy, mo, dd, hh, mi, ss)) {
                setStamp(r, *tm);
                dated = true;
            }
        }
    }
    if (!dated)
        rep.warnings.push_back(
            "the file gives no measurement date: the time of the conversion "
            "is taken");

    if (const auto* id = section("SPEC_ID")) {
        std::string comment;
        for (std::string_view line : *id) {
            // Blank lines before the first text vanish, since no break is added while the comment
            // is empty; later ones are kept. Trimming also removes the blank that formatSpe puts
            // before a leading "$".
            if (!comment.empty()) comment += "\r\n";
            comment += std::string(trim(line));
        }
        r.setCommentBytes(utf8ToCp1251(comment));
    }
    return SpectrumResult(ImportedSpectrum{std::move(r), {}, {}, {}, times}, std::move(rep));
}

}  // namespace zev
