#include "interchange/import_support.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "platform/codepage.h"
#include "platform/numbers.h"
#include "platform/words.h"

namespace zev::interchange {

// ---- text helpers ----------------------------------------------------------------------------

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

std::optional<double> parseNumber(std::string_view s) {
    s = trim(s);
    if (s.empty()) return std::nullopt;
    if (s.front() == '+') s.remove_prefix(1);
    double v = 0;
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<int64_t> parseWhole(std::string_view s) {
    const auto v = parseNumber(s);
    if (!v || *v != std::floor(*v) || std::fabs(*v) > 9.0e15) return std::nullopt;
    return static_cast<int64_t>(*v);
}

std::string shortest(float v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}
std::string shortest(double v) {
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, r.ptr);
}

bool sameWord(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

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
    return n >= Frame_qel::kMinChannels && n <= Frame_qel::kMaxChannels;
}

std::string channelCountError(int64_t n) {
    return cformat("%lld channels: a spectrum holds %d to %d channels", static_cast<long long>(n),
                   Frame_qel::kMinChannels, Frame_qel::kMaxChannels);
}

Repers defaultScale(const Frame_qel& like) {
    const SpectrumEnv* env = like.env();
    return env ? env->defaultPoints : Repers{};
}

Frame_qel newRecord(const Frame_qel& like, int n, const std::optional<Repers>& points) {
    Frame_qel r(n, points ? *points : defaultScale(like), 0, like.env());
    r.setDefaultParamVectors();
    return r;
}

void setCounts(Frame_qel& r, const std::vector<int32_t>& counts) {
    r.measuredCounts = counts;
    r.displayCounts = counts;
    r.integral = r.sumDisplayCounts();
    r.integralSigma = static_cast<float>(std::sqrt(static_cast<double>(r.integral)));
}

float defaultUpperChannel(const Frame_qel& like, int n) {
    const Repers d = defaultScale(like);
    if (d.count > 0 && d.pointChannels > 0)
        return static_cast<float>(d.upperChannel * static_cast<double>(n) / d.pointChannels);
    return static_cast<float>(n * E_qel::kDefaultUpperEnergy / E_qel::kDefaultEnergyRange);
}

Repers pointList(const Frame_qel& like, int n, const std::vector<std::pair<double, double>>& pts) {
    Repers list;
    list.pointChannels = static_cast<int16_t>(n);
    list.upperChannel = defaultUpperChannel(like, n);
    list.reserveValue = 20.0f;
    for (const auto& [ch, e] : pts)
        list.insert(static_cast<float>(ch), static_cast<float>(e));
    return list;
}

bool scaleHolds(const Frame_qel& r, const Repers& given) {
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

void setDeviceTag(Frame_qel& r, std::string_view tag) {
    char* t = r.description.data() + Frame_qel::kDeviceTagStart;
    const std::size_t room = Frame_qel::kDescriptionSize - Frame_qel::kDeviceTagStart - 1;
    std::memset(t, 0, room + 1);
    std::memcpy(t, tag.data(), std::min(tag.size(), room));
}

std::string deviceTag(const Frame_qel& r) {
    const char* t = r.description.data() + Frame_qel::kDeviceTagStart;
    const std::size_t room = Frame_qel::kDescriptionSize - Frame_qel::kDeviceTagStart;
    return std::string(t, strnlen(t, room));
}

void setStamp(Frame_qel& r, std::tm tm) {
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

double Polynomial::at(double x) const {
    double e = 0;
    for (std::size_t k = c.size(); k-- > 0;)
        e = e * x + c[k];
    return e;
}

double Polynomial::slope(double x) const {
    double d = 0;
    for (std::size_t k = c.size(); k-- > 1;)
        d = d * x + static_cast<double>(k) * c[k];
    return d;
}

bool risesOver(const Polynomial& p, double first, double last) {
    if (p.c.size() < 2) return false;
    // The scale keeps its energies (MeV) as floats: a calibration beyond them would give a table
    // of infinities, which the record silently replaces by the default scale.
    const auto holds = [](double keV) {
        return std::fabs(keV / 1000.0) <= double(std::numeric_limits<float>::max());
    };
    for (int k = 0; k <= 32; ++k) {
        const double x = first + (last - first) * k / 32.0;
        if (!(p.slope(x) > 0) || !holds(p.at(x))) return false;
    }
    return p.at(last) > p.at(first);
}

std::vector<std::pair<double, double>> scaleFromPolynomial(const Polynomial& p, int n, double first,
                                                           int binning) {
    // Record channel x stands for file channel first + x * binning.
    const auto fileChannel = [&](double x) { return first + x * binning; };
    const double span = std::fabs(p.at(fileChannel(n - 1)) - p.at(first));
    const double c2 = p.c.size() > 2 ? std::fabs(p.c[2]) * binning * binning : 0.0;
    bool linear = c2 * double(n - 1) * double(n - 1) <= 1e-9 * span;
    for (std::size_t k = 3; linear && k < p.c.size(); ++k)
        linear = p.c[k] == 0.0;
    std::vector<std::pair<double, double>> pts;
    if (linear) {
        pts = {{0.0, p.at(first) / 1000.0}, {double(n - 1), p.at(fileChannel(n - 1)) / 1000.0}};
    } else {
        for (int k = 0; k < Repers::kMaxPoints; ++k) {
            const double ch = std::round(double(n - 1) * k / (Repers::kMaxPoints - 1));
            if (!pts.empty() && ch <= pts.back().first) continue;
            pts.push_back({ch, p.at(fileChannel(ch)) / 1000.0});
        }
    }
    return pts;
}

Polynomial polynomialOfScale(const Frame_qel& r) {
    const int n = static_cast<int>(r.energyTable.size());
    Polynomial p;
    if (n < 2) {
        p.c = {0.0, 0.0, 0.0};
        return p;
    }
    const double e0 = r.energyTable.front(), e1 = r.energyTable.back();
    const double b = (e1 - e0) / (n - 1);
    double maxDev = 0, maxE = 0;
    for (int i = 0; i < n; ++i) {
        const double e = r.energyTable[static_cast<std::size_t>(i)];
        maxDev = std::max(maxDev, std::fabs(e - (e0 + b * i)));
        maxE = std::max(maxE, std::fabs(e));
    }
    if (maxDev <= 1e-6 * std::max(maxE, 1e-9)) {
        p.c = {e0 * 1000.0, b * 1000.0, 0.0};
        return p;
    }
    // Normal equations in u = i / (n - 1), so the sums stay well scaled.
    double s[5] = {}, t[3] = {};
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
    for (int col = 0; col < 3; ++col) {
        int piv = col;
        for (int row = col + 1; row < 3; ++row)
            if (std::fabs(m[row][col]) > std::fabs(m[piv][col])) piv = row;
        std::swap(m[col], m[piv]);
        for (int row = 0; row < 3; ++row) {
            if (row == col || m[col][col] == 0) continue;
            const double f = m[row][col] / m[col][col];
            for (int k = col; k < 4; ++k)
                m[row][k] -= f * m[col][k];
        }
    }
    double a[3];
    for (int k = 0; k < 3; ++k)
        a[k] = m[k][k] != 0 ? m[k][3] / m[k][k] : 0.0;
    const double scale = 1.0 / (n - 1);
    p.c = {a[0], a[1] * scale, a[2] * scale * scale};
    return p;
}

std::optional<std::vector<int32_t>> fitChannels(const std::vector<int64_t>& raw, int& binning,
                                                std::string& why) {
    binning = 1;
    while (raw.size() / static_cast<std::size_t>(binning) >
           static_cast<std::size_t>(Frame_qel::kMaxChannels))
        binning *= 2;
    if (raw.size() % static_cast<std::size_t>(binning) != 0 ||
        !channelCountFits(static_cast<int64_t>(raw.size()) / binning)) {
        why = channelCountError(static_cast<int64_t>(raw.size()));
        return std::nullopt;
    }
    std::vector<int32_t> out(raw.size() / static_cast<std::size_t>(binning));
    for (std::size_t j = 0; j < out.size(); ++j) {
        int64_t sum = 0;
        for (int k = 0; k < binning; ++k)
            sum += raw[j * static_cast<std::size_t>(binning) + static_cast<std::size_t>(k)];
        if (sum > std::numeric_limits<int32_t>::max() ||
            sum < std::numeric_limits<int32_t>::min()) {
            why = cformat("channel %zu holds more counts than 32 bits", j);
            return std::nullopt;
        }
        out[j] = static_cast<int32_t>(sum);
    }
    return out;
}

std::string binningNote(std::size_t fileChannels, int binning) {
    return cformat(
        "the file holds %zu channels: every %d neighbouring channels are summed into "
        "one of %zu",
        fileChannels, binning, fileChannels / static_cast<std::size_t>(binning));
}

std::optional<std::tm> calendarTime(int year, int month, int day, int hour, int minute,
                                    int second) {
    if (year < 1900 || year > 9999 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 ||
        hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 60)
        return std::nullopt;
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    return tm;
}

}  // namespace zev::interchange
