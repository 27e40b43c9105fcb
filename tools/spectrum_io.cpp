/*
 * Converts spectrum records to and from CSV and IAEA SPE text, and changes their channel count or
 * energy scale. readSpectrumFile picks a reader by file extension: QEL goes to the document's own
 * loader, while the text formats are parsed into the record of a freshly opened document. Both
 * parsers collect and check the file's data first, build a separate Frame_qel from it, and move
 * that over the caller's record as their last step, so a failed import leaves the record as it
 * was. The record passed in also supplies the environment from which default scales are taken.
 * Scale points are in MeV, while the SPE polynomials are in keV, so a factor of 1000 is applied
 * wherever the two meet.
 */
#include "spectrum_io.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>

#include "platform/atomic_file.h"
#include "platform/codepage.h"
#include "platform/numbers.h"
#include "platform/words.h"
#include "spectrum/qel_file.h"
#include "spectrum/tframe_document.h"

namespace zev {

namespace {

// ---- text helpers ----------------------------------------------------------------------------

std::string_view trim(std::string_view s) {
    // The cast keeps bytes of 0x80 and above from reaching the test as negative values where char
    // is signed.
    while (!s.empty() && isBlankByte(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && isBlankByte(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Cuts text at '\n' and drops one '\r' before it, so LF and CRLF files read alike. The results are
// views into text, which must outlive them. Blank lines inside the text are kept, because parseCsv
// counts lines for its messages.
std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == text.size()) break;
        start = end + 1;
    }
    // A newline at the end of the text would otherwise add an empty last line: "a\nb\n" gives two
    // lines, not three. One empty line at most is dropped, and empty text gives an empty list.
    if (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

std::vector<std::string_view> splitWords(std::string_view s) {
    std::vector<std::string_view> words;
    std::size_t pos = 0;
    for (std::string_view w = nextWord(s, pos); !w.empty(); w = nextWord(s, pos))
        words.push_back(w);
    return words;
}

// A whole field as a number (C locale), nothing else in it.
std::optional<double> parseNumber(std::string_view s) {
    // Surrounding blanks are allowed; an empty field is an error rather than zero.
    s = trim(s);
    if (s.empty()) return std::nullopt;
    // std::from_chars does not accept a leading plus sign, so it is taken off first.
    if (s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // The end pointer must reach the end of the field, which rejects "12abc". from_chars also
    // understands "inf" and "nan", and the isfinite test turns those away.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// Reads through double, so "12.0" and "1e3" count as whole numbers. The limit of 9.0e15 lies below
// 2^53 (about 9.007e15), where a double still holds each integer exactly and the cast to int64_t
// is well defined.
std::optional<int64_t> parseWhole(std::string_view s) {
    const auto v = parseNumber(s);
    if (!v || *v != std::floor(*v) || std::fabs(*v) > 9.0e15) return std::nullopt;
    return static_cast<int64_t>(*v);
}

// The shortest text that reads back as the same float (or double).
std::string shortest(float v) {
    // to_chars without a precision writes the shortest form that round-trips and ignores the
    // locale. It adds no terminating zero, so the string is built from the two pointers. A double
    // needs at most 24 characters, so 32 are enough.
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
std::string shortest(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

// Keeps a value on one "# key,value" line of the CSV. The backslash itself is doubled so that
// unescapeLine can tell a real line break from a typed "\n".
std::string escapeLine(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else
            out += c;
    }
    return out;
}

// Reverses escapeLine. A backslash before a character other than 'n' or 'r' yields that character,
// so "\\\\" becomes one backslash, and a lone backslash at the very end is kept as it is.
std::string unescapeLine(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char n = s[++i];
            out += n == 'n' ? '\n' : n == 'r' ? '\r' : n;
        } else {
            out += s[i];
        }
    }
    return out;
}

// ---- record helpers ------------------------------------------------------------------------

bool channelCountFits(int64_t n) {
    // Both limits are allowed. The parsers call this on the 64-bit count before narrowing it to
    // int, so a huge number in a file cannot wrap round into range.
    return n >= Frame_qel::kMinChannels && n <= Frame_qel::kMaxChannels;
}

std::string channelCountError(int64_t n) {
    return cformat("%lld channels: a spectrum holds %d to %d channels", static_cast<long long>(n),
                   Frame_qel::kMinChannels, Frame_qel::kMaxChannels);
}

// The scale a new record of n channels takes: the program's default calibration.
Repers defaultScale(const Frame_qel& like) {
    const SpectrumEnv* env = like.env();
    return env ? env->defaultPoints : Repers{};
}

// A new, empty record of n channels on the scale `points` (empty: the default scale) with the
// program's default vectors, as the program makes a new spectrum.
Frame_qel newRecord(const Frame_qel& like, int n, const std::optional<Repers>& points) {
    // The calibration mode passed here is 0. parseCsv applies a mode given by the file afterwards
    // through rebuild.
    Frame_qel r(n, points ? *points : defaultScale(like), 0, like.env());
    r.setDefaultParamVectors();
    return r;
}

// Puts the same counts in the measured and the displayed spectrum, then derives the total and its
// error. The vector must hold one entry for each channel of the record.
void setCounts(Frame_qel& r, const std::vector<int32_t>& counts) {
    r.measuredCounts = counts;
    r.displayCounts = counts;
    // Summed after the displayed counts have been replaced, so that the total belongs to the new
    // data. Its sigma is the square root of the total, as for Poisson counting: 10000 counts give
    // 100.
    r.integral = r.sumDisplayCounts();
    r.integralSigma = static_cast<float>(std::sqrt(static_cast<double>(r.integral)));
}

// The reference channel a new list of the program would have for n channels.
float defaultUpperChannel(const Frame_qel& like, int n) {
    const Repers d = defaultScale(like);
    // Moves the default scale's reference channel in proportion to the channel count: channel 1000
    // of 1024 becomes 2000 of 2048. The test on pointChannels also prevents a division by zero.
    if (d.count > 0 && d.pointChannels > 0)
        return static_cast<float>(d.upperChannel * static_cast<double>(n) / d.pointChannels);
    return static_cast<float>(n * E_qel::kDefaultUpperEnergy / E_qel::kDefaultEnergyRange);
}

// Builds a scale from (channel, energy in MeV) pairs, with the channels counted from 0 on a
// spectrum of n channels. The upper channel and reserve value are defaults, which setScalePoints
// later replaces with the record's own.
Repers pointList(const Frame_qel& like, int n, const std::vector<std::pair<double, double>>& pts) {
    Repers list;
    list.pointChannels = static_cast<int16_t>(n);
    list.upperChannel = defaultUpperChannel(like, n);
    list.reserveValue = 20.0f;
    for (const auto& [ch, e] : pts)
        list.insert(static_cast<float>(ch), static_cast<float>(e));
    return list;
}

// The record's scale holds every point of `list` (a scale whose points are unusable falls back to
// the default two points).
bool scaleHolds(const Frame_qel& r, const Repers& given) {
    // The given points are first brought to the record's channel count, because they may have been
    // placed for another one. The float comparison is exact, so a point that was altered or
    // replaced counts as missing; the order of the points does not matter.
    Repers list;
    list.copyRescaled(given, r.channelCount);
    for (int i = 0; i < list.count; ++i) {
        bool found = false;
        for (int j = 0; !found && j < r.points.count; ++j)
            found = r.points.at(j).channel == list.at(i).channel &&
                    r.points.at(j).energy == list.at(i).energy;
        if (!found) return false;
    }
    return true;
}

// The tag occupies the tail of the description block. The whole tail is cleared first, so nothing
// of a longer old tag remains, and at most room bytes are copied, so the last byte stays zero.
void setDeviceTag(Frame_qel& r, std::string_view tag) {
    char* t = r.description.data() + Frame_qel::kDeviceTagStart;
    const std::size_t room = Frame_qel::kDescriptionSize - Frame_qel::kDeviceTagStart - 1;
    std::memset(t, 0, room + 1);
    std::memcpy(t, tag.data(), std::min(tag.size(), room));
}

std::string deviceTag(const Frame_qel& r) {
    const char* t = r.description.data() + Frame_qel::kDeviceTagStart;
    const std::size_t room = Frame_qel::kDescriptionSize - Frame_qel::kDeviceTagStart;
    // strnlen stops at the end of the block, so a tag that fills it without a terminating zero is
    // still read within bounds.
    return std::string(t, strnlen(t, room));
}

// Calendar fields to a stamp, as the program writes its own.
void setStamp(Frame_qel& r, std::tm tm) {
    // mktime rewrites the structure it is given, so it works on a copy and the text keeps the
    // fields as they were read. With tm_isdst at -1 the C library decides whether summer time
    // applied on that date.
    std::tm probe = tm;
    probe.tm_isdst = -1;
    const std::time_t local = std::mktime(&probe);
    std::tm utc = tm;
    timegm(&utc);  // only for the weekday of the date
    tm.tm_wday = utc.tm_wday;
    r.stamp.setText(Mtime::format(tm));
    r.stamp.time = local;
}

// ---- polynomial energy calibration ---------------------------------------------------------

struct Polynomial {
    std::vector<double> c;  // keV: E(x) = c0 + c1 x + c2 x^2 + ...
    // Horner's scheme from the highest coefficient down. For c = {1, 2, 3} and x = 2 the steps are
    // 3, 8, 17, which is 1 + 2*2 + 3*4. An empty polynomial gives 0.
    double at(double x) const {
        double e = 0;
        for (std::size_t k = c.size(); k-- > 0;)
            e = e * x + c[k];
        return e;
    }
    // The derivative by the same scheme, each coefficient weighted by its power and c0 left out.
    // For c = {1, 2, 3} and x = 2 the steps are 6 and 14.
    double slope(double x) const {
        double d = 0;
        for (std::size_t k = c.size(); k-- > 1;)
            d = d * x + static_cast<double>(k) * c[k];
        return d;
    }
};

// A calibration is usable when its energy rises over every channel of the spectrum.
bool risesOver(const Polynomial& p, double first, double last) {
    // A rising line needs at least an offset and a gain.
    if (p.c.size() < 2) return false;
    // Tests the slope at 33 evenly spaced positions, both ends included; for channels 0 to 4095
    // that is about every 128 channels. For a quadratic the slope is itself a straight line, so
    // the two ends decide; the inner samples matter for higher degrees.
    for (int k = 0; k <= 32; ++k) {
        const double x = first + (last - first) * k / 32.0;
        // Written as a negation so that a NaN slope is refused too.
        if (!(p.slope(x) > 0)) return false;
    }
    return p.at(last) > p.at(first);
}

// Points of a scale for channels 0 ... n-1 whose file channel numbers start at `first`.
std::vector<std::pair<double, double>> scaleFromPolynomial(const Polynomial& p, int n,
                                                           double first) {
    // The polynomial takes the file's channel numbers, so first is added wherever it is evaluated,
    // while the points produced are numbered from 0.
    const double span = std::fabs(p.at(first + n - 1) - p.at(first));
    const double c2 = p.c.size() > 2 ? std::fabs(p.c[2]) : 0.0;
    // The curve counts as a line when its quadratic term adds at most a billionth of the energy
    // span over the whole spectrum and the higher coefficients are exactly zero.
    bool linear = c2 * double(n - 1) * double(n - 1) <= 1e-9 * span;
    for (std::size_t k = 3; linear && k < p.c.size(); ++k)
        linear = p.c[k] == 0.0;
    std::vector<std::pair<double, double>> pts;
    if (linear) {
        // Two end points describe a straight line completely. Dividing by 1000 turns keV into MeV.
        pts = {{0.0, p.at(first) / 1000.0}, {double(n - 1), p.at(first + n - 1) / 1000.0}};
    } else {
        for (int k = 0; k < Repers::kMaxPoints; ++k) {
            // A curve is replaced by points spread evenly over the spectrum and rounded to whole
            // channels, both ends included. With 20 points on 1024 channels they fall on 0, 54,
            // 108 and so on up to 1023.
            const double ch = std::round(double(n - 1) * k / (Repers::kMaxPoints - 1));
            // On a short spectrum neighbouring points can round to the same channel; the repeat is
            // skipped so that the channels keep rising strictly.
            if (!pts.empty() && ch <= pts.back().first) continue;
            pts.push_back({ch, p.at(first + ch) / 1000.0});
        }
    }
    return pts;
}

// Linear (when the table is a straight line) or least-squares quadratic, in keV per channel.
Polynomial polynomialOfScale(const Frame_qel& r) {
    // Works from the energy of each channel rather than from the scale points. Every return path
    // yields exactly three coefficients, and formatSpe indexes them without checking.
    const int n = static_cast<int>(r.energyTable.size());
    Polynomial p;
    if (n < 2) {
        p.c = {0.0, 0.0, 0.0};
        return p;
    }
    // The candidate line joins the first and last table entries, and the largest distance of the
    // other entries from it decides whether a fit is needed.
    const double e0 = r.energyTable.front(), e1 = r.energyTable.back();
    const double b = (e1 - e0) / (n - 1);
    double maxDev = 0, maxE = 0;
    for (int i = 0; i < n; ++i) {
        const double e = r.energyTable[static_cast<std::size_t>(i)];
        maxDev = std::max(maxDev, std::fabs(e - (e0 + b * i)));
        maxE = std::max(maxE, std::fabs(e));
    }
    // The allowance is a millionth of the largest energy: for a table reaching 3 MeV, 3e-6 MeV or
    // 3 eV. The floor of 1e-9 keeps it above zero for a table of zeros.
    if (maxDev <= 1e-6 * std::max(maxE, 1e-9)) {
        p.c = {e0 * 1000.0, b * 1000.0, 0.0};
        return p;
    }
    // Normal equations in u = i / (n - 1), so the sums stay well scaled.
    double s[5] = {}, t[3] = {};
    // s[k] collects the sums of u^k and t[k] the sums of u^k times the energy in keV. The
    // three-coefficient fit needs powers of u up to the fourth.
    for (int i = 0; i < n; ++i) {
        const double u = double(i) / (n - 1);
        const double e = r.energyTable[static_cast<std::size_t>(i)] * 1000.0;
        double uk = 1;
        for (int k = 0; k < 5; ++k) {
            s[k] += uk;
            if (k < 3) t[k] += uk * e;
            uk *= u;
        }
    }
    double m[3][4] = {{s[0], s[1], s[2], t[0]}, {s[1], s[2], s[3], t[1]}, {s[2], s[3], s[4], t[2]}};
    // Gauss-Jordan elimination: each column is cleared in the other two rows, leaving a diagonal
    // system. Swapping in the row with the largest entry avoids dividing by a small pivot.
    for (int col = 0; col < 3; ++col) {
        int piv = col;
        for (int row = col + 1; row < 3; ++row)
            if (std::fabs(m[row][col]) > std::fabs(m[piv][col])) piv = row;
        std::swap(m[col], m[piv]);
        for (int row = 0; row < 3; ++row) {
            // A column whose best pivot is zero is left alone, and its coefficient becomes 0 below
            // instead of a division by zero.
            if (row == col || m[col][col] == 0) continue;
            const double f = m[row][col] / m[col][col];
            for (int k = col; k < 4; ++k)
                m[row][k] -= f * m[col][k];
        }
    }
    double a[3];
    for (int k = 0; k < 3; ++k)
        a[k] = m[k][k] != 0 ? m[k][3] / m[k][k] : 0.0;
    // The fit was made in u = i * scale, so returning to channels multiplies the linear
    // coefficient by scale once and the quadratic one twice.
    const double scale = 1.0 / (n - 1);
    p.c = {a[0], a[1] * scale, a[2] * scale * scale};
    return p;
}

// ---- CSV -----------------------------------------------------------------------------------

std::vector<std::string_view> splitFields(std::string_view line) {
    // Commas, semicolons and tabs all separate, even mixed on one line, so a decimal comma splits
    // a number in two. Empty fields are kept: "1,,3" gives three. The loop runs one step past the
    // end to store the last field, so there is always at least one and parseCsv can read f[0]
    // unchecked.
    std::vector<std::string_view> f;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == ',' || line[i] == ';' || line[i] == '\t') {
            f.push_back(trim(line.substr(start, i - start)));
            start = i + 1;
        }
    }
    return f;
}

// All or nothing: one field that is not a number spoils the list. An empty value fails too,
// because it splits into a single empty field.
std::optional<std::vector<double>> numberList(std::string_view value) {
    std::vector<double> out;
    for (std::string_view f : splitFields(value)) {
        const auto v = parseNumber(f);
        if (!v) return std::nullopt;
        out.push_back(*v);
    }
    return out;
}

}  // namespace

// Goes by the extension alone and does not look at the contents. Only ASCII letters are folded, so
// ".SPE" matches ".spe" whatever the locale.
SpectrumFormat spectrumFormatOf(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    if (ext == ".qel") return SpectrumFormat::Qel;
    if (ext == ".csv") return SpectrumFormat::Csv;
    if (ext == ".spe") return SpectrumFormat::Spe;
    return SpectrumFormat::Unknown;
}

const char* spectrumFormatName(SpectrumFormat f) {
    switch (f) {
        case SpectrumFormat::Qel:
            return "QEL";
        case SpectrumFormat::Csv:
            return "CSV";
        case SpectrumFormat::Spe:
            return "SPE";
        default:
            return "unknown";
    }
}

std::optional<std::tm> stampTime(const Frame_qel& r) {
    // The words are views into this string, so it has to stay alive until the function returns.
    const std::string text = r.stamp.textBytes();
    const std::vector<std::string_view> w = splitWords(text);
    // Takes the second to fifth words as day, month name, year and time; the first word is not
    // examined. If a part does not fit, the result is empty, and formatSpe then leaves out its
    // date section.
    if (w.size() < 5) return std::nullopt;
    std::tm tm{};
    const auto day = parseWhole(w[1]);
    if (!day || *day < 1 || *day > 31) return std::nullopt;
    tm.tm_mday = static_cast<int>(*day);
    // Month names may be padded with spaces or with byte 0xA0, the no-break space of code page
    // 1251, so both sides are stripped before they are compared.
    auto bare = [](std::string_view s) {
        while (!s.empty() && (s.back() == ' ' || static_cast<unsigned char>(s.back()) == 0xA0))
            s.remove_suffix(1);
        return s;
    };
    tm.tm_mon = -1;
    for (int m = 0; m < 12; ++m)
        if (bare(Mtime::monthName(m)) == bare(w[2])) tm.tm_mon = m;
    if (tm.tm_mon < 0) return std::nullopt;
    int year = 0;
    // from_chars stops at the first character that is not a digit, so a year with text attached to
    // it, such as "2024g", is accepted as 2024.
    const auto yr = std::from_chars(w[3].data(), w[3].data() + w[3].size(), year);
    if (yr.ec != std::errc() || year < 1900 || year > 9999) return std::nullopt;
    tm.tm_year = year - 1900;
    int hh = 0, mm = 0, ss = 0;
    // The word is copied into a string because sscanf needs a terminating zero, which a view does
    // not have. Second 60 is allowed for a leap second.
    if (std::sscanf(std::string(w[4]).c_str(), "%d:%d:%d", &hh, &mm, &ss) != 3 || hh < 0 ||
        hh > 23 || mm < 0 || mm > 59 || ss < 0 || ss > 60)
        return std::nullopt;
    tm.tm_hour = hh;
    tm.tm_min = mm;
    tm.tm_sec = ss;
    return tm;
}

// Writes everything parseCsv can read back: settings as "# key,value" lines, then a header and one
// row for each channel. The keys must match those tested in parseCsv, which passes over a key it
// does not know without a message.
std::string formatCsv(const Frame_qel& r) {
    std::string out = "# zev spectrum\r\n";
    out += cformat("# channels,%d\r\n", int(r.channelCount));
    out += cformat("# live_time_s,%u\r\n", r.liveTime);
    out += "# stamp," + escapeLine(r.stamp.textUtf8()) + "\r\n";
    out += "# comment," + escapeLine(r.commentUtf8()) + "\r\n";
    out += "# device_tag," + escapeLine(cp1251ToUtf8(deviceTag(r))) + "\r\n";
    out += cformat("# scale_mode,%d\r\n", int(r.scaleMode));
    out += cformat("# scale_point_channels,%d\r\n", int(r.points.pointChannels));
    out += "# scale_upper_channel," + shortest(r.points.upperChannel) + "\r\n";
    out += "# scale_reserve_value," + shortest(r.points.reserveValue) + "\r\n";
    // The points are written although each row carries an energy as well, since parseCsv prefers
    // them and restores the scale from them directly instead of sampling the rows.
    for (int i = 0; i < r.points.count; ++i) {
        const Reper& p = r.points.at(i);
        out += "# scale_point," + shortest(p.channel) + "," + shortest(p.energy) + "," +
               shortest(p.reserve) + "\r\n";
    }
    out += "# aux," + shortest(r.auxA) + "," + shortest(r.auxB) + "," + shortest(r.upperEnergy) +
           "\r\n";
    for (const ParamVector& v : r.paramVectors) {
        out += "# vector";
        for (int i = 0; i < v.count; ++i)
            out += "," + shortest(v.values[static_cast<std::size_t>(i)]);
        out += "\r\n";
    }
    // parseCsv skips this line because its first field is not a whole number and no data row has
    // come yet.
    out += "channel,energy_MeV,counts\r\n";
    for (int i = 0; i < r.channelCount; ++i)
        out += cformat("%d,", i) + shortest(r.energyTable[static_cast<std::size_t>(i)]) +
               cformat(",%d\r\n", r.measuredCounts[static_cast<std::size_t>(i)]);
    return out;
}

// A filled error in the report means failure. Warnings accompany a record that was still built,
// with a default in place of what the file did not give.
ImportReport parseCsv(std::string_view text, Frame_qel& record) {
    ImportReport rep;
    auto fail = [&](std::string why) {
        rep.error = std::move(why);
        return rep;
    };
    // Optional values keep "not given" apart from a given zero, so that defaults and warnings
    // apply just where the file is silent.
    std::optional<int64_t> channels, liveTime, scaleMode, pointChannels;
    std::optional<float> upperChannel, reserveValue;
    std::optional<std::vector<double>> aux;
    std::optional<std::string> stamp, comment, tag;
    std::vector<Reper> points;
    ParamVectors vectors;
    // Each row holds the channel, then an optional energy and the counts. Rows are collected first
    // and placed later, because the "# channels" line may stand anywhere in the file.
    std::vector<std::pair<int64_t, std::pair<std::optional<double>, int32_t>>> rows;
    bool dataStarted = false;
    int lineNo = 0;
    for (std::string_view raw : splitLines(text)) {
        ++lineNo;
        const std::string_view line = trim(raw);
        if (line.empty()) continue;
        if (line.front() == '#') {
            std::string_view body = trim(line.substr(1));
            const std::size_t comma = body.find(',');
            const std::string_view key = trim(body.substr(0, comma));
            const std::string_view value =
                comma == std::string_view::npos ? std::string_view() : body.substr(comma + 1);
            // The key is a view without a terminating zero, so its length is passed along with the
            // pointer.
            const auto bad = [&] {
                return fail(
                    cformat("line %d: bad \"%.*s\" value", lineNo, int(key.size()), key.data()));
            };
            if (key == "channels") {
                // Only the syntax is checked here; the range is tested after the loop, together
                // with a count derived from the rows.
                if (!(channels = parseWhole(value))) return bad();
            } else if (key == "live_time_s") {
                // The upper limit is the largest value of the 32-bit unsigned field that will hold
                // it.
                liveTime = parseWhole(value);
                if (!liveTime || *liveTime < 0 || *liveTime > 4294967295LL) return bad();
            } else if (key == "stamp") {
                stamp = unescapeLine(trim(value));
            } else if (key == "comment") {
                // Unlike the stamp and the tag, the comment is not trimmed again, so blanks after
                // the comma survive. Blanks at its end have already gone with the trimming of the
                // line.
                comment = unescapeLine(value);
            } else if (key == "device_tag") {
                tag = unescapeLine(trim(value));
            } else if (key == "scale_mode") {
                scaleMode = parseWhole(value);
                if (!scaleMode || *scaleMode < -32768 || *scaleMode > 32767) return bad();
            } else if (key == "scale_point_channels") {
                pointChannels = parseWhole(value);
                if (!pointChannels || *pointChannels < 0 || *pointChannels > 32767) return bad();
            } else if (key == "scale_upper_channel" || key == "scale_reserve_value") {
                const auto v = parseNumber(value);
                if (!v) return bad();
                (key == "scale_upper_channel" ? upperChannel : reserveValue) =
                    static_cast<float>(*v);
            } else if (key == "scale_point") {
                const auto v = numberList(value);
                if (!v || v->size() < 2 || v->size() > 3) return bad();
                if (points.size() >= static_cast<std::size_t>(Repers::kMaxPoints))
                    return fail(
                        cformat("line %d: more than %d scale points", lineNo, Repers::kMaxPoints));
                points.push_back({static_cast<float>((*v)[0]), static_cast<float>((*v)[1]),
                                  v->size() > 2 ? static_cast<float>((*v)[2]) : 0.0f});
            } else if (key == "aux") {
                aux = numberList(value);
                if (!aux || aux->size() != 3) return bad();
            } else if (key == "vector") {
                const auto v = numberList(value);
                // The length is checked before the copy below, because the values go into storage
                // of fixed size.
                if (!v || v->empty() ||
                    v->size() > static_cast<std::size_t>(ParamVector::kMaxValues))
                    return bad();
                if (vectors.size() >= static_cast<std::size_t>(kMaxParamVectors))
                    return fail(cformat("line %d: more than %d parameter vectors", lineNo,
                                        kMaxParamVectors));
                ParamVector pv;
                pv.count = static_cast<int16_t>(v->size());
                std::copy(v->begin(), v->end(), pv.values.begin());
                vectors.push_back(pv);
            }
            continue;
        }
        const std::vector<std::string_view> f = splitFields(line);
        const auto ch = parseWhole(f[0]);
        if (!ch) {
            // A header row names the columns; text anywhere else is an error.
            if (dataStarted) return fail(cformat("line %d: a channel number was expected", lineNo));
            continue;
        }
        dataStarted = true;
        if (f.size() < 2)
            return fail(cformat("line %d: a row holds the channel and its counts", lineNo));
        // The counts are always the last field, so "5,12" and "5,0.03,12" both give 12 counts in
        // channel 5. With three or more fields the second is the energy, and fields between it and
        // the last are ignored.
        const auto counts = parseWhole(f.back());
        if (!counts || *counts < std::numeric_limits<int32_t>::min() ||
            *counts > std::numeric_limits<int32_t>::max())
            return fail(cformat("line %d: the counts are not a whole number of 32 bits", lineNo));
        std::optional<double> energy;
        if (f.size() >= 3) {
            energy = parseNumber(f[1]);
            if (!energy) return fail(cformat("line %d: the energy is not a number", lineNo));
        }
        // A first bound on the channel, applied while the line number is still known for the
        // message. The real channel count is compared once all rows are read.
        if (*ch < 0 || *ch >= Frame_qel::kMaxChannels)
            return fail(cformat("line %d: channel %lld is outside the spectrum", lineNo,
                                static_cast<long long>(*ch)));
        rows.push_back({*ch, {energy, static_cast<int32_t>(*counts)}});
    }
    if (rows.empty()) return fail("the file holds no channel rows");

    int64_t maxChannel = 0;
    for (const auto& r : rows)
        maxChannel = std::max(maxChannel, r.first);
    // Without a "# channels" line the highest channel decides: rows up to 1023 make a spectrum of
    // 1024 channels.
    const int64_t n = channels.value_or(maxChannel + 1);
    if (!channelCountFits(n)) return fail(channelCountError(n));
    if (maxChannel >= n)
        return fail(cformat("channel %lld is beyond the %lld channels the file declares",
                            static_cast<long long>(maxChannel), static_cast<long long>(n)));
    const int N = static_cast<int>(n);

    // Channels that have no row keep 0 counts, so a file may list just the filled ones.
    std::vector<int32_t> counts(static_cast<std::size_t>(N), 0);
    std::vector<bool> seen(static_cast<std::size_t>(N), false);
    std::vector<std::pair<double, double>> energies;
    for (const auto& [ch, v] : rows) {
        // A repeated channel is refused rather than added up or overwritten. The index is in range
        // because every row was checked against 0 and maxChannel against n.
        if (seen[static_cast<std::size_t>(ch)])
            return fail(cformat("channel %lld is given twice", static_cast<long long>(ch)));
        seen[static_cast<std::size_t>(ch)] = true;
        counts[static_cast<std::size_t>(ch)] = v.second;
        if (v.first) energies.push_back({double(ch), *v.first});
    }

    // Explicit scale points come first, then the energies of the rows if at least two have one.
    // Otherwise scale stays empty and newRecord takes the default.
    std::optional<Repers> scale;
    if (!points.empty()) {
        Repers list;
        // The points may have been placed for a channel count other than this spectrum's; without
        // a "# scale_point_channels" line they are taken to match it.
        list.pointChannels = static_cast<int16_t>(pointChannels.value_or(N));
        list.upperChannel = upperChannel.value_or(defaultUpperChannel(record, N));
        list.reserveValue = reserveValue.value_or(20.0f);
        for (const Reper& p : points)
            list.insert(p);
        scale = list;
    } else if (energies.size() >= 2) {
        // Rows may come in any order. The channels are unique by now, so the sort goes by channel
        // alone and the check after it compares true neighbours.
        std::sort(energies.begin(), energies.end());
        for (std::size_t i = 1; i < energies.size(); ++i)
            if (!(energies[i].second > energies[i - 1].second))
                return fail("the energies do not rise with the channel");
        // Straight segments through at most 20 of the rows, the first and the last among them.
        std::vector<std::pair<double, double>> pts;
        const std::size_t m = energies.size();
        const std::size_t k = std::min<std::size_t>(m, Repers::kMaxPoints);
        // Integer arithmetic spreads the picks over the rows: with 1024 rows and 20 points the
        // indices are 0, 53, 107 and so on up to 1023. When the rows do not exceed the limit, each
        // of them is taken.
        for (std::size_t i = 0; i < k; ++i)
            pts.push_back(energies[k == 1 ? 0 : i * (m - 1) / (k - 1)]);
        scale = pointList(record, N, pts);
    } else {
        rep.scaleWarning =
            "the file has no energy scale: the default scale of the workspace is used";
    }

    Frame_qel r = newRecord(record, N, scale);
    if (r.invalid) return fail("the spectrum record cannot be made");
    if (scale) {
        // newRecord used mode 0, so the scale is built again with the file's mode. Whether the
        // record accepted the points is then read back from it.
        r.rebuild(*scale, static_cast<int>(scaleMode.value_or(0)));
        if (!scaleHolds(r, *scale))
            rep.warnings.push_back("the scale points are unusable: the default scale is used");
    }
    setCounts(r, counts);
    if (liveTime) {
        r.liveTime = static_cast<uint32_t>(*liveTime);
    } else {
        rep.warnings.push_back("the file gives no live time: it is taken as 0");
    }
    if (stamp) r.stamp.setText(utf8ToCp1251(*stamp));
    if (comment) r.setCommentBytes(utf8ToCp1251(*comment));
    if (tag) {
        const std::string t = utf8ToCp1251(*tag);
        // A tag without this marker is not stored, and the one the new record already has stays in
        // place.
        if (t.find("TEMB") != std::string::npos)
            setDeviceTag(r, t);
        else
            rep.warnings.push_back("the device tag is not one of the instrument's: TEMBXX is kept");
    }
    if (aux) {
        r.auxA = static_cast<float>((*aux)[0]);
        r.auxB = static_cast<float>((*aux)[1]);
        r.upperEnergy = static_cast<float>((*aux)[2]);
    }
    // The file's vectors replace the default set as a whole; they are not merged with it.
    if (!vectors.empty()) r.paramVectors = vectors;
    // The caller's record changes here for the first time, so each failure above leaves it
    // untouched.
    record = std::move(r);
    return rep;
}

// ---- IAEA SPE ------------------------------------------------------------------------------

std::string formatSpe(const Frame_qel& r) {
    std::string out = "$SPEC_ID:\r\n";
    const std::string comment = r.commentUtf8();
    bool any = false;
    // The lines are views into the local comment string. A line starting with '$' gets a space in
    // front, which parseSpe trims away again.
    for (std::string_view line : splitLines(comment)) {
        // A line of the comment must not open a section of its own.
        out += (!line.empty() && line.front() == '$' ? " " : "") + std::string(line) + "\r\n";
        any = true;
    }
    // An empty comment still gets one blank line, so that the section has a body.
    if (!any) out += "\r\n";
    if (const auto tm = stampTime(r)) {
        out += "$DATE_MEA:\r\n";
        // The month comes before the day, as parseSpe expects: 9 March 2024 is written 03/09/2024.
        out += cformat("%.2d/%.2d/%.4d %.2d:%.2d:%.2d\r\n", tm->tm_mon + 1, tm->tm_mday,
                       tm->tm_year + 1900, tm->tm_hour, tm->tm_min, tm->tm_sec);
    }
    out += "$MEAS_TIM:\r\n";
    // The record's live time fills both fields of the line.
    out += cformat("%u %u\r\n", r.liveTime, r.liveTime);
    out += "$DATA:\r\n";
    out += cformat("0 %d\r\n", r.channelCount - 1);
    for (int32_t c : r.measuredCounts)
        out += cformat("%8d\r\n", c);
    const Polynomial p = polynomialOfScale(r);
    // The calibration is written twice: here as offset and gain, and under $MCA_CAL with the
    // quadratic term as well. parseSpe tries the fuller form first.
    out += "$ENER_FIT:\r\n";
    out += cformat("%.9g %.9g\r\n", p.c[0], p.c[1]);
    out += "$MCA_CAL:\r\n3\r\n";
    out += cformat("%.9E %.9E %.9E keV\r\n", p.c[0], p.c[1], p.c[2]);
    return out;
}

// Follows the same contract as parseCsv: the error is set on failure, and record is replaced just
// at the end.
ImportReport parseSpe(std::string_view text, Frame_qel& record) {
    ImportReport rep;
    auto fail = [&](std::string why) {
        rep.error = std::move(why);
        return rep;
    };
    // Sections: a line "$NAME:" and the lines up to the next one.
    std::vector<std::pair<std::string, std::vector<std::string_view>>> sections;
    // Lines before the first '$' are ignored. Text after the colon on the heading line becomes the
    // first line of the section, so "$MEAS_TIM: 300 310" reads the same as the two-line form.
    for (std::string_view line : splitLines(text)) {
        const std::string_view t = trim(line);
        if (!t.empty() && t.front() == '$') {
            std::string_view name = t.substr(1);
            const std::size_t colon = name.find(':');
            sections.push_back({std::string(trim(name.substr(0, colon))), {}});
            if (colon != std::string_view::npos && !trim(name.substr(colon + 1)).empty())
                sections.back().second.push_back(trim(name.substr(colon + 1)));
        } else if (!sections.empty()) {
            sections.back().second.push_back(line);
        }
    }
    // Names are matched exactly, including case, and the first of several equal sections wins. The
    // pointer stays valid because sections no longer grows.
    auto section = [&](std::string_view name) -> const std::vector<std::string_view>* {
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
    // Both ends are included, so "0 1023" means 1024 channels. A range that starts above 0 is
    // allowed; its first channel becomes channel 0 of the record.
    const int64_t n = *last - *first + 1;
    if (!channelCountFits(n)) return fail(channelCountError(n));
    std::vector<int32_t> counts;
    counts.reserve(static_cast<std::size_t>(n));
    for (std::size_t i = 1; i < data->size(); ++i) {
        // A line may hold any number of counts; their order alone assigns the channels.
        for (std::string_view w : splitWords((*data)[i])) {
            const auto v = parseWhole(w);
            if (!v || *v < std::numeric_limits<int32_t>::min() ||
                *v > std::numeric_limits<int32_t>::max())
                return fail(cformat("channel %zu of $DATA is not a whole number of 32 bits",
                                    counts.size()));
            // Checked before the push, so a file with surplus numbers stops at the first one too
            // many instead of growing the list.
            if (static_cast<int64_t>(counts.size()) == n)
                return fail("the $DATA section holds more counts than its channel range");
            counts.push_back(static_cast<int32_t>(*v));
        }
    }
    if (static_cast<int64_t>(counts.size()) != n)
        return fail(cformat("the $DATA section holds %zu counts for %lld channels", counts.size(),
                            static_cast<long long>(n)));
    const int N = static_cast<int>(n);

    // The energy calibration: $MCA_CAL (count, then the coefficients and a unit) before
    // $ENER_FIT (offset and gain); keV unless the unit says MeV.
    std::optional<Polynomial> cal;
    // Separates a calibration that is absent or all zeros from one that has values but does not
    // rise, so that the warning can say which it was.
    bool calibrationGiven = false;
    if (const auto* mca = section("MCA_CAL"); mca && mca->size() >= 2) {
        const auto k = parseWhole((*mca)[0]);
        std::vector<std::string_view> w = splitWords((*mca)[1]);
        double unit = 1.0;
        // A last word that is not a number is the unit. It is removed before the coefficients are
        // read, and MeV coefficients are multiplied by 1000 to bring them to keV.
        if (!w.empty() && !parseNumber(w.back())) {
            std::string u(w.back());
            for (char& c : u)
                if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
            unit = u == "mev" ? 1000.0 : 1.0;
            w.pop_back();
        }
        Polynomial p;
        // Reading stops at the declared count, at the end of the words or at the first word that
        // is not a number. An unreadable count leaves the polynomial empty, risesOver refuses it,
        // and $ENER_FIT gets its turn.
        for (std::size_t i = 0; k && i < w.size() && static_cast<int64_t>(i) < *k; ++i) {
            const auto v = parseNumber(w[i]);
            if (!v) break;
            p.c.push_back(*v * unit);
        }
        calibrationGiven = std::any_of(p.c.begin(), p.c.end(), [](double c) { return c != 0; });
        // Tested over the file's own channel numbers, since those are what the coefficients refer
        // to.
        if (risesOver(p, double(*first), double(*last))) cal = p;
    }
    if (!cal) {
        if (const auto* fit = section("ENER_FIT"); fit && !fit->empty()) {
            const std::vector<std::string_view> w = splitWords((*fit)[0]);
            Polynomial p;
            for (std::string_view x : w) {
                const auto v = parseNumber(x);
                // Stopping at the first word that is not a number lets a trailing unit pass; the
                // values are taken as keV.
                if (!v) break;
                p.c.push_back(*v);
            }
            if (std::any_of(p.c.begin(), p.c.end(), [](double c) { return c != 0; }))
                calibrationGiven = true;
            if (risesOver(p, double(*first), double(*last))) cal = p;
        }
    }
    std::optional<Repers> scale;
    if (cal) {
        scale = pointList(record, N, scaleFromPolynomial(*cal, N, double(*first)));
    } else {
        rep.scaleWarning = calibrationGiven
                               ? "the file's energy calibration does not rise with the channel: "
                                 "the default scale of the workspace is used"
                               : "the file has no energy calibration: the default scale of the "
                                 "workspace is used";
    }

    Frame_qel r = newRecord(record, N, scale);
    if (r.invalid) return fail("the spectrum record cannot be made");
    setCounts(r, counts);

    if (const auto* t = section("MEAS_TIM"); t && !t->empty()) {
        const std::vector<std::string_view> w = splitWords((*t)[0]);
        const auto live = w.empty() ? std::nullopt : parseNumber(w[0]);
        // A section that is present but unreadable is an error, whereas a missing one merely
        // brings a warning. Only the first number is used, and fractions are rounded: 300.7
        // becomes 301.
        if (!live || *live < 0 || *live > 4294967295.0)
            return fail("the $MEAS_TIM section does not give a live time");
        r.liveTime = static_cast<uint32_t>(std::llround(*live));
    } else {
        rep.warnings.push_back("the file gives no live time: it is taken as 0");
    }

    bool dated = false;
    if (const auto* d = section("DATE_MEA"); d && !d->empty()) {
        // The zeros serve as defaults when sscanf stops early: a line holding just a date gives
        // three matches and the time 00:00:00.
        int mo = 0, dd = 0, yy = 0, hh = 0, mi = 0, ss = 0;
        const std::string line(trim((*d)[0]));
        const int got =
            std::sscanf(line.c_str(), "%d/%d/%d %d:%d:%d", &mo, &dd, &yy, &hh, &mi, &ss);
        if (got >= 3) {
            // Two-digit years below 70 belong to the 2000s and the rest to the 1900s: 24 becomes
            // 2024 and 98 becomes 1998.
            if (yy < 100) yy += yy < 70 ? 2000 : 1900;
            if (mo >= 1 && mo <= 12 && dd >= 1 && dd <= 31 && yy >= 1900 && yy <= 9999 && hh >= 0 &&
                hh <= 23 && mi >= 0 && mi <= 59 && ss >= 0 && ss <= 60) {
                std::tm tm{};
                tm.tm_year = yy - 1900;
                tm.tm_mon = mo - 1;
                tm.tm_mday = dd;
                tm.tm_hour = hh;
                tm.tm_min = mi;
                tm.tm_sec = ss;
                setStamp(r, tm);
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
            // The separator is added only once there is text, so blank lines at the start of the
            // section disappear while those further on are kept.
            if (!comment.empty()) comment += "\r\n";
            comment += std::string(trim(line));
        }
        r.setCommentBytes(utf8ToCp1251(comment));
    }
    record = std::move(r);
    return rep;
}

// ---- channel count and scale -----------------------------------------------------------------

std::optional<Frame_qel> rebinRecord(const Frame_qel& src, int channels, std::string* error) {
    // Spreads each old channel's counts evenly over its width and cuts the running total at the
    // new channel borders, so merging and splitting use the same code.
    if (!channelCountFits(channels)) {
        if (error) *error = channelCountError(channels);
        return std::nullopt;
    }
    const int n = src.channelCount;
    const std::vector<int32_t>& c = src.measuredCounts;
    // prefix[i] is the sum of the first i channels, kept in 64 bits because the total may exceed
    // what one channel can hold.
    std::vector<int64_t> prefix(static_cast<std::size_t>(n) + 1, 0);
    for (int i = 0; i < n; ++i)
        prefix[static_cast<std::size_t>(i) + 1] =
            prefix[static_cast<std::size_t>(i)] + c[static_cast<std::size_t>(i)];
    // Counts below position x (channel i covers [i, i + 1)), rounded to whole counts.
    auto below = [&](int64_t num) {  // x = num / channels
        // Positions are passed as whole numerators over channels, so the channel index comes from
        // exact integer division and the remainder alone becomes a fraction.
        const int64_t whole = num / channels;
        // The right edge of the spectrum has no channel to interpolate in, so the full total is
        // returned before c is read past its end.
        if (whole >= n) return prefix[static_cast<std::size_t>(n)];
        const double frac = double(num % channels) / channels;
        return prefix[static_cast<std::size_t>(whole)] +
               static_cast<int64_t>(std::llround(frac * c[static_cast<std::size_t>(whole)]));
    };
    std::vector<int32_t> out(static_cast<std::size_t>(channels));
    for (int j = 0; j < channels; ++j) {
        // Rounding is done on the running totals and not on the differences, so the new channels
        // add up to the old total exactly. Splitting {5, 8} into four gives borders 0, 3, 5, 9, 13
        // and counts 3, 2, 4, 4.
        const int64_t v = below(int64_t(j + 1) * n) - below(int64_t(j) * n);
        if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) {
            if (error) *error = "a channel of the new spectrum would overflow 32 bits";
            return std::nullopt;
        }
        out[static_cast<std::size_t>(j)] = static_cast<int32_t>(v);
    }
    Frame_qel r(channels, src.points, src.scaleMode, src.env());
    if (r.invalid) {
        if (error) *error = "the spectrum record cannot be made";
        return std::nullopt;
    }
    // The counts have changed places, so the integral and its sigma are derived anew; the settings
    // below are copied from the source unchanged.
    setCounts(r, out);
    r.paramVectors = src.paramVectors;
    r.stamp.time = src.stamp.time;
    r.stamp.text = src.stamp.text;
    r.description = src.description;
    r.liveTime = src.liveTime;
    r.auxA = src.auxA;
    r.auxB = src.auxB;
    r.upperEnergy = src.upperEnergy;
    return r;
}

// Takes the points by value because it sorts and extends them. The checks on the points and on
// their number all run before r is changed.
bool setScalePoints(Frame_qel& r, std::vector<std::pair<double, double>> pts, std::string* error) {
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return false;
    };
    const int n = r.channelCount;
    if (pts.empty()) return fail("no scale points");
    std::sort(pts.begin(), pts.end());
    for (std::size_t i = 0; i < pts.size(); ++i) {
        // The last valid position is n - 1, the centre of counting from 0. The negated form also
        // refuses NaN.
        if (!(pts[i].first >= 0 && pts[i].first <= n - 1))
            return fail("a scale point lies outside the spectrum's channels");
        if (i > 0 && !(pts[i].first > pts[i - 1].first && pts[i].second > pts[i - 1].second))
            return fail("the scale points must rise in channel and energy");
    }
    if (pts.size() == 1) {
        if (!(pts[0].first > 0 && pts[0].second > 0))
            return fail("a single scale point needs a channel and an energy above 0");
    } else {
        // Continues the straight line through two points to channel x. For (100, 0.3) and (200,
        // 0.5) it gives 0.1 MeV at channel 0.
        auto line = [](const std::pair<double, double>& a, const std::pair<double, double>& b,
                       double x) {
            return a.second + (x - a.first) * (b.second - a.second) / (b.first - a.first);
        };
        if (pts.front().first > 0) pts.insert(pts.begin(), {0.0, line(pts[0], pts[1], 0.0)});
        // Taken after the possible insertion at the front, so that k - 2 and k - 1 really are the
        // last two points.
        const std::size_t k = pts.size();
        if (pts.back().first < n - 1)
            pts.push_back({n - 1.0, line(pts[k - 2], pts[k - 1], n - 1.0)});
    }
    // Counted with the added ends: if neither end was given, at most 18 of the caller's points
    // fit.
    if (pts.size() > static_cast<std::size_t>(Repers::kMaxPoints))
        return fail("a scale holds at most 20 points, the ends included");
    Repers list = pointList(r, n, pts);
    // pointList filled in defaults; the record's own reference channel and reserve value are put
    // back so that a change of points does not alter them.
    list.upperChannel = r.points.upperChannel;
    list.reserveValue = r.points.reserveValue;
    r.rebuild(list, 0);
    if (!scaleHolds(r, list)) return fail("the scale points are unusable");
    return true;
}

ImportReport readSpectrumFile(const std::filesystem::path& path, TFrameDocument& doc) {
    ImportReport rep;
    const SpectrumFormat f = spectrumFormatOf(path);
    // A file with an unknown extension is tried as QEL, so the loader decides by its contents
    // whether it can be read.
    if (f == SpectrumFormat::Qel || f == SpectrumFormat::Unknown) {
        // The program's own reader, with its own messages.
        if (!doc.open(path)) {
            rep.error = cformat("%s cannot be loaded as a spectrum", path.string().c_str());
            return rep;
        }
    } else {
        const auto bytes = readFileBytes(path);
        if (!bytes) {
            rep.error = cformat("%s cannot be read", path.string().c_str());
            return rep;
        }
        // Opening without a path provides the record that the parser reads its defaults from and
        // then replaces in place.
        if (!doc.open()) {
            rep.error = "the spectrum record cannot be made";
            return rep;
        }
        Frame_qel* r = doc.getRecord();
        rep = f == SpectrumFormat::Csv ? parseCsv(*bytes, *r) : parseSpe(*bytes, *r);
        // Returns before the title and the dirty flag are set, handing the parser's error on to
        // the caller.
        if (!rep.ok()) return rep;
    }
    doc.setTitle(path.filename().string());
    doc.setDirty(false);
    return rep;
}

std::string spectrumFileBytes(Frame_qel& record, SpectrumFormat format) {
    switch (format) {
        case SpectrumFormat::Csv:
            return formatCsv(record);
        case SpectrumFormat::Spe:
            return formatSpe(record);
        // QEL is also what an unknown format is written as, matching the choice made when reading.
        default:
            return writeQel(record);
    }
}

}  // namespace zev
